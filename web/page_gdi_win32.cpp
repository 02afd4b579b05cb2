/*
 * Draws litehtml pages with GDI and decodes pictures through WIC. Text is measured on a memory DC
 * the container owns and drawn on the DC passed to each call, with one font choice behind both so
 * that widths agree. Clips go instead to the DC given to SetDrawing, which has to be set before
 * drawing starts. Rounded boxes and uneven borders become polygon regions that are combined,
 * filled and deleted within the call. Font handles are PageFont pointers that live until
 * delete_font, while bitmaps are cached by picture address until Reset or destruction.
 */
#include "page_gdi_win32.h"

#include <wincodec.h>

#include <algorithm>
#include <vector>

#include "core/log.h"
#include "page_shapes.h"

namespace Zarvo {

std::string Narrow(const std::wstring& wide) {
  std::string out;
  if (wide.empty()) return out;
  // The first call only counts bytes and the second fills them. With an explicit length no
  // terminator is counted, so n is exactly the size of the result.
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), int(wide.size()), _null, 0, _null, _null);
  if (n <= 0) return out;
  out.resize(size_t(n));
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), int(wide.size()), &out[0], n, _null, _null);
  return out;
}

std::wstring Wide(const char* utf8) {
  std::wstring out;
  if (!utf8 || !*utf8) return out;
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, _null, 0);
  // A length of -1 counts the terminator too: "ab" gives n = 3 and a string of 2, while n = 1
  // means no text and 0 a failure.
  if (n <= 1) return out;
  out.resize(size_t(n - 1));
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &out[0], n);
  return out;
}

COLORREF Colour(const litehtml::web_color& c) { return RGB(c.red, c.green, c.blue); }

HINSTANCE PageModuleInstance() {
  HMODULE module = _null;
  // Looking the module up by an address inside it finds the DLL or program this code is linked
  // into. The reference count stays unchanged, so nothing has to be freed.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&PageModuleInstance), &module);
  return module;
}

namespace {

int CALLBACK FaceFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM flag) {
  *reinterpret_cast<bool*>(flag) = true;
  // Returning 0 ends the enumeration, as one match is enough.
  return 0;
}

// Whether a face is installed (asked once per name).
bool HasFace(const std::wstring& face) {
  // Kept for the life of the process and shared by all containers, so a face installed later is
  // not noticed once its name has been asked for.
  static std::map<std::wstring, bool> known;
  auto found = known.find(face);
  if (found != known.end()) return found->second;
  LOGFONTW wanted = {};
  wanted.lfCharSet = DEFAULT_CHARSET;
  // Copies at most 31 characters and always terminates; a longer name is cut.
  lstrcpynW(wanted.lfFaceName, face.c_str(), LF_FACESIZE);
  HDC dc = GetDC(_null);
  bool has = false;
  EnumFontFamiliesExW(dc, &wanted, FaceFound, reinterpret_cast<LPARAM>(&has), 0);
  ReleaseDC(_null, dc);
  known[face] = has;
  return has;
}

// Turns CSS generic families into concrete Windows faces. The comparison is case-sensitive, and
// other names pass through unchanged.
std::wstring Generic(const std::wstring& family) {
  if (family == L"serif") return L"Times New Roman";
  if (family == L"sans-serif" || family == L"system-ui") return L"Arial";
  if (family == L"monospace") return L"Courier New";
  if (family == L"cursive" || family == L"fantasy") return L"Comic Sans MS";
  return family;
}

// The first installed face of a CSS family list (Arial when none is).
std::wstring ChooseFace(const char* list) {
  std::wstring all = Wide(list), first;
  size_t start = 0;
  // The bound includes the end, where substr still gives an empty name, so a list ending in a
  // comma is handled without a special case.
  while (start <= all.size()) {
    size_t comma = all.find(L',', start);
    std::wstring name = all.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
    size_t a = name.find_first_not_of(L" \t'\""), b = name.find_last_not_of(L" \t'\"");
    // Strips blanks and quotes from both ends but keeps inner spaces. An entry of nothing else
    // becomes empty and is skipped.
    name = a == std::wstring::npos ? L"" : name.substr(a, b - a + 1);
    if (!name.empty()) {
      std::wstring face = Generic(name);
      if (HasFace(face)) return face;
    }
    if (comma == std::wstring::npos) break;
    start = comma + 1;
  }
  // The last name is returned without asking whether it is installed; GDI's font mapper picks a
  // substitute for a face it lacks.
  return HasFace(L"Arial") ? L"Arial" : L"Liberation Sans";
}

// A face with CJK glyphs, for text the page's own font cannot show.
const std::wstring& CjkFace() {
  // Searched once, on first use. The result is empty when none of these is installed, which
  // FontFor checks before using it.
  static std::wstring face = [] {
    for (const wchar_t* name : {L"Microsoft YaHei", L"SimSun", L"SimHei", L"WenQuanYi Zen Hei", L"NSimSun",
                                L"MS Gothic", L"Noto Sans CJK SC"})
      if (HasFace(name)) return std::wstring(name);
    return std::wstring();
  }();
  return face;
}

// U+2E80 is where the CJK radicals begin. Surrogates, from 0xD800, lie above it as well, so
// characters outside the basic plane also count as wide.
bool HasWideGlyphs(const std::wstring& text) {
  for (wchar_t c : text)
    if (c >= 0x2E80) return true;
  return false;
}

HRGN PolygonRegion(const std::vector<ShapePoint>& shape) {
  std::vector<POINT> points;
  points.reserve(shape.size());
  for (const ShapePoint& p : shape) points.push_back({p.x, p.y});
  // Fewer than three points enclose nothing, so an empty region stands in and callers can combine
  // it as usual. The caller deletes the region in either case.
  if (points.size() < 3) return CreateRectRgn(0, 0, 0, 0);
  return CreatePolygonRgn(points.data(), int(points.size()), WINDING);
}

// A region for clipping: regions for clips are in device units.
void ClipToRegion(HDC dc, HRGN region) {
  POINT origin = {0, 0};
  // The shape is in logical units. If the DC's origin is moved up by 100, logical (0, 0) becomes
  // device (0, -100) and the region shifts by that much. This covers an offset, not scaling.
  LPtoDP(dc, &origin, 1);
  OffsetRgn(region, origin.x, origin.y);
  // The DC takes a copy of the region, so the caller still owns it and may delete it straight
  // away.
  ExtSelectClipRgn(dc, region, RGN_AND);
}

bool Shown(const litehtml::border& side) {
  return side.width > 0 && side.style != litehtml::border_style_none && side.style != litehtml::border_style_hidden;
}

}  // namespace

// What a litehtml font handle points to. The LOGFONT is kept so that the fallback, and fonts made
// through LogFontOf, match the size and weight of the original.
struct PageFont {
  HFONT mFont = _null;
  HFONT mFallback = _null;  // made on first need
  LOGFONTW mLog = {};
  // Set before the attempt, so a missing CJK face or a failed creation is not tried again for each
  // piece of text.
  bool mFallbackTried = false;
};

GdiContainer::GdiContainer(IPageResources* resources, const PageLayoutLimits& limits)
    : PageContainer(resources, limits) {
  mMeasure = CreateCompatibleDC(_null);
}

GdiContainer::~GdiContainer() {
  // An entry may be null where BitmapOf could not make a bitmap; DeleteObject then merely fails.
  for (auto& entry : mBitmaps) DeleteObject(entry.second);
  if (mMeasure) DeleteDC(mMeasure);
}

litehtml::uint_ptr GdiContainer::create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                             litehtml::font_style italic, unsigned int decoration,
                                             litehtml::font_metrics* fm) {
  // Owned by whoever holds the handle until it comes back through delete_font; the container keeps
  // no list of its fonts.
  PageFont* font = new PageFont;
  LOGFONTW& log = font->mLog;
  // A negative height asks for a character height of that many pixels, which is what a CSS font
  // size means. A positive one would count the internal leading as well.
  log.lfHeight = -size;
  log.lfWeight = weight;
  log.lfItalic = italic == litehtml::fontStyleItalic;
  log.lfUnderline = (decoration & litehtml::font_decoration_underline) != 0;
  log.lfStrikeOut = (decoration & litehtml::font_decoration_linethrough) != 0;
  log.lfCharSet = DEFAULT_CHARSET;
  log.lfQuality = ANTIALIASED_QUALITY;
  lstrcpynW(log.lfFaceName, ChooseFace(faceName).c_str(), LF_FACESIZE);
  font->mFont = CreateFontIndirectW(&log);
  if (fm) {
    HGDIOBJ old = SelectObject(mMeasure, font->mFont);
    TEXTMETRICW tm = {};
    GetTextMetricsW(mMeasure, &tm);
    fm->ascent = tm.tmAscent;
    fm->descent = tm.tmDescent;
    fm->height = tm.tmHeight;
    // An estimate, half the cell height: a height of 18 gives 9.
    fm->x_height = tm.tmHeight / 2;
    // Spaces leave a mark only when an underline or strike-through runs across them.
    fm->draw_spaces = log.lfUnderline || log.lfStrikeOut;
    SelectObject(mMeasure, old);
  }
  return reinterpret_cast<litehtml::uint_ptr>(font);
}

void GdiContainer::delete_font(litehtml::uint_ptr handle) {
  PageFont* font = reinterpret_cast<PageFont*>(handle);
  if (!font) return;
  if (font->mFont) DeleteObject(font->mFont);
  if (font->mFallback) DeleteObject(font->mFallback);
  delete font;
}

int GdiContainer::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr handle) {
  std::wstring wide = Wide(text);
  if (wide.empty()) return 0;
  // Uses the same FontFor choice as draw_text; measuring with another face would let the drawn
  // text overrun its box.
  HGDIOBJ old = SelectObject(mMeasure, FontFor(reinterpret_cast<PageFont*>(handle), wide, mMeasure));
  SIZE size = {};
  GetTextExtentPoint32W(mMeasure, wide.c_str(), int(wide.size()), &size);
  SelectObject(mMeasure, old);
  return size.cx;
}

void GdiContainer::draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr handle,
                             litehtml::web_color color, const litehtml::position& pos) {
  HDC dc = reinterpret_cast<HDC>(hdc);
  std::wstring wide = Wide(text);
  if (wide.empty()) return;
  HGDIOBJ old = SelectObject(dc, FontFor(reinterpret_cast<PageFont*>(handle), wide, dc));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, Colour(color));
  // With the default text alignment of a DC, the position is the top left corner of the text, not
  // its baseline.
  ExtTextOutW(dc, pos.x, pos.y, 0, _null, wide.c_str(), UINT(wide.size()), _null);
  SelectObject(dc, old);
}

// Assumes 96 pixels to the inch whatever the screen: 12pt gives 16px, and 10pt gives 13 after
// rounding.
int GdiContainer::pt_to_px(int pt) const { return MulDiv(pt, 96, 72); }

int GdiContainer::get_default_font_size() const { return 16; }

const litehtml::tchar_t* GdiContainer::get_default_font_name() const { return "Times New Roman"; }

void GdiContainer::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) {
  HDC dc = reinterpret_cast<HDC>(hdc);
  const litehtml::position& p = marker.pos;
  if (marker.marker_type == litehtml::list_style_type_decimal && marker.font) {
    std::string text = std::to_string(marker.index) + ".";
    litehtml::position at = p;
    // The number ends where the marker box begins: at x = 40, a text 20 wide is drawn from 20.
    at.x -= text_width(text.c_str(), marker.font);
    draw_text(hdc, text.c_str(), marker.font, marker.color, at);
    return;
  }
  HBRUSH brush = CreateSolidBrush(Colour(marker.color));
  RECT r = {p.x, p.y, p.x + p.width, p.y + p.height};
  if (marker.marker_type == litehtml::list_style_type_square) {
    FillRect(dc, &r, brush);
  } else {
    // A circle is only outlined, as the null brush leaves its inside alone. Other types, a decimal
    // marker without a font included, come out as a filled disc.
    HGDIOBJ oldBrush =
        SelectObject(dc, marker.marker_type == litehtml::list_style_type_circle ? GetStockObject(NULL_BRUSH)
                                                                                : static_cast<HGDIOBJ>(brush));
    HPEN pen = CreatePen(PS_SOLID, 1, Colour(marker.color));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    Ellipse(dc, r.left, r.top, r.right, r.bottom);
    // The old objects go back first, because GDI objects must not be deleted while selected into a
    // DC.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
  }
  DeleteObject(brush);
}

void GdiContainer::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) {
  HDC dc = reinterpret_cast<HDC>(hdc);
  const litehtml::position& clip = bg.clip_box;
  // A rounded box: the background only inside its rounded border box.
  litehtml::border_radiuses radii = FitRadii(bg.border_radius, bg.border_box.width, bg.border_box.height);
  HRGN shape = _null;
  // Stays null for square boxes and for the root element, which then take the plain rectangle
  // path. Otherwise it is the rounded border box cut down to the clip box.
  if (!bg.is_root && HasRadii(radii)) {
    shape = PolygonRegion(RoundedOutline(bg.border_box, radii));
    HRGN box = CreateRectRgn(clip.x, clip.y, clip.x + clip.width, clip.y + clip.height);
    CombineRgn(shape, shape, box, RGN_AND);
    DeleteObject(box);
  }
  if (bg.image.empty()) {
    if (bg.color.alpha == 0) {
      if (shape) DeleteObject(shape);
      return;
    }
    HBRUSH brush = CreateSolidBrush(Colour(bg.color));
    RECT r = {clip.x, clip.y, clip.x + clip.width, clip.y + clip.height};
    if (shape)
      FillRgn(dc, shape, brush);
    else
      FillRect(dc, &r, brush);
    DeleteObject(brush);
    if (shape) DeleteObject(shape);
    return;
  }
  int rounded = 0;
  if (shape) {
    // SaveDC returns a non-zero level, so 0 later means there is no clip to undo. The shape can go
    // before the picture is drawn, as the DC holds its own copy.
    rounded = SaveDC(dc);
    ClipToRegion(dc, shape);
    DeleteObject(shape);
  }
  DrawBackgroundImage(dc, bg);
  if (rounded) RestoreDC(dc, rounded);
}

void GdiContainer::DrawBackgroundImage(HDC dc, const litehtml::background_paint& bg) {
  const litehtml::position& clip = bg.clip_box;
  const Image* image = FindImage(bg.image, bg.baseurl.empty() ? _null : bg.baseurl.c_str());
  // A picture that is unknown or still loading draws nothing for now.
  if (!image || !image->mDone) return;
  if (image->mBroken) {
    // An <img> that could not be shown: its box, framed.
    if (bg.image_size.width == clip.width && bg.image_size.height == clip.height) DrawBroken(dc, clip);
    return;
  }
  HBITMAP bitmap = BitmapOf(*image);
  if (!bitmap) return;
  int w = bg.image_size.width, h = bg.image_size.height;
  // This check also keeps the tiling loops finite, since a step of zero or less would never reach
  // the end.
  if (w <= 0 || h <= 0) return;
  int saved = SaveDC(dc);
  IntersectClipRect(dc, clip.x, clip.y, clip.x + clip.width, clip.y + clip.height);
  // Without repetition the end lies one tile past the start, so the loops draw a single tile. With
  // it, the start steps back to the clip edge or beyond: position 50, width 20 and a clip at 0
  // give 30, 10, -10, and tiles run on to the far edge.
  int startX = bg.position_x, startY = bg.position_y;
  int endX = startX + w, endY = startY + h;
  bool repeatX = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_x;
  bool repeatY = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_y;
  if (repeatX) {
    while (startX > clip.x) startX -= w;
    endX = clip.x + clip.width;
  }
  if (repeatY) {
    while (startY > clip.y) startY -= h;
    endY = clip.y + clip.height;
  }
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(source, bitmap);
  // Per-pixel alpha at full strength. AC_SRC_ALPHA expects colours already multiplied by alpha,
  // the form DecodeOtherImage asks WIC for.
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  // Each tile is the whole picture stretched to w by h; the clip set above trims those that stick
  // out.
  for (int y = startY; y < endY; y += h)
    for (int x = startX; x < endX; x += w)
      GdiAlphaBlend(dc, x, y, w, h, source, 0, 0, int(image->mPixels.width), int(image->mPixels.height), blend);
  // The bitmap belongs to the cache, so it is only deselected here, not deleted.
  SelectObject(source, old);
  DeleteDC(source);
  RestoreDC(dc, saved);
}

void GdiContainer::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& box,
                                bool) {
  HDC dc = reinterpret_cast<HDC>(hdc);
  const litehtml::border* sides[] = {&borders.top, &borders.right, &borders.bottom, &borders.left};
  litehtml::border_radiuses outer = FitRadii(borders.radius, box.width, box.height);
  // Only square corners allow the quick path, and a visible dotted or dashed side rules it out.
  // Double, groove, ridge, inset and outset sides are painted as solid ones.
  bool plain = !HasRadii(outer);
  for (const litehtml::border* side : sides)
    if (Shown(*side) && side->style != litehtml::border_style_solid && side->style != litehtml::border_style_double &&
        side->style != litehtml::border_style_groove && side->style != litehtml::border_style_ridge &&
        side->style != litehtml::border_style_inset && side->style != litehtml::border_style_outset)
      plain = false;
  int l = box.x, t = box.y, r = box.x + box.width, b = box.y + box.height;
  if (plain) {
    // Square and solid: four bands.
    auto band = [&](const litehtml::border& side, RECT rect) {
      if (!Shown(side)) return;
      HBRUSH brush = CreateSolidBrush(Colour(side.color));
      FillRect(dc, &rect, brush);
      DeleteObject(brush);
    };
    // The bands overlap at the corners, so the order matters: left and right are painted last and
    // their colours win there.
    band(borders.top, RECT{l, t, r, t + borders.top.width});
    band(borders.bottom, RECT{l, b - borders.bottom.width, r, b});
    band(borders.left, RECT{l, t, l + borders.left.width, b});
    band(borders.right, RECT{r - borders.right.width, t, r, b});
    return;
  }
  // The ring between the rounded border box and the padding box; each side
  // draws its part of it, dotted and dashed ones in runs across the side.
  HRGN ring = PolygonRegion(RoundedOutline(box, outer));
  litehtml::position inner = box;
  inner.x += borders.left.width;
  inner.y += borders.top.width;
  inner.width -= borders.left.width + borders.right.width;
  inner.height -= borders.top.width + borders.bottom.width;
  // When the borders use up the whole box there is no hole to cut, and the ring remains the full
  // shape. A box 100 wide with sides of 2 and 3 leaves 95 inside.
  if (inner.width > 0 && inner.height > 0) {
    HRGN hole = PolygonRegion(RoundedOutline(inner, FitRadii(InnerRadii(outer, borders), inner.width, inner.height)));
    CombineRgn(ring, ring, hole, RGN_DIFF);
    DeleteObject(hole);
  }
  // Must list the sides in the same order as the sides array, since one index reads both.
  const BorderSide order[] = {BorderSide::Top, BorderSide::Right, BorderSide::Bottom, BorderSide::Left};
  for (int i = 0; i < 4; ++i) {
    const litehtml::border& side = *sides[i];
    if (!Shown(side)) continue;
    HRGN area = PolygonRegion(SideArea(box, borders, order[i]));
    CombineRgn(area, area, ring, RGN_AND);
    if (side.style == litehtml::border_style_dotted || side.style == litehtml::border_style_dashed) {
      bool across = order[i] == BorderSide::Top || order[i] == BorderSide::Bottom;
      HRGN runs = CreateRectRgn(0, 0, 0, 0);
      // Each run is a start and end offset along the side: with the box at x = 10, a run from 0 to
      // 4 covers 10 to 14. The pieces span the full box the other way, and the intersection with
      // the side's area trims them.
      for (const auto& run : DashRuns(across ? box.width : box.height, side.width, side.style)) {
        HRGN piece = across ? CreateRectRgn(l + run.first, t, l + run.second, b)
                            : CreateRectRgn(l, t + run.first, r, t + run.second);
        CombineRgn(runs, runs, piece, RGN_OR);
        DeleteObject(piece);
      }
      CombineRgn(area, area, runs, RGN_AND);
      DeleteObject(runs);
    }
    HBRUSH brush = CreateSolidBrush(Colour(side.color));
    FillRgn(dc, area, brush);
    DeleteObject(brush);
    DeleteObject(area);
  }
  DeleteObject(ring);
}

// litehtml's clips (overflow: hidden) apply to what it draws next, on the
// surface being drawn.
void GdiContainer::set_clip(const litehtml::position& pos, const litehtml::border_radiuses& radii, bool, bool) {
  if (!mDrawing) return;
  // Saved on each call, even when the clip is not rounded, so that one del_clip undoes exactly one
  // set_clip. The drawing DC must stay the same between the two.
  SaveDC(mDrawing);
  IntersectClipRect(mDrawing, pos.x, pos.y, pos.x + pos.width, pos.y + pos.height);
  litehtml::border_radiuses fitted = FitRadii(radii, pos.width, pos.height);
  if (HasRadii(fitted)) {
    HRGN shape = PolygonRegion(RoundedOutline(pos, fitted));
    ClipToRegion(mDrawing, shape);
    DeleteObject(shape);
  }
}

void GdiContainer::del_clip() {
  // -1 goes back to the most recent save, so nested clips are undone from the inside out.
  if (mDrawing) RestoreDC(mDrawing, -1);
}

// The DC is borrowed, not owned. While it is null, set_clip and del_clip do nothing.
void GdiContainer::SetDrawing(HDC dc) { mDrawing = dc; }

// Gives a copy of the font's description, from which a caller can create a font of its own; on a
// null handle the output is left untouched.
bool GdiContainer::LogFontOf(litehtml::uint_ptr handle, LOGFONTW* log) {
  PageFont* font = reinterpret_cast<PageFont*>(handle);
  if (!font) return false;
  *log = font->mLog;
  // A control shows no decoration of the text around it.
  log->lfUnderline = log->lfStrikeOut = FALSE;
  return true;
}

// Through COM only: windowscodecs.dll loads with the first such picture,
// not with the module.
bool GdiContainer::DecodeOtherImage(const std::string& bytes, PixelImage& image) {
  IWICImagingFactory* factory = _null;
  // Needs COM initialised on the calling thread; without it the call fails and the picture counts
  // as not decoded.
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, _null, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void**>(&factory))))
    return false;
  bool ok = false;
  IWICStream* stream = _null;
  IWICBitmapDecoder* decoder = _null;
  IWICBitmapFrameDecode* frame = _null;
  IWICFormatConverter* converted = _null;
  UINT w = 0, h = 0;
  // The chain stops at the first failure, leaving later pointers null for the releases below. The
  // stream reads the caller's bytes in place, so it must not outlive them; it is released before
  // returning.
  if (SUCCEEDED(factory->CreateStream(&stream)) &&
      SUCCEEDED(stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                             DWORD(bytes.size()))) &&
      SUCCEEDED(factory->CreateDecoderFromStream(stream, _null, WICDecodeMetadataCacheOnDemand, &decoder)) &&
      SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(factory->CreateFormatConverter(&converted)) &&
      SUCCEEDED(converted->Initialize(frame, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, _null, 0,
                                      WICBitmapPaletteTypeCustom)) &&
      SUCCEEDED(converted->GetSize(&w, &h)) && w > 0 && h > 0 && _dword(w) * _dword(h) <= kPngMaxPixels &&
      AllocatePixels(image, w, h)) {
    // Rows are w * 4 bytes with no padding, so a 10 by 5 picture takes 200 bytes.
    ok = SUCCEEDED(converted->CopyPixels(_null, w * 4, w * h * 4, reinterpret_cast<BYTE*>(image.pixels.data())));
  }
  if (converted) converted->Release();
  if (frame) frame->Release();
  if (decoder) decoder->Release();
  if (stream) stream->Release();
  factory->Release();
  // Drops pixels allocated before a failed copy, so a failure leaves an empty image.
  if (!ok) image = PixelImage();
  return ok;
}

void GdiContainer::Reset() {
  PageContainer::Reset();
  for (auto& entry : mBitmaps) DeleteObject(entry.second);
  // The keys are picture addresses; an entry left behind could be taken for a later picture at the
  // same address.
  mBitmaps.clear();
}

// Picks one font for the whole string, never a mix. The result belongs to the PageFont or to the
// system, so callers must not delete it.
HFONT GdiContainer::FontFor(PageFont* font, const std::wstring& text, HDC dc) {
  if (!font) return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  // Spares text without wide characters the glyph lookup.
  if (!HasWideGlyphs(text)) return font->mFont;
  HGDIOBJ old = SelectObject(dc, font->mFont);
  std::vector<WORD> glyphs(text.size());
  // The flag marks each character the font lacks with 0xFFFF. A failed lookup counts as missing
  // too, so the fallback gets its chance.
  bool missing =
      GetGlyphIndicesW(dc, text.c_str(), int(text.size()), glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR ||
      std::find(glyphs.begin(), glyphs.end(), WORD(0xFFFF)) != glyphs.end();
  SelectObject(dc, old);
  if (!missing) return font->mFont;
  if (!font->mFallbackTried) {
    font->mFallbackTried = true;
    if (!CjkFace().empty()) {
      LOGFONTW log = font->mLog;
      lstrcpynW(log.lfFaceName, CjkFace().c_str(), LF_FACESIZE);
      font->mFallback = CreateFontIndirectW(&log);
    }
  }
  return font->mFallback ? font->mFallback : font->mFont;
}

HBITMAP GdiContainer::BitmapOf(const Image& image) {
  // One bitmap per picture, made when first drawn. A failure is cached as null and not retried
  // before Reset.
  auto found = mBitmaps.find(&image);
  if (found != mBitmaps.end()) return found->second;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = LONG(image.mPixels.width);
  // A negative height makes the rows run from the top down, matching the pixel array, so one block
  // copy fills the bitmap.
  info.bmiHeader.biHeight = -LONG(image.mPixels.height);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = _null;
  HBITMAP bitmap = CreateDIBSection(_null, &info, DIB_RGB_COLORS, &bits, _null, 0);
  if (bitmap && bits) memcpy(bits, image.mPixels.pixels.data(), image.mPixels.pixels.size() * 4);
  mBitmaps[&image] = bitmap;
  return bitmap;
}

void GdiContainer::DrawBroken(HDC dc, const litehtml::position& box) {
  HBRUSH frame = CreateSolidBrush(RGB(0xA0, 0xA0, 0xA0));
  RECT r = {box.x, box.y, box.x + box.width, box.y + box.height};
  FrameRect(dc, &r, frame);
  DeleteObject(frame);
  // Too small for a cross, so only the frame shows.
  if (box.width < 8 || box.height < 8) return;
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0xC0, 0x40, 0x40));
  HGDIOBJ old = SelectObject(dc, pen);
  // Leaves 3 pixels on either side and caps the cross at 10: a box of 8 by 8 gets 2, one of 30 by
  // 20 gets 10.
  int s = std::min(std::min(box.width, box.height) - 6, 10);
  MoveToEx(dc, box.x + 3, box.y + 3, _null);
  LineTo(dc, box.x + 3 + s, box.y + 3 + s);
  MoveToEx(dc, box.x + 3 + s, box.y + 3, _null);
  LineTo(dc, box.x + 3, box.y + 3 + s);
  SelectObject(dc, old);
  DeleteObject(pen);
}

}  // namespace Zarvo
