#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/strings.h"
#include "core/trust.h"
#include "launcher/launcher_config.h"
#include "net/updates.h"
#include "tests/web/page_fixture.h"
#include "web/page_module.h"

using namespace Zarvo;
using ZarvoTest::EventLog;
using ZarvoTest::PumpUntil;
using ZarvoTest::TestServer;
using ZarvoTest::TraceLines;

// The engine as the program reaches it: zarvopage.dll beside the program on
// Windows, linked in natively.
TEST(PageModule, ServesPagesWithItsLogInTheProgramsLog) {
  const char* source = std::getenv("ZARVO_SOURCE_DIR");
  TestServer server;
  ASSERT_TRUE(server.Start({"--root", ZarvoTest::ServerPath(std::string(source ? source : ".") + "/tests/web/pages")}));
  TraceLines trace;
  EventLog events(server.Url(""));
  BrowserPtr browser = CreateScriptedBrowser(events, nullptr);
  ASSERT_TRUE(browser);
  browser->ClearFlag(u'm');
  browser->Navigate(FromUtf8(server.Url("/pages/external.html?cookie=mod=1")));
  ASSERT_TRUE(PumpUntil([&] { return events.Has("complete /pages/external.html?cookie=mod=1"); }));
  EXPECT_TRUE(events.Has("gsname S1"));
  // With the flag cleared above, the alert is expected once in the trace and not as an event.
  EXPECT_FALSE(events.Has("alert hello"));
  EXPECT_EQ(trace.With("[MC] Page alert: hello").size(), 1u);
  EXPECT_EQ(ToUtf8(browser->DocumentTitle()), "Changed para");
  Array<NamePair> none = browser->CollectPairs(u"param");
  EXPECT_EQ(none.Length(), 0u);
  EXPECT_NE(ToUtf8(ScriptedPageCookies(FromUtf8(server.Url("/")))).find("mod=1"), std::string::npos);
  // The browser has to go first, since the pump is expected to return -1 afterwards.
  browser.reset();
  EXPECT_EQ(PumpScriptedBrowsers(), -1);
}

namespace {

// The core's answer to the updates part's cookie question, as the page
// windows give it for the scripted engine.
class ScriptedCookieEvents : public NoClientEvents {
 public:
  WString PageCookies(const _char* host) override {
    asked.push_back(ToUtf8(host));
    return ScriptedPageCookies(u"http://" + WString(host) + u"/");
  }
  std::vector<std::string> asked;
};

}  // namespace

// A cookie the login page's answer set (HTTP-only, so no page script could
// hand it on) goes with the server-information request made for the game.
TEST(PageModule, LoginCookieReachesTheServerInformationRequest) {
  const char* source = std::getenv("ZARVO_SOURCE_DIR");
  TestServer server;
  ASSERT_TRUE(server.Start({"--root", ZarvoTest::ServerPath(std::string(source ? source : ".") + "/tests/web/pages")}));
  EventLog events(server.Url(""));
  BrowserPtr browser = CreateScriptedBrowser(events, nullptr);
  ASSERT_TRUE(browser);
  std::string login = "/pages/plain.html?cookie=login=ok%3B%20HttpOnly";
  browser->Navigate(FromUtf8(server.Url(login)));
  ASSERT_TRUE(PumpUntil([&] { return events.Has("complete " + login); }));

  LauncherHost host;
  LauncherConfig& config = host.config;
  WString info[6] = {FromUtf8(server.Url("/pages/plain.html?info={sid}")), u"sid", u"", u"status", u"ok", u""};
  for (int i = 0; i < 6; ++i) config.serverInfo[i] = info[i];
  ScriptedCookieEvents core;
  NetUpdates updates{TrustLists()};
  updates.Connect(core);
  updates.StartServerInfoDownload(config, u"http://game.example/play?sid=12");
  ASSERT_TRUE(PumpUntil([&] {
    for (const ZarvoTest::RecordedRequest& r : server.Requests())
      if (r.mTarget == "/pages/plain.html?info=12") return true;
    return false;
  }));
  for (const ZarvoTest::RecordedRequest& r : server.Requests())
    if (r.mTarget == "/pages/plain.html?info=12") {
      EXPECT_NE(r.mCookie.find("login=ok"), std::string::npos) << r.mCookie;  // the jar is the process's
    }
  ASSERT_EQ(core.asked.size(), 1u);
  EXPECT_EQ(core.asked[0].rfind("127.0.0.1:", 0), 0u);
  updates.StopPendingDownload();
  browser.reset();
}
