// Arbitrary bytes as a skin PNG. With the signature and every chunk's
// checksum made right, the input reaches the chunk rules, the
// inflater, the row filters and the pixel forms. A decoded image must be
// whole and properly premultiplied.
#include <zlib.h>

#include <cstring>
#include <string>

#include "core/png_decoder.h"

using namespace Zarvo;

namespace {

// Puts the right checksum after every chunk that fits.
void FixChecksums(std::string& png) {
  size_t at = 8;
  while (at + 12 <= png.size()) {
    _dword size = (_dword(_byte(png[at])) << 24) | (_dword(_byte(png[at + 1])) << 16) |
                  (_dword(_byte(png[at + 2])) << 8) | _byte(png[at + 3]);
    if (size > png.size() - at - 12) break;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + at + 4), uInt(size + 4));
    for (int i = 0; i < 4; ++i) png[at + 8 + size + i] = char(crc >> (24 - 8 * i));
    at += size + 12;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string png(reinterpret_cast<const char*>(data), size);
  if (png.size() < 8) png.resize(8, '\0');
  std::memcpy(&png[0], "\x89PNG\r\n\x1a\n", 8);
  FixChecksums(png);
  PixelImage image;
  if (DecodePng(reinterpret_cast<const _byte*>(png.data()), _dword(png.size()), image) != PngResult::Decoded)
    return 0;
  if (image.width == 0 || image.height == 0 || image.pixels.size() != size_t(image.width) * image.height)
    __builtin_trap();
  for (_dword p : image.pixels) {
    _dword alpha = p >> 24;
    if (((p >> 16) & 0xFF) > alpha || ((p >> 8) & 0xFF) > alpha || (p & 0xFF) > alpha) __builtin_trap();
  }
  return 0;
}
