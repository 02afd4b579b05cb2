/*
 * Clips an image to the surface, then blends what is left row by row, writing each result over its
 * target pixel.
 */
#include "pixel_blend.h"

namespace Zarvo {

namespace {

_dword Over(_dword source, _dword target) {
  _dword alpha = source >> 24;
  if (alpha == 255 || target == 0) return source;
  if (alpha == 0) return target;
  _dword keep = 255 - alpha, result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    _dword s = (source >> shift) & 0xFF, t = (target >> shift) & 0xFF;
    _dword c = s + (t * keep + 127) / 255;
    // A source channel larger than its alpha can push the sum past 255; unclamped, it would carry
    // into the next channel.
    result |= (c > 255 ? 255 : c) << shift;
  }
  return result;
}

}  // namespace

void BlendImage(PixelSurface& surface, const PixelImage& image, _long left, _long top) {
  if (!surface.pixels || image.pixels.empty()) return;
  _large x0 = left, y0 = top;
  _large x1 = x0 + _large(image.width), y1 = y0 + _large(image.height);
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > surface.width) x1 = surface.width;
  if (y1 > surface.height) y1 = surface.height;
  for (_large y = y0; y < y1; ++y) {
    // Clipped rows and columns are skipped in the source too: left = -3 gives x0 = 0, so reading
    // starts at column 3.
    const _dword* from = image.pixels.data() + size_t(y - top) * image.width + size_t(x0 - left);
    _dword* to = surface.pixels + size_t(y) * size_t(surface.stride) + size_t(x0);
    for (_large x = x0; x < x1; ++x, ++from, ++to) *to = Over(*from, *to);
  }
}

}  // namespace Zarvo
