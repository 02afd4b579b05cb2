// Skin images drawn at their own size onto a frame's surface: source-over of
// premultiplied pixels, clipped at the surface's edges.
#include <gtest/gtest.h>

#include <vector>

#include "ui/pixel_blend.h"

using namespace Zarvo;

TEST(PixelBlend, SourceOverClipped) {
  const _dword under = 0xFF2060C0u;  // opaque backdrop
  const _dword half = 0x80400000u;   // (128, 0, 0) at alpha 128, premultiplied
  PixelImage image;
  image.width = 3;
  image.height = 2;
  image.pixels = {0xFF112233u, 0, half,  //
                  0x00000000u, 0xFFFFFFFFu, 0x01010101u};
  struct Case {
    const char* what;
    _long left, top;
    std::vector<_dword> want;  // a 4 x 3 surface
  } cases[] = {
      {"inside", 1, 1,
       {under, under, under, under,  //
        under, 0xFF112233u, under, 0xFF503060u,
        under, under, 0xFFFFFFFFu, 0xFF2161C0u}},
      {"over the top-left corner", -1, -1,
       {0xFFFFFFFFu, 0xFF2161C0u, under, under,  //
        under, under, under, under,
        under, under, under, under}},
      {"over the bottom-right corner", 2, 2,
       {under, under, under, under,  //
        under, under, under, under,
        under, under, 0xFF112233u, under}},
      {"outside", 4, 0, std::vector<_dword>(12, under)},
      {"far outside", -100000, 2000000000, std::vector<_dword>(12, under)},
  };
  for (const Case& c : cases) {
    std::vector<_dword> pixels(12, under);
    PixelSurface surface = {pixels.data(), 4, 3, 4};
    BlendImage(surface, image, c.left, c.top);
    EXPECT_EQ(pixels, c.want) << c.what;
  }
}

TEST(PixelBlend, OverClearAndHalfCovered) {
  // Over a clear surface an image is copied; over a half-covered one the
  // covers add up.
  PixelImage image;
  image.width = 2;
  image.height = 1;
  image.pixels = {0x80400000u, 0x40004000u};
  std::vector<_dword> pixels = {0, 0x80000080u, 0, 0};
  PixelSurface surface = {pixels.data(), 2, 2, 2};
  BlendImage(surface, image, 0, 0);
  EXPECT_EQ(pixels[0], 0x80400000u);
  EXPECT_EQ(pixels[1], 0xA0004060u);  // 0x40 + 0x80 * 191 / 255 = 0x40 + 0x60
  EXPECT_EQ(pixels[2], 0u);
}
