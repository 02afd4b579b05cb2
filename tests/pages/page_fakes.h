// A page platform and browser that record what the page manager asks of
// them, and events that record what it reports.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/strings.h"
#include "web/page_manager.h"

namespace PagesTest {

using namespace Zarvo;

// Converts one unit at a time, so the result has as many chars as the text has units. A unit of
// 128 or more becomes '?', and null gives an empty string.
inline std::string U8(const _char* text) {
  std::string out;
  for (; text && *text; ++text) out += char(*text < 128 ? *text : '?');
  return out;
}

class FakeBrowser : public IBrowser {
 public:
  int Navigate(const WString& url) override {
    navigations.push_back(U8(url));
    // As the engines do: the delegate hears of it first and may cancel it.
    if (events && events->OnBeforeNavigate(*this, url, false)) return 0;
    if (followNavigation) address = url;
    state = ReadyState::Loading;
    return 0;
  }
  WString CurrentAddress() const override { return address; }
  ReadyState GetReadyState() const override { return state; }
  WString DocumentTitle() const override { return WString(); }
  void Resize(int, int) override {}
  void RefreshThenStop() override { ++refreshes; }
  void ClearFlag(_char letter) override {
    flags.Clear(letter);
    cleared += char(letter);
  }
  const BrowserFlags& Flags() const override { return flags; }
  Array<NamePair> CollectPairs(const _char* tag) override {
    collected += U8(tag);
    return pairs;
  }
  bool OfferKey(const BrowserKey&) override { return false; }

  WString address;
  ReadyState state = ReadyState::Uninitialized;
  BrowserFlags flags;
  std::string cleared;
  std::vector<std::string> navigations;
  int refreshes = 0;
  bool followNavigation = true;
  IBrowserEvents* events = nullptr;  // set: navigations are reported to it
  Array<NamePair> pairs;
  std::string collected;
};

class FakePlatform : public PagePlatform {
 public:
  struct Window {
    bool visible = false, minimised = false, maximised = false, topmost = false;
    Rect rect;
    WindowHandle parent = _null;
    std::string caption;
  };
  WindowHandle NewWindow(Rect rect = Rect::FromSize(0, 0, 1000, 700)) {
    WindowHandle handle = reinterpret_cast<WindowHandle>(uintptr_t(++mNext * 16));
    windows[handle].rect = rect;
    return handle;
  }
  bool CreatePageWindow(WebPage& page) override {
    if (failCreation) return false;
    if (missingModule) {
      page.window = NewWindow(Rect::FromSize(page.x, page.y, page.width, page.height));
      created.push_back(page.window);
      return true;  // a window without a browser
    }
    Rect rect = Rect::FromSize(page.x, page.y, page.width, page.height);
    if (page.type == PageType::Floating || page.type == PageType::Popup) {
      Rect owner = windows[page.owner].rect;
      rect = Rect::FromSize(owner.left + page.x, owner.top + page.y, page.width, page.height);
    }
    page.window = NewWindow(rect);
    if (page.type <= PageType::Captioned) windows[page.window].parent = page.owner;
    auto* browser = new FakeBrowser;
    browser->events = delegate;
    browsers[page.window] = browser;
    page.browser.reset(browser);
    created.push_back(page.window);
    return true;
  }
  void DestroyPageWindow(WebPage& page) override {
    page.browser.reset();
    browsers.erase(page.window);
    windows.erase(page.window);
    destroyed.push_back(page.window);
  }
  void Show(WebPage& page) override { windows[page.window].visible = true; }
  void Hide(WebPage& page) override { windows[page.window].visible = false; }
  bool IsVisible(WindowHandle window) override { return windows.count(window) && windows[window].visible; }
  bool IsMinimised(WindowHandle window) override { return windows.count(window) && windows[window].minimised; }
  bool IsMaximised(WindowHandle window) override { return windows.count(window) && windows[window].maximised; }
  bool WindowRect(WindowHandle window, Rect& rect) override {
    if (!windows.count(window)) return false;
    rect = windows[window].rect;
    return true;
  }
  bool ClientSize(WindowHandle window, _long& width, _long& height) override {
    if (!windows.count(window)) return false;
    width = windows[window].rect.Width();
    height = windows[window].rect.Height();
    return true;
  }
  // As on Windows, a minimised window keeps the place it had: restoring
  // brings it back there, wherever it was moved while minimised.
  void MoveAndSize(WindowHandle window, _long x, _long y, _long width, _long height) override {
    if (!windows[window].minimised) windows[window].rect = Rect::FromSize(x, y, width, height);
  }
  void FocusDeepestChild(WindowHandle window) override { focus = window; }
  void Focus(WindowHandle window) override { focus = window; }
  void RestoreAndForeground(WindowHandle window) override {
    windows[window].minimised = false;
    windows[window].visible = true;
    focus = window;
  }
  void SetTopmost(WindowHandle window, bool on) override { windows[window].topmost = on; }
  void SetCaption(WindowHandle window, const _char* text) override { windows[window].caption = U8(text); }
  void MakeChild(WebPage& page, WindowHandle parent) override {
    windows[page.window].parent = parent;
    windows[page.window].visible = parent != _null;
    if (parent) windows[page.window].rect = Rect::FromSize(page.x, page.y, page.width, page.height);
  }
  WindowHandle Parent(WindowHandle window) override { return windows.count(window) ? windows[window].parent : _null; }
  _long ScreenWidth() override { return 1280; }
  void UseDocumentMode(_dword mode) override { documentMode = mode; }
  void OpenOutside(const _char* url) override { outside.push_back(U8(url)); }
  // Kept until the test runs them, as the page window's message loop would
  // once the browser's call has returned.
  void Later(WebPage& page, PageReport report) override { later.push_back({&page, std::move(report)}); }
  void RunLater(PageManager& manager) {
    while (!later.empty()) {
      std::pair<WebPage*, PageReport> next = std::move(later.front());
      later.erase(later.begin());
      manager.Act(*next.first, next.second);
    }
  }
  WindowHandle RootWindow(WindowHandle window) override {
    while (windows.count(window) && windows[window].parent) window = windows[window].parent;
    return window;
  }
  bool IsForeground(WindowHandle window) override { return window == foreground; }
  void FlashForNews(WebPage& page) override {
    if (!windows[page.window].visible) {
      windows[page.window].visible = windows[page.window].minimised = true;
    }
    ++flashes;
  }
  void Redraw(WebPage&) override { ++redraws; }
  void CloseAsByUser(WebPage& page) override { closedByUser.push_back(page.window); }

  // Throws std::out_of_range when the page has no live window, instead of handing out a null
  // browser.
  FakeBrowser& BrowserOf(WebPage* page) { return *browsers.at(page->window); }

  std::map<WindowHandle, Window> windows;
  std::map<WindowHandle, FakeBrowser*> browsers;
  std::vector<WindowHandle> created, destroyed;
  WindowHandle focus = _null;
  bool failCreation = false;
  IBrowserEvents* delegate = nullptr;  // what the browsers made report their navigations to
  const _char* missingModule = _null;  // the engine module that does not load
  const _char* MissingEngineModule() override { return missingModule; }
  _dword documentMode = 0;
  std::vector<std::string> outside;
  std::vector<std::pair<WebPage*, PageReport>> later;
  WindowHandle foreground = _null;
  int flashes = 0;
  int redraws = 0;
  std::vector<WindowHandle> closedByUser;

 private:
  uintptr_t mNext = 0;
};

// The core's side: the stage flags it answers with and what it heard.
class FakeEvents : public NoClientEvents {
 public:
  void GameAddressFound(WebPage* page, const _char* url) override {
    heard.push_back("game address " + U8(url));
    (void)page;
    if (state.gameStage != GameStage::ParametersComplete) state.gameStage = GameStage::AddressFound;
  }
  void GamePageFound(WebPage*, const _char* url) override {
    heard.push_back("game page " + U8(url));
    state.gameUrlFound = true;
  }
  void PageNavigated(WebPage*, const _char* url) override { heard.push_back("navigated " + U8(url)); }
  void PageEngineMissing(const _char* file) override { heard.push_back("engine missing " + U8(file)); }
  PageNavigationState NavigationState() override { return state; }
  void PageNewMessage() override { heard.push_back("new message"); }
  void PageServerName(const _char* name) override { heard.push_back("server name " + U8(name)); }
  void PageBlurCleared() override { heard.push_back("blur cleared"); }

  PageNavigationState state;
  std::vector<std::string> heard;
};

}  // namespace PagesTest
