// The page windows under Wine: the Internet Explorer control's host answers
// and events (as far as Wine's control goes: it has no document engine, so
// every navigation ends in an error), and pages of the scripted engine in
// real windows against fixture pages: window.external reaching the root
// window and the IM window's owner, keyboard routing, the popup page's drag
// limits.
#include <windows.h>

#include <gtest/gtest.h>
#include <mshtmdid.h>
#include <wininet.h>

#include <cstdlib>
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

std::string SourceDir() {
  const char* dir = std::getenv("ZARVO_SOURCE_DIR");
  return dir ? dir : ".";
}

void PumpOnce() {
  MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

template <typename Condition>
bool PumpUntil(Condition condition) {
  for (int i = 0; i < 6000; ++i) {
    if (condition()) return true;
    PumpOnce();
  }
  return condition();
}

// A plain top-level window standing in for the main window: it records the
// page messages it receives.
struct OwnerWindow {
  OwnerWindow(int x = 100, int y = 100, int width = 900, int height = 640) {
    WNDCLASSW type = {};
    type.lpfnWndProc = Procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"Page Test Owner";
    RegisterClassW(&type);
    window = CreateWindowExW(0, type.lpszClassName, L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, width,
                             height, nullptr, nullptr, type.hInstance, nullptr);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~OwnerWindow() { DestroyWindow(window); }
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<OwnerWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && message >= 1224 && message <= 1227) {
      std::string entry = std::to_string(message);
      if (message == 1225 && wParam) entry += " " + ToUtf8(reinterpret_cast<const _char*>(wParam));
      self->heard.push_back(entry);
      return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }
  bool Heard(const std::string& entry) const {
    for (const std::string& h : heard)
      if (h == entry) return true;
    return false;
  }
  HWND window;
  std::vector<std::string> heard;
};

// What the control reports, in order.
class RecordingEvents : public IBrowserEvents {
 public:
  bool OnBeforeNavigate(const WString& url, bool) override {
    std::string address = ToUtf8(url);
    events.push_back("before " + address);
    return address.find("cancel") != std::string::npos;
  }
  void OnNavigateComplete(const WString& url, bool) override { events.push_back("complete " + ToUtf8(url)); }
  void OnDocumentComplete(const WString& url, bool) override { events.push_back("document " + ToUtf8(url)); }
  void OnNavigateError(const WString& url, int, bool) override { events.push_back("error " + ToUtf8(url)); }
  void OnBeforeScriptExecute(bool) override { events.push_back("script"); }
  void OnGetNewMsg() override { events.push_back("newmsg"); }
  void OnGetGsName(const WString& text) override { events.push_back("gsname " + ToUtf8(text)); }
  void OnConsoleMsg(const WString& text) override { events.push_back("console " + ToUtf8(text)); }
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& e : events) n += e.compare(0, prefix.size(), prefix) == 0;
    return n;
  }
  std::vector<std::string> events;
};

// The messages page windows are sent, recorded by a hook on this thread.
std::vector<UINT> sPageMessages;
LRESULT CALLBACK RecordSent(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    auto* sent = reinterpret_cast<CWPSTRUCT*>(lParam);
    wchar_t name[64] = {};
    GetClassNameW(sent->hwnd, name, 64);
    if (wcscmp(name, L"Zarvo Web Window") == 0 && sent->message >= 1274 && sent->message <= 1314)
      sPageMessages.push_back(sent->message);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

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
  EXPECT_EQ(commands->Exec(nullptr, 40, 0, nullptr, &out), S_OK);
  EXPECT_EQ(out.vt, VT_BOOL);
  EXPECT_EQ(out.boolVal, VARIANT_TRUE);
  EXPECT_EQ(commands->Exec(nullptr, 41, 0, nullptr, nullptr), OLECMDERR_E_UNKNOWNGROUP);
  browser->ClearFlag(u'm');
  EXPECT_EQ(commands->Exec(nullptr, 41, 0, nullptr, nullptr), S_OK);
  EXPECT_EQ(commands->Exec(nullptr, 42, 0, nullptr, nullptr), OLECMDERR_E_UNKNOWNGROUP);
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
  argument.bstrVal = SysAllocString(L"二区 星河");
  DISPPARAMS one = {&argument, nullptr, 1, 0};
  EXPECT_EQ(external->Invoke(8001, IID_NULL, 0, DISPATCH_METHOD, &one, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(external->Invoke(8002, IID_NULL, 0, DISPATCH_METHOD, &one, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(external->Invoke(8000, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(external->Invoke(8001, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), E_UNEXPECTED);
  EXPECT_EQ(external->Invoke(8002, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), E_UNEXPECTED);
  VariantClear(&argument);
  EXPECT_EQ(events.events, (std::vector<std::string>{"gsname 二区 星河", "console 二区 星河", "newmsg"}));
  EXPECT_EQ(external->Invoke(8004, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), E_INVALIDARG);
  // The download-control ambient property, through the client site's dispatch.
  IOleClientSite* site = IeClientSite(*browser);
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
  EXPECT_EQ(result.lVal, 0x630);
}

TEST(IeEngineTest, NavigationEventsAndCancel) {
  OwnerWindow owner;
  RecordingEvents events;
  BrowserPtr browser = CreateIeBrowser(events, owner.window);
  ASSERT_TRUE(browser);
  // A cancelled navigation fetches nothing and fails nothing.
  EXPECT_EQ(browser->Navigate(u"http://127.0.0.1:9/cancel"), 0);
  EXPECT_EQ(browser->Navigate(u"http://127.0.0.1:9/next"), 0);
  ASSERT_TRUE(PumpUntil([&] { return events.Count("error ") > 0; })) << events.events.size();
  EXPECT_EQ(events.Count("error http://127.0.0.1:9/cancel"), 0);
  std::vector<std::string> expected = {"before http://127.0.0.1:9/cancel", "before http://127.0.0.1:9/next",
                                       "error http://127.0.0.1:9/next"};
  ASSERT_GE(events.events.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(events.events.begin(), events.events.begin() + 3), expected);
}

TEST(IeEngineTest, PageWindowMessagesInOrder) {
  _putenv("ZARVO_PAGE_ENGINE=ie");
  OwnerWindow owner;
  LauncherHost config;
  config.mainWindow.window = owner.window;
  {
    Win32Pages pages(config, *config.parts.images);
    config.parts.pages = &pages.Manager();
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, RecordSent, nullptr, GetCurrentThreadId());
    sPageMessages.clear();
    pages.Manager().ShowPageById(1100, u"http://127.0.0.1:9/page", true, true);
    ASSERT_EQ(config.pages.Length(), 1u);
    EXPECT_TRUE(PumpUntil([&] {
      for (UINT m : sPageMessages)
        if (m == 1295) return true;
      return false;
    }));
    UnhookWindowsHookEx(hook);
    ASSERT_GE(sPageMessages.size(), 2u);
    EXPECT_EQ(sPageMessages[0], 1274u);
    EXPECT_EQ(sPageMessages[1], 1295u);
    pages.Manager().DestroyAll();
    config.parts = ClientParts();
  }
  _putenv("ZARVO_PAGE_ENGINE=");
}

class ScriptedPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _putenv("ZARVO_PAGE_ENGINE=scripted");
    ASSERT_TRUE(server.Start({"--root", ZarvoTest::ServerPath(SourceDir() + "/tests/pages/data")}));
    main.window = owner.window;
    config.parts.pages = &pages.Manager();
  }
  void TearDown() override {
    pages.Manager().DestroyAll();
    config.parts = ClientParts();
    _putenv("ZARVO_PAGE_ENGINE=");
  }
  WString Url(const std::string& page) { return FromUtf8(server.Url("/pages/" + page)); }

  ZarvoTest::TestServer server;
  OwnerWindow owner;
  LauncherHost config;
  MainWindow& main = config.mainWindow;
  Win32Pages pages{config, *config.parts.images};
};

TEST_F(ScriptedPagesTest, ServerNameOfAChildPageReachesTheMainWindow) {
  ZarvoTest::LogCapture log;
  pages.Manager().ShowPageById(1100, Url("gsname.html"), true, false);
  ASSERT_TRUE(PumpUntil([&] { return owner.Heard("1225 一区 天际"); })) << owner.heard.size();
  EXPECT_TRUE(owner.Heard("1224"));
  WebPage* page = config.pages[0].page;
  EXPECT_EQ(GetAncestor(static_cast<HWND>(page->window), GA_ROOT), owner.window);
  EXPECT_NE(log.Trace().find("[MC] Show web page at: " + ToUtf8(Url("gsname.html"))), std::string::npos);
}

TEST_F(ScriptedPagesTest, ImWindowForwardsToItsOwner) {
  ZarvoTest::LogCapture log;
  config.im.width = 300;
  config.im.height = 400;
  config.im.titleSuffix = u" - VIP";
  pages.Manager().ToggleImWindow(Url("gsname.html"), u"VIP", false);
  WebPage* im = pages.Manager().ImWindow();
  ASSERT_NE(im, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return owner.Heard("1225 一区 天际"); }));
  // The IM window took the name as its caption, with the suffix.
  wchar_t caption[128] = {};
  GetWindowTextW(static_cast<HWND>(im->window), caption, 128);
  EXPECT_EQ(ToUtf8(U(caption)), "一区 天际 - VIP");
  EXPECT_NE(log.Trace().find("webpage got new msg"), std::string::npos);
  EXPECT_TRUE(owner.Heard("1224"));
  EXPECT_NE(log.Trace().find("[MC] WEB 0x"), std::string::npos);
  // Toggled again it shows (it never completes a document with a callback:
  // restoring it shows it).
  pages.Manager().ToggleImWindow(Url("gsname.html"), u"VIP", false);
  EXPECT_TRUE(IsWindowVisible(static_cast<HWND>(im->window)));
  // Closing it hides it and clears the owner's blinking.
  SendMessageW(static_cast<HWND>(im->window), WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindowVisible(static_cast<HWND>(im->window)));
  EXPECT_TRUE(owner.Heard("1227"));
  EXPECT_EQ(pages.Manager().ImWindow(), im);
}

TEST_F(ScriptedPagesTest, KeysOfPagesGoToThePage) {
  pages.Manager().ShowPageById(1100, Url("plain.html"), true, false);
  WebPage* page = config.pages[0].page;
  MSG key = {};
  key.hwnd = static_cast<HWND>(page->window);
  key.message = WM_KEYDOWN;
  key.wParam = VK_BACK;
  EXPECT_TRUE(pages.Manager().OfferKey(&key));
  key.hwnd = owner.window;
  EXPECT_FALSE(pages.Manager().OfferKey(&key));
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
    LauncherHost config;
    Win32Pages pages(config, *config.parts.images);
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
