// "Zarvo Web Window": the page windows with their browsers, the caption of
// the IM window and the popup page, the reports a page acts on later, and
// keyboard routing. The browsers report to the page manager itself.
#include <windows.h>
#include <windowsx.h>
#include <objidl.h>
#include <gdiplus.h>

#include <map>
#include <vector>

#include "core/file.h"
#include "core/format.h"
#include "core/log.h"
#include "core/shell.h"
#include "core/win32_text.h"
#include "core/win32_window.h"
#include "ie_cookies.h"
#include "page_module.h"
#include "ie_host_rules.h"
#include "page_rules.h"
#include "page_windows_win32.h"

namespace Zarvo {

namespace {

const wchar_t kClassName[] = L"Zarvo Web Window";
// Posted to the page window for each report it keeps for later, so the
// page acts after the browser's event has returned (a page window may go
// with what it does).
const UINT kRunLater = WM_APP + 1;
// Posted when a floating page shows, so its place over the frame is given
// again once the showing (the frame's activation and focus with it) is over.
const UINT kRaiseOverOwner = WM_APP + 3;

HWND H(WindowHandle window) { return static_cast<HWND>(window); }
COLORREF Colour(_dword rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }
WebPage* PageOf(HWND window) { return WindowRecord<WebPage>(window); }

// GDI+ pictures of the caption, decoded from the skin resources.
class CaptionImage {
 public:
  // A step that fails leaves mBitmap null, so Get returns null and the caption is painted without
  // this picture.
  explicit CaptionImage(const WString& name) {
    FileData data;
    if (name.Empty() || !LoadResourceData(_null, name, data) || !data.Length()) return;
    IStream* stream = _null;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, data.Length());
    if (!memory) return;
    memcpy(GlobalLock(memory), data.Bytes(), data.Length());
    GlobalUnlock(memory);
    // TRUE hands the memory to the stream, which frees it on its last release. It is freed by hand
    // just when no stream was made.
    if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
      GlobalFree(memory);
      return;
    }
    mBitmap = Gdiplus::Bitmap::FromStream(stream);
    stream->Release();
  }
  ~CaptionImage() { delete mBitmap; }
  CaptionImage(const CaptionImage&) = delete;
  CaptionImage& operator=(const CaptionImage&) = delete;
  // GDI+ can return a bitmap object for data it could not decode, so the status is checked as well
  // as the pointer.
  Gdiplus::Bitmap* Get() const { return mBitmap && mBitmap->GetLastStatus() == Gdiplus::Ok ? mBitmap : _null; }

 private:
  Gdiplus::Bitmap* mBitmap = _null;
};

struct CaptionImages {
  std::unique_ptr<CaptionImage> title, close, hover;
};

}  // namespace

class Win32PagePlatform : public PagePlatform {
 public:
  Win32PagePlatform() : mEngine(ChoosePageEngine()) {}
  ~Win32PagePlatform() override {
    // The bitmaps in mImages must be deleted while GDI+ still runs. The map itself is destroyed
    // after this body, so its entries have to be gone by now through DestroyPageWindow.
    if (mGdiplusToken) Gdiplus::GdiplusShutdown(mGdiplusToken);
  }
  void SetManager(PageManager& manager) { mManager = &manager; }

  bool CreatePageWindow(WebPage& page) override;
  void DestroyPageWindow(WebPage& page) override {
    HWND window = H(page.window);
    if (window) SetWindowRecord(window, _null);
    page.browser.reset();
    if (window) DestroyWindow(window);
    mLater.erase(&page);
    mImages.erase(&page);
    page.window = _null;
  }
  void Show(WebPage& page) override {
    // A floating page must not take the activation from the launcher.
    ShowWindow(H(page.window), page.type == PageType::Floating ? SW_SHOWNOACTIVATE : SW_SHOW);
    if (page.type == PageType::Floating) PostMessageW(H(page.window), kRaiseOverOwner, 0, 0);
    UpdateWindow(H(page.window));
  }
  void Hide(WebPage& page) override { ShowWindow(H(page.window), SW_HIDE); }
  bool IsVisible(WindowHandle window) override { return window && IsWindowVisible(H(window)); }
  bool IsMinimised(WindowHandle window) override { return window && IsIconic(H(window)); }
  bool IsMaximised(WindowHandle window) override { return window && IsZoomed(H(window)); }
  bool WindowRect(WindowHandle window, Rect& rect) override {
    RECT r;
    if (!window || !GetWindowRect(H(window), &r)) return false;
    rect = Rect{r.left, r.top, r.right, r.bottom};
    return true;
  }
  bool ClientSize(WindowHandle window, _long& width, _long& height) override {
    RECT r;
    if (!window || !GetClientRect(H(window), &r)) return false;
    width = r.right;
    height = r.bottom;
    return true;
  }
  void MoveAndSize(WindowHandle window, _long x, _long y, _long width, _long height) override {
    if (window) SetWindowPos(H(window), _null, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  void FocusDeepestChild(WindowHandle window) override {
    HWND inner = H(window);
    while (HWND child = GetWindow(inner, GW_CHILD)) inner = child;
    if (inner) SetFocus(inner);
  }
  void Focus(WindowHandle window) override {
    if (window) SetFocus(H(window));
  }
  void RestoreAndForeground(WindowHandle window) override {
    if (!window) return;
    // Restoring shows a hidden window too.
    ShowWindow(H(window), SW_RESTORE);
    SetForegroundWindow(H(window));
  }
  void SetTopmost(WindowHandle window, bool on) override {
    if (window)
      SetWindowPos(H(window), on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  void SetCaption(WindowHandle window, const _char* text) override {
    if (window) SetWindowTextW(H(window), W(text ? text : u""));
  }
  void MakeChild(WebPage& page, WindowHandle parent) override {
    HWND window = H(page.window);
    if (!window) return;
    if (parent) {
      SetWindowLongPtrW(window, GWL_EXSTYLE, 0);
      SetWindowLongPtrW(window, GWL_STYLE, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN);
      SetParent(window, H(parent));
      SetWindowPos(window, _null, page.x, page.y, page.width, page.height,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    } else {
      // A popup tool window again, over (and owned by) the frame it floats on.
      SetParent(window, _null);
      SetWindowLongPtrW(window, GWL_STYLE, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
      SetWindowLongPtrW(window, GWL_EXSTYLE, WS_EX_TOOLWINDOW);
      SetWindowLongPtrW(window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(page.owner));
      RECT owner = {};
      if (page.owner) GetWindowRect(H(page.owner), &owner);
      SetWindowPos(window, HWND_TOP, owner.left + page.x, owner.top + page.y, page.width, page.height,
                   SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
  }
  WindowHandle Parent(WindowHandle window) override {
    if (!window || !(GetWindowLongPtrW(H(window), GWL_STYLE) & WS_CHILD)) return _null;
    return GetParent(H(window));
  }
  _long ScreenWidth() override { return GetSystemMetrics(SM_CXSCREEN); }
  // Keys of the game (its window or one inside it) stay the game's; a page's
  // go to its browser first.
  bool OfferKey(const void* message) override {
    const MSG* msg = static_cast<const MSG*>(message);
    if (!msg) return false;
    Array<WString> chain;
    HWND pageWindow = _null;
    for (HWND window = msg->hwnd; window && !pageWindow; window = GetParent(window)) {
      wchar_t name[64] = {};
      GetClassNameW(window, name, 64);
      chain.Append(WString(U(name)));
      if (wcscmp(name, kClassName) == 0) pageWindow = window;
    }
    if (KeyTargetOf(chain) != KeyTarget::Page) return false;
    WebPage* page = PageOf(pageWindow);
    if (!page || !page->browser) return false;
    BrowserKey key;
    key.mWindow = msg->hwnd;
    key.mMessage = msg->message;
    key.mWParam = msg->wParam;
    key.mLParam = msg->lParam;
    return page->browser->OfferKey(key);
  }
  WindowHandle DeepestChild(WindowHandle window) override {
    HWND inner = H(window);
    while (HWND child = inner ? GetWindow(inner, GW_CHILD) : _null) inner = child;
    return inner;
  }
  WString CookiesFor(const _char* host) override {
    if (!host || !*host) return WString();
    WString url = Format(u"http://%ls/", host);
    if (mEngine == PageEngineKind::Scripted) return ScriptedPageCookies(url);
    return IeCookies(url);
  }
  const _char* MissingEngineModule() override { return mEngineMissing ? kPageModuleName : _null; }
  void ReleaseEngine() override {
    if (mOleStarted) OleUninitialize();
    mOleStarted = false;
  }
  void UseDocumentMode(_dword mode) override { mDocumentMode = mode; }
  void OpenOutside(const _char* url) override {
    if (url && *url && !RunProgram(url, u"")) Trace(u"[MC] No browser opened for %ls", url);
  }
  void Later(WebPage& page, PageReport report) override {
    if (!page.window) return;
    mLater[&page].push_back(std::move(report));
    PostMessageW(H(page.window), kRunLater, 0, 0);
  }
  WindowHandle RootWindow(WindowHandle window) override {
    HWND root = window ? GetAncestor(H(window), GA_ROOT) : _null;
    return root ? root : window;
  }
  bool IsForeground(WindowHandle window) override { return window && GetForegroundWindow() == H(window); }
  void FlashForNews(WebPage& page) override {
    HWND window = H(page.window);
    if (!window) return;
    if (!IsWindowVisible(window)) ShowWindow(window, SW_SHOWMINNOACTIVE);
    FlashWindow(window, TRUE);
  }
  void RepaintCaption(WebPage& page) override {
    if (page.window) PaintCaption(H(page.window), page);
  }
  void Redraw(WebPage& page) override {
    if (page.window) InvalidateRect(H(page.window), _null, TRUE);
  }
  void CloseAsByUser(WebPage& page) override {
    if (page.window) CloseByUser(H(page.window), page);
  }

  LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  void PaintCaption(HWND window, WebPage& page);
  void PaintPlaceholder(HWND window, WebPage& page, HDC dc);
  void RedrawClose(HWND window, WebPage& page, bool hover);
  _long TitleHeight(WebPage& page);
  CaptionImages& ImagesOf(WebPage& page);
  void CloseByUser(HWND window, WebPage& page);

  PageManager* mManager = _null;
  PageEngineKind mEngine;
  _dword mDocumentMode = kDefaultDocumentMode;
  bool mOleStarted = false;
  bool mEngineMissing = false;  // a page got no browser: the engine module did not load
  ULONG_PTR mGdiplusToken = 0;
  std::map<WebPage*, std::vector<PageReport>> mLater;
  std::map<WebPage*, CaptionImages> mImages;
};

namespace {
// A window procedure gets no object pointer, so the platform is found here. CreatePageWindow sets
// it before making a window, as messages already arrive during the creation.
Win32PagePlatform* sPlatform = _null;

LRESULT CALLBACK PageProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!sPlatform) return DefWindowProcW(window, message, wParam, lParam);
  return sPlatform->Procedure(window, message, wParam, lParam);
}
}  // namespace

bool Win32PagePlatform::CreatePageWindow(WebPage& page) {
  sPlatform = this;
  if (!mOleStarted) mOleStarted = SUCCEEDED(OleInitialize(_null));
  if (!mGdiplusToken) {
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&mGdiplusToken, &input, _null);
  }
  if (!EnsureWindowClass(WindowClassSpec{kClassName, PageProcedure})) return false;
  DWORD style = 0, exStyle = 0;
  HWND parent = _null;
  _long x = page.x, y = page.y;
  switch (page.type) {
    case PageType::Child:
      style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;
      parent = H(page.owner);
      break;
    case PageType::Captioned:
      style = WS_CHILD | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN;
      exStyle = WS_EX_TOOLWINDOW;
      parent = H(page.owner);
      break;
    case PageType::Floating:
      // Owned by the frame it floats on, so the frame never covers it when
      // it is activated (a click into the page gives the frame the focus).
      style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
      exStyle = WS_EX_TOOLWINDOW;
      parent = H(page.owner);
      break;
    case PageType::Im:
      style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
      break;
    default:
      style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
      exStyle = WS_EX_TOOLWINDOW;
      break;
  }
  if (page.type == PageType::Floating || page.type == PageType::Popup) {
    RECT owner = {};
    if (page.owner && GetWindowRect(H(page.owner), &owner)) {
      x += owner.left;
      y += owner.top;
    }
  }
  // Hidden until the page manager shows it.
  style &= ~WS_VISIBLE;
  HWND window = CreateWindowExW(exStyle, kClassName, L"", style, x, y, page.width, page.height, parent, _null,
                                GetModuleHandleW(_null), _null);
  if (!window) return false;
  page.window = window;
  page.frameThickness = GetSystemMetrics(SM_CXDLGFRAME);
  page.browser = CreatePageBrowser(mEngine, *mManager, window, mDocumentMode);
  if (!page.browser && !ScriptedEngineAvailable()) mEngineMissing = true;
  SetWindowRecord(window, &page);
  return true;
}

// Loads a picture on the first call that finds its name set, so names may be filled in after the
// window exists. A picture that failed to decode stays as an empty entry and is not tried again,
// and a later change of name does not replace a loaded one.
CaptionImages& Win32PagePlatform::ImagesOf(WebPage& page) {
  CaptionImages& images = mImages[&page];
  if (!images.title && !page.titleImageName.Empty())
    images.title = std::make_unique<CaptionImage>(page.titleImageName);
  if (!images.close && !page.closeImageName.Empty())
    images.close = std::make_unique<CaptionImage>(page.closeImageName);
  if (!images.hover && !page.closeHoverImageName.Empty())
    images.hover = std::make_unique<CaptionImage>(page.closeHoverImageName);
  return images;
}

_long Win32PagePlatform::TitleHeight(WebPage& page) {
  CaptionImages& images = ImagesOf(page);
  if (images.title && images.title->Get()) return _long(images.title->Get()->GetHeight());
  return 0;
}

// Draws the border, title strip, close button and text over the non-client area. The window DC has
// its origin at the window's top left corner, so the coordinates here, and the closeRect saved for
// the mouse handlers, count from that corner.
void Win32PagePlatform::PaintCaption(HWND window, WebPage& page) {
  HDC dc = GetWindowDC(window);
  if (!dc) return;
  RECT rect;
  GetWindowRect(window, &rect);
  _long width = rect.right - rect.left, height = rect.bottom - rect.top, t = page.frameThickness;
  HBRUSH border = CreateSolidBrush(Colour(page.borderColour));
  // Top, bottom, left and right: for a 400 by 300 window with t = 3 the bottom band covers rows
  // 297 to 299 and the right band columns 397 to 399.
  RECT bands[4] = {{0, 0, width, t}, {0, height - t, width, height}, {0, 0, t, height}, {width - t, 0, width, height}};
  for (const RECT& band : bands) FillRect(dc, &band, border);
  CaptionImages& images = ImagesOf(page);
  _long h = 0;
  {
    // The block ends the Graphics object before the text is drawn with plain GDI and the DC is
    // released.
    Gdiplus::Graphics graphics(dc);
    if (Gdiplus::Bitmap* title = images.title ? images.title->Get() : _null) {
      h = _long(title->GetHeight());
      // The picture keeps its own height and is stretched to the width between the side borders.
      graphics.DrawImage(title, Gdiplus::Rect(t, t, width - 2 * t, h));
    } else {
      h = GetSystemMetrics(SM_CYCAPTION);
      if (h <= 0) h = 27;
      RECT strip = {t, t, width - t, t + h};
      FillRect(dc, &strip, border);
    }
    Gdiplus::Bitmap* close = images.close ? images.close->Get() : _null;
    Gdiplus::Bitmap* hover = images.hover ? images.hover->Get() : _null;
    // Without a hover picture the normal one stays under the pointer.
    Gdiplus::Bitmap* shown = page.closeHover && hover ? hover : close;
    if (shown) {
      Rect r = CloseButtonRect(width, t, page.closeTop, page.closeRight, _long(shown->GetWidth()),
                               _long(shown->GetHeight()));
      graphics.DrawImage(shown, r.left, r.top, r.Width(), r.Height());
      // The button can be hit once it has been painted, since its place depends on the picture's
      // size.
      page.closeRect = r;
    }
  }
  DeleteObject(border);
  wchar_t text[1024] = {};
  GetWindowTextW(window, text, 1024);
  HFONT font = _null, old = _null;
  if (!page.titleFont.Empty()) {
    font = CreateFontW(0, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, W(page.titleFont));
    old = static_cast<HFONT>(SelectObject(dc, font));
  }
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, Colour(page.titleColour));
  RECT textRect = {t + 8, t + 4, width - 2 * t, t + h};
  DrawTextW(dc, text, -1, &textRect, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
  // GDI does not delete a font that is still selected, so the old one goes back first.
  if (font) {
    SelectObject(dc, old);
    DeleteObject(font);
  }
  ReleaseDC(window, dc);
}

void Win32PagePlatform::RedrawClose(HWND window, WebPage& page, bool hover) {
  // Mouse moves arrive in quick succession, so the caption is repainted just when the state
  // changes.
  if (page.closeHover == hover) return;
  page.closeHover = hover;
  PaintCaption(window, page);
}

// The scripted engine draws no page: the page's title and address show.
void Win32PagePlatform::PaintPlaceholder(HWND window, WebPage& page, HDC dc) {
  RECT client;
  GetClientRect(window, &client);
  HBRUSH background = CreateSolidBrush(RGB(0x10, 0x18, 0x30));
  FillRect(dc, &client, background);
  DeleteObject(background);
  WString title = page.browser->DocumentTitle(), address = page.browser->CurrentAddress();
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0xDE, 0xC0, 0x8A));
  // The negative height asks for characters 20 pixels tall, not counting internal leading.
  HFONT font = CreateFontW(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"WenQuanYi Zen Hei");
  HGDIOBJ old = SelectObject(dc, font);
  RECT line = {16, 16, client.right - 16, 48};
  DrawTextW(dc, W(title), -1, &line, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  // The address below is drawn in the DC's own font.
  SelectObject(dc, old);
  DeleteObject(font);
  line = {16, 56, client.right - 16, 80};
  DrawTextW(dc, W(address), -1, &line, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_PATH_ELLIPSIS);
}

void Win32PagePlatform::CloseByUser(HWND window, WebPage& page) {
  if (page.hideOnClose) {
    mManager->ClosedByUser(page);
  } else {
    SendMessageW(window, WM_CLOSE, 0, 0);
  }
}

LRESULT Win32PagePlatform::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WebPage* page = PageOf(window);
  if (!page || !mManager) return DefWindowProcW(window, message, wParam, lParam);
  bool captioned = page->type == PageType::Im || page->type == PageType::Popup;
  HWND owner = H(page->owner);
  switch (message) {
    case WM_SIZE:
      if (page->browser) page->browser->Resize(LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      // The control covers the window; the scripted engine shows what it has.
      if (dc && page->browser && !GetWindow(window, GW_CHILD)) PaintPlaceholder(window, *page, dc);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_MOUSEWHEEL:
      return 0;
    case WM_MOUSEACTIVATE:
      SetFocus(page->type == PageType::Floating && owner && IsWindowVisible(owner) ? owner : window);
      break;
    case WM_DESTROY:
      // The browser goes while its windows still exist: a page window also
      // goes with its owner, before the page manager lets the page go.
      page->browser.reset();
      break;
    case kRunLater: {
      // One report a message: the page may be gone after it.
      auto later = mLater.find(page);
      if (later == mLater.end() || later->second.empty()) return 0;
      PageReport report = std::move(later->second.front());
      later->second.erase(later->second.begin());
      mManager->Act(*page, report);
      return 0;
    }
    case kRaiseOverOwner:
      // The system keeps an owned window over its owner already, but Wine
      // without a window manager leaves the X window of the layered frame
      // (made anew for its alpha visual) over the page's, and passes on no
      // move to the top the page already holds. A real change of place,
      // topmost and back, is passed on and restacks it over the frame.
      if (IsWindowVisible(window) && !(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST)) {
        const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, flags);
        SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, flags);
      }
      return 0;
    case WM_CLOSE:
      if (!captioned) {
        if (owner) {
          SendMessageW(owner, WM_CLOSE, 0, 0);
          return 0;
        }
        break;
      }
      if (page->hideOnClose) {
        mManager->ClosedByUser(*page);
        return 0;
      }
      // The popup page goes with its record (the window with it).
      mManager->FreeStagePages();
      return 0;
    default:
      break;
  }
  if (!captioned) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_CONTEXTMENU:
      SendMessageW(window, WM_CANCELMODE, 0, 0);
      return 0;
    case WM_NCRBUTTONDOWN:
      if (wParam == HTCAPTION) {
        SendMessageW(window, WM_CANCELMODE, 0, 0);
        return 0;
      }
      break;
    case WM_NCHITTEST: {
      LRESULT hit = DefWindowProcW(window, message, wParam, lParam);
      return hit == HTMINBUTTON || hit == HTMAXBUTTON || hit == HTCLOSE ? HTCAPTION : hit;
    }
    case WM_NCCALCSIZE:
      if (wParam && (GetWindowLongPtrW(window, GWL_STYLE) & WS_CAPTION) == WS_CAPTION) {
        auto* sizes = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
        _long top = sizes->rgrc[0].top;
        LRESULT result = DefWindowProcW(window, message, wParam, lParam);
        sizes->rgrc[0].top = top + page->frameThickness + TitleHeight(*page);
        return result;
      }
      break;
    case WM_NCPAINT:
      PaintCaption(window, *page);
      return 0;
    case WM_NCACTIVATE:
      PaintCaption(window, *page);
      return TRUE;
    case WM_NCMOUSEMOVE: {
      TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE | TME_NONCLIENT, window, 0};
      TrackMouseEvent(&track);
      RECT rect;
      GetWindowRect(window, &rect);
      RedrawClose(window, *page,
                  page->closeRect.Holds(GET_X_LPARAM(lParam) - rect.left, GET_Y_LPARAM(lParam) - rect.top));
      break;
    }
    case WM_NCMOUSELEAVE:
      RedrawClose(window, *page, false);
      break;
    case WM_NCLBUTTONDOWN: {
      RECT rect;
      GetWindowRect(window, &rect);
      if (page->closeRect.Holds(GET_X_LPARAM(lParam) - rect.left, GET_Y_LPARAM(lParam) - rect.top)) {
        CloseByUser(window, *page);
        return 0;
      }
      break;
    }
    case WM_WINDOWPOSCHANGING:
      if (page->type == PageType::Popup && owner) {
        auto* position = reinterpret_cast<WINDOWPOS*>(lParam);
        RECT ownerRect;
        if (!(position->flags & SWP_NOMOVE) && GetWindowRect(owner, &ownerRect)) {
          _long x = position->x, y = position->y;
          ClampPopupPosition(Rect{ownerRect.left, ownerRect.top, ownerRect.right, ownerRect.bottom},
                             IsZoomed(owner) != 0, page->width, page->height, x, y);
          position->x = x;
          position->y = y;
        }
      }
      break;
    case WM_WINDOWPOSCHANGED:
      if (page->type == PageType::Popup && owner && !IsIconic(owner)) {
        RECT ownerRect, rect;
        if (GetWindowRect(owner, &ownerRect) && GetWindowRect(window, &rect)) {
          page->x = rect.left - ownerRect.left;
          page->y = rect.top - ownerRect.top;
        }
      }
      break;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_RESTORE) mManager->RestoredByUser(*page);
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

Win32Pages::Win32Pages(LauncherConfig& settings, SkinImages& images)
    : mPlatform(new Win32PagePlatform), mManager(new PageManager(*mPlatform, settings, images)) {
  mPlatform->SetManager(*mManager);
}

Win32Pages::~Win32Pages() {
  // The manager holds a reference to the platform, so it is destroyed while the platform still
  // exists.
  mManager.reset();
  mPlatform.reset();
}

}  // namespace Zarvo
