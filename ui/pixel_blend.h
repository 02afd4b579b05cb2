// Drawing premultiplied 32-bit pixels (PixelImage, png_decoder.h) onto a
// premultiplied 32-bit surface at their own size: what the frame renderer
// does for every skin image that is drawn unscaled, without a graphics
// library in between.
#pragma once

#include "core/png_decoder.h"

namespace Zarvo {

// A surface of premultiplied pixels, rows top-down, stride in pixels.
struct PixelSurface {
  _dword* pixels;
  _long width, height, stride;
};

// Source-over of the whole image with its top-left at (left, top): each
// channel becomes source + target * (255 - source alpha) / 255, rounded.
// Parts outside the surface are left out.
void BlendImage(PixelSurface& surface, const PixelImage& image, _long left, _long top);

}  // namespace Zarvo
