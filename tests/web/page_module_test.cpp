/*
 * Loads one page from a local test server through the scripted browser and checks what arrives by
 * each route: browser events, the trace log, the document title and the cookies. The server, trace
 * and event log are created before the browser, so they outlive it.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/strings.h"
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
