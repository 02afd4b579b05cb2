// The page as the player sees it on Windows: a child window of the page
// window ("Zarvo Page View") that draws the litehtml layout with GDI
// (page_gdi_win32.h) into a back buffer, only where the window is invalid,
// scrolls, turns clicks into the engine's actions and keeps the form's real
// controls on their laid-out boxes.
#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "core/log.h"
#include "core/strings.h"
#include "page_dom.h"
#include "page_gdi_win32.h"
#include "page_surface.h"
#include "page_url.h"
#include "page_view.h"

namespace Zarvo {

namespace {

const wchar_t kViewClass[] = L"Zarvo Page View";
const wchar_t kControlProcedure[] = L"Zarvo Control Procedure";
const wchar_t kControlOriginal[] = L"Zarvo Control Original";
const int kLineStep = 40;
const int kLayoutBudgetMs = 50;  // the engine's pump
// Posted to the view once a frame was laid out: its controls are placed.
const UINT kSyncFrameControls = WM_APP + 40;

std::wstring WindowText(HWND window) {
  int n = GetWindowTextLengthW(window);
  std::wstring text(size_t(n > 0 ? n : 0) + 1, L'\0');
  int got = GetWindowTextW(window, &text[0], n + 1);
  text.resize(size_t(got > 0 ? got : 0));
  return text;
}

// Line ends as an edit control keeps them, and as the DOM does.
std::wstring ToControlLines(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text) {
    if (c == L'\n') out += L'\r';
    if (c != L'\r') out += c;
  }
  return out;
}
std::wstring FromControlLines(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text)
    if (c != L'\r') out += c;
  return out;
}

class Win32PageSurface : public PageSurface, public IPageResources, public IFramePainter {
 public:
  Win32PageSurface(HWND parent, IPageSurfaceHost& host, const PageLayoutLimits& limits)
      : mHost(host), mLimits(limits), mContainer(this, limits), mView(mContainer) {
    mContainer.SetFramePainter(this);
    RegisterViewClass();
    RECT client = {};
    GetClientRect(parent, &client);
    mWindow = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, client.right,
                              client.bottom, parent, _null, PageModuleInstance(), this);
    mWidth = client.right;
    mHeight = client.bottom;
  }
  ~Win32PageSurface() override {
    DestroyControls();
    if (mWindow) {
      SetWindowLongPtrW(mWindow, GWLP_USERDATA, 0);
      DestroyWindow(mWindow);
    }
    if (mBuffer) DeleteObject(mBuffer);
    for (auto& entry : mFonts) DeleteObject(entry.second);
  }
  bool Made() const { return mWindow != _null; }

  void ShowDocument(xmlDoc* doc, const std::string& url) override {
    mDoc = doc;
    mUrl = url;
    mScrollX = mScrollY = 0;
    // The old tree's nodes go with it: nothing may point into them.
    mView.Build(_null, "");
    mFrames.clear();
    mFramesCutLogged = false;
    DestroyControls();
    mFocusWanted = _null;
    mAutofocusDone = false;
    mSlowLogged = false;
    mChanged = doc != _null;
    mReflow = mRedraw = false;
    mPressed = _null;
    if (mWindow) InvalidateRect(mWindow, _null, FALSE);
  }
  // A script may have freed nodes the layout and the controls point at:
  // until the next layout, nothing the player does reaches them (a modal
  // box a script opens runs the message loop before that).
  void MarkChanged() override {
    mChanged = mDoc != _null;
    mStale = true;
    // A frame's nodes may be gone too: its layout is made again before it
    // is drawn or clicked.
    for (auto& frame : mFrames) frame.second->mFresh = false;
  }
  void Deliver(const std::string& url, bool ok, const std::string& bytes) override {
    PageChange change = mContainer.Deliver(url, ok, bytes);
    if (change == PageChange::Rebuild) mChanged = mDoc != _null;
    if (change == PageChange::Reflow) mReflow = mDoc != _null;
    if (change == PageChange::Redraw) mRedraw = mDoc != _null;
    // A frame's style sheet or picture: the frame is built again when the
    // page is drawn next.
    for (auto& frame : mFrames)
      if (frame.second->mContainer.Deliver(url, ok, bytes) != PageChange::None) {
        frame.second->mFresh = false;
        mReflow = mDoc != _null;
      }
  }
  bool Update() override {
    if (mRedraw && mWindow && !mChanged && !mReflow) InvalidateRect(mWindow, _null, FALSE);
    mRedraw = false;
    if ((!mChanged && !mReflow) || !mWindow) return false;
    bool again = Relayout();
    InvalidateRect(mWindow, _null, FALSE);
    return again;
  }
  void Resize(int width, int height) override {
    if (!mWindow) return;
    MoveWindow(mWindow, 0, 0, width, height, TRUE);
  }
  bool OfferKey(const BrowserKey& key) override {
    if (key.mMessage != WM_KEYDOWN || key.mWindow != mWindow) return false;
    return Key(WPARAM(key.mWParam));
  }
  void Focus(xmlNode* node) override {
    mFocusWanted = node;
    for (Control& control : mControls)
      if (control.mNode == node) {
        SetFocus(control.mWindow);
        mFocusWanted = _null;
      }
  }

  // IPageResources
  void FetchResource(const std::string& url) override { mHost.FetchResource(url); }

  // IFramePainter: a frame's document, laid out at its box whenever the
  // document around it was laid out again, drawn clipped to the box.
  void PaintFrame(PageContainer& from, litehtml::uint_ptr hdc, const litehtml::element::ptr& frame,
                  const litehtml::position& box, const litehtml::position* clip) override {
    const PageView* owner = ViewOf(from);
    xmlNode* element = owner ? owner->NodeOf(frame) : _null;
    if (!element) return;
    std::string url;
    xmlDoc* doc = mHost.FrameDocument(element, &url);
    std::unique_ptr<FrameView>& slot = mFrames[element];
    if (!slot) {
      slot.reset(new FrameView(this, mLimits));
      slot->mContainer.SetFramePainter(this);
    }
    FrameView& view = *slot;
    if (!doc) {
      if (view.mDoc) view.mView.Build(_null, "");
      view.mDoc = _null;
      view.mFresh = false;
      return;
    }
    if (!view.mFresh || view.mGrowing || view.mLaidFor.lock() != frame || view.mDoc != doc ||
        view.mWidth != box.width || view.mHeight != box.height) {
      view.mFresh = true;
      view.mGrowing = false;
      // The page's bounds hold for it and its frames together: a frame gets
      // what the page and the other frames leave.
      PageLayoutLimits share = mLimits;
      size_t elements = mView.Elements(), images = mContainer.ImageBytes();
      for (const auto& other : mFrames)
        if (other.second.get() != &view) {
          elements += other.second->mView.Elements();
          images += other.second->mContainer.ImageBytes();
        }
      share.mElements = elements < mLimits.mElements ? mLimits.mElements - elements : 0;
      share.mImageBytes = images < mLimits.mImageBytes ? mLimits.mImageBytes - images : 0;
      view.mContainer.SetLimits(share);
      if (share.mElements == 0) {
        if (!mFramesCutLogged)
          Trace(u"[MC] Page and its frames have more than %d elements, a frame is not laid out: %ls",
                int(mLimits.mElements), FromUtf8(UrlWithoutQuery(url)));
        mFramesCutLogged = true;
        view.mView.Build(_null, "");
        view.mDoc = _null;
        return;
      }
      auto start = std::chrono::steady_clock::now();
      view.mView.Build(doc, url);
      view.mView.Layout(box.width, box.height);
      long long ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
      if (view.mView.Paced(int(ms), url)) {
        // A large frame is built a part at a time too: a larger part when
        // its box is drawn next.
        view.mGrowing = true;
        RECT again = {box.x, box.y, box.x + box.width, box.y + box.height};
        InvalidateRect(mWindow, &again, FALSE);
      }
      view.mLaidFor = frame;
      view.mDoc = doc;
      if (!mSyncPosted && mWindow) mSyncPosted = PostMessageW(mWindow, kSyncFrameControls, 0, 0) != 0;
      view.mWidth = box.width;
      view.mHeight = box.height;
    }
    HDC dc = reinterpret_cast<HDC>(hdc);
    litehtml::position inside = box;
    if (clip) {
      int left = std::max(box.x, clip->x), top = std::max(box.y, clip->y);
      int right = std::min(box.x + box.width, clip->x + clip->width);
      int bottom = std::min(box.y + box.height, clip->y + clip->height);
      if (right <= left || bottom <= top) return;
      inside.x = left, inside.y = top, inside.width = right - left, inside.height = bottom - top;
    }
    int saved = SaveDC(dc);
    IntersectClipRect(dc, box.x, box.y, box.x + box.width, box.y + box.height);
    view.mContainer.SetDrawing(dc);
    view.mView.Draw(hdc, box.x, box.y, inside);
    view.mContainer.SetDrawing(_null);
    RestoreDC(dc, saved);
  }

  LRESULT Procedure(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  static void RegisterViewClass() {
    static bool registered = false;
    if (registered) return;
    WNDCLASSEXW type = {};
    type.cbSize = sizeof(type);
    type.lpfnWndProc = ViewProcedure;
    type.hInstance = PageModuleInstance();
    type.hCursor = LoadCursorW(_null, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    type.lpszClassName = kViewClass;
    registered = RegisterClassExW(&type) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }

  static LRESULT CALLBACK ViewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      static_cast<Win32PageSurface*>(create->lpCreateParams)->mWindow = window;
    }
    auto* surface = reinterpret_cast<Win32PageSurface*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!surface) return DefWindowProcW(window, message, wParam, lParam);
    return surface->Procedure(message, wParam, lParam);
  }

  // Builds the page again when its tree or style sheets changed, else lays
  // the built page out again (a picture's size came, the window's size
  // changed); true when a larger part of the page is to be built next.
  bool Relayout() {
    // Where scroll bars are allowed the vertical one is always there (greyed
    // while the page fits), as the browser control shows it: the width the
    // page is laid out at does not change when it grows, and one layout does.
    bool vertical = mHost.ScrollBarsAllowed();
    if (mWindow && vertical != mVerticalBar) {
      mVerticalBar = vertical;
      ShowScrollBar(mWindow, SB_VERT, vertical);
      RECT client = {};
      GetClientRect(mWindow, &client);
      mWidth = client.right;
      mHeight = client.bottom;
    }
    bool rebuild = mChanged, again = false;
    mChanged = mReflow = false;
    if (rebuild) mStale = false;
    if (!mDoc) return false;
    auto start = std::chrono::steady_clock::now();
    if (rebuild) mView.Build(mDoc, mUrl);
    mView.Layout(mWidth, mHeight);
    long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    if (ms > kLayoutBudgetMs && !mSlowLogged) {
      Trace(u"[MC] Page layout took %d ms, longer than the %d ms of a pump: %ls", int(ms), kLayoutBudgetMs,
            FromUtf8(UrlWithoutQuery(mUrl)));
      mSlowLogged = true;
    }
    if (getenv("ZARVO_STEPS")) fprintf(stderr, "step rebuild=%d ms=%lld elements=%zu\n", int(rebuild), ms, mView.Elements());
    if (rebuild && mView.Paced(int(ms), mUrl)) {
      mChanged = true;
      again = true;
    }
    ClampScroll();
    SyncControls();
    return again;
  }

  void ClampScroll() {
    int maxY = std::max(0, mView.ContentHeight() - mHeight), maxX = std::max(0, mView.ContentWidth() - mWidth);
    mScrollY = std::max(0, std::min(mScrollY, maxY));
    mScrollX = std::max(0, std::min(mScrollX, maxX));
    UpdateScrollBars();
  }

  // Scroll bars where the page may have them and the layout is larger than
  // the window (showing one narrows the window: it is laid out again).
  void UpdateScrollBars() {
    if (!mWindow) return;
    bool allowed = mHost.ScrollBarsAllowed();
    bool horizontal = allowed && !mView.Empty() && mView.ContentWidth() > mWidth;
    SCROLLINFO info = {sizeof(info), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
    if (mVerticalBar) {
      info.fMask |= SIF_DISABLENOSCROLL;
      info.nMax = std::max(0, mView.ContentHeight() - 1);
      info.nPage = UINT(mHeight);
      info.nPos = mScrollY;
      SetScrollInfo(mWindow, SB_VERT, &info, TRUE);
    }
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMax = horizontal ? mView.ContentWidth() - 1 : 0;
    info.nPage = UINT(horizontal ? mWidth : 0);
    info.nPos = horizontal ? mScrollX : 0;
    SetScrollInfo(mWindow, SB_HORZ, &info, TRUE);
    if (horizontal != mHorizontalBar) {
      mHorizontalBar = horizontal;
      ShowScrollBar(mWindow, SB_HORZ, horizontal);
    }
  }

  void ScrollBar(int bar, WPARAM wParam) {
    SCROLLINFO info = {sizeof(info), SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(mWindow, bar, &info);
    int at = bar == SB_VERT ? mScrollY : mScrollX, page = int(info.nPage);
    switch (LOWORD(wParam)) {
      case SB_LINEUP: at -= kLineStep; break;
      case SB_LINEDOWN: at += kLineStep; break;
      case SB_PAGEUP: at -= page; break;
      case SB_PAGEDOWN: at += page; break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: at = info.nTrackPos; break;
      case SB_TOP: at = 0; break;
      case SB_BOTTOM: at = info.nMax; break;
      default: return;
    }
    if (bar == SB_VERT)
      ScrollTo(mScrollX, at);
    else
      ScrollTo(at, mScrollY);
  }

  void ScrollTo(int x, int y) {
    int oldX = mScrollX, oldY = mScrollY;
    mScrollX = x;
    mScrollY = y;
    ClampScroll();
    if (mScrollX == oldX && mScrollY == oldY) return;
    if (mVerticalBar) SetScrollPos(mWindow, SB_VERT, mScrollY, TRUE);
    if (mHorizontalBar) SetScrollPos(mWindow, SB_HORZ, mScrollX, TRUE);
    // What stays in view moves; only the uncovered strip is drawn.
    ScrollWindowEx(mWindow, oldX - mScrollX, oldY - mScrollY, _null, _null, _null, _null,
                   SW_INVALIDATE | SW_SCROLLCHILDREN);
  }

  // :hover restyling: only the boxes that look different are drawn again.
  void Redraw(const litehtml::position::vector& boxes) {
    for (const litehtml::position& box : boxes) {
      RECT r = {box.x - mScrollX, box.y - mScrollY, box.x + box.width - mScrollX, box.y + box.height - mScrollY};
      InvalidateRect(mWindow, &r, FALSE);
    }
  }

  bool Key(WPARAM key) {
    int page = std::max(kLineStep, mHeight - kLineStep);
    switch (key) {
      case VK_PRIOR: ScrollTo(mScrollX, mScrollY - page); return true;
      case VK_NEXT: ScrollTo(mScrollX, mScrollY + page); return true;
      case VK_HOME: ScrollTo(0, 0); return true;
      case VK_END: ScrollTo(mScrollX, mView.ContentHeight()); return true;
      case VK_UP: ScrollTo(mScrollX, mScrollY - kLineStep); return true;
      case VK_DOWN: ScrollTo(mScrollX, mScrollY + kLineStep); return true;
      case VK_LEFT: ScrollTo(mScrollX - kLineStep, mScrollY); return true;
      case VK_RIGHT: ScrollTo(mScrollX + kLineStep, mScrollY); return true;
      case VK_TAB:
        if (mStale || mControls.empty()) return false;
        MoveFocus(_null, GetKeyState(VK_SHIFT) < 0);
        return true;
      default: return false;
    }
  }

  void Paint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(mWindow, &paint);
    if (!dc) return;
    DrawInto(dc, paint.rcPaint);
    EndPaint(mWindow, &paint);
  }

  // The page's part r (window coordinates) drawn into target through the
  // back buffer.
  void DrawInto(HDC dc, RECT r) {
    if (mChanged || mReflow) Relayout();
    int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return;
    if (!mBuffer || mBufferWidth < w || mBufferHeight < h) {
      if (mBuffer) DeleteObject(mBuffer);
      mBufferWidth = std::max(w, mWidth);
      mBufferHeight = std::max(h, mHeight);
      mBuffer = CreateCompatibleBitmap(dc, mBufferWidth, mBufferHeight);
    }
    HDC back = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(back, mBuffer);
    // The buffer's origin is the invalid part's top-left corner.
    SetViewportOrgEx(back, -r.left, -r.top, _null);
    FillRect(back, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    litehtml::position clip;
    clip.x = r.left;
    clip.y = r.top;
    clip.width = w;
    clip.height = h;
    int saved = SaveDC(back);
    mContainer.SetDrawing(back);
    mView.Draw(reinterpret_cast<litehtml::uint_ptr>(back), -mScrollX, -mScrollY, clip);
    mContainer.SetDrawing(_null);
    RestoreDC(back, saved);
    SetViewportOrgEx(back, 0, 0, _null);
    BitBlt(dc, r.left, r.top, w, h, back, 0, 0, SRCCOPY);
    SelectObject(back, old);
    DeleteDC(back);
  }

  xmlNode* NodeAtPointer(LPARAM lParam) const {
    if (mStale) return _null;
    return NodeAtPoint(GET_X_LPARAM(lParam) + mScrollX, GET_Y_LPARAM(lParam) + mScrollY);
  }

  // The innermost node at a document point; in a frame's box, its
  // document's node there.
  xmlNode* NodeAtPoint(int x, int y) const {
    const PageView* view = &mView;
    xmlNode* node = view->NodeAt(x, y);
    for (int depth = 0; node && depth < 16 && TagName(node) == "iframe"; ++depth) {
      auto frame = mFrames.find(node);
      litehtml::position box;
      if (frame == mFrames.end() || !frame->second->mDoc || !frame->second->mFresh || !view->BoxOf(node, box)) break;
      x -= box.x;
      y -= box.y;
      view = &frame->second->mView;
      xmlNode* inner = view->NodeAt(x, y);
      if (!inner) break;
      node = inner;
    }
    return node;
  }

  struct FrameView {
    FrameView(IPageResources* resources, const PageLayoutLimits& limits)
        : mContainer(resources, limits), mView(mContainer) {}
    GdiContainer mContainer;
    PageView mView;
    std::weak_ptr<litehtml::element> mLaidFor;  // the <iframe> box of the last layout
    xmlDoc* mDoc = _null;
    int mWidth = 0, mHeight = 0;
    bool mFresh = false;  // laid out since the last change of the page or a frame
    bool mGrowing = false;  // more of its document is built the next time it is drawn
  };

  const PageView* ViewOf(const PageContainer& container) const {
    if (&container == &mContainer) return &mView;
    for (const auto& frame : mFrames)
      if (&frame.second->mContainer == &container) return &frame.second->mView;
    return _null;
  }

  IPageSurfaceHost& mHost;
  PageLayoutLimits mLimits;
  GdiContainer mContainer;
  PageView mView;
  // The frames' documents as drawn, by their <iframe> element.
  std::map<const xmlNode*, std::unique_ptr<FrameView>> mFrames;
  bool mFramesCutLogged = false;
  bool mSyncPosted = false;
  HWND mWindow = _null;
  xmlDoc* mDoc = _null;
  std::string mUrl;
  bool mChanged = false;  // built again at the next layout
  bool mReflow = false;   // laid out again as built
  bool mRedraw = false;   // drawn again as laid out (a picture came for a box of set size)
  bool mStale = false;
  bool mVerticalBar = false, mHorizontalBar = false;
  bool mSlowLogged = false;
  bool mTracking = false;
  int mWidth = 0, mHeight = 0, mScrollX = 0, mScrollY = 0;
  HBITMAP mBuffer = _null;
  int mBufferWidth = 0, mBufferHeight = 0;
  xmlNode* mPressed = _null;
  int mWheel = 0;

  // The form's real controls, in document order.
  struct Control {
    xmlNode* mNode = _null;
    const FrameView* mFrame = _null;  // the frame whose document holds the node; null: the page's
    HWND mWindow = _null;
    std::string mTag, mType;
    WNDPROC mOriginal = _null;
    int mOptions = -1;  // of a select, as last filled
  };
  std::vector<Control> mControls;
  // A control whose node may be read: the page's, or a frame's laid out
  // since the last change.
  static bool Live(const Control& control) { return !control.mFrame || control.mFrame->mFresh; }
  std::map<std::wstring, HFONT> mFonts;
  bool mSyncing = false;
  xmlNode* mFocusWanted = _null;
  bool mAutofocusDone = false;

  void SyncControls();
  void DestroyControls();
  HWND MakeControl(const ControlBox& box, Control& control);
  void SyncValue(Control& control);
  HFONT ControlFont(litehtml::uint_ptr font);
  Control* ControlOf(HWND window);
  void Command(HWND window, int code);
  void MoveFocus(HWND from, bool back);
  static LRESULT CALLBACK ControlProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

LRESULT Win32PageSurface::Procedure(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;
    case WM_NCDESTROY: {
      // Gone with the page window before the engine let go of it: the
      // handles are no one's now.
      HWND window = mWindow;
      mWindow = _null;
      mControls.clear();
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      return DefWindowProcW(window, message, wParam, lParam);
    }
    case WM_PAINT:
      Paint();
      return 0;
    case WM_PRINTCLIENT: {
      RECT all = {0, 0, mWidth, mHeight};
      DrawInto(reinterpret_cast<HDC>(wParam), all);
      return 0;
    }
    case WM_SIZE: {
      int width = LOWORD(lParam), height = HIWORD(lParam);
      if (width == mWidth && height == mHeight) return 0;
      mWidth = width;
      mHeight = height;
      if (mDoc) mReflow = true;
      InvalidateRect(mWindow, _null, FALSE);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      mWheel += GET_WHEEL_DELTA_WPARAM(wParam);
      int steps = mWheel / WHEEL_DELTA;
      mWheel -= steps * WHEEL_DELTA;
      if (steps) ScrollTo(mScrollX, mScrollY - steps * 3 * kLineStep / 2);
      return 0;
    }
    case WM_KEYDOWN:
      if (Key(wParam)) return 0;
      break;
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT) {
        POINT at;
        GetCursorPos(&at);
        ScreenToClient(mWindow, &at);
        bool link = !mStale && PageView::LinkOf(NodeAtPoint(at.x + mScrollX, at.y + mScrollY)) != _null;
        SetCursor(LoadCursorW(_null, reinterpret_cast<LPCWSTR>(link ? IDC_HAND : IDC_ARROW)));
        return TRUE;
      }
      break;
    case WM_MOUSEMOVE: {
      if (!mTracking) {
        TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, mWindow, 0};
        mTracking = TrackMouseEvent(&track) != 0;
      }
      litehtml::position::vector redraw;
      int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
      if (!mStale && !mChanged && mView.MouseOver(x + mScrollX, y + mScrollY, x, y, redraw)) Redraw(redraw);
      return 0;
    }
    case WM_MOUSELEAVE: {
      mTracking = false;
      litehtml::position::vector redraw;
      if (!mStale && !mChanged && mView.MouseLeave(redraw)) Redraw(redraw);
      return 0;
    }
    case WM_COMMAND:
      if (lParam) Command(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
      return 0;
    case kSyncFrameControls:
      mSyncPosted = false;
      if (!mStale && !mChanged) SyncControls();
      return 0;
    case WM_VSCROLL:
      ScrollBar(SB_VERT, wParam);
      return 0;
    case WM_HSCROLL:
      ScrollBar(SB_HORZ, wParam);
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(mWindow);
      mPressed = NodeAtPointer(lParam);
      return 0;
    case WM_LBUTTONUP: {
      xmlNode* node = NodeAtPointer(lParam);
      bool same = node && node == mPressed;
      mPressed = _null;
      // The host may replace the document (and this window's page) here.
      if (same) mHost.Click(node);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(mWindow, message, wParam, lParam);
}

HFONT Win32PageSurface::ControlFont(litehtml::uint_ptr font) {
  LOGFONTW log = {};
  if (!GdiContainer::LogFontOf(font, &log)) return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  std::wstring key = std::wstring(log.lfFaceName) + L"|" + std::to_wstring(log.lfHeight) + L"|" +
                     std::to_wstring(log.lfWeight) + L"|" + std::to_wstring(log.lfItalic);
  auto found = mFonts.find(key);
  if (found != mFonts.end()) return found->second;
  HFONT made = CreateFontIndirectW(&log);
  mFonts[key] = made;
  return made;
}

HWND Win32PageSurface::MakeControl(const ControlBox& box, Control& control) {
  control.mNode = box.mNode;
  control.mTag = box.mTag;
  control.mType = box.mType;
  const wchar_t* type = L"BUTTON";
  DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  DWORD exStyle = 0;
  std::wstring text;
  if (box.mTag == "textarea") {
    type = L"EDIT";
    style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL;
    exStyle = WS_EX_CLIENTEDGE;
  } else if (box.mTag == "select" && box.mType == "listbox") {
    // Chosen as a browser chooses: a click picks one, Ctrl and Shift add.
    type = L"LISTBOX";
    style |= LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL;
    if (HasAttribute(box.mNode, "multiple")) style |= LBS_EXTENDEDSEL;
    exStyle = WS_EX_CLIENTEDGE;
  } else if (box.mTag == "select") {
    type = L"COMBOBOX";
    style |= CBS_DROPDOWNLIST | WS_VSCROLL;
  } else if (box.mTag == "button") {
    style |= BS_PUSHBUTTON;
    text = Wide(TextContent(box.mNode));
  } else if (box.mType == "checkbox") {
    style |= BS_AUTOCHECKBOX;
  } else if (box.mType == "radio") {
    style |= BS_RADIOBUTTON;
  } else if (box.mType == "submit" || box.mType == "button" || box.mType == "reset") {
    style |= BS_PUSHBUTTON;
    text = Wide(HasAttribute(box.mNode, "value") ? Attribute(box.mNode, "value") : DefaultCaption(box.mType));
  } else {
    type = L"EDIT";
    style |= ES_AUTOHSCROLL;
    exStyle = WS_EX_CLIENTEDGE;
    if (box.mType == "password") style |= ES_PASSWORD;
  }
  HWND window = CreateWindowExW(exStyle, type, text.c_str(), style, 0, 0, 0, 0, mWindow, _null, PageModuleInstance(), _null);
  if (!window) return _null;
  control.mWindow = window;
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(ControlFont(box.mFont)), FALSE);
  if (box.mTag != "select" || box.mType == "listbox") {
    // Tab, Shift+Tab and Enter are the page's.
    control.mOriginal = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32PageSurface::ControlProcedure)));
    SetPropW(window, kControlProcedure, reinterpret_cast<HANDLE>(this));
    SetPropW(window, kControlOriginal, reinterpret_cast<HANDLE>(control.mOriginal));
  }
  return window;
}

void Win32PageSurface::SyncValue(Control& control) {
  mSyncing = true;
  HWND window = control.mWindow;
  xmlNode* node = control.mNode;
  EnableWindow(window, !HasAttribute(node, "disabled"));
  // A list's or drop-down's options, its entries made again when their
  // number changed; and the first one marked chosen.
  auto options = [&](UINT reset, UINT add) {
    std::vector<xmlNode*> found;
    ElementsByTag(node, "option", &found);
    if (control.mOptions != int(found.size())) {
      SendMessageW(window, reset, 0, 0);
      for (xmlNode* option : found)
        SendMessageW(window, add, 0, reinterpret_cast<LPARAM>(Wide(TextContent(option)).c_str()));
      control.mOptions = int(found.size());
    }
    return found;
  };
  auto firstChosen = [](const std::vector<xmlNode*>& found, int none) {
    for (size_t i = 0; i < found.size(); ++i)
      if (HasAttribute(found[i], "selected")) return int(i);
    return none;
  };
  if (control.mType == "listbox") {
    std::vector<xmlNode*> found = options(LB_RESETCONTENT, LB_ADDSTRING);
    if (HasAttribute(node, "multiple")) {
      for (size_t i = 0; i < found.size(); ++i) {
        bool chosen = HasAttribute(found[i], "selected");
        if ((SendMessageW(window, LB_GETSEL, WPARAM(i), 0) > 0) != chosen)
          SendMessageW(window, LB_SETSEL, chosen, LPARAM(i));
      }
    } else {
      int chosen = firstChosen(found, -1);  // a list box may show nothing chosen
      if (SendMessageW(window, LB_GETCURSEL, 0, 0) != chosen) SendMessageW(window, LB_SETCURSEL, WPARAM(chosen), 0);
    }
  } else if (control.mTag == "select") {
    std::vector<xmlNode*> found = options(CB_RESETCONTENT, CB_ADDSTRING);
    int chosen = firstChosen(found, found.empty() ? -1 : 0);
    if (SendMessageW(window, CB_GETCURSEL, 0, 0) != chosen) SendMessageW(window, CB_SETCURSEL, WPARAM(chosen), 0);
  } else if (control.mType == "checkbox" || control.mType == "radio") {
    WPARAM state = HasAttribute(node, "checked") ? BST_CHECKED : BST_UNCHECKED;
    if (SendMessageW(window, BM_GETCHECK, 0, 0) != LRESULT(state)) SendMessageW(window, BM_SETCHECK, state, 0);
  } else if (control.mTag == "textarea" || control.mType == "text" || control.mType == "password") {
    std::wstring want = ToControlLines(Wide(ControlValue(node)));
    if (WindowText(window) != want) SetWindowTextW(window, want.c_str());
  }
  mSyncing = false;
}

void Win32PageSurface::SyncControls() {
  // The page's controls, then each frame's inside its box (a frame not laid
  // out again yet keeps the ones it has, untouched).
  struct Placed {
    ControlBox mBox;
    const FrameView* mFrame;
  };
  std::vector<Placed> boxes;
  for (const ControlBox& box : mView.Controls()) boxes.push_back({box, _null});
  std::vector<Control> kept;
  for (const auto& entry : mFrames) {
    const FrameView* frame = entry.second.get();
    if (!frame->mFresh) {
      for (Control& old : mControls)
        if (old.mWindow && old.mFrame == frame) {
          kept.push_back(old);
          old.mWindow = _null;
        }
      continue;
    }
    litehtml::position at;
    if (!frame->mDoc || !mView.BoxOf(entry.first, at)) continue;
    for (ControlBox box : frame->mView.Controls()) {
      if (box.mBox.x < 0 || box.mBox.y < 0 || box.mBox.x + box.mBox.width > at.width ||
          box.mBox.y + box.mBox.height > at.height)
        continue;  // not wholly inside the frame's box
      box.mBox.x += at.x;
      box.mBox.y += at.y;
      boxes.push_back({box, frame});
    }
  }
  std::vector<Control> next;
  next.reserve(boxes.size() + kept.size());
  for (const Placed& placed : boxes) {
    const ControlBox& box = placed.mBox;
    Control control;
    for (Control& old : mControls)
      if (old.mWindow && old.mFrame == placed.mFrame && old.mNode == box.mNode && old.mTag == box.mTag &&
          old.mType == box.mType) {
        control = old;
        old.mWindow = _null;
        break;
      }
    if (!control.mWindow && !MakeControl(box, control)) continue;
    control.mFrame = placed.mFrame;
    int height = box.mBox.height;
    if (control.mTag == "select" && control.mType != "listbox") height += 200;  // the list that drops down
    // Document order is the order of the children, so the first control is
    // the first child (the one the page window focuses).
    SetWindowPos(control.mWindow, HWND_BOTTOM, box.mBox.x - mScrollX, box.mBox.y - mScrollY, box.mBox.width, height,
                 SWP_NOACTIVATE);
    // Sent (and the control redrawn) only when a restyle changed its font.
    HFONT font = ControlFont(box.mFont);
    if (reinterpret_cast<HFONT>(SendMessageW(control.mWindow, WM_GETFONT, 0, 0)) != font)
      SendMessageW(control.mWindow, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    SyncValue(control);
    next.push_back(control);
  }
  for (Control& control : kept) {
    SetWindowPos(control.mWindow, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
    next.push_back(control);
  }
  HWND focus = GetFocus();
  for (Control& old : mControls) {
    if (!old.mWindow) continue;
    if (old.mWindow == focus) SetFocus(mWindow);
    DestroyWindow(old.mWindow);
  }
  mControls = std::move(next);
  if (!mAutofocusDone && !mControls.empty()) {
    mAutofocusDone = true;
    for (Control& control : mControls)
      if (Live(control) && HasAttribute(control.mNode, "autofocus")) {
        SetFocus(control.mWindow);
        break;
      }
  }
  if (mFocusWanted) Focus(mFocusWanted);
}

void Win32PageSurface::DestroyControls() {
  HWND focus = GetFocus();
  for (Control& control : mControls) {
    if (control.mWindow == focus && mWindow) SetFocus(mWindow);
    if (control.mWindow) DestroyWindow(control.mWindow);
  }
  mControls.clear();
}

Win32PageSurface::Control* Win32PageSurface::ControlOf(HWND window) {
  for (Control& control : mControls)
    if (control.mWindow == window) return &control;
  return _null;
}

void Win32PageSurface::Command(HWND window, int code) {
  Control* control = ControlOf(window);
  if (!control || mSyncing || mStale || !Live(*control)) return;
  xmlNode* node = control->mNode;
  if (code == EN_CHANGE) {
    // What the player types is what the page's scripts read.
    SetControlValue(node, Narrow(FromControlLines(WindowText(window))));
    return;
  }
  // The options the player chose are the document's selected ones.
  auto choose = [node](auto chosen) {
    std::vector<xmlNode*> options;
    ElementsByTag(node, "option", &options);
    for (size_t i = 0; i < options.size(); ++i)
      if (chosen(i))
        SetAttribute(options[i], "selected", "selected");
      else
        xmlUnsetProp(options[i], reinterpret_cast<const xmlChar*>("selected"));
  };
  if (control->mType == "listbox" && code == LBN_SELCHANGE) {
    bool multiple = HasAttribute(node, "multiple");
    LRESULT current = multiple ? -1 : SendMessageW(window, LB_GETCURSEL, 0, 0);
    choose([&](size_t i) {
      return multiple ? SendMessageW(window, LB_GETSEL, WPARAM(i), 0) > 0 : LRESULT(i) == current;
    });
    return;
  }
  if (code == CBN_SELCHANGE && control->mType != "listbox") {
    LRESULT index = SendMessageW(window, CB_GETCURSEL, 0, 0);
    choose([&](size_t i) { return LRESULT(i) == index; });
    return;
  }
  if (code != BN_CLICKED) return;
  if (control->mType == "checkbox") {
    if (SendMessageW(window, BM_GETCHECK, 0, 0) == BST_CHECKED)
      SetAttribute(node, "checked", "checked");
    else
      xmlUnsetProp(node, reinterpret_cast<const xmlChar*>("checked"));
  } else if (control->mType == "radio") {
    // One of a name in a form is chosen.
    std::string name = Attribute(node, "name");
    xmlNode* form = FormOf(node);
    for (Control& other : mControls) {
      if (other.mType != "radio" || !Live(other)) continue;
      bool same = other.mNode == node;
      if (!same && (Attribute(other.mNode, "name") != name || FormOf(other.mNode) != form)) continue;
      if (same)
        SetAttribute(other.mNode, "checked", "checked");
      else
        xmlUnsetProp(other.mNode, reinterpret_cast<const xmlChar*>("checked"));
      SyncValue(other);
    }
  }
  // Scripts, then the default (a submit button sends the form). The page
  // may be replaced here, these controls with it.
  mHost.Click(node);
}

void Win32PageSurface::MoveFocus(HWND from, bool back) {
  std::vector<HWND> order;
  for (const Control& control : mControls)
    if (IsWindowEnabled(control.mWindow) && IsWindowVisible(control.mWindow)) order.push_back(control.mWindow);
  if (order.empty()) return;
  auto at = std::find(order.begin(), order.end(), from);
  size_t count = order.size(), index = 0;
  if (at == order.end())
    index = back ? count - 1 : 0;  // from the page itself: the first (or last) field
  else
    index = back ? (size_t(at - order.begin()) + count - 1) % count : (size_t(at - order.begin()) + 1) % count;
  SetFocus(order[index]);
  wchar_t type[16] = {};
  GetClassNameW(order[index], type, 16);
  if (lstrcmpiW(type, L"EDIT") == 0) SendMessageW(order[index], EM_SETSEL, 0, -1);
}

LRESULT CALLBACK Win32PageSurface::ControlProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* surface = reinterpret_cast<Win32PageSurface*>(GetPropW(window, kControlProcedure));
  WNDPROC original = reinterpret_cast<WNDPROC>(GetPropW(window, kControlOriginal));
  if (!original) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    RemovePropW(window, kControlProcedure);
    RemovePropW(window, kControlOriginal);
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    return CallWindowProcW(original, window, message, wParam, lParam);
  }
  Control* control = surface && !surface->mStale ? surface->ControlOf(window) : _null;
  if (control && !Live(*control)) control = _null;
  if (!control) return CallWindowProcW(original, window, message, wParam, lParam);
  bool field = control->mType == "text" || control->mType == "password";
  switch (message) {
    case WM_KEYDOWN:
      if (wParam == VK_TAB) {
        surface->MoveFocus(window, GetKeyState(VK_SHIFT) < 0);
        return 0;
      }
      if (wParam == VK_RETURN && field) {
        xmlNode* node = control->mNode;
        surface->mHost.Submit(node);  // may destroy this control
        return 0;
      }
      if (wParam == VK_RETURN && control->mTag != "textarea" && control->mTag != "select") {
        SendMessageW(window, BM_CLICK, 0, 0);
        return 0;
      }
      break;
    case WM_CHAR:
      if (wParam == L'\t' || (wParam == L'\r' && control->mTag != "textarea")) return 0;
      break;
    case WM_GETDLGCODE:
      return CallWindowProcW(original, window, message, wParam, lParam) | DLGC_WANTTAB;
    default:
      break;
  }
  return CallWindowProcW(original, window, message, wParam, lParam);
}

}  // namespace

std::unique_ptr<PageSurface> CreatePageSurface(void* window, IPageSurfaceHost& host, const PageLayoutLimits& limits) {
  if (!window) return _null;
  std::unique_ptr<Win32PageSurface> surface(new Win32PageSurface(static_cast<HWND>(window), host, limits));
  if (!surface->Made()) {
    Trace(u"[MC] Page view window not created (%d)", int(GetLastError()));
    return _null;
  }
  return surface;
}

}  // namespace Zarvo
