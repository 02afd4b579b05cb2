// Compressed blocks in memory, as streams and as files.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "core/compress.h"
#include "core/file.h"
#include "test_util.h"

using namespace Zarvo;
using ZarvoTest::LogCapture;
using ZarvoTest::ReadAllBytes;
using ZarvoTest::WriteBytes;

namespace {

// Passes the length explicitly, so zero bytes inside a block or payload are kept and comparisons
// cover the whole buffer.
std::string Bytes(const FileData& d) { return std::string(reinterpret_cast<const char*>(d.Bytes()), d.Length()); }

FileData Data(const std::string& s) {
  FileData d;
  d.Assign(s.data(), _dword(s.size()));
  return d;
}

// A fixed seed gives the same bytes on every run. Each character keeps the low 8 bits of one
// generator draw, so the result barely compresses and its packed form stays about as long as the
// input.
std::string Noise(size_t n, unsigned seed) {
  std::mt19937 r(seed);
  std::string s(n, '\0');
  for (char& c : s) c = char(r());
  return s;
}

// Uses EXPECT rather than ASSERT because gtest's fatal assertions return without a value and so
// need a void function.
std::string Packed(const std::string& payload, bool lzma) {
  FileData d = Data(payload);
  EXPECT_TRUE(Compress(d, lzma));
  return Bytes(d);
}

// Overwrites the declared unpacked size, stored low byte first at offsets 16 to 19, and leaves the
// payload alone. 3001 is 0x0BB9, so the bytes become B9 0B 00 00. The block must already hold at
// least 20 bytes.
void SetSize(std::string& block, _dword size) {
  for (int i = 0; i < 4; ++i) block[16 + i] = char(size >> (8 * i));
}

}  // namespace

TEST(Blocks, RoundTripsBothCodecs) {
  std::string inputs[] = {"", "x", std::string(1 << 20, '\0'), Noise(100000, 1),
                          "-- a script\nprint('hello')\n" + std::string(5000, 'a')};
  for (bool lzma : {false, true}) {
    for (const std::string& in : inputs) {
      std::string block = Packed(in, lzma);
      // Fatal, because the checks below index into the 20-byte header: 16 bytes of signature and
      // codec fields, then the 4-byte size.
      ASSERT_GE(block.size(), 20u);
      EXPECT_TRUE(IsCompressedBlock(block.data(), _dword(block.size())));
      if (lzma) {
        EXPECT_EQ(block.substr(13, 3), std::string(3, '\0'));
        // The LZMA properties byte packs (pb * 5 + lp) * 9 + lc: (2 * 5 + 0) * 9 + 3 = 93 = 0x5D.
        EXPECT_EQ(block[8], char(0x5D));  // lc 3, lp 0, pb 2
        EXPECT_EQ(block.substr(9, 4), std::string("\0\0\0\x01", 4));  // 16 MiB dictionary
      } else {
        EXPECT_EQ(block.substr(0, 16), "\xF7\xF4\xE4\xC8\xCA\xD7\xD5\xC2\xD4\xD4\xC2\xC3\xE1\xCE\xCB\xC2");
      }
      _dword stored;
      std::memcpy(&stored, block.data() + 16, 4);
      EXPECT_EQ(stored, in.size());
      FileData d = Data(block);
      ASSERT_TRUE(Decompress(d)) << lzma << " " << in.size();
      EXPECT_EQ(Bytes(d), in);
    }
  }
}

TEST(Blocks, WhatIsNotABlockPassesUnchanged) {
  // 8 + 11 = 19 bytes, one short of the 20-byte header, so a matching start alone must not make it
  // a block.
  std::string nineteen = std::string("\xF7\xF4\xE4\xC8\xCA\xD7\xD5\xC2", 8) + std::string(11, 'z');
  FileData d = Data(nineteen);
  EXPECT_FALSE(IsCompressedBlock(d.Bytes(), d.Length()));
  EXPECT_TRUE(Decompress(d));
  EXPECT_EQ(Bytes(d), nineteen);

  std::string script = "\xEF\xBB\xBFprint('hi')\n";
  FileData s = Data(script);
  EXPECT_TRUE(Decompress(s));
  EXPECT_EQ(Bytes(s), script);

  // Compressing a block again changes nothing.
  std::string block = Packed("twice", false);
  FileData b = Data(block);
  // Asks for the other codec on purpose: a zlib block must be recognised and left as it is, not
  // wrapped in an LZMA one.
  EXPECT_TRUE(Compress(b, true));
  EXPECT_EQ(Bytes(b), block);

  std::string empty = Packed("abc", true);
  // The payload still encodes three bytes, but a declared size of 0 wins: the call succeeds and
  // leaves the data empty.
  SetSize(empty, 0);
  FileData e = Data(empty);
  EXPECT_TRUE(Decompress(e));
  EXPECT_EQ(e.Length(), 0u);
}

TEST(Blocks, BadBlocksFailWithTheCodecLineAndStayAsTheyWere) {
  struct Case {
    const char* what;
    bool lzma;
    std::string block;
    const char* line;
  };
  std::string text = "some text that compresses " + std::string(3000, 'q');
  std::string zlibBlock = Packed(text, false), lzmaBlock = Packed(text, true);
  std::string corruptZlib = zlibBlock, corruptLzma = lzmaBlock;
  // Both flips land past the 20-byte header, at payload offsets 2 and 10, so the data is still
  // recognised as a block and the failure has to come from the codec.
  corruptZlib[22] ^= 0x55;
  corruptLzma[30] ^= 0x55;
  std::string bigZlib = zlibBlock, bigLzma = lzmaBlock, lyingZlib = zlibBlock, lyingLzma = lzmaBlock;
  SetSize(bigZlib, 0x7FFFFFF0);
  SetSize(bigLzma, 0xFFFFFFF0);
  // The text is 3026 bytes and the header now claims 3027. The stream ends one byte early, which
  // must count as a failure and not as a shorter result.
  SetSize(lyingZlib, _dword(text.size() + 1));
  SetSize(lyingLzma, _dword(text.size() + 1));
  std::string truncated = lzmaBlock.substr(0, lzmaBlock.size() / 2);
  Case cases[] = {
      {"corrupt zlib", false, corruptZlib, "[FG] Decompress(Zip) Error Code : "},
      {"corrupt lzma", true, corruptLzma, "[FG] Decompress(7z) Error Code : "},
      {"huge zlib size", false, bigZlib, "[FG] Decompress(Zip) Error Code : "},
      {"huge lzma size", true, bigLzma, "[FG] Decompress(7z) Error Code : "},
      {"zlib size one too many", false, lyingZlib, "[FG] Decompress(Zip) Error Code : "},
      {"lzma size one too many", true, lyingLzma, "[FG] Decompress(7z) Error Code : "},
      {"truncated lzma", true, truncated, "[FG] Decompress(7z) Error Code : "},
  };
  for (const Case& c : cases) {
    // A fresh capture per case, so the trace holds only this case's lines. rfind with position 0
    // matches only at the very start, which makes it a prefix test.
    LogCapture log;
    FileData d = Data(c.block);
    EXPECT_FALSE(Decompress(d)) << c.what;
    EXPECT_EQ(Bytes(d), c.block) << c.what;
    EXPECT_EQ(log.Trace().rfind(c.line, 0), 0u) << c.what << ": " << log.Trace();
    EXPECT_EQ(log.Trace().find("[KL]"), std::string::npos) << c.what;
  }
}

// A declared size is held to the caller's bound and to what the codec can
// make of the payload before a byte is allocated (no "[KL]" line, nothing
// taken from the heap that large).
TEST(Blocks, DeclaredSizesAreBoundedBeforeAllocating) {
  std::string text(3000, 'q');
  for (bool lzma : {false, true}) {
    SCOPED_TRACE(lzma ? "lzma" : "zlib");
    std::string block = Packed(text, lzma);
    {
      LogCapture log;
      FileData d = Data(block);
      // One less than the 3000 bytes declared. The call with 3000 below shows that the bound is
      // inclusive.
      EXPECT_FALSE(Decompress(d, 2999));  // the caller's bound
      EXPECT_EQ(Bytes(d), block);
      EXPECT_EQ(log.Trace().find("[KL]"), std::string::npos);
    }
    FileData exact = Data(block);
    EXPECT_TRUE(Decompress(exact, 3000));
    EXPECT_EQ(Bytes(exact), text);
  }
  // 400 MiB from a payload of a few dozen bytes: below the default bound,
  // far above the ratio any LZMA stream reaches.
  std::string lying = Packed(text, true);
  SetSize(lying, 400u << 20);
  LogCapture log;
  FileData d = Data(lying);
  EXPECT_FALSE(Decompress(d));
  EXPECT_EQ(log.Trace().rfind("[FG] Decompress(7z) Error Code : ", 0), 0u) << log.Trace();
  // A real run of one byte still unpacks at LZMA's best ratio.
  std::string zeros(16u << 20, '\0');
  // 16 MiB of zeros shrinks to a tiny payload, so this guards against a ratio limit set so tight
  // that it rejects genuine blocks.
  FileData packed = Data(Packed(zeros, true));
  EXPECT_TRUE(Decompress(packed));
  EXPECT_EQ(packed.Length(), zeros.size());
}

TEST(Blocks, ProgramResourcesPackedByTheBuild) {
  // The build's own packer wrote these; the payload is the plain resource.
  FileData plain, zlib, lzma;
  ASSERT_TRUE(LoadResourceData(_null, u"TEST.TXT", plain));
  ASSERT_TRUE(LoadResourceData(_null, u"PACKED.ZLIB", zlib));
  ASSERT_TRUE(LoadResourceData(_null, u"PACKED.LZMA", lzma));
  ASSERT_TRUE(Decompress(zlib));
  ASSERT_TRUE(Decompress(lzma));
  EXPECT_EQ(Bytes(zlib), Bytes(plain));
  EXPECT_EQ(Bytes(lzma), Bytes(plain));
}

namespace {
struct Source {
  std::string mBytes;
  size_t mPos = 0;
  size_t mStep;
};
// On entry count is the room in the buffer, on return the bytes delivered. The smallest of room,
// step and remainder is copied, so the end of the data shows as a count of 0 with a true result,
// not as an error.
bool ReadPiece(void* c, void* buffer, _dword& count) {
  Source* s = static_cast<Source*>(c);
  size_t n = std::min<size_t>({count, s->mStep, s->mBytes.size() - s->mPos});
  std::memcpy(buffer, s->mBytes.data() + s->mPos, n);
  s->mPos += n;
  count = _dword(n);
  return true;
}
bool Collect(void* c, void* buffer, _dword& count) {
  static_cast<std::string*>(c)->append(static_cast<char*>(buffer), count);
  return true;
}
bool Refuse(void*, void*, _dword&) { return false; }
}  // namespace

TEST(Blocks, StreamsInSmallPieces) {
  std::string payload = Noise(300000, 7) + std::string(200000, 'r');
  for (bool lzma : {false, true}) {
    // A step of 777 makes the decoder carry its state across several hundred reads, since the
    // noise alone keeps the packed data near 300000 bytes.
    Source source{Packed(payload, lzma), 0, 777};
    std::string out;
    EXPECT_TRUE(DecompressStream(ReadPiece, &source, Collect, &out));
    EXPECT_EQ(out, payload);
    Source again{Packed(payload, lzma), 0, 65536};
    // The input is good here; a writer that returns false must be enough to fail the whole call.
    EXPECT_FALSE(DecompressStream(ReadPiece, &again, Refuse, &out));
    // The header survives the cut but most of the payload is gone. ReadPiece still reports success
    // at the end, so the decoder itself must notice that the stream is incomplete.
    Source cut{Packed(payload, lzma).substr(0, 1000), 0, 65536};
    std::string partial;
    LogCapture log;
    EXPECT_FALSE(DecompressStream(ReadPiece, &cut, Collect, &partial)) << lzma;
  }
  LogCapture log;
  std::string out;
  EXPECT_FALSE(DecompressStream(_null, &out, Collect, &out));
  EXPECT_NE(log.Error().find("readfunc != _null"), std::string::npos);
}

TEST(Blocks, FilesDecompressInPlace) {
  WString dir = ZarvoTest::ScratchDir();
  WString path = dir + u"\\zarvo3d.lod";
  std::string payload = Noise(200000, 3) + std::string(100000, 'p');
  for (bool lzma : {false, true}) {
    // Written anew for each codec, because the previous pass left the unpacked payload at this
    // path.
    ASSERT_TRUE(WriteBytes(path, Packed(payload, lzma)));
    EXPECT_TRUE(IsCompressedFile(path));
    EXPECT_TRUE(DecompressFileInPlace(path));
    EXPECT_EQ(ReadAllBytes(path), payload);
    EXPECT_FALSE(FileExists(path + u".tmp"));
    EXPECT_FALSE(IsCompressedFile(path));
    EXPECT_TRUE(DecompressFileInPlace(path));  // not a block: left alone
    EXPECT_EQ(ReadAllBytes(path), payload);
  }
  // A damaged block stays on disk as it was, and no temporary is left.
  std::string bad = Packed(payload, true);
  // The noise keeps the block far longer than 5000 bytes, so the subtraction cannot wrap and the
  // header stays whole.
  bad = bad.substr(0, bad.size() - 5000);
  ASSERT_TRUE(WriteBytes(path, bad));
  LogCapture log;
  EXPECT_FALSE(DecompressFileInPlace(path));
  EXPECT_EQ(ReadAllBytes(path), bad);
  EXPECT_FALSE(FileExists(path + u".tmp"));
}
