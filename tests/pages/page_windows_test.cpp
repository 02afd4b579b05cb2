// The page windows under Wine: the Internet Explorer control's host answers
// and events (as far as Wine's control goes: it has no document engine, so
// every navigation ends in an error), and pages of the scripted engine in
// real windows against fixture pages: window.external reaching the root
// window and the IM window's owner, keyboard routing, the popup page's drag
// limits.
#include <windows.h>

#include <gtest/gtest.h>
#include <exdispid.h>
#include <mshtmdid.h>
#include <wininet.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/strings.h"
#include "core/win32_text.h"
#include "launcher/frames.h"
#include "tests/core/test_util.h"
#include "tests/server/test_server.h"
#include "web/ie_browser_win32.h"
#include "web/page_windows_win32.h"

using namespace Zarvo;

namespace {

// The variable lets the tests run from any directory; when it is not set, the path falls back to
// the current directory, so the fixture pages are found only if the run starts at the source root.
std::string SourceDir() {
  const char* dir = std::getenv("ZARVO_SOURCE_DIR");
  return dir ? dir : ".";
}

// One turn waits at most 5 ms for input and then empties the queue. The queue has to be emptied,
// because the wait wakes only for input that has arrived since the queue was last looked at.
void PumpOnce() {
  MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// The condition is tested before any message is pumped, so one that already holds costs nothing.
// With no input at all, 6000 turns of 5 ms bound the wait at about 30 seconds.
template <typename Condition>
bool PumpUntil(Condition condition) {
  for (int i = 0; i < 6000; ++i) {
    if (condition()) return true;
    PumpOnce();
  }
  // The last turn may have been the one that made the condition true, so it is tested once more.
  return condition();
}

// A plain top-level window standing in for the main window.
struct OwnerWindow {
  OwnerWindow(int x = 100, int y = 100, int width = 900, int height = 640) {
    WNDCLASSW type = {};
    type.lpfnWndProc = DefWindowProcW;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"Page Test Owner";
    RegisterClassW(&type);
    window = CreateWindowExW(0, type.lpszClassName, L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, width,
                             height, nullptr, nullptr, type.hInstance, nullptr);
  }
  ~OwnerWindow() { DestroyWindow(window); }
  HWND window;
};

// The core's side: what the pages tell it of the IM item's news.
class HeardEvents : public NoClientEvents {
 public:
  void PageNewMessage() override { heard.push_back("new message"); }
  void PageServerName(const _char* name) override { heard.push_back("server name " + ToUtf8(name)); }
  void PageBlurCleared() override { heard.push_back("blur cleared"); }
  bool Heard(const std::string& entry) const {
    for (const std::string& h : heard)
      if (h == entry) return true;
    return false;
  }
  std::vector<std::string> heard;
};

// What the control reports, in order.
class RecordingEvents : public IBrowserEvents {
 public:
  bool OnBeforeNavigate(IBrowser&, const WString& url, bool) override {
    std::string address = ToUtf8(url);
    events.push_back("before " + address);
    return address.find("cancel") != std::string::npos;
  }
  void OnNavigateComplete(IBrowser&, const WString& url, bool) override { events.push_back("complete " + ToUtf8(url)); }
  void OnDocumentComplete(IBrowser&, const WString& url, bool) override { events.push_back("document " + ToUtf8(url)); }
  void OnNavigateError(IBrowser&, const WString& url, int, bool) override { events.push_back("error " + ToUtf8(url)); }
  void OnBeforeScriptExecute(IBrowser&, bool frame) override { events.push_back(frame ? "script frame" : "script top"); }
  void OnGetNewMsg(IBrowser&) override { events.push_back("newmsg"); }
  void OnGetGsName(IBrowser&, const WString& text) override { events.push_back("gsname " + ToUtf8(text)); }
  void OnConsoleMsg(IBrowser&, const WString& text) override { events.push_back("console " + ToUtf8(text)); }
  void OnNewWindow(IBrowser&, const WString& url) override { events.push_back("newwindow " + ToUtf8(url)); }
  void OnWindowClosing(IBrowser&) override { events.push_back("closing"); }
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& e : events) n += e.compare(0, prefix.size(), prefix) == 0;
    return n;
  }
  std::vector<std::string> events;
};

// A child window of the game's class inside a page window.
HWND MakeGameView(HWND parent) {
  WNDCLASSW type = {};
  type.lpfnWndProc = DefWindowProcW;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = L"Zarvo Game View";
  RegisterClassW(&type);
  return CreateWindowExW(0, type.lpszClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100, parent, nullptr,
                         type.hInstance, nullptr);
}
MSG Key(HWND window, UINT message, WPARAM key, LPARAM lParam = 0) {
  MSG m = {};
  m.hwnd = window;
  m.message = message;
  m.wParam = key;
  m.lParam = lParam;
  return m;
}
void HoldControl(bool down) {
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_CONTROL] = keys[VK_LCONTROL] = down ? 0x80 : 0;
  SetKeyboardState(keys);
}

}  // namespace

// The first control of the process writes the document mode for the
// running program's file name (so it must be the first test to make one).
TEST(IeEngineTest, DocumentModeWrittenBeforeTheFirstControl) {
  const wchar_t* key = L"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION";
  const wchar_t* name = L"page_windows_tests.exe";
  RegDeleteKeyValueW(HKEY_CURRENT_USER, key, name);
  auto Mode = [&]() -> DWORD {
    DWORD value = 0, size = sizeof(value), type = 0;
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return 0;
    LONG read = RegQueryValueExW(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(handle);
    return read == ERROR_SUCCESS && type == REG_DWORD ? value : 0;
  };
  ASSERT_EQ(Mode(), 0u);
  {
    OwnerWindow owner;
    RecordingEvents events;
    BrowserPtr browser = CreateIeBrowser(events, owner.window);
    ASSERT_TRUE(browser);
    EXPECT_EQ(Mode(), 11000u);
    // Later controls leave the value as the first one found it.
    ASSERT_TRUE(WriteBrowserEmulation(9000));
    BrowserPtr second = CreateIeBrowser(events, owner.window, 11001);
    EXPECT_EQ(Mode(), 9000u);
  }
  RegDeleteKeyValueW(HKEY_CURRENT_USER, key, name);
}

TEST(IeEngineTest, HostAnswers) {
  OwnerWindow owner;
  RecordingEvents events;
  BrowserPtr browser = CreateIeBrowser(events, owner.window);
  ASSERT_TRUE(browser) << "the WebBrowser control could not be made";

  IDocHostUIHandler* ui = IeUiHandler(*browser);
  ASSERT_NE(ui, nullptr);
  DOCHOSTUIINFO info = {};
  info.cbSize = sizeof(info);
  EXPECT_EQ(ui->GetHostInfo(&info), S_OK);
  EXPECT_EQ(info.cbSize, 20u);
  EXPECT_EQ(info.dwFlags, 4u);
  browser->ClearFlag(u's');
  ui->GetHostInfo(&info);
  EXPECT_EQ(info.dwFlags, 4u | 8u);
  // Backspace and the side arrows are kept from the page; Tab, Delete and
  // key releases are not.
  struct Key {
    UINT message;
    WPARAM key;
    HRESULT expected;
  } keys[] = {{WM_KEYDOWN, VK_BACK, S_OK},   {WM_KEYDOWN, VK_LEFT, S_OK},    {WM_KEYDOWN, VK_RIGHT, S_OK},
              {WM_KEYDOWN, VK_TAB, S_FALSE}, {WM_KEYDOWN, VK_DELETE, S_FALSE}, {WM_KEYUP, VK_BACK, S_FALSE},
              {WM_KEYDOWN, 'A', S_FALSE}};
  for (const Key& k : keys) {
    MSG message = {};
    message.message = k.message;
    message.wParam = k.key;
    EXPECT_EQ(ui->TranslateAccelerator(&message, nullptr, 0), k.expected) << k.message << " " << k.key;
  }
  EXPECT_EQ(ui->ShowContextMenu(0, nullptr, nullptr, nullptr), S_FALSE);
  browser->ClearFlag(u'c');
  EXPECT_EQ(ui->ShowContextMenu(0, nullptr, nullptr, nullptr), S_OK);
  IDispatch* external = nullptr;
  EXPECT_EQ(ui->GetExternal(&external), S_OK);
  EXPECT_EQ(external, IeExternal(*browser));

  IOleCommandTarget* commands = IeCommandTarget(*browser);
  ASSERT_NE(commands, nullptr);
  VARIANT out;
  VariantInit(&out);
  const GUID* group = &kDocHostCommandGroup;
  EXPECT_EQ(commands->Exec(group, 40, 0, nullptr, &out), S_OK);
  EXPECT_EQ(out.vt, VT_BOOL);
  EXPECT_EQ(out.boolVal, VARIANT_TRUE);
  EXPECT_EQ(commands->Exec(group, 41, 0, nullptr, nullptr), OLECMDERR_E_NOTSUPPORTED);
  EXPECT_FALSE(IeSilent(*browser));
  browser->ClearFlag(u'm');
  EXPECT_TRUE(IeSilent(*browser));  // no box of the control's own either
  EXPECT_EQ(commands->Exec(group, 41, 0, nullptr, nullptr), S_OK);
  EXPECT_EQ(commands->Exec(group, 42, 0, nullptr, nullptr), OLECMDERR_E_NOTSUPPORTED);
  // The same numbers in another group (or none) are other commands: not
  // answered, and their out value is left alone.
  VariantClear(&out);
  EXPECT_EQ(commands->Exec(nullptr, 40, 0, nullptr, &out), OLECMDERR_E_NOTSUPPORTED);
  EXPECT_EQ(out.vt, VT_EMPTY);
  EXPECT_EQ(commands->Exec(&IID_IUnknown, 41, 0, nullptr, nullptr), OLECMDERR_E_NOTSUPPORTED);
  browser->ClearFlag(u'x');  // not a flag: nothing changes
  EXPECT_TRUE(browser->Flags().mActiveX);
}

TEST(IeEngineTest, ExternalObject) {
  OwnerWindow owner;
  RecordingEvents events;
  BrowserPtr browser = CreateIeBrowser(events, owner.window);
  ASSERT_TRUE(browser);
  IDispatch* external = IeExternal(*browser);
  ASSERT_NE(external, nullptr);
  // Names are matched with their exact case, so "ISMC" fails although "ismc" is known. A failed
  // lookup must also write DISPID_UNKNOWN; the id starts at 0 so that a missing write would show.
  struct Name {
    const wchar_t* name;
    DISPID id;
    HRESULT result;
  } names[] = {{L"ismc", 8003, S_OK},          {L"getNewMsg", 8000, S_OK},
               {L"getGsName", 8001, S_OK},     {L"consoleMsg", 8002, S_OK},
               {L"ISMC", DISPID_UNKNOWN, DISP_E_UNKNOWNNAME}, {L"getgsname", DISPID_UNKNOWN, DISP_E_UNKNOWNNAME}};
  for (const Name& n : names) {
    LPOLESTR text = const_cast<LPOLESTR>(n.name);
    DISPID id = 0;
    EXPECT_EQ(external->GetIDsOfNames(IID_NULL, &text, 1, 0, &id), n.result) << ToUtf8(U(n.name));
    EXPECT_EQ(id, n.id) << ToUtf8(U(n.name));
  }
  DISPPARAMS none = {};
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(external->Invoke(8003, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.vt, VT_BOOL);
  EXPECT_EQ(result.boolVal, VARIANT_TRUE);
  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_BSTR;
  // The test owns this string. The same argument serves two calls and is freed once, by
  // VariantClear below, so Invoke must not free it.
  argument.bstrVal = SysAllocString(L"二区 星河");
  DISPPARAMS one = {&argument, nullptr, 1, 0};
  EXPECT_EQ(external->Invoke(8001, IID_NULL, 0, DISPATCH_METHOD, &one, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(external->Invoke(8002, IID_NULL, 0, DISPATCH_METHOD, &one, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(external->Invoke(8000, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(external->Invoke(8001, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), E_UNEXPECTED);
  EXPECT_EQ(external->Invoke(8002, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), E_UNEXPECTED);
  VariantClear(&argument);
  // Five method calls leave three events: the two made without their text argument return
  // E_UNEXPECTED and must not reach the listener.
  EXPECT_EQ(events.events, (std::vector<std::string>{"gsname 二区 星河", "console 二区 星河", "newmsg"}));
  EXPECT_EQ(external->Invoke(8004, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), E_INVALIDARG);
  // The download-control ambient property, through the client site's dispatch.
  IOleClientSite* site = IeClientSite(*browser);
  // The control reads ambient properties through the IDispatch of its client site, so the test
  // asks the site for that interface and not the external object.
  IDispatch* ambient = nullptr;
  ASSERT_EQ(site->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&ambient)), S_OK);
  VariantInit(&result);
  EXPECT_EQ(ambient->Invoke(DISPID_AMBIENT_DLCONTROL, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr,
                            nullptr),
            S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 0x430);
  browser->ClearFlag(u'a');
  ambient->Invoke(DISPID_AMBIENT_DLCONTROL, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
  // Clearing 'a' adds bit 0x200 to the earlier answer: 0x430 + 0x200 = 0x630.
  EXPECT_EQ(result.lVal, 0x630);
}

TEST(IeEngineTest, NavigationEventsAndCancel) {
  OwnerWindow owner;
  RecordingEvents events;
  BrowserPtr browser = CreateIeBrowser(events, owner.window);
  ASSERT_TRUE(browser);
  // A cancelled navigation fetches nothing and fails nothing.
  EXPECT_EQ(browser->Navigate(u"http://127.0.0.1:9/cancel"), 0);
  // Navigate returns 0 for the cancelled address too, so its result does not tell whether a page
  // will load; only the events do.
  EXPECT_EQ(browser->Navigate(u"http://127.0.0.1:9/next"), 0);
  ASSERT_TRUE(PumpUntil([&] { return events.Count("error ") > 0; })) << events.events.size();
  EXPECT_EQ(events.Count("error http://127.0.0.1:9/cancel"), 0);
  std::vector<std::string> expected = {"before http://127.0.0.1:9/cancel", "before http://127.0.0.1:9/next",
                                       "error http://127.0.0.1:9/next"};
  ASSERT_GE(events.events.size(), 3u);
  // Only the first three events are compared, since the control may report more after the error.
  // The size check before it keeps begin() + 3 within the vector.
  EXPECT_EQ(std::vector<std::string>(events.events.begin(), events.events.begin() + 3), expected);
}

// The control's events reach the page manager, in order, about the page
// whose browser reports them.
TEST(IeEngineTest, PageEventsReachTheManagerInOrder) {
  _putenv("ZARVO_PAGE_ENGINE=ie");
  OwnerWindow owner;
  LauncherHost host;
  LauncherConfig& config = host.config;
  config.mainWindow.window = owner.window;
  {
    ZarvoTest::LogCapture log;
    Win32Pages pages(config, *host.parts.images);
    host.parts.pages = &pages.Manager();
    pages.Manager().ShowPageById(1100, u"", true, true);
    ASSERT_EQ(config.pages.Length(), 1u);
    WebPage* page = config.pages[0].page;
    ASSERT_TRUE(page->browser);
    // A page that was ready: the navigation's beginning runs its callback.
    page->ready = true;
    page->onBeforeNavigate = PageCallback::HideOnNavigation;
    EXPECT_EQ(page->browser->Navigate(u"http://127.0.0.1:9/page"), 0);
    EXPECT_TRUE(PumpUntil([&] { return log.Trace().find("visit error") != std::string::npos; }));
    std::string trace = log.Trace();
    size_t before = trace.find("[MC] Onload called"), failed = trace.find("visit error, pagedone 0, ready 0");
    ASSERT_NE(before, std::string::npos);
    ASSERT_NE(failed, std::string::npos);
    EXPECT_LT(before, failed);
    pages.Manager().DestroyAll();
    host.parts = ClientParts();
  }
  _putenv("ZARVO_PAGE_ENGINE=");
}

class ScriptedPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _putenv("ZARVO_PAGE_ENGINE=scripted");
    ASSERT_TRUE(server.Start({"--root", ZarvoTest::ServerPath(SourceDir() + "/tests/pages/data")}));
    main.window = owner.window;
    host.parts.pages = &pages.Manager();
    pages.Manager().Connect(core);
  }
  void TearDown() override {
    pages.Manager().DestroyAll();
    host.parts = ClientParts();
    _putenv("ZARVO_PAGE_ENGINE=");
  }
  WString Url(const std::string& page) { return FromUtf8(server.Url("/pages/" + page)); }

  ZarvoTest::TestServer server;
  OwnerWindow owner;
  HeardEvents core;
  LauncherHost host;
  LauncherConfig& config = host.config;
  MainWindow& main = config.mainWindow;
  Win32Pages pages{config, *host.parts.images};
};

TEST_F(ScriptedPagesTest, ServerNameOfAChildPageReachesTheMainWindow) {
  ZarvoTest::LogCapture log;
  pages.Manager().ShowPageById(1100, Url("gsname.html"), true, false);
  ASSERT_TRUE(PumpUntil([&] { return core.Heard("server name 一区 天际"); })) << core.heard.size();
  EXPECT_TRUE(core.Heard("new message"));
  WebPage* page = config.pages[0].page;
  EXPECT_EQ(GetAncestor(static_cast<HWND>(page->window), GA_ROOT), owner.window);
  EXPECT_NE(log.Trace().find("[MC] Show web page at: " + ToUtf8(Url("gsname.html"))), std::string::npos);
}

// The page manager's answer reaches the engine: an address it refuses is
// not opened and the start page stays as it was, shown at its address; a
// web address goes ahead and reaches the site.
TEST_F(ScriptedPagesTest, ANavigationTheManagerRefusesLeavesThePage) {
  ZarvoTest::LogCapture log;
  pages.Manager().ShowStartPageInMainWindow();
  WebPage* page = pages.Manager().FindStartPage();
  ASSERT_NE(page, nullptr);
  HWND window = static_cast<HWND>(page->window);
  pages.Manager().NavigateStartPage(Url("plain.html"));
  ASSERT_TRUE(PumpUntil([&] { return page->ready && IsWindowVisible(window); }));
  pages.Manager().NavigateStartPage(u"file:///C:/windows/win.ini");
  for (int i = 0; i < 20; ++i) PumpOnce();
  EXPECT_TRUE(page->ready);
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(ToUtf8(page->browser->CurrentAddress()), ToUtf8(Url("plain.html")));
  EXPECT_NE(log.Trace().find("navigation refused: file:///C:/windows/win.ini"), std::string::npos);
  EXPECT_EQ(log.Trace().find("visit error"), std::string::npos);
  EXPECT_EQ(log.Trace().find("[MC] Onload called"), std::string::npos);
  pages.Manager().NavigateStartPage(Url("plain.html?again=1"));
  EXPECT_FALSE(IsWindowVisible(window));  // a start page hides while it navigates
  ASSERT_TRUE(PumpUntil([&] {
    for (const ZarvoTest::RecordedRequest& r : server.Requests())
      if (r.mTarget == "/pages/plain.html?again=1") return true;
    return false;
  }));
  EXPECT_TRUE(PumpUntil([&] { return page->ready && IsWindowVisible(window); }));
}

TEST_F(ScriptedPagesTest, ImWindowForwardsToItsOwner) {
  ZarvoTest::LogCapture log;
  config.im.width = 300;
  config.im.height = 400;
  config.im.titleSuffix = u" - VIP";
  pages.Manager().ToggleImWindow(Url("gsname.html"), u"VIP", false);
  WebPage* im = pages.Manager().ImWindow();
  ASSERT_NE(im, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return core.Heard("server name 一区 天际"); }));
  // The IM window took the name as its caption, with the suffix.
  wchar_t caption[128] = {};
  GetWindowTextW(static_cast<HWND>(im->window), caption, 128);
  EXPECT_EQ(ToUtf8(U(caption)), "一区 天际 - VIP");
  EXPECT_NE(log.Trace().find("webpage got new msg"), std::string::npos);
  EXPECT_TRUE(core.Heard("new message"));
  EXPECT_NE(log.Trace().find("[MC] WEB 0x"), std::string::npos);
  // Toggled again it shows (it never completes a document with a callback:
  // restoring it shows it).
  pages.Manager().ToggleImWindow(Url("gsname.html"), u"VIP", false);
  EXPECT_TRUE(IsWindowVisible(static_cast<HWND>(im->window)));
  // Closing it hides it and clears the owner's blinking.
  SendMessageW(static_cast<HWND>(im->window), WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindowVisible(static_cast<HWND>(im->window)));
  EXPECT_TRUE(core.Heard("blur cleared"));
  EXPECT_EQ(pages.Manager().ImWindow(), im);
}

// The scripted engine takes no key for itself: the message loop hands every
// key on to the window it is for (its form fields are windows of their own).
TEST_F(ScriptedPagesTest, KeysOfPagesGoToThePage) {
  pages.Manager().ShowPageById(1100, Url("plain.html"), true, false);
  WebPage* page = config.pages[0].page;
  for (UINT message : {UINT(WM_KEYDOWN), UINT(WM_SYSKEYDOWN)}) {
    MSG key = Key(static_cast<HWND>(page->window), message, VK_BACK);
    EXPECT_FALSE(pages.Manager().OfferKey(&key));
    key.hwnd = owner.window;
    EXPECT_FALSE(pages.Manager().OfferKey(&key));
  }
}

TEST_F(ScriptedPagesTest, PopupStopsBelowItsOwnersTopEdge) {
  ASSERT_TRUE(pages.Manager().OpenPopupPage(100, 120, 300, 200, u"Video", Url("plain.html")));
  HWND popup = static_cast<HWND>(pages.Manager().PopupPage()->window);
  RECT ownerRect, rect;
  GetWindowRect(owner.window, &ownerRect);
  GetWindowRect(popup, &rect);
  EXPECT_EQ(rect.left, ownerRect.left + 100);
  EXPECT_EQ(rect.top, ownerRect.top + 120);
  // Dragged against the owner's top edge.
  SetWindowPos(popup, nullptr, ownerRect.left + 100, ownerRect.top - 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  GetWindowRect(popup, &rect);
  EXPECT_EQ(rect.top, ownerRect.top + 50);
  EXPECT_EQ(pages.Manager().PopupPage()->y, 50);  // the offset it keeps
  // The owner moves: the popup follows at that offset.
  SetWindowPos(owner.window, nullptr, ownerRect.left + 40, ownerRect.top + 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  pages.Manager().FollowOwner();
  GetWindowRect(popup, &rect);
  EXPECT_EQ(rect.top, ownerRect.top + 30 + 50);
  EXPECT_EQ(rect.left, ownerRect.left + 40 + 100);
}

// With the Internet Explorer engine the pages' cookies for a host are
// WinINet's, HTTP-only ones included (a login's session cookie usually is).
TEST(IeEngineTest, CookiesOfTheHostComeFromWinInet) {
  _putenv("ZARVO_PAGE_ENGINE=ie");
  {
    LauncherHost host;
    LauncherConfig& config = host.config;
    Win32Pages pages(config, *host.parts.images);
    EXPECT_EQ(ToUtf8(pages.Manager().CookiesFor(u"127.0.0.1:9")), "");
    ASSERT_TRUE(InternetSetCookieExW(L"http://127.0.0.1:9/", L"plain", L"1", 0, 0));
    ASSERT_TRUE(InternetSetCookieExW(L"http://127.0.0.1:9/", L"session", L"abc; HttpOnly", INTERNET_COOKIE_HTTPONLY, 0));
    std::string cookies = ToUtf8(pages.Manager().CookiesFor(u"127.0.0.1:9"));
    EXPECT_NE(cookies.find("plain=1"), std::string::npos) << cookies;
    EXPECT_NE(cookies.find("session=abc"), std::string::npos) << cookies;
    EXPECT_EQ(ToUtf8(pages.Manager().CookiesFor(u"")), "");
  }
  _putenv("ZARVO_PAGE_ENGINE=");
}

// A start page with a frame: the page's own completion runs its callback
// (the main window's logo goes), and the frame moving on to an address
// that never loads leaves the page shown.
TEST_F(ScriptedPagesTest, AFrameNeitherCompletesNorHidesItsPage) {
  ZarvoTest::LogCapture log;
  FrameWindow frame;
  frame.window = owner.window;
  WindowHandle window = pages.Manager().CreateStartPage(frame, 0, 0, 600, 400, u"", 0, false);
  ASSERT_NE(window, nullptr);
  main.logoVisible = true;
  pages.Manager().NavigateStartPage(Url("framed.html"));
  WebPage* page = pages.Manager().FindStartPage();
  ASSERT_TRUE(PumpUntil([&] { return page->browser->IsComplete(); }));
  EXPECT_FALSE(main.logoVisible);
  EXPECT_TRUE(IsWindowVisible(static_cast<HWND>(window)));
  ASSERT_TRUE(PumpUntil([&] { return log.Trace().find("http://127.0.0.1:9/gone") != std::string::npos; }));
  for (int i = 0; i < 20; ++i) PumpOnce();
  EXPECT_TRUE(IsWindowVisible(static_cast<HWND>(window)));
  EXPECT_TRUE(page->ready);
  EXPECT_EQ(log.Trace().find("[MC] Onload called"), std::string::npos);
}

// A menu page with a frame hides itself when its own document completes.
TEST_F(ScriptedPagesTest, MenuPageWithAFrameHidesOnItsLoad) {
  ZarvoTest::LogCapture log;
  pages.Manager().ShowPageById(1100, Url("framed.html"), true, true);
  WebPage* page = config.pages[0].page;
  ASSERT_TRUE(PumpUntil([&] { return page->browser->IsComplete(); }));
  PumpOnce();
  EXPECT_NE(log.Trace().find("[MC] Onload called"), std::string::npos);
  EXPECT_FALSE(IsWindowVisible(static_cast<HWND>(page->window)));
}

// COM's rules for the host's faces: one identity, counted out-parameters,
// arguments by position.
TEST(IeEngineTest, HostFacesKeepComRules) {
  OwnerWindow owner;
  RecordingEvents events;
  BrowserPtr browser = CreateIeBrowser(events, owner.window);
  ASSERT_TRUE(browser);
  IOleClientSite* site = IeClientSite(*browser);
  IDispatch* external = IeExternal(*browser);
  IDispatch* sink = IeEventSink(*browser);
  auto Identity = [](IUnknown* face) {
    IUnknown* identity = nullptr;
    EXPECT_EQ(face->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    if (identity) identity->Release();
    return identity;
  };
  IUnknown* identity = Identity(site);
  EXPECT_NE(identity, nullptr);
  EXPECT_EQ(Identity(external), identity);
  EXPECT_EQ(Identity(sink), identity);
  IDispatch* dispatch = nullptr;
  EXPECT_EQ(external->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  EXPECT_EQ(dispatch, external);
  dispatch->Release();
  IOleClientSite* back = nullptr;
  EXPECT_EQ(external->QueryInterface(IID_IOleClientSite, reinterpret_cast<void**>(&back)), S_OK);
  EXPECT_EQ(back, site);
  back->Release();

  // What the host hands out is counted for the caller.
  auto Count = [&] {
    site->AddRef();
    return site->Release();
  };
  ULONG before = Count();
  IDispatch* given = nullptr;
  ASSERT_EQ(IeUiHandler(*browser)->GetExternal(&given), S_OK);
  EXPECT_EQ(Count(), before + 1);
  given->Release();
  IOleInPlaceSite* place = nullptr;
  ASSERT_EQ(site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&place)), S_OK);
  EXPECT_EQ(Count(), before + 1);
  IOleInPlaceFrame* frame = nullptr;
  IOleInPlaceUIWindow* document = nullptr;
  RECT position = {-1, -1, -1, -1}, clip = {-1, -1, -1, -1};
  OLEINPLACEFRAMEINFO info = {sizeof(info)};
  ASSERT_EQ(place->GetWindowContext(&frame, &document, &position, &clip, &info), S_OK);
  EXPECT_EQ(Count(), before + 2);
  RECT client;
  GetClientRect(owner.window, &client);
  EXPECT_TRUE(EqualRect(&position, &client) && EqualRect(&clip, &client));
  frame->Release();
  place->Release();
  EXPECT_EQ(Count(), before);

  // A named argument (a property put's value) is no positional one.
  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_BSTR;
  argument.bstrVal = SysAllocString(L"named");
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS named = {&argument, &put, 1, 1};
  EXPECT_EQ(external->Invoke(8001, IID_NULL, 0, DISPATCH_PROPERTYPUT, &named, nullptr, nullptr, nullptr),
            E_UNEXPECTED);
  EXPECT_EQ(external->Invoke(8002, IID_NULL, 0, DISPATCH_PROPERTYPUT, &named, nullptr, nullptr, nullptr),
            E_UNEXPECTED);
  VariantClear(&argument);
  EXPECT_EQ(events.Count("gsname"), 0);
  EXPECT_EQ(events.Count("console"), 0);

  // A face the control still holds outlives the browser and answers safely.
  site->AddRef();
  browser.reset();
  IOleInPlaceSite* late = nullptr;
  EXPECT_EQ(site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&late)), S_OK);
  EXPECT_EQ(late->OnPosRectChange(&client), S_OK);
  late->Release();
  EXPECT_EQ(external->Invoke(8000, IID_NULL, 0, DISPATCH_METHOD, &named, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(events.Count("newmsg"), 0);
  site->Release();
}

// A page's resizeTo reaches the host as a new place for the control: it
// keeps filling its page window.
TEST(IeEngineTest, ControlStaysInsideItsWindow) {
  OwnerWindow owner;
  RecordingEvents events;
  BrowserPtr browser = CreateIeBrowser(events, owner.window);
  ASSERT_TRUE(browser);
  IOleInPlaceSite* place = nullptr;
  ASSERT_EQ(IeClientSite(*browser)->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&place)), S_OK);
  RECT asked = {-50, -40, 3000, 2000};
  EXPECT_EQ(place->OnPosRectChange(&asked), S_OK);
  place->Release();
  HWND control = GetWindow(owner.window, GW_CHILD);
  ASSERT_NE(control, nullptr);
  RECT client, rect;
  GetClientRect(owner.window, &client);
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, owner.window, reinterpret_cast<POINT*>(&rect), 2);
  EXPECT_TRUE(EqualRect(&rect, &client)) << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;
}

namespace {
// Calls the sink as the control does: arguments last first.
HRESULT FireEvent(IDispatch* sink, DISPID id, std::vector<VARIANT> lastFirst) {
  DISPPARAMS params = {lastFirst.data(), nullptr, UINT(lastFirst.size()), 0};
  return sink->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
}
VARIANT Value(VARTYPE type) {
  VARIANT v;
  VariantInit(&v);
  v.vt = type;
  return v;
}
VARIANT Text(const wchar_t* text) {
  VARIANT v = Value(VT_BSTR);
  v.bstrVal = SysAllocString(text);
  return v;
}
}  // namespace

// New windows and window.close() as the control reports them: it opens
// no window of its own and asks nothing; the page window decides.
TEST(IeEngineTest, NewWindowsAndClosingAreTheHosts) {
  OwnerWindow owner;
  RecordingEvents events;
  BrowserPtr browser = CreateIeBrowser(events, owner.window);
  ASSERT_TRUE(browser);
  IDispatch* sink = IeEventSink(*browser);
  VARIANT_BOOL cancel = VARIANT_FALSE;
  IDispatch* none = nullptr;
  VARIANT cancelArg = Value(VT_BYREF | VT_BOOL);
  cancelArg.pboolVal = &cancel;
  VARIANT ppDisp = Value(VT_BYREF | VT_DISPATCH);
  ppDisp.ppdispVal = &none;
  VARIANT flags = Value(VT_I4);
  VARIANT url = Text(L"http://127.0.0.1:9/news"), context = Text(L"http://127.0.0.1:9/");
  EXPECT_EQ(FireEvent(sink, DISPID_NEWWINDOW3, {url, context, flags, cancelArg, ppDisp}), S_OK);
  EXPECT_EQ(cancel, VARIANT_TRUE);
  cancel = VARIANT_FALSE;
  VARIANT child = Value(VT_BOOL);
  child.boolVal = VARIANT_FALSE;
  EXPECT_EQ(FireEvent(sink, DISPID_WINDOWCLOSING, {cancelArg, child}), S_OK);
  EXPECT_EQ(cancel, VARIANT_TRUE);
  EXPECT_EQ(events.Count("newwindow http://127.0.0.1:9/news"), 1);
  EXPECT_EQ(events.Count("closing"), 1);
  // Script starts of a window with no document behind it are the page's.
  VARIANT window = Value(VT_DISPATCH);
  window.pdispVal = IeExternal(*browser);
  EXPECT_EQ(FireEvent(sink, DISPID_BEFORESCRIPTEXECUTE, {window}), S_OK);
  EXPECT_EQ(events.Count("script top"), 1);
  VariantClear(&url);
  VariantClear(&context);
}

TEST(IeEngineTest, KeysTheHostKeepsFromTheControl) {
  OwnerWindow owner;
  RecordingEvents events;
  BrowserPtr browser = CreateIeBrowser(events, owner.window);
  ASSERT_TRUE(browser);
  IDocHostUIHandler* ui = IeUiHandler(*browser);
  MSG f5 = Key(owner.window, WM_KEYDOWN, VK_F5), f3 = Key(owner.window, WM_KEYDOWN, VK_F3);
  EXPECT_EQ(ui->TranslateAccelerator(&f5, nullptr, 0), S_OK);
  EXPECT_EQ(ui->TranslateAccelerator(&f3, nullptr, 0), S_OK);
  MSG altF = Key(owner.window, WM_SYSKEYDOWN, 'F', 1 << 29), altLeft = Key(owner.window, WM_SYSKEYDOWN, VK_LEFT, 1 << 29);
  EXPECT_EQ(ui->TranslateAccelerator(&altF, nullptr, 0), S_FALSE);  // the page's access key
  EXPECT_EQ(ui->TranslateAccelerator(&altLeft, nullptr, 0), S_OK);  // back a page
  HoldControl(true);
  for (WPARAM letter : {'N', 'O', 'L', 'P', 'F'}) {
    MSG m = Key(owner.window, WM_KEYDOWN, letter);
    EXPECT_EQ(ui->TranslateAccelerator(&m, nullptr, 0), S_OK) << char(letter);
  }
  MSG copy = Key(owner.window, WM_KEYDOWN, 'C');
  EXPECT_EQ(ui->TranslateAccelerator(&copy, nullptr, 0), S_FALSE);
  HoldControl(false);
  MSG n = Key(owner.window, WM_KEYDOWN, 'N');
  EXPECT_EQ(ui->TranslateAccelerator(&n, nullptr, 0), S_FALSE);
}

// Pages of the Internet Explorer engine in page windows.
class IePagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _putenv("ZARVO_PAGE_ENGINE=ie");
    main.window = owner.window;
    pages.reset(new Win32Pages(config, *host.parts.images));
    host.parts.pages = &pages->Manager();
    pages->Manager().Connect(core);
  }
  void TearDown() override {
    pages->Manager().DestroyAll();
    pages.reset();
    host.parts = ClientParts();
    _putenv("ZARVO_PAGE_ENGINE=");
  }
  WebPage* MenuPage() {
    pages->Manager().ShowPageById(1100, u"", true, false);
    return config.pages.Length() ? config.pages[0].page : nullptr;
  }

  OwnerWindow owner;
  HeardEvents core;
  LauncherHost host;
  LauncherConfig& config = host.config;
  MainWindow& main = config.mainWindow;
  std::unique_ptr<Win32Pages> pages;
};

// A browser that records the keys it is offered and takes some.
class KeyRecordingBrowser : public IBrowser {
 public:
  int Navigate(const WString&) override { return 0; }
  WString CurrentAddress() const override { return WString(); }
  ReadyState GetReadyState() const override { return ReadyState::Complete; }
  WString DocumentTitle() const override { return WString(); }
  void Resize(int, int) override {}
  void RefreshThenStop() override {}
  void ClearFlag(_char) override {}
  const BrowserFlags& Flags() const override { return flags; }
  Array<NamePair> CollectPairs(const _char*) override { return Array<NamePair>(); }
  bool OfferKey(const BrowserKey& key) override {
    offered.push_back(int(key.mWParam));
    return key.mWParam == 'T';
  }
  BrowserFlags flags;
  std::vector<int> offered;
};

TEST_F(IePagesTest, KeysOfTheGameStayWithTheGame) {
  WebPage* page = MenuPage();
  ASSERT_NE(page, nullptr);
  ASSERT_NE(IeUiHandler(*page->browser), nullptr);
  HWND pageWindow = static_cast<HWND>(page->window);
  HWND control = GetWindow(pageWindow, GW_CHILD);
  ASSERT_NE(control, nullptr);
  HWND game = MakeGameView(control);
  HWND inner = CreateWindowExW(0, L"Edit", L"", WS_CHILD, 0, 0, 10, 10, game, nullptr, nullptr, nullptr);
  // The control answers what it took (Wine's, without a document, nothing).
  for (UINT message : {UINT(WM_KEYDOWN), UINT(WM_SYSKEYDOWN)}) {
    MSG inPage = Key(control, message, 'A');
    EXPECT_FALSE(pages->Manager().OfferKey(&inPage));
  }
  // Which keys the page's browser is offered, and what it answered.
  auto* recording = new KeyRecordingBrowser;
  BrowserPtr ie = std::move(page->browser);
  page->browser.reset(recording);
  MSG taken = Key(control, WM_KEYDOWN, 'T'), left = Key(pageWindow, WM_SYSKEYDOWN, 'F', 1 << 29);
  EXPECT_TRUE(pages->Manager().OfferKey(&taken));
  EXPECT_FALSE(pages->Manager().OfferKey(&left));
  MSG f5 = Key(game, WM_KEYDOWN, VK_F5), deeper = Key(inner, WM_KEYDOWN, 'T'), outside = Key(owner.window, WM_KEYDOWN, 'T');
  EXPECT_FALSE(pages->Manager().OfferKey(&f5));
  EXPECT_FALSE(pages->Manager().OfferKey(&deeper));
  EXPECT_FALSE(pages->Manager().OfferKey(&outside));
  EXPECT_EQ(recording->offered, (std::vector<int>{'T', 'F'}));
  page->browser = std::move(ie);
  DestroyWindow(game);
}

// The page manager's refusal reaches the control: that navigation is
// cancelled (nothing fetched, no failure), the next one goes ahead.
TEST_F(IePagesTest, ARefusedNavigationIsCancelledInTheControl) {
  ZarvoTest::LogCapture log;
  WebPage* page = MenuPage();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->browser);
  EXPECT_EQ(page->browser->Navigate(u"file:///C:/windows/win.ini"), 0);
  EXPECT_EQ(page->browser->Navigate(u"http://127.0.0.1:9/next"), 0);
  ASSERT_TRUE(PumpUntil([&] { return log.Trace().find("visit error") != std::string::npos; }));
  for (int i = 0; i < 20; ++i) PumpOnce();
  std::string trace = log.Trace();
  // The control names a local file by its path.
  size_t refused = trace.find("navigation refused: ");
  ASSERT_NE(refused, std::string::npos) << trace;
  EXPECT_NE(trace.substr(refused, trace.find('\n', refused) - refused).find("win.ini"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("visit error"), trace.rfind("visit error"));  // the web address's only
}

TEST_F(IePagesTest, BrowserGoesWithItsPageWindow) {
  WebPage* page = MenuPage();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->browser);
  // The owner goes first (as at shutdown): the page's window with it, and
  // the control while its windows still exist.
  HWND pageWindow = static_cast<HWND>(page->window);
  DestroyWindow(owner.window);
  EXPECT_FALSE(IsWindow(pageWindow));
  EXPECT_FALSE(page->browser);
  main.window = nullptr;
}

TEST_F(IePagesTest, NewWindowsOpenInThePopupPage) {
  ZarvoTest::LogCapture log;
  WebPage* page = MenuPage();
  ASSERT_NE(page, nullptr);
  IDispatch* sink = IeEventSink(*page->browser);
  VARIANT_BOOL cancel = VARIANT_FALSE;
  IDispatch* none = nullptr;
  VARIANT cancelArg = Value(VT_BYREF | VT_BOOL);
  cancelArg.pboolVal = &cancel;
  VARIANT ppDisp = Value(VT_BYREF | VT_DISPATCH);
  ppDisp.ppdispVal = &none;
  VARIANT flags = Value(VT_I4);
  VARIANT program = Text(L"file:///C:/windows/system32/calc.exe"), url = Text(L"http://127.0.0.1:9/news");
  EXPECT_EQ(FireEvent(sink, DISPID_NEWWINDOW3, {program, program, flags, cancelArg, ppDisp}), S_OK);
  for (int i = 0; i < 10; ++i) PumpOnce();
  EXPECT_EQ(pages->Manager().PopupPage(), nullptr);
  EXPECT_NE(log.Trace().find("new window not opened: file:///C:/windows/system32/calc.exe"), std::string::npos);
  EXPECT_EQ(FireEvent(sink, DISPID_NEWWINDOW3, {url, url, flags, cancelArg, ppDisp}), S_OK);
  EXPECT_EQ(cancel, VARIANT_TRUE);
  ASSERT_TRUE(PumpUntil([&] { return pages->Manager().PopupPage() != nullptr; }));
  WebPage* popup = pages->Manager().PopupPage();
  EXPECT_TRUE(IsWindowVisible(static_cast<HWND>(popup->window)));
  EXPECT_NE(log.Trace().find("new window: http://127.0.0.1:9/news"), std::string::npos);

  // window.close() in a menu page closes nothing; in the popup page it
  // closes the popup page, without a question.
  VARIANT_BOOL closeCancel = VARIANT_FALSE;
  VARIANT closeArg = Value(VT_BYREF | VT_BOOL);
  closeArg.pboolVal = &closeCancel;
  VARIANT child = Value(VT_BOOL);
  EXPECT_EQ(FireEvent(sink, DISPID_WINDOWCLOSING, {closeArg, child}), S_OK);
  for (int i = 0; i < 10; ++i) PumpOnce();
  EXPECT_TRUE(IsWindow(static_cast<HWND>(page->window)));
  EXPECT_NE(log.Trace().find("asked to close its window, ignored"), std::string::npos);
  EXPECT_EQ(FireEvent(IeEventSink(*popup->browser), DISPID_WINDOWCLOSING, {closeArg, child}), S_OK);
  EXPECT_EQ(closeCancel, VARIANT_TRUE);
  ASSERT_TRUE(PumpUntil([&] { return pages->Manager().PopupPage() == nullptr; }));
  VariantClear(&program);
  VariantClear(&url);
}

TEST_F(IePagesTest, ScriptClosingTheImWindowHidesIt) {
  config.im.width = 300;
  config.im.height = 400;
  pages->Manager().ToggleImWindow(u"http://127.0.0.1:9/im", u"VIP", false);
  WebPage* im = pages->Manager().ImWindow();
  ASSERT_NE(im, nullptr);
  pages->Manager().ToggleImWindow(u"http://127.0.0.1:9/im", u"VIP", false);
  HWND window = static_cast<HWND>(im->window);
  ASSERT_TRUE(IsWindowVisible(window));
  VARIANT_BOOL cancel = VARIANT_FALSE;
  VARIANT cancelArg = Value(VT_BYREF | VT_BOOL);
  cancelArg.pboolVal = &cancel;
  VARIANT child = Value(VT_BOOL);
  EXPECT_EQ(FireEvent(IeEventSink(*im->browser), DISPID_WINDOWCLOSING, {cancelArg, child}), S_OK);
  EXPECT_EQ(cancel, VARIANT_TRUE);
  ASSERT_TRUE(PumpUntil([&] { return core.Heard("blur cleared"); }));
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(pages->Manager().ImWindow(), im);  // hidden, kept for the next toggle
}

// A drawn link with target="_blank" in a page of the scripted engine: the
// player's click opens the popup page at the link's address (its request
// reaches the site), and the page with the link stays where it was.
TEST_F(ScriptedPagesTest, ATargetBlankLinkOpensThePopupPage) {
  ZarvoTest::LogCapture log;
  pages.Manager().ShowPageById(1100, Url("new_window.html"), true, false);
  WebPage* page = config.pages[0].page;
  ASSERT_TRUE(PumpUntil([&] { return page->browser->IsComplete(); }));
  HWND view = FindWindowExW(static_cast<HWND>(page->window), nullptr, L"Zarvo Page View", nullptr);
  ASSERT_NE(view, nullptr);
  for (int i = 0; i < 10; ++i) PumpOnce();
  SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 10));
  SendMessageW(view, WM_LBUTTONUP, 0, MAKELPARAM(20, 10));
  ASSERT_TRUE(PumpUntil([&] {
    for (const ZarvoTest::RecordedRequest& r : server.Requests())
      if (r.mTarget == "/pages/plain.html?opened=1") return true;
    return false;
  }));
  WebPage* popup = pages.Manager().PopupPage();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(IsWindowVisible(static_cast<HWND>(popup->window)));
  EXPECT_EQ(ToUtf8(page->browser->CurrentAddress()), ToUtf8(Url("new_window.html")));
  EXPECT_NE(log.Trace().find("new window: " + ToUtf8(Url("plain.html?opened=1"))), std::string::npos);
}
