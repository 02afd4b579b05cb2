// The windows of the pages, as the page manager uses them. Win32 makes the
// "Zarvo Web Window" with its browser (page_window_win32.cpp); tests use a
// recording stand-in. Positions are screen coordinates for top-level pages
// and owner-client coordinates for child pages.
#pragma once

#include "web_page.h"

namespace Zarvo {

// A browser's report the page acts on only once the browser's call has
// returned (what it does may take the page window, and the browser, away).
struct PageReport {
  enum class Kind { NewWindow, WindowClosing };
  Kind kind = Kind::NewWindow;
  WString url;  // NewWindow: the address the page asked a window for
};

class PagePlatform {
 public:
  virtual ~PagePlatform() = default;
  // Makes the page's window of its type at its place with its browser (page.window,
  // page.browser); false when no window could be made. A window without a
  // browser is a page too (every browser operation then does nothing).
  virtual bool CreatePageWindow(WebPage& page) = 0;
  // Releases the browser, destroys the window.
  virtual void DestroyPageWindow(WebPage& page) = 0;
  virtual void Show(WebPage& page) = 0;
  virtual void Hide(WebPage& page) = 0;
  virtual bool IsVisible(WindowHandle window) = 0;
  virtual bool IsMinimised(WindowHandle window) = 0;
  virtual bool IsMaximised(WindowHandle window) = 0;
  // The window's rectangle on screen; false when there is none.
  virtual bool WindowRect(WindowHandle window, Rect& rect) = 0;
  virtual bool ClientSize(WindowHandle window, _long& width, _long& height) = 0;
  virtual void MoveAndSize(WindowHandle window, _long x, _long y, _long width, _long height) = 0;
  // Keyboard focus to the innermost first child (the browser's document window).
  virtual void FocusDeepestChild(WindowHandle window) = 0;
  virtual void Focus(WindowHandle window) = 0;
  // Restored (shown when hidden) and brought to the foreground.
  virtual void RestoreAndForeground(WindowHandle window) = 0;
  virtual void SetTopmost(WindowHandle window, bool on) = 0;
  virtual void SetCaption(WindowHandle window, const _char* text) = 0;
  // Made a visible child of parent at (x, y) with the size.
  virtual void MakeChild(WebPage& page, WindowHandle parent) = 0;
  virtual WindowHandle Parent(WindowHandle window) = 0;
  virtual _long ScreenWidth() = 0;
  // A key-down offered before it is translated (a MSG on Windows): true when
  // it was in a page window, whose browser had it first.
  virtual bool OfferKey(const void*) { return false; }
  // The innermost first child of window (the window itself without children).
  virtual WindowHandle DeepestChild(WindowHandle window) { return window; }
  // The scripted engine's cookies for host; "" elsewhere.
  virtual WString CookiesFor(const _char*) { return WString(); }
  // The file of the page engine a page window could not get its browser
  // from because it is missing or does not load; null when no engine
  // module is missing.
  virtual const _char* MissingEngineModule() { return _null; }
  // The very end: the engines go (OLE on Windows).
  virtual void ReleaseEngine() {}
  // The document mode (ie_host_rules.h) the next browser made asks for; the
  // first Internet Explorer control of the program fixes it.
  virtual void UseDocumentMode(_dword) {}
  // Opens a web address in the system's browser.
  virtual void OpenOutside(const _char*) {}
  // Hands the report back to the page manager (PageManager::Act) once the
  // call that made it has returned, on the same thread.
  virtual void Later(WebPage& page, PageReport report) = 0;
  // The top of window's parent chain (the window itself when it has no
  // parent).
  virtual WindowHandle RootWindow(WindowHandle window) { return window; }
  virtual bool IsForeground(WindowHandle) { return false; }
  // The IM window or the popup page has news: shown minimised when hidden,
  // its caption and taskbar button flash once.
  virtual void FlashForNews(WebPage&) {}
  // Its caption painted again (a new text).
  virtual void RepaintCaption(WebPage&) {}
  // A document of the page completed: what the window paints of it changed.
  virtual void Redraw(WebPage&) {}
  // The IM window or the popup page closes as by its close button.
  virtual void CloseAsByUser(WebPage&) {}
};

}  // namespace Zarvo
