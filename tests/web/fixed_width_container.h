// A litehtml container for tests: every glyph is half the font size wide and
// a line is the font size high, so boxes land where a test can say; it
// records the background fills and texts it is asked to draw.
#pragma once

#include <string>
#include <vector>

#include "web/page_container.h"

namespace ZarvoTest {

class FixedWidthContainer : public Zarvo::PageContainer {
 public:
  explicit FixedWidthContainer(Zarvo::IPageResources* resources, const Zarvo::PageLayoutLimits& limits = Zarvo::PageLayoutLimits())
      : Zarvo::PageContainer(resources, limits) {}
  struct Fill {
    litehtml::position mBox;
    litehtml::web_color mColour;
  };
  std::vector<Fill> mFills;
  std::vector<std::string> mTexts;

  litehtml::uint_ptr create_font(const litehtml::tchar_t*, int size, int, litehtml::font_style, unsigned int,
                                 litehtml::font_metrics* fm) override {
    if (fm) {
      fm->height = size;
      fm->ascent = size * 4 / 5;
      fm->descent = size - fm->ascent;
      fm->x_height = size / 2;
    }
    return litehtml::uint_ptr(size);
  }
  void delete_font(litehtml::uint_ptr) override {}
  int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) override {
    int glyphs = 0;
    for (const char* c = text; *c; ++c)
      if ((static_cast<unsigned char>(*c) & 0xC0) != 0x80) ++glyphs;
    return glyphs * int(font) / 2;
  }
  void draw_text(litehtml::uint_ptr, const litehtml::tchar_t* text, litehtml::uint_ptr, litehtml::web_color,
                 const litehtml::position&) override {
    mTexts.push_back(text);
  }
  int pt_to_px(int pt) const override { return pt * 96 / 72; }
  int get_default_font_size() const override { return 16; }
  const litehtml::tchar_t* get_default_font_name() const override { return "serif"; }
  void draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker&) override {}
  void draw_background(litehtml::uint_ptr, const litehtml::background_paint& bg) override {
    if (bg.color.alpha) mFills.push_back({bg.clip_box, bg.color});
  }
  void draw_borders(litehtml::uint_ptr, const litehtml::borders&, const litehtml::position&, bool) override {}
  void set_clip(const litehtml::position&, const litehtml::border_radiuses&, bool, bool) override {}
  void del_clip() override {}
};

}  // namespace ZarvoTest
