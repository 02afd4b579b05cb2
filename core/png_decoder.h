// A small PNG decoder for the skin images and the pages' pictures: the
// common 8-bit forms (and palettes of 1 to 8 bits), not interlaced, without
// colour-space chunks, decoded straight into the premultiplied 32-bit pixels
// the frame renderer and the page view draw. Anything else is declined, and the caller hands the bytes to the
// system's decoder instead, so an image this decoder takes looks the same as
// one it leaves.
#pragma once

#include <vector>

#include "core/base.h"

namespace Zarvo {

// Premultiplied pixels, rows top-down without padding; each pixel a dword
// 0xAARRGGBB (bytes B, G, R, A in memory: the 32bpp PARGB layout).
struct PixelImage {
  _dword width = 0, height = 0;
  std::vector<_dword> pixels;
};

enum class PngResult {
  Decoded,   // image holds the pixels
  Declined,  // not a form this decoder takes, or damaged: ask another decoder
};

// The largest image decoded here, in pixels; larger ones are declined.
const _dword kPngMaxPixels = 16u << 20;

PngResult DecodePng(const _byte* bytes, _dword length, PixelImage& image);

// Gives the image width x height pixels (their values unset); false, with
// the image left empty, when the memory cannot be had.
bool AllocatePixels(PixelImage& image, _dword width, _dword height);

// c * alpha / 255, rounded: one colour channel premultiplied.
inline _dword Premultiply(_dword c, _dword alpha) { return (c * alpha + 127) / 255; }

}  // namespace Zarvo
