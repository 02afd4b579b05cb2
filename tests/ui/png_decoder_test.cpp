// The skin PNG decoder: the forms it takes come out as the right
// premultiplied pixels whatever the row filters; everything else is declined
// so the system decoder can have it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/png_decoder.h"

using namespace Zarvo;

namespace {

// PNG stores its integers most significant byte first, so 100000 becomes 00 01 86 A0.
std::string Be32(_dword v) {
  return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string Chunk(const std::string& type, const std::string& data) {
  // The checksum covers the type and the data but not the length in front, so the two are joined
  // before crc32 runs.
  std::string body = type + data;
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
  return Be32(_dword(data.size())) + body + Be32(_dword(crc));
}

std::string Deflate(const std::string& raw) {
  // compress() takes the buffer's capacity in size and leaves the bytes written there, hence the
  // worst-case allocation first and the trim after.
  uLongf size = compressBound(uLong(raw.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()));
  out.resize(size);
  return out;
}

// The order of the comparisons matters: ties go to a, then b, then c, as PNG requires. For a = 10,
// b = 20, c = 15, p is 15, the distances are 5, 5 and 0, and c wins.
int PaethOf(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Rows of raw bytes, each filtered with its own filter type.
std::string Filtered(const std::vector<std::string>& rows, const std::vector<int>& filters, int pixelBytes) {
  // The row above the first counts as zeros. There must be at least one row, and all rows must be
  // as long as the first.
  std::string out, prior(rows[0].size(), '\0');
  for (size_t y = 0; y < rows.size(); ++y) {
    const std::string& row = rows[y];
    // A short filter list repeats down the rows: {4} filters each row with type 4.
    int filter = filters[y % filters.size()];
    out += char(filter);
    for (size_t i = 0; i < row.size(); ++i) {
      // The neighbours are the unfiltered bytes, because a decoder predicts from rows it has
      // already restored. They are one whole pixel to the left, or zero in the first pixel.
      int x = _byte(row[i]), a = i >= size_t(pixelBytes) ? _byte(row[i - pixelBytes]) : 0, b = _byte(prior[i]),
          c = i >= size_t(pixelBytes) ? _byte(prior[i - pixelBytes]) : 0;
      int predicted[] = {0, a, b, (a + b) / 2, PaethOf(a, b, c)};
      // The difference wraps modulo 256: with filter 1, a 0 after a 200 is stored as 56.
      out += char(x - predicted[filter]);
    }
    prior = row;
  }
  return out;
}

// Nothing here is checked against anything else, so a test can make the header contradict the
// data. beforeData and afterData take complete chunks built by Chunk(), while data takes bare
// bodies that Bytes() wraps itself.
struct Png {
  _dword width = 0, height = 0;
  int depth = 8, colour = 6, interlace = 0;
  std::string beforeData;  // chunks between the header and the data
  std::vector<std::string> data;  // IDAT bodies
  std::string afterData;
  bool end = true;

  std::string Bytes() const {
    // The two fixed zeros are the compression and filter methods, the only ones PNG defines.
    std::string header = Be32(width) + Be32(height) + char(depth) + char(colour) + '\0' + '\0' + char(interlace);
    std::string out = std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + beforeData;
    for (const std::string& d : data) out += Chunk("IDAT", d);
    out += afterData;
    if (end) out += Chunk("IEND", "");
    return out;
  }
};

// The height comes from the row count, but the width must be given, since packed palette rows hold
// several pixels a byte. The depth stays 8 unless the caller changes it.
Png Make(_dword width, const std::vector<std::string>& rows, int colour, int pixelBytes,
         const std::vector<int>& filters = {0}) {
  Png png;
  png.width = width;
  png.height = _dword(rows.size());
  png.colour = colour;
  png.data.push_back(Deflate(Filtered(rows, filters, pixelBytes)));
  return png;
}

PngResult Decode(const std::string& bytes, PixelImage& image) {
  return DecodePng(reinterpret_cast<const _byte*>(bytes.data()), _dword(bytes.size()), image);
}

std::string Rgba(std::initializer_list<std::array<int, 4>> pixels) {
  std::string s;
  for (const auto& p : pixels) s += {char(p[0]), char(p[1]), char(p[2]), char(p[3])};
  return s;
}

// A 3 x 5 RGBA picture with clear, opaque and half-covered pixels.
const std::vector<std::string> kRgbaRows = {
    Rgba({{200, 30, 30, 128}, {0, 0, 0, 0}, {255, 255, 255, 255}}),
    Rgba({{10, 20, 30, 255}, {250, 240, 230, 1}, {128, 64, 32, 200}}),
    Rgba({{255, 0, 255, 254}, {1, 2, 3, 4}, {90, 91, 92, 93}}),
    Rgba({{0, 255, 0, 255}, {17, 17, 17, 17}, {255, 255, 255, 0}}),
    Rgba({{3, 200, 100, 60}, {100, 3, 200, 255}, {200, 100, 3, 128}}),
};

// Adding 127 before the division rounds to the nearest value. Alpha sits in the top byte, then
// red, green and blue.
_dword Expected(int r, int g, int b, int a) {
  if (a == 0) return 0;
  auto pm = [a](int c) { return _dword((c * a + 127) / 255); };
  return (_dword(a) << 24) | (pm(r) << 16) | (pm(g) << 8) | pm(b);
}

}  // namespace

TEST(PngDecoder, RgbaUnderEveryFilter) {
  std::vector<_dword> want;
  for (const std::string& row : kRgbaRows)
    for (size_t i = 0; i < row.size(); i += 4)
      want.push_back(Expected(_byte(row[i]), _byte(row[i + 1]), _byte(row[i + 2]), _byte(row[i + 3])));
  // A literal worked out by hand keeps Expected() itself in check: (200 * 128 + 127) / 255 = 100 =
  // 0x64, and 30 gives 15 = 0x0F.
  EXPECT_EQ(want[0], 0x80640F0Fu);  // (200, 30, 30) at alpha 128
  // Single-type sets isolate each filter; the two mixed sets check that the type is read anew for
  // every row and that one filter can follow another.
  std::vector<std::vector<int>> filterSets = {{0}, {1}, {2}, {3}, {4}, {0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}};
  for (const auto& filters : filterSets) {
    PixelImage image;
    ASSERT_EQ(Decode(Make(3, kRgbaRows, 6, 4, filters).Bytes(), image), PngResult::Decoded) << filters[0];
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.height, 5u);
    EXPECT_EQ(image.pixels, want) << "filters from " << filters[0];
  }
}

TEST(PngDecoder, OtherForms) {
  struct Case {
    const char* what;
    int colour, depth, pixelBytes;
    _dword width;
    std::vector<std::string> rows;
    std::string beforeData;
    std::vector<_dword> want;
  };
  // The explicit length is needed because the bytes include zeros, which would end a C string.
  // Twelve bytes make four entries.
  std::string palette = Chunk("PLTE", std::string("\x10\x20\x30\xff\x00\x00\x00\xff\x00\x00\x00\xff", 12));
  std::string paletteAlpha = Chunk("tRNS", std::string("\x00\x80", 2));  // entries 2 and 3 stay opaque
  std::vector<_dword> four = {0, Expected(255, 0, 0, 128), 0xFF00FF00u, 0xFF0000FFu};
  // Packed pixels start at the high bits: 0x1b is 00 01 10 11, indices 0 to 3, and 0xa0 begins 1,
  // 0, 1 with five bits of padding. The RGB and grey tRNS values are two bytes a sample even at
  // depth 8.
  Case cases[] = {
      {"rgb with a transparent colour", 2, 8, 3, 3, {std::string("\x01\x02\x03\x04\x05\x06\x01\x02\x03", 9)},
       Chunk("tRNS", std::string("\x00\x01\x00\x02\x00\x03", 6)), {0, 0xFF040506u, 0}},
      {"grey with a transparent level", 0, 8, 1, 3, {std::string("\x00\x7f\xff", 3)},
       Chunk("tRNS", std::string("\x00\x7f", 2)), {0xFF000000u, 0, 0xFFFFFFFFu}},
      {"grey and alpha", 4, 8, 2, 2, {std::string("\xc8\x80\x10\xff", 4)}, "",
       {Expected(200, 200, 200, 128), 0xFF101010u}},
      {"palette, 8 bits", 3, 8, 1, 4, {std::string("\x00\x01\x02\x03", 4)}, palette + paletteAlpha, four},
      {"palette, 4 bits", 3, 4, 1, 4, {std::string("\x01\x23", 2)}, palette + paletteAlpha, four},
      {"palette, 2 bits", 3, 2, 1, 4, {std::string("\x1b", 1)}, palette + paletteAlpha, four},
      {"palette, 1 bit, a part byte", 3, 1, 1, 3, {std::string("\xa0", 1)}, palette + paletteAlpha,
       {Expected(255, 0, 0, 128), 0, Expected(255, 0, 0, 128)}},
  };
  for (const Case& c : cases) {
    for (int filter = 0; filter <= 4; ++filter) {
      Png png = Make(c.width, c.rows, c.colour, c.pixelBytes, {filter});
      png.depth = c.depth;
      png.beforeData = c.beforeData;
      PixelImage image;
      ASSERT_EQ(Decode(png.Bytes(), image), PngResult::Decoded) << c.what << ", filter " << filter;
      EXPECT_EQ(image.pixels, c.want) << c.what << ", filter " << filter;
    }
  }
}

TEST(PngDecoder, DataInManyChunksAndAncillaryChunks) {
  Png png = Make(3, kRgbaRows, 6, 4, {4});
  std::string all = png.data[0];
  // The cuts fall inside the two-byte zlib header and around an empty chunk, so the bodies must be
  // read as one continuous stream.
  png.data = {all.substr(0, 1), "", all.substr(1, 7), all.substr(8)};
  png.beforeData = Chunk("pHYs", std::string(9, '\1')) + Chunk("sRGB", std::string(1, '\0'));
  png.afterData = Chunk("tEXt", "Comment\0made by a test");
  PixelImage whole, split;
  ASSERT_EQ(Decode(Make(3, kRgbaRows, 6, 4, {4}).Bytes(), whole), PngResult::Decoded);
  ASSERT_EQ(Decode(png.Bytes(), split), PngResult::Decoded);
  EXPECT_EQ(split.pixels, whole.pixels);
}

TEST(PngDecoder, DeclinesWhatItDoesNotTake) {
  // Each case starts from a fresh valid picture.
  auto good = [] { return Make(3, kRgbaRows, 6, 4, {0, 1, 2, 3, 4}); };
  std::string filtered = Filtered(kRgbaRows, {0}, 4);
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases;
  // The bytes are built at the call, so every change to the picture must come before it.
  auto add = [&cases](const char* what, const Png& png) { cases.push_back({what, png.Bytes()}); };
  {
    Png p = good();
    p.depth = 16;
    add("16 bits a channel", p);
  }
  {
    Png p = good();
    p.interlace = 1;
    add("interlaced", p);
  }
  {
    Png p = good();
    p.beforeData = Chunk("gAMA", Be32(100000));
    add("a gamma chunk", p);
  }
  {
    Png p = good();
    p.beforeData = Chunk("iCCP", std::string("x\0\0", 3));
    add("a colour profile", p);
  }
  {
    Png p = good();
    // An upper-case first letter marks a chunk as critical in PNG.
    p.beforeData = Chunk("ABCD", "x");
    add("an unknown critical chunk", p);
  }
  {
    Png p = good();
    p.end = false;
    add("no end chunk", p);
  }
  {
    Png p = good();
    // Unfiltered, the picture takes 5 * (1 + 3 * 4) = 65 bytes; this leaves 64.
    p.data[0] = Deflate(filtered.substr(0, filtered.size() - 1));
    add("a byte too few", p);
  }
  {
    Png p = good();
    p.data[0] = Deflate(filtered + std::string(13, '\0'));
    add("a row too many", p);
  }
  {
    Png p = good();
    // The first two bytes are a valid zlib header, so the failure comes from the deflate data
    // behind it.
    p.data[0] = std::string("\x78\x9c\xff\xff\xff\xff broken", 13);
    add("compressed data that does not inflate", p);
  }
  {
    Png p = good();
    p.data.push_back(Deflate("x"));
    add("data after the end of the stream", p);
  }
  {
    Png p = good();
    std::string all = p.data[0];
    p.data = {all.substr(0, 5)};
    // Joined, the two bodies would still inflate correctly; only the chunk between them is at
    // fault.
    p.afterData = Chunk("tEXt", "a") + Chunk("IDAT", all.substr(5));
    add("data chunks apart", p);
  }
  {
    Png p = good();
    std::string bad = filtered;
    bad[0] = 5;
    p.data[0] = Deflate(bad);
    add("filter type 5", p);
  }
  {
    // Six palette bytes make two entries, so index 2 is the first one out of range.
    Png p = Make(2, {std::string("\x00\x02", 2)}, 3, 1);
    p.beforeData = Chunk("PLTE", std::string(6, '\x7f'));
    add("a palette index beyond the palette", p);
  }
  {
    Png p = Make(1, {std::string(1, '\0')}, 3, 1);
    add("a palette image without a palette", p);
  }
  {
    Png p = good();
    p.width = 0;
    add("no width", p);
  }
  {
    Png p = good();
    p.width = 5000;
    p.height = 5000;
    add("more pixels than the limit", p);
  }
  std::string bytes = good().Bytes();
  std::string crc = bytes;
  // The signature takes 8 bytes, the header chunk 25 and the next length and type 8, so data
  // starts at 41. Bytes() would compute a matching checksum, so the finished file is altered
  // instead.
  crc[45] ^= 1;  // inside the first data chunk
  cases.push_back({"a checksum that does not match", crc});
  // Twenty bytes are the 12 of the end chunk plus the last 8 of the data chunk, its checksum
  // included.
  cases.push_back({"cut short", bytes.substr(0, bytes.size() - 20)});
  cases.push_back({"not a PNG", "GIF89a and so on"});
  cases.push_back({"empty", ""});
  for (const Case& c : cases) {
    PixelImage image;
    // No case has a width of 7, so a decoder that wrote to the image before declining would show.
    image.width = 7;
    EXPECT_EQ(Decode(c.bytes, image), PngResult::Declined) << c.what;
    EXPECT_EQ(image.width, 7u) << c.what;  // left as it was
  }
}
