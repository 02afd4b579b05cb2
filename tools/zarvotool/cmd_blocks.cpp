// digest, pack and unpack: what operators need to publish loader packages.
#include <cstring>

#include "command.h"
#include "core/compress.h"
#include "core/digest.h"
#include "core/file.h"
#include "core/format.h"
#include "core/log.h"
#include "core/system.h"
#include "files.h"

using namespace Zarvo;

namespace ZarvoTool {
namespace {

// The codec's last log line goes in brackets after the one-line reason.
std::string sLastLog;
// Each call overwrites the text, so only the newest line of either log is left for LogNote.
void KeepLast(const _char* text, void*, bool) { sLastLog = Text(text); }
// Both logs share one sink, which keeps codec messages off the terminal. Call it before the codec
// runs, or LogNote has nothing to add.
void QuietLog() {
  Log().mTrace.mWrite = KeepLast;
  Log().mError.mWrite = KeepLast;
  Log().mTimestamp = false;
}
// Gives an empty string when nothing was logged, so callers can append the result without a test.
std::string LogNote() { return sLastLog.empty() ? std::string() : " (" + sLastLog + ")"; }

const Option kForce = {"--force", 'f', nullptr, "replace OUT when it exists"};

// A file that fails does not end the loop. Success never resets status, so one bad name among
// several still makes the command return 1.
int Digest(const Args& a) {
  int status = 0;
  for (const std::string& name : a.mNames) {
    // A file that cannot be opened or read through gives the zero digest.
    Zarvo::Digest d = FileMd5(Path(name));
    // The zero digest carries no reason, so one is looked for here: first a directory test, then a
    // fresh open whose system error can be printed.
    if (d.IsZero()) {
      File probe;
      if (DirectoryExists(Path(name))) status = Fail("cannot read " + name + ": it is a directory");
      else if (!probe.OpenRead(Path(name))) status = Fail("cannot read " + name + ": " + Text(LastSystemErrorText()));
      else status = Fail("cannot read " + name + ": it changed while it was read");
      continue;
    }
    Out(Text(DigestToText(d)) + "  " + name);
  }
  return status;
}

int Pack(const Args& a) {
  const bool zlib = a.Has("--zlib"), lzma = a.Has("--lzma");
  // Equal flags mean that neither or both were given; zlib alone then tells which, and "not both"
  // is added only when it is set.
  if (zlib == lzma) return Fail(std::string("pack: give --zlib or --lzma") + (zlib ? ", not both" : ""));
  QuietLog();
  int status = 0;
  Output out;
  FileData data;
  // OUT is opened before IN is read, so an existing OUT without --force is refused before any
  // packing work. The chain stops at the first failure, which has already printed its reason and
  // set status.
  if (!out.Open(a.mNames[1], a.Has("--force"), status) || !ReadInput(a.mNames[0], data, status)) return status;
  // Compress works in place: data holds the file before the call and the bytes to write after it.
  // The flag picks LZMA when true and zlib when false.
  if (!Compress(data, lzma)) return Fail("cannot pack " + a.mNames[0] + ": the compressor failed" + LogNote());
  if (!out.Write(data.Bytes(), data.Length(), status) || !out.Commit(status)) return status;
  return 0;
}

// DecompressStream reports failure only as false; these flags let Unpack tell a read error from
// data that ran out.
struct Source {
  File mFile;
  bool mEnded = false;   // a read found no more bytes
  bool mFailed = false;  // a read failed
};
// count comes in as the room in buffer and goes out as the bytes read. A read of zero bytes still
// succeeds and only sets mEnded.
bool ReadFrom(void* context, void* buffer, _dword& count) {
  Source& s = *static_cast<Source*>(context);
  if (!s.mFile.Read(buffer, count, &count)) {
    s.mFailed = true;
    return false;
  }
  if (count == 0) s.mEnded = true;
  return true;
}
// mFile is borrowed from the Output in Unpack, which must outlive the sink.
struct Sink {
  File* mFile;
  bool mFailed = false;
};
bool WriteTo(void* context, void* buffer, _dword& count) {
  Sink& s = *static_cast<Sink*>(context);
  if (s.mFile->Write(buffer, count)) return true;
  s.mFailed = true;
  return false;
}

int Unpack(const Args& a) {
  const std::string& in = a.mNames[0];
  QuietLog();
  int status = 0;
  Source source;
  if (DirectoryExists(Path(in))) return Fail("cannot read " + in + ": it is a directory");
  if (!source.mFile.OpenRead(Path(in))) return Fail("cannot read " + in + ": " + Text(LastSystemErrorText()));
  // Zeroed because a short read fills only part of it, while IsCompressedBlock is given the full
  // size.
  _byte header[kBlockHeaderSize] = {0};
  _dword got = 0;
  if (!source.mFile.Read(header, kBlockHeaderSize, &got))
    return Fail("cannot read " + in + ": " + Text(LastSystemErrorText()));
  // Only the first 8 bytes (the block mark) decide whether this is a block.
  const bool marked = got >= 8 && IsCompressedBlock(header, kBlockHeaderSize);
  // A 12-byte file that starts with the mark is refused here; a 5-byte file cannot hold the mark
  // and is copied instead.
  if (marked && got < kBlockHeaderSize)
    return Fail("cannot unpack " + in + ": it is cut short: it starts with the block mark but has only " +
                std::to_string(got) + " of the 20 header bytes");
  Output out;
  if (!out.Open(a.mNames[1], a.Has("--force"), status)) return status;
  // Reading the header moved the position, and both the copy and the decompressor need the file
  // from its first byte.
  if (!source.mFile.Seek(0)) return Fail("cannot read " + in + ": " + Text(LastSystemErrorText()));
  if (!marked) {
    // Not a block: the file is copied as it is.
    std::vector<_byte> buffer(65536);
    for (;;) {
      _dword n = 0;
      if (!source.mFile.Read(buffer.data(), _dword(buffer.size()), &n))
        return Fail("cannot read " + in + ": " + Text(LastSystemErrorText()));
      // A count of zero is the end of the file, so an empty IN commits an empty OUT.
      if (n == 0) break;
      if (!out.Write(buffer.data(), n, status)) return status;
    }
    source.mFile.Close();  // Windows renames nothing over an open file: IN may be OUT
    return out.Commit(status) ? 0 : status;
  }
  Sink sink{&out.File()};
  // The flags are tested from the most specific cause down: a failed write, a failed read, then
  // the codec's own refusal, where mEnded separates a short file from a damaged one.
  if (!DecompressStream(ReadFrom, &source, WriteTo, &sink)) {
    if (sink.mFailed) return out.WriteFailed();
    if (source.mFailed) return Fail("cannot read " + in + ": " + Text(LastSystemErrorText()));
    return Fail("cannot unpack " + in + ": " +
                (source.mEnded ? "the compressed data ends early: the file is cut short"
                               : "the compressed data is damaged") +
                LogNote());
  }
  source.mFile.Close();
  return out.Commit(status) ? 0 : status;
}

}  // namespace

ZARVOTOOL_COMMAND(kDigest, "digest", "FILE...",
                  "prints the digest text of each file (the client's form: the MD5 words D C B A), then its name",
                  "FILE...", {}, Digest);
// "IN OUT" makes ReadArgs insist on exactly two names, so Pack can index mNames[0] and mNames[1]
// without a check.
ZARVOTOOL_COMMAND(kPack, "pack", "--zlib|--lzma [-f] IN OUT", "writes IN as a compressed block", "IN OUT",
                  {{"--zlib", 0, nullptr, "zlib payload"}, {"--lzma", 0, nullptr, "LZMA payload"}, kForce}, Pack);
ZARVOTOOL_COMMAND(kUnpack, "unpack", "[-f] IN OUT",
                  "writes the payload of a compressed block (a file without the block mark is copied)", "IN OUT",
                  {kForce}, Unpack);

}  // namespace ZarvoTool
