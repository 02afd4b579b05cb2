// The page view's GDI side on Windows: text in UTF-16 for the system's
// calls, and the litehtml container that measures and draws with GDI (faces
// from a CSS family list with a CJK fallback, colours, borders, backgrounds
// and pictures, a broken-picture box).
#pragma once

#include <windows.h>

#include <map>
#include <string>

#include "page_container.h"

namespace Zarvo {

std::wstring Wide(const char* utf8);
inline std::wstring Wide(const std::string& utf8) { return Wide(utf8.c_str()); }
std::string Narrow(const std::wstring& wide);
// The module the page engine runs in (its window classes are its own).
HINSTANCE PageModuleInstance();

struct PageFont;

class GdiContainer : public PageContainer {
 public:
  GdiContainer(IPageResources* resources, const PageLayoutLimits& limits);
  ~GdiContainer();
  GdiContainer(const GdiContainer&) = delete;
  GdiContainer& operator=(const GdiContainer&) = delete;

  // litehtml::document_container: fonts, text and painting.
  litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight, litehtml::font_style italic,
                                 unsigned int decoration, litehtml::font_metrics* fm) override;
  void delete_font(litehtml::uint_ptr handle) override;
  int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr handle) override;
  void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr handle,
                 litehtml::web_color color, const litehtml::position& pos) override;
  int pt_to_px(int pt) const override;
  int get_default_font_size() const override;
  const litehtml::tchar_t* get_default_font_name() const override;

  void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;

  void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;

  void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& box,
                    bool) override;

  // litehtml's clips (overflow: hidden) apply to what it draws next, on the
  // surface being drawn.
  void set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool, bool) override;
  void del_clip() override;
  // The surface litehtml draws on next.
  void SetDrawing(HDC dc);
  // The font of an element as its control shows it (no decoration).
  static bool LogFontOf(litehtml::uint_ptr handle, LOGFONTW* log);

 protected:
  // Through COM only: windowscodecs.dll loads with the first such picture,
  // not with the module.
  bool DecodeOtherImage(const std::string& bytes, PixelImage& image) override;
  // A new document: its pictures' bitmaps go with the old one's.
  void Reset() override;

 private:
  HFONT FontFor(PageFont* font, const std::wstring& text, HDC dc);
  HBITMAP BitmapOf(const Image& image);
  void DrawBroken(HDC dc, const litehtml::position& box);
  void DrawBackgroundImage(HDC dc, const litehtml::background_paint& bg);

  HDC mMeasure = _null;
  HDC mDrawing = _null;
  // By the picture (one per resolved address), not by the name a page or
  // style sheet gives it: one name may be two pictures.
  std::map<const Image*, HBITMAP> mBitmaps;
};

}  // namespace Zarvo
