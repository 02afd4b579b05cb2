// The "Zarvo Main Window": creation, the custom non-client area (border,
// title strip, icon, title text, items and caption buttons), hover and
// click, maximised placement, the minimum size, the logo, the menu bar and
// the IM item's blinking. The decisions are title_bar_layout.h's.
#include <windowsx.h>

#include <algorithm>
#include <cmath>

#include "core/format.h"
#include "core/log.h"
#include "core/shell.h"
#include "core/win32_text.h"
#include "core/win32_window.h"
#include "title_bar_layout.h"
#include "win32_internal.h"
#include "window_events.h"

namespace Zarvo {

namespace {

// Draws and runs a window whose title strip, border and menu row are its own, and creates the
// child game view from the same window class. MainProcedure binds a Win32MainWindow to each window
// at WM_NCCREATE, handles what concerns the non-client area, and passes the messages that leave
// its switch by break to the core's events, then to default handling. PaintTitleArea is the one
// painter: hover, flashing and activation change state in the shared MainWindow record or in the
// owner and then call it. Layout is worked out afresh for painting and for menu-row hit tests, so
// nothing cached can go stale. Create must succeed before the methods that need a window handle
// have any effect.
const wchar_t kMainClass[] = L"Zarvo Main Window";

HWND H(WindowHandle window) { return static_cast<HWND>(window); }

// What CreateWindowExW hands the procedure, so it finds its owner from the
// first message on.
struct CreateParams {
  // The struct lives on the creator's stack and is read during WM_NCCREATE, which arrives inside
  // CreateWindowExW. The procedure keeps this pointer as the window's record, so the owner must
  // outlive the window.
  Win32MainWindow* owner;
  // True from Create, false from CreateGameView. Both windows share the class and the owner, and
  // this flag keeps the game view from overwriting the record's window handle.
  bool isMain;
};

Win32MainWindow* OwnerOf(HWND window) {
  return WindowRecord<Win32MainWindow>(window);
}

// Record colours are 0xRRGGBB while a COLORREF keeps red in its lowest byte, so the channels are
// taken apart and put together again: 0x112233 becomes 0x00332211.
COLORREF Colour(_dword rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }
Gdiplus::Color Opaque(_dword rgb) {
  return Gdiplus::Color(255, BYTE((rgb >> 16) & 0xFF), BYTE((rgb >> 8) & 0xFF), BYTE(rgb & 0xFF));
}

// The structure's length has to be filled in before the call, which the initialiser does. A failed
// query counts as not maximised.
bool Maximised(HWND window) {
  WINDOWPLACEMENT placement = {sizeof placement};
  return GetWindowPlacement(window, &placement) && placement.showCmd == SW_SHOWMAXIMIZED;
}

// A missing image measures 0, so the sums for the title strip still work without it.
_long ImageHeight(const ImagePtr& image) { return image ? _long(image->Height()) : 0; }
_long ImageWidth(const SkinImage* image) { return image ? _long(image->Width()) : 0; }

// The source and target sizes are both given in pixels. Without them GDI+ would scale by the
// image's resolution against the screen's, and the strip's pieces would no longer meet.
void DrawOwnSize(Gdiplus::Graphics& g, const SkinImage* image, _long x, _long y) {
  Gdiplus::Bitmap* bitmap = BitmapOf(image);
  if (!bitmap) return;
  INT w = INT(bitmap->GetWidth()), h = INT(bitmap->GetHeight());
  g.DrawImage(bitmap, Gdiplus::Rect(x, y, w, h), 0, 0, w, h, Gdiplus::UnitPixel);
}

// The item font: its face, or the sans-serif face when that is missing.
class ItemFont : public TextMeasure {
 public:
  // Holds a reference to the Graphics, which must outlive this object. When neither the named face
  // nor a sans-serif one exists, mFont stays null: Measure then returns the default extent and
  // Draw does nothing.
  ItemFont(Gdiplus::Graphics& g, const MainWindow& main) : mGraphics(g) {
    mFamily.reset(new Gdiplus::FontFamily(W(main.itemFont.Str())));
    if (mFamily->GetLastStatus() != Gdiplus::Ok || !mFamily->IsAvailable()) mFamily = SansSerif();
    if (mFamily)
      mFont.reset(new Gdiplus::Font(mFamily.get(), Gdiplus::REAL(main.itemFontSize), Gdiplus::FontStyleRegular,
                                    Gdiplus::UnitPixel));
  }
  // The rendered text's bounds in whole pixels.
  TextExtent Measure(const WString& text) override {
    TextExtent extent;
    if (!mFont || text.Empty()) return extent;
    Gdiplus::RectF box;
    mGraphics.MeasureString(W(text.Str()), INT(text.Length()), mFont.get(), Gdiplus::PointF(0, 0),
                            Gdiplus::StringFormat::GenericTypographic(), &box);
    // Rounded up so that a fraction of a pixel is not cut off: a width of 41.2 becomes 42.
    extent.width = _long(std::ceil(box.Width));
    extent.height = _long(std::ceil(box.Height));
    return extent;
  }
  void Draw(const WString& text, _long x, _long y, _dword colour) {
    if (!mFont || text.Empty()) return;
    Gdiplus::SolidBrush brush(Opaque(colour));
    // Uses the same typographic format as Measure. Another format would add its own padding, and
    // the text would no longer fit the place laid out for it.
    mGraphics.DrawString(W(text.Str()), INT(text.Length()), mFont.get(),
                         Gdiplus::PointF(Gdiplus::REAL(x), Gdiplus::REAL(y)), Gdiplus::StringFormat::GenericTypographic(),
                         &brush);
  }

 private:
  Gdiplus::Graphics& mGraphics;
  std::unique_ptr<Gdiplus::FontFamily> mFamily;
  std::unique_ptr<Gdiplus::Font> mFont;
};

void DrawItems(Gdiplus::Graphics& g, ItemFont& font, const MainWindow& main, const Array<TitleBarItem>& items,
               const std::vector<ItemPlacement>& placed, bool flashList, bool flashCovered) {
  // Each placement names its item by index, so placed must come from a layout of this same,
  // unchanged list. flashList is passed as true for the right-hand items alone, so an item with
  // the same command in another list does not blink.
  for (const ItemPlacement& p : placed) {
    const TitleBarItem& item = items[p.index];
    if (flashList && flashCovered && Number(item.command) == main.flashItem) {
      // The flash phase that hides the item behind its text background.
      const SkinImage* cover = item.textBackground.get();
      // The cover spans the item's full width at the image's own height. Without a cover image the
      // item is simply left out during this phase, so the strip shows through.
      if (cover) DrawStretched(g, cover, item.rect.left, item.rect.top, item.rect.Width(), _long(cover->Height()));
      continue;
    }
    DrawOwnSize(g, ItemImage(item), p.imageX, p.imageY);
    if (p.background.Width() > 0)
      DrawStretched(g, ItemTextBackground(item), p.background.left, p.background.top, p.background.Width(),
                    p.background.Height());
    bool hover = item.state == ButtonState::Hover;
    font.Draw(item.text, p.textX, p.textY, hover ? main.itemHoverTextColour : main.itemTextColour);
  }
}

// The title strip's offset from the window's top-left: the border, or the
// system caption's distance from the top when maximised.
_long TitleOffset(HWND window, const MainWindow& main, bool maximised) {
  // The result serves as both the left and the top inset of the strip's images. For a maximised
  // window whose top is at -8 and whose system caption starts at 0 it is 8; a caption above the
  // window's top gives 0, as does a failed query.
  if (!maximised) return main.borderWidth;
  TITLEBARINFO info = {sizeof info};
  RECT rc;
  if (!GetTitleBarInfo(window, &info) || !GetWindowRect(window, &rc)) return 0;
  return std::max<_long>(0, info.rcTitleBar.top - rc.top);
}

// An opaque off-screen surface the size of the title area.
class Strip {
 public:
  Strip(HDC reference, _long width, _long height) {
    mDc = CreateCompatibleDC(reference);
    // Made compatible with the reference DC and not with mDc: a fresh memory DC holds a one-pixel
    // monochrome bitmap, and a bitmap made to match it would be monochrome too.
    mBitmap = CreateCompatibleBitmap(reference, width, height);
    if (mDc && mBitmap) mOld = SelectObject(mDc, mBitmap);
  }
  ~Strip() {
    // The old bitmap goes back first, because GDI does not properly delete a bitmap that is still
    // selected into a DC.
    if (mOld) SelectObject(mDc, mOld);
    if (mBitmap) DeleteObject(mBitmap);
    if (mDc) DeleteDC(mDc);
  }
  Strip(const Strip&) = delete;
  Strip& operator=(const Strip&) = delete;
  bool Ok() const { return mDc && mBitmap; }
  HDC Dc() const { return mDc; }

 private:
  HDC mDc = _null;
  HBITMAP mBitmap = _null;
  HGDIOBJ mOld = _null;
};

void FillBand(HDC dc, _long left, _long top, _long right, _long bottom, HBRUSH brush) {
  RECT band = {left, top, right, bottom};
  FillRect(dc, &band, brush);
}

void DrawTitle(HDC dc, HWND window, const MainWindow& main, _long width, _long t) {
  // An empty title font is the setting for no title text.
  if (main.titleFont.Empty()) return;
  // The size includes the terminator, so a longer title is cut to 1023 characters.
  wchar_t text[1024];
  int length = GetWindowTextW(window, text, 1024);
  if (length <= 0) return;
  LOGFONTW logical;
  ZeroMemory(&logical, sizeof logical);
  logical.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(logical.lfFaceName, W(main.titleFont.Str()), LF_FACESIZE);
  HFONT font = CreateFontIndirectW(&logical);
  HGDIOBJ old = font ? SelectObject(dc, font) : _null;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, Colour(main.titleColour));
  // The icon is drawn at t + 4, so the text starts 4 pixels after it. With t = 4 and an icon 16
  // wide, the icon covers 8 to 24 and the text begins at 28. DT_NOPREFIX below keeps an ampersand
  // in the title as it is.
  RECT box = {LONG(ImageWidth(main.icon.get()) + t + 8), LONG(t + 4), LONG(width - 2 * t), LONG(t + main.topMargin)};
  DrawTextW(dc, text, length, &box, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
  if (old) SelectObject(dc, old);
  if (font) DeleteObject(font);
}

// ---- the menu row under a custom title bar ----
// The system places its menu bar inside the title strip, where the strip
// covers it; the window draws the row itself between the strip and the
// client area and runs its items' commands.

struct MenuRow {
  RECT area = {};                   // window coordinates
  // The four vectors run in parallel: one index stands for the same entry in each. It is not the
  // position in the menu, since an item that cannot be read is skipped in all of them.
  std::vector<UINT> commands;       // by entry
  std::vector<WString> texts;       // empty for a bitmap entry
  std::vector<HBITMAP> bitmaps;     // null for a text entry
  std::vector<Rect> placed;         // window coordinates
};

// The caller owns the font and must delete it. On null the callers go on with whatever font the DC
// already holds.
HFONT MenuFont() {
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return _null;
  return CreateFontIndirectW(&metrics.lfMenuFont);
}

// False when there is no menu bar or no room for its row.
bool LayOutMenuRow(HWND window, const MainWindow& main, HDC dc, HFONT font, MenuRow& row) {
  HMENU bar = static_cast<HMENU>(main.menuBar);
  // The handle in the record must also be the menu the window really has, otherwise the system has
  // reserved no room for a row.
  if (!bar || GetMenu(window) != bar) return false;
  RECT rc;
  POINT origin = {0, 0};
  if (!GetWindowRect(window, &rc) || !ClientToScreen(window, &origin)) return false;
  bool maximised = Maximised(window);
  _long f = maximised ? 0 : main.borderWidth;
  // The row runs from the strip's lower edge to the top of the client area, both counted from the
  // window's top. With an offset of 4, a strip image 30 high and a client area starting at 54, it
  // covers 34 to 54. If the client area starts at or above the strip's edge there is no row.
  _long top = TitleOffset(window, main, maximised) + ImageHeight(main.titleLeft);
  _long bottom = origin.y - rc.top;
  if (bottom <= top) return false;
  row.area = RECT{LONG(f), LONG(top), LONG(rc.right - rc.left - f), LONG(bottom)};
  // Text is measured with the font PaintMenuRow draws with; any other font would give widths that
  // do not match the drawn text.
  HGDIOBJ old = font ? SelectObject(dc, font) : _null;
  std::vector<MenuRowEntry> entries;
  int count = GetMenuItemCount(bar);
  for (int i = 0; i < count; ++i) {
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_ID;
    if (!GetMenuItemInfoW(bar, UINT(i), TRUE, &info)) continue;
    MenuRowEntry entry;
    entry.rightJustified = (info.fType & MFT_RIGHTJUSTIFY) != 0;
    HBITMAP bitmap = _null;
    WString text;
    if (info.fType & MFT_BITMAP) {
      // A second query is needed because MIIM_FTYPE reports just the type flags, while MIIM_TYPE
      // also returns the bitmap handle in dwTypeData. The handle still belongs to the menu's owner
      // and must not be deleted here.
      MENUITEMINFOW typed = {};
      typed.cbSize = sizeof typed;
      typed.fMask = MIIM_TYPE;
      if (GetMenuItemInfoW(bar, UINT(i), TRUE, &typed)) bitmap = reinterpret_cast<HBITMAP>(typed.dwTypeData);
      BITMAP size = {};
      // The 8 extra pixels are 4 on each side, matching the offset of 4 at which PaintMenuRow
      // copies the bitmap.
      if (bitmap && GetObjectW(bitmap, sizeof size, &size)) entry.width = size.bmWidth + 8;
    } else {
      wchar_t buffer[256] = {};
      int length = GetMenuStringW(bar, UINT(i), buffer, 256, MF_BYPOSITION);
      text = WString(U(buffer), _dword(length > 0 ? length : 0));
      SIZE extent = {};
      if (length > 0) GetTextExtentPoint32W(dc, buffer, length, &extent);
      // Leaves about 8 pixels on each side, since the text is centred when drawn: text 40 wide
      // gets an entry of 56.
      entry.width = extent.cx + 16;
    }
    row.commands.push_back(info.wID);
    row.texts.push_back(text);
    row.bitmaps.push_back(bitmap);
    entries.push_back(entry);
  }
  if (old) SelectObject(dc, old);
  row.placed = LayoutMenuRow(entries, Rect{row.area.left, row.area.top, row.area.right, row.area.bottom});
  return true;
}

void PaintMenuRow(HWND window, const MainWindow& main, HDC dc) {
  HFONT font = MenuFont();
  MenuRow row;
  if (LayOutMenuRow(window, main, dc, font, row)) {
    FillRect(dc, &row.area, GetSysColorBrush(COLOR_MENU));
    HGDIOBJ old = font ? SelectObject(dc, font) : _null;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_MENUTEXT));
    HDC memory = CreateCompatibleDC(dc);
    for (size_t i = 0; i < row.placed.size(); ++i) {
      const Rect& r = row.placed[i];
      // An entry reaching past the row's right edge has its box cut there, which keeps its text
      // off the window's border.
      RECT box = {LONG(r.left), LONG(r.top), LONG(std::min<_long>(r.right, row.area.right)), LONG(r.bottom)};
      if (row.bitmaps[i] && memory) {
        BITMAP size = {};
        GetObjectW(row.bitmaps[i], sizeof size, &size);
        HGDIOBJ was = SelectObject(memory, row.bitmaps[i]);
        // Centred vertically: in a row 20 high, a bitmap 16 high starts 2 pixels below the row's
        // top.
        BitBlt(dc, box.left + 4, box.top + (r.Height() - size.bmHeight) / 2, size.bmWidth, size.bmHeight, memory, 0,
               0, SRCCOPY);
        // Takes the menu's bitmap out of the DC again. A bitmap can be selected into one DC at a
        // time, so leaving it there would make the next paint's SelectObject fail.
        SelectObject(memory, was);
      } else if (!row.texts[i].Empty()) {
        DrawTextW(dc, W(row.texts[i].Str()), int(row.texts[i].Length()), &box,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      }
    }
    if (memory) DeleteDC(memory);
    if (old) SelectObject(dc, old);
  }
  if (font) DeleteObject(font);
}

// The menu entry under the pointer (screen coordinates in lParam); 0 when
// none. inRow: the pointer is in the row at all.
UINT MenuRowCommandAt(HWND window, const MainWindow& main, LPARAM lParam, bool* inRow = _null) {
  // Set before the early returns, so the caller gets a definite answer even when there is no menu
  // or no DC.
  if (inRow) *inRow = false;
  RECT rc;
  if (!main.menuBar || !GetWindowRect(window, &rc)) return 0;
  HDC dc = GetWindowDC(window);
  if (!dc) return 0;
  HFONT font = MenuFont();
  MenuRow row;
  UINT command = 0;
  // The row is laid out again for each query, with the font used for painting, so the hit areas
  // agree with what is on screen.
  if (LayOutMenuRow(window, main, dc, font, row)) {
    // Screen to window coordinates: a pointer at x = 130 over a window whose left edge is at 100
    // gives 30. The macros keep the sign, which matters on a monitor left of or above the primary
    // one.
    _long x = GET_X_LPARAM(lParam) - rc.left, y = GET_Y_LPARAM(lParam) - rc.top;
    if (inRow) *inRow = x >= row.area.left && x < row.area.right && y >= row.area.top && y < row.area.bottom;
    _long index = MenuRowEntryAt(row.placed, x, y);
    if (index >= 0) command = row.commands[size_t(index)];
  }
  if (font) DeleteObject(font);
  ReleaseDC(window, dc);
  return command;
}

// A press on an entry of the row runs its command, as the menu would.
bool ClickMenuRow(Win32MainWindow& owner, HWND window, LPARAM lParam) {
  // The owner must have a record; MainProcedure has checked this before it calls here.
  MainWindow& main = *owner.Record();
  UINT command = MenuRowCommandAt(window, main, lParam);
  if (!command) return false;
  // The first table entry with the command wins. A command missing from the table returns false,
  // so the press goes on to the title bar's own handling.
  for (const MenuTableEntry& entry : main.menuTable) {
    if (Number(entry.command) != _long(command)) continue;
    MenuTableEntry chosen = {entry.command, entry.text, entry.url};  // the handler may change the table
    owner.Events().TitleBarCommand(chosen.command, chosen.text, chosen.url);
    return true;
  }
  return false;
}

// The whole custom non-client area of the main window.
void PaintTitleArea(Win32MainWindow& owner) {
  // The DC from GetWindowDC covers the whole window with its origin at the window's corner, so the
  // coordinates below count from there. The border goes straight to the window, the strip is
  // composed off-screen and copied in one step, and the menu row comes last.
  MainWindow* main = owner.Record();
  if (!main || !main->window || !main->HasCustomTitleBar()) return;
  HWND window = H(main->window);
  RECT rc;
  if (!GetWindowRect(window, &rc)) return;
  _long width = rc.right - rc.left, height = rc.bottom - rc.top;
  bool maximised = Maximised(window);
  _long t = TitleOffset(window, *main, maximised);
  _long stripHeight = ImageHeight(main->titleLeft) + t;
  HDC dc = GetWindowDC(window);
  if (!dc) return;
  HBRUSH border = CreateSolidBrush(Colour(main->borderColour));
  _long b = main->borderWidth;
  // A maximised window has no border, so the strip and the menu row then use the full width.
  if (!maximised && b > 0) {
    FillBand(dc, 0, 0, width, b, border);
    FillBand(dc, 0, height - b, width, height, border);
    FillBand(dc, 0, 0, b, height, border);
    FillBand(dc, width - b, 0, width, height, border);
  }
  if (width > 0 && stripHeight > 0) {
    Strip strip(dc, width, stripHeight);
    if (strip.Ok()) {
      // The new bitmap's pixels are undefined, so the border colour goes in first. It shows
      // wherever an image is missing or transparent.
      FillBand(strip.Dc(), 0, 0, width, stripHeight, border);
      {
        // This Graphics ends with its block, before DrawTitle uses GDI on the same DC. GDI+ may
        // hold back its drawing until then, and the two could come out in the wrong order. The
        // items get a Graphics of their own afterwards.
        Gdiplus::Graphics g(strip.Dc());
        const SkinImage* left = main->titleLeft.get();
        const SkinImage* middle = main->titleMiddle.get();
        const SkinImage* right = main->titleRight.get();
        _long lw = ImageWidth(left), rw = ImageWidth(right), mw = ImageWidth(middle);
        DrawOwnSize(g, left, t, t);
        _long tiles = MiddleTileCount(width, t, lw, rw, mw);
        // Tiles sit side by side after the left image: with t = 4, lw = 100 and mw = 10 they start
        // at 104, 114 and so on. The right image is drawn later, so it lies over a tile that runs
        // beneath it.
        for (_long i = 0; i < tiles; ++i) DrawOwnSize(g, middle, t + lw + i * mw, t);
        DrawOwnSize(g, right, width - rw - t, t);
        DrawOwnSize(g, main->icon.get(), t + 4, t + 4);
      }
      DrawTitle(strip.Dc(), window, *main, width, t);
      {
        Gdiplus::Graphics g(strip.Dc());
        g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
        ItemFont font(g, *main);
        // Laid out with the font that also draws, so the measured and drawn widths agree.
        TitleBarPlacement placed = LayoutTitleBar(*main, width, t, maximised, font);
        DrawItems(g, font, *main, main->captionButtons, placed.captionButtons, false, false);
        DrawItems(g, font, *main, main->leftItems, placed.leftItems, false, false);
        DrawItems(g, font, *main, main->rightItems, placed.rightItems, true, owner.FlashCovered());
      }
      // The copy leaves out the border painted above. For a window 800 wide with a border of 4 it
      // starts at (4, 4) and is 792 wide.
      _long f = maximised ? 0 : b;
      BitBlt(dc, f, f, width - 2 * f, stripHeight - f, strip.Dc(), f, f, SRCCOPY);
    }
  }
  PaintMenuRow(window, *main, dc);
  DeleteObject(border);
  ReleaseDC(window, dc);
}

void PlaceMaximised(HWND window) {
  RECT work;
  MONITORINFO info = {sizeof info};
  // The work area comes from the monitor the window is on; the primary monitor's is the fallback.
  // If neither can be read, the window keeps the place the system gave it.
  HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY);
  if (monitor && GetMonitorInfoW(monitor, &info))
    work = info.rcWork;
  else if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
    return;
  Rect r = MaximisedRect(Rect{work.left, work.top, work.right, work.bottom}, GetSystemMetrics(SM_CXFRAME),
                         GetSystemMetrics(SM_CYFRAME));
  SetWindowPos(window, _null, r.left, r.top, r.Width(), r.Height(),
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING);
}

FrameMetrics Metrics(const MainWindow& main) {
  FrameMetrics m;
  // A sizable window and a fixed one have frames of different thickness, so thickFrame must match
  // the style the window was created with.
  m.frameX = GetSystemMetrics(main.thickFrame ? SM_CXFRAME : SM_CXDLGFRAME);
  m.frameY = GetSystemMetrics(main.thickFrame ? SM_CYFRAME : SM_CYDLGFRAME);
  m.caption = GetSystemMetrics(SM_CYCAPTION);
  return m;
}

void AdjustClientArea(HWND window, MainWindow& main, NCCALCSIZE_PARAMS* params) {
  FrameMetrics m = Metrics(main);
  _long titleHeight = ImageHeight(main.titleLeft);
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so both are compared: a plain non-zero test
  // would also pass for a window with just a border. Without a caption the adjustment stored
  // earlier stays in use.
  if ((GetWindowLongW(window, GWL_STYLE) & WS_CAPTION) == WS_CAPTION)
    main.titleHeightAdjustment = TitleHeightAdjustment(main.borderWidth, titleHeight, m);
  // On entry this is the proposed window rectangle. The message still goes on to default handling,
  // which takes the standard frame off what is left here, so the result is an input to that step
  // and not the final client area.
  RECT& r = params->rgrc[0];
  Rect adjusted = AdjustForClientArea(Rect{r.left, r.top, r.right, r.bottom}, main.borderWidth,
                                      main.titleHeightAdjustment, titleHeight, Maximised(window), m);
  r.left = adjusted.left;
  r.top = adjusted.top;
  r.right = adjusted.right;
  r.bottom = adjusted.bottom;
}

void PaintLogo(HWND window, const MainWindow& main) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client, rc;
  if (dc && GetClientRect(window, &client) && GetWindowRect(window, &rc)) {
    // WM_ERASEBKGND is answered without erasing, so this fill is what gives the logo its
    // background.
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    _long x, y;
    // Placed by the size of the whole window, not of the client area. The caller has made sure
    // that a logo exists.
    LogoPosition(rc.right - rc.left, rc.bottom - rc.top, _long(main.logo->Width()), _long(main.logo->Height()), x, y);
    Gdiplus::Graphics g(dc);
    DrawOwnSize(g, main.logo.get(), x, y);
  }
  EndPaint(window, &paint);
}

// Hover and click over the title bar; true when a press ran a command.
bool TrackTitleBar(Win32MainWindow& owner, HWND window, UINT message, LPARAM lParam) {
  MainWindow& main = *owner.Record();
  // The default stands for WM_NCMOUSELEAVE, which carries no position; the coordinates read from
  // lParam mean nothing for that event.
  PointerEvent event = PointerEvent::Leave;
  POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (message) {
    case WM_NCMOUSEMOVE: {
      event = PointerEvent::Move;
      // A leave request is used up by one notification, so it is renewed on each move. Without it,
      // an item would stay in its hover state after the pointer has left the window.
      TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE | TME_NONCLIENT, window, 0};
      TrackMouseEvent(&track);
      break;
    }
    case WM_NCLBUTTONDOWN:
      event = PointerEvent::Down;
      break;
    case WM_NCLBUTTONUP:
      event = PointerEvent::Up;
      break;
    default:
      break;
  }
  RECT rc;
  if (!GetWindowRect(window, &rc)) return false;
  PointerOutcome outcome = TrackPointer(main, p.x - rc.left, p.y - rc.top, event);
  // Painted before the command runs, because the command may change the lists or close the window.
  if (outcome.changed) PaintTitleArea(owner);
  if (!outcome.click) return false;
  // Copies: the command may change the lists.
  CommandId command = outcome.inside->command;
  WString url = outcome.inside->url;
  owner.Events().TitleBarCommand(command, u"", url);
  return true;
}

void ReleaseTitleBar(Win32MainWindow& owner, HWND window) {
  MainWindow& main = *owner.Record();
  if (main.menuBar) {
    // The menu is detached before it is destroyed, so the window does not hold a dead handle.
    // ReleaseMenuBar then destroys it and, after it, the bitmaps it drew with.
    SetMenu(window, _null);
    owner.ReleaseMenuBar();
  }
  main.leftItems.Clear();
  main.rightItems.Clear();
  main.captionButtons.Clear();
  main.menuTable.Clear();
  main.icon.reset();
  main.logo.reset();
  main.titleLeft.reset();
  main.titleMiddle.reset();
  main.titleRight.reset();
}

LRESULT CALLBACK MainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  NoteLoopWindowMessage(window, message, wParam);
  if (message == WM_NCCREATE) {
    const CreateParams* params = static_cast<const CreateParams*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    // Messages sent earlier than this one, such as the first WM_GETMINMAXINFO, find no owner and
    // get default handling below.
    SetWindowRecord(window, params->owner);
    // The main window's own rules apply from its first messages.
    if (params->isMain && params->owner->Record()) params->owner->Record()->window = window;
  }
  Win32MainWindow* owner = OwnerOf(window);
  MainWindow* main = owner ? owner->Record() : _null;
  if (!main) return DefWindowProcW(window, message, wParam, lParam);
  // False for the game view, which shares the owner and its record. The cases that belong to the
  // main window alone test it.
  bool isMain = window == H(main->window);
  bool custom = main->HasCustomTitleBar();

  switch (message) {
    case WM_NCPAINT:
      if (!custom) break;
      PaintTitleArea(*owner);
      return 0;
    case WM_NCACTIVATE:
      if (!custom) break;
      // For a deactivation TRUE lets the change go ahead. Default handling is skipped in both
      // directions because it would draw the system caption over the strip.
      if (!wParam) return TRUE;
      PaintTitleArea(*owner);
      return 0;
    case WM_SETTEXT:
    case WM_SETICON:
      // The default handling draws the system caption straight away.
      if (custom && isMain) {
        LRESULT result = DefWindowProcW(window, message, wParam, lParam);
        PaintTitleArea(*owner);
        return result;
      }
      break;
    case WM_NCMOUSEMOVE:
    case WM_NCMOUSELEAVE:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
      // The menu row gets the press first. If it runs a command, the title bar does not see the
      // press, so one click cannot run two commands.
      if (message == WM_NCLBUTTONDOWN && custom && isMain && main->menuBar && ClickMenuRow(*owner, window, lParam))
        return 0;
      if (custom && isMain && TrackTitleBar(*owner, window, message, lParam)) return 0;
      break;
    case WM_NCHITTEST: {
      POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ScreenToClient(window, &p);
      // The default hit code is computed first and then corrected. p is in client coordinates, so
      // a negative y means above the client area, where the strip and the menu row are.
      _long code = MainWindowHitCode(_long(DefWindowProcW(window, message, wParam, lParam)), custom && isMain, p.y < 0);
      // The system's menu bar is not where the row is drawn: its own menu
      // tracking stays out, the row's presses are the window's (above).
      if (code == HTMENU && custom && isMain) code = HTCAPTION;
      // Reporting the row as caption makes a press there arrive as WM_NCLBUTTONDOWN, which is the
      // message ClickMenuRow is called from.
      if (custom && isMain && main->menuBar) {
        bool inRow = false;
        MenuRowCommandAt(window, *main, lParam, &inRow);
        if (inRow) code = HTCAPTION;
      }
      return code;
    }
    case WM_SIZE:
      if (wParam == SIZE_MAXIMIZED && isMain && custom && main->thickFrame && IsWindowVisible(window))
        PlaceMaximised(window);
      break;
    case WM_ERASEBKGND:
      return 0;
    case WM_PAINT:
      if (isMain && main->logo && main->logoVisible) {
        PaintLogo(window, *main);
        return 0;
      }
      break;
    case WM_GETMINMAXINFO: {
      _long w, h;
      if (isMain && MinimumTrackSize(*main, w, h)) {
        MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize.x = w;
        info->ptMinTrackSize.y = h;
      }
      break;
    }
    case WM_NCCALCSIZE:
      // With wParam zero, lParam points to a plain RECT and not to NCCALCSIZE_PARAMS, so the
      // adjustment is left out then.
      if (wParam && isMain && custom) AdjustClientArea(window, *main, reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam));
      break;
    case WM_NCLBUTTONDBLCLK:
      if (isMain && custom) {
        RECT rc;
        GetWindowRect(window, &rc);
        bool maximised = Maximised(window);
        // The height is taken from the window's top, the same origin TitleOffset uses. For Ignore
        // and Maximise the message stops here, otherwise the system would act on the double click
        // as well.
        switch (DoubleClickAction(GET_Y_LPARAM(lParam) - rc.top, TitleOffset(window, *main, maximised),
                                  main->topMargin, maximised)) {
          case DoubleClick::Ignore:
            return 0;
          case DoubleClick::Maximise:
            ShowWindow(window, SW_MAXIMIZE);
            return 0;
          case DoubleClick::Default:
            break;
        }
      }
      break;
    case WM_CONTEXTMENU:
    case WM_NCRBUTTONDOWN:
      if (custom) {
        // Ends any capture or menu mode in progress. The return then keeps the system's own menu
        // from opening over the custom title bar.
        SendMessageW(window, WM_CANCELMODE, 0, 0);
        return 1;
      }
      break;
    case WM_COMMAND:
      // Both zero means the command came from a menu: an accelerator has 1 in the high word and a
      // control passes its handle in lParam.
      if (HIWORD(wParam) == 0 && lParam == 0) {
        for (const MenuTableEntry& entry : main->menuTable) {
          if (Number(entry.command) != _long(LOWORD(wParam))) continue;
          MenuTableEntry chosen = {entry.command, entry.text, entry.url};  // the handler may change the table
          owner->Events().TitleBarCommand(chosen.command, chosen.text, chosen.url);
          return 0;
        }
      }
      break;
    case WM_HOTKEY:
      owner->Events().HotKey(wParam);
      return 0;
    case WM_NCDESTROY:
      // The last message a window gets. Clearing the handle makes later calls such as FlashStep or
      // IsMaximised return early; the record itself stays.
      if (isMain) main->window = _null;
      SetWindowRecord(window, _null);
      return DefWindowProcW(window, message, wParam, lParam);
    default:
      if (message == kTrayNotifyMessage) {
        if (IsTrayIconPress(wParam, lParam)) owner->Events().TrayIconPressed();
        return 0;
      }
      break;
  }

  // Outside the client area the system picks the cursor, for example the sizing arrows, so the
  // core is not asked.
  if (message == WM_SETCURSOR && isMain && LOWORD(lParam) != HTCLIENT)
    return DefWindowProcW(window, message, wParam, lParam);
  LParam result = 0;
  // result counts only when the handler returns true. The handler may destroy the window, so the
  // close step below looks the owner and its record up again and does not rely on main.
  if (owner->Events().MainWindowEvent(ReadMainWindowMessage(window, message, wParam, lParam), result)) return result;
  // A close the core did not consume (none is connected): the window goes
  // by default handling, its title bar first; ending a loop is the core's.
  if (message == WM_CLOSE && isMain && OwnerOf(window) == owner && owner->Record()) ReleaseTitleBar(*owner, window);
  return DefWindowProcW(window, message, wParam, lParam);
}

void RegisterMainClass() { EnsureWindowClass(WindowClassSpec{kMainClass, MainProcedure}); }

}  // namespace

bool Win32MainWindow::Create(LauncherConfig& config, _long x, _long y, _long width, _long height) {
  // Points into config, which must therefore stay alive and in place as long as this object uses
  // its record.
  mRecord = &config.mainWindow;
  HINSTANCE instance = GetModuleHandleW(_null);
  RegisterMainClass();
  MainWindowStyle s = StyleForFlags(config.windowFlags, mRecord->HasCustomTitleBar());
  DWORD style = s.caption ? WS_CAPTION : WS_POPUP;
  if (s.systemMenu) style |= WS_SYSMENU;
  if (s.maximiseBox) style |= WS_MAXIMIZEBOX;
  if (s.minimiseBox) style |= WS_MINIMIZEBOX;
  if (s.sizingFrame) style |= WS_THICKFRAME;
  // Stored before the window exists, because the size and client-area handlers read it and the
  // MoveWindow below can already send them messages.
  mRecord->thickFrame = s.sizingFrame;
  RECT outer = {0, 0, LONG(width), LONG(height)};
  // Grows the size so that the client area would be width by height. Only the size is taken from
  // outer; the position stays x, y.
  if (!AdjustWindowRectEx(&outer, style, FALSE, 0)) return false;
  CreateParams params = {this, true};
  HWND window = CreateWindowExW(0, kMainClass, W(config.title.Str()), style, x, y, outer.right - outer.left,
                                outer.bottom - outer.top, _null, _null, instance, &params);
  if (!window) {
    // WM_NCCREATE may already have stored a handle before creation failed.
    mRecord->window = _null;
    return false;
  }
  mRecord->window = window;
  // Sets width and height as the outer size. If the frame adds 16 and 39, a 1000 by 600 window is
  // created at 1016 by 639 and ends at 1000 by 600. With the flag set this step is skipped and the
  // larger size stays.
  if (!(config.windowFlags & kFlagMaximAtStart)) {
    Trace(u"[MC] Move main window 0x%x at creation to %d, %d, %d, %d", uintptr_t(window), x, y, width, height);
    MoveWindow(window, x, y, width, height, TRUE);
    Trace(u"[MC] Move main window 0x%x at creation to %d, %d, %d, %d done", uintptr_t(window), x, y, width, height);
  }
  return true;
}

void Win32MainWindow::BuildMenuBar(LauncherConfig& config) {
  if (!mRecord || !mRecord->window) return;
  HINSTANCE instance = GetModuleHandleW(_null);
  for (const MenuDeclaration& declaration : config.menuItems) {
    // Made with the first declaration, so a configuration without menu items leaves the window
    // without a menu bar.
    if (!mRecord->menuBar) mRecord->menuBar = CreateMenu();
    HMENU bar = static_cast<HMENU>(mRecord->menuBar);
    if (!bar) break;
    UINT flags = declaration.rightJustified ? MF_RIGHTJUSTIFY : 0;
    UINT_PTR id = UINT_PTR(declaration.command);
    if (declaration.bitmapId) {
      HBITMAP bitmap = LoadBitmapW(instance, MAKEINTRESOURCEW(declaration.bitmapId));
      // Kept because destroying a menu does not delete the bitmaps of its items; ReleaseMenuBar
      // does that.
      if (bitmap) mMenuBitmaps.Append(bitmap);
      AppendMenuW(bar, flags | MF_BITMAP, id, reinterpret_cast<LPCWSTR>(bitmap));
    } else {
      AppendMenuW(bar, flags | MF_STRING, id, W(declaration.text.Str()));
    }
    SetMenu(H(mRecord->window), bar);
    MenuTableEntry entry = {declaration.command, declaration.text, declaration.url};
    // Clicks look commands up in this table, where the text and URL are found that the menu itself
    // does not hold.
    mRecord->menuTable.Append(std::move(entry));
  }
  // The declarations are used up, so a second call does not add the same entries again.
  config.menuItems.Clear();
}

void Win32MainWindow::ReleaseMenuBar() {
  // Safe to repeat: the handle and the list are cleared once released. The menu goes before its
  // bitmaps, so it does not refer to deleted ones.
  if (mRecord && mRecord->menuBar) {
    DestroyMenu(static_cast<HMENU>(mRecord->menuBar));
    mRecord->menuBar = _null;
  }
  for (void* bitmap : mMenuBitmaps) DeleteObject(static_cast<HBITMAP>(bitmap));
  mMenuBitmaps.Clear();
}

bool Win32MainWindow::IsMaximised() { return mRecord && mRecord->window && Maximised(H(mRecord->window)); }

void Win32MainWindow::Restore() {
  if (mRecord && mRecord->window) ShowWindow(H(mRecord->window), SW_RESTORE);
}

void Win32MainWindow::StartFlash(_long command) {
  if (!mRecord) return;
  // An item left covered by the last phase is drawn back at once.
  if (Zarvo::StartFlash(*mRecord, command) || mFlashCovered) {
    mFlashCovered = false;
    PaintTitleArea(*this);
  }
}

void Win32MainWindow::FlashStep() {
  if (!mRecord || !mRecord->window) return;
  // The qualifier picks the free function; the plain name would call this method again.
  FlashPhase phase = Zarvo::FlashStep(*mRecord, GetMilliseconds());
  if (!phase.draw) return;
  // Stored before painting because PaintTitleArea reads it. A repaint for another reason, such as
  // hovering, then shows the same phase.
  mFlashCovered = phase.covered;
  PaintTitleArea(*this);
}

void Win32MainWindow::RepaintTitleBar() {
  // Goes through the window procedure: with a custom title bar this ends in PaintTitleArea,
  // without one the system redraws its caption as active.
  if (mRecord && mRecord->window) SendMessageW(H(mRecord->window), WM_NCACTIVATE, TRUE, 0);
}

bool Win32MainWindow::ItemScreenRect(CommandId command, Rect& rect) {
  if (!mRecord || !mRecord->window) return false;
  const TitleBarItem* item = FindItem(*mRecord, command);
  RECT rc;
  if (!item || !GetWindowRect(H(mRecord->window), &rc)) return false;
  // Item rectangles count from the window's corner: an item at x = 700 in a window at 100 gives
  // 800 on screen. When the method returns false, rect is left as it was.
  rect = Rect{item->rect.left + rc.left, item->rect.top + rc.top, item->rect.right + rc.left,
              item->rect.bottom + rc.top};
  return true;
}

void Win32MainWindow::MuteAudio(bool mute) {
  if (mute) {
    // A second mute must not read the state again: it would find the mute made here and lose the
    // user's own setting.
    if (mMuted) return;
    bool was = false;
    _dword error = 0;
    if (!GetSessionMute(was, error)) {
      // Traced once per object, however often it is tried. mMuted stays false, so the next call
      // tries again and can succeed once a session exists.
      if (!mMuteReported) Trace(u"[MC] No audio session to mute (0x%x)", error);
      mMuteReported = true;
      return;
    }
    if (!SetSessionMute(true)) return;
    mWasMuted = was;
    mMuted = true;
    return;
  }
  if (!mMuted) return;
  // Puts back the state found before muting, so a session the user had muted stays muted.
  SetSessionMute(mWasMuted);
  mMuted = false;
}

WindowHandle Win32MainWindow::CreateGameView(WindowHandle parent, _long width, _long height) {
  HINSTANCE instance = GetModuleHandleW(_null);
  RegisterMainClass();
  // With isMain false the view gets the same owner and procedure, but the record goes on pointing
  // at the main window.
  CreateParams params = {this, false};
  HWND view = CreateWindowExW(0, kMainClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, H(parent), _null,
                              instance, &params);
  if (view) MoveWindow(view, 0, 0, width, height, TRUE);
  return view;
}

}  // namespace Zarvo
