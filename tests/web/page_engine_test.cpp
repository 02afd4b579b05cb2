/*
 * Runs a page-engine browser against a local server that serves tests/web/pages, and checks what
 * comes out: the order of browser events, the requests the server recorded, the pairs and titles
 * of the loaded page, and the trace lines written when a limit is hit. The fixture holds the
 * server, the event log and a browser created on first use. A typical test loads a target, pumps
 * until a given event string is in the log, and then compares the whole log. Cases that need a
 * fresh start replace the log and drop the browser, because a browser reports to the log it was
 * created with.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/strings.h"
#include "tests/web/page_fixture.h"

using namespace Zarvo;
using ZarvoTest::EventLog;
using ZarvoTest::PumpUntil;
using ZarvoTest::PumpUntilIdle;
using ZarvoTest::RecordedRequest;
using ZarvoTest::TestServer;
using ZarvoTest::TraceLines;
typedef std::vector<std::string> Lines;

namespace {

// Without the environment variable the pages are looked up below the current directory, so the
// tests must then be run from the top of the source tree.
std::string SourceDir() {
  const char* dir = std::getenv("ZARVO_SOURCE_DIR");
  return dir ? dir : ".";
}

// Shared set-up of the page tests. A test that swaps mEvents must also reset mBrowser, so that the
// next call of Browser() creates one bound to the new log; the old browser would keep reporting to
// the log it was given.
class PageEngineTest : public ::testing::Test {
 protected:
  // The base address is read only after the server has started, and the log needs it to shorten
  // addresses. A failed start ends the set-up, and googletest then skips the test body.
  void SetUp() override {
    ASSERT_TRUE(mServer.Start({"--root", ZarvoTest::ServerPath(SourceDir() + "/tests/web/pages")}));
    mBase = mServer.Url("");
    mEvents.reset(new EventLog(mBase));
  }
  // The browser goes first, while the server it fetches from is still running.
  void TearDown() override {
    mBrowser.reset();
    mServer.Stop();
  }
  // The limits count only for the call that creates the browser; later calls return the existing
  // one and ignore theirs. A test with its own limits therefore calls Browser(limits) before Load,
  // which calls Browser() with the defaults.
  IBrowser& Browser(const PageLimits& limits = PageLimits()) {
    if (!mBrowser) mBrowser = CreatePageEngineBrowser(*mEvents, nullptr, limits);
    return *mBrowser;
  }
  // Navigates and waits for the page's document (or the failure).
  void Load(const std::string& target, const std::string& until) {
    Browser().Navigate(FromUtf8(Url(target)));
    // Has searches the whole log, so an event already there from an earlier load ends the wait at
    // once. A failed assertion leaves only Load; the calling test goes on.
    ASSERT_TRUE(PumpUntil([&] { return mEvents->Has(until); })) << Dump();
  }
  // A target that begins with "http" is taken as a full address; others are appended to the
  // server's base, so they need their leading slash.
  std::string Url(const std::string& target) const {
    return target.compare(0, 4, "http") == 0 ? target : mBase + target;
  }
  std::string Dump() const {
    std::string text;
    for (const std::string& e : mEvents->Events()) text += "  " + e + "\n";
    return "events:\n" + text;
  }
  // The target must match exactly, query included: a request for /pages/plain.html?again is not
  // counted under /pages/plain.html.
  std::vector<RecordedRequest> RequestsFor(const std::string& target) const {
    std::vector<RecordedRequest> found;
    for (const RecordedRequest& r : mServer.Requests())
      if (r.mTarget == target) found.push_back(r);
    return found;
  }

  TestServer mServer;
  std::string mBase;
  std::unique_ptr<EventLog> mEvents;
  BrowserPtr mBrowser;
};

// One navigation and the complete list of events it must cause. The last entry of mExpected has to
// be a "complete" event, since the test takes the final address from it.
struct OrderCase {
  const char* mName;
  std::string mTarget;
  std::string mUntil;
  Lines mExpected;
};

// A redirect shows only the first address in "before" and only the final one in "navigated", while
// a meta refresh is a second full navigation with its own "before". A 404 still ends in a
// document, after its error event.
TEST_F(PageEngineTest, EventOrderFollowsTheBrowserControl) {
  const OrderCase cases[] = {
      {"plain page", "/pages/plain.html", "complete /pages/plain.html",
       {"before /pages/plain.html", "navigated /pages/plain.html", "scripts", "complete /pages/plain.html"}},
      {"redirect", "/redirect/302?to=/pages/plain.html", "complete /pages/plain.html",
       {"before /redirect/302?to=/pages/plain.html", "navigated /pages/plain.html", "scripts",
        "complete /pages/plain.html"}},
      {"meta refresh", "/pages/refresh.html", "complete /pages/plain.html",
       {"before /pages/refresh.html", "navigated /pages/refresh.html", "scripts", "complete /pages/refresh.html",
        "before /pages/plain.html", "navigated /pages/plain.html", "scripts", "complete /pages/plain.html"}},
      {"HTTP 404", "/pages/missing.html", "complete /pages/missing.html",
       {"before /pages/missing.html", "error 404 /pages/missing.html", "navigated /pages/missing.html", "scripts",
        "complete /pages/missing.html"}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.mName);
    mEvents.reset(new EventLog(mBase));
    mBrowser.reset();
    Load(c.mTarget, c.mUntil);
    // The awaited event may not be the last one. Pumping on until idle lets a surplus event land
    // in the log, where the comparison below catches it.
    PumpUntilIdle();
    EXPECT_EQ(mEvents->Events(), c.mExpected) << Dump();
    EXPECT_TRUE(mBrowser->IsComplete());
    // "complete " is nine characters long, so substr(9) turns "complete /pages/plain.html" into
    // "/pages/plain.html", the address the browser must now report.
    EXPECT_EQ(ToUtf8(mBrowser->CurrentAddress()), Url(c.mExpected.back().substr(9)));
  }
  // The browser is still the one from the last case, so this shows that the body sent with the 404
  // was loaded as a document.
  EXPECT_EQ(ToUtf8(mBrowser->DocumentTitle()), "missing");
}

TEST_F(PageEngineTest, APagesTransferWakesItsOwnerWhenItEnds) {
  PageWake::WaitForTransfer(0);  // an earlier test's ends
  Browser().Navigate(FromUtf8(Url("/pages/plain.html")));
  // Nothing is pumped during this wait: the end of the transfer alone has to wake the thread. The
  // "navigated" event is looked for only after the pump that follows.
  ASSERT_TRUE(PageWake::WaitForTransfer(10000));
  PumpPageEngine();
  EXPECT_TRUE(mEvents->Has("navigated /pages/plain.html")) << Dump();
  PumpUntilIdle();
  EXPECT_FALSE(PageWake::WaitForTransfer(50));  // nothing more in flight
}

TEST_F(PageEngineTest, FailedAddressReportsAnErrorAndNoDocument) {
  // Nothing listens on port 1 of the loopback address.
  Load("http://127.0.0.1:1/pages/plain.html", "error 0 http://127.0.0.1:1/pages/plain.html");
  // The error has already been seen; the extra pumping gives a wrong "complete" event the chance
  // to show up.
  PumpUntilIdle();
  EXPECT_EQ(mEvents->Events(), Lines({"before http://127.0.0.1:1/pages/plain.html",
                                      "error 0 http://127.0.0.1:1/pages/plain.html"}));
  EXPECT_FALSE(mBrowser->IsComplete());
  // An address of another kind never reaches the network either.
  mEvents.reset(new EventLog(mBase));
  mBrowser.reset();
  Browser().Navigate(u"file:///etc/passwd");
  // The log is compared without any pump in between, so both events must have been reported from
  // within Navigate itself.
  EXPECT_EQ(mEvents->Events(), Lines({"before file:///etc/passwd", "error 0 file:///etc/passwd"}));
}

TEST_F(PageEngineTest, CancelledNavigationFetchesNothing) {
  // The log's OnBeforeNavigate returns true for an address in this list, which cancels the
  // navigation. The "before" event is recorded all the same, because it is added before the list
  // is searched.
  mEvents->mCancel.push_back("/pages/plain.html");
  Browser().Navigate(FromUtf8(Url("/pages/plain.html")));
  PumpUntilIdle();
  EXPECT_EQ(mEvents->Events(), Lines({"before /pages/plain.html"}));
  EXPECT_TRUE(RequestsFor("/pages/plain.html").empty());
  EXPECT_EQ(mBrowser->GetReadyState(), ReadyState::Uninitialized);
}

TEST_F(PageEngineTest, RefreshReloadsWithoutBeforeNavigate) {
  Load("/pages/plain.html", "complete /pages/plain.html");
  mBrowser->RefreshThenStop();
  // The wait counts events because "complete /pages/plain.html" is already in the log from the
  // first load. Four events of that load and three of the reload, which has no "before", make
  // seven.
  ASSERT_TRUE(PumpUntil([&] { return mEvents->Events().size() == 7; })) << Dump();
  EXPECT_EQ(mEvents->Events(), Lines({"before /pages/plain.html", "navigated /pages/plain.html", "scripts",
                                      "complete /pages/plain.html", "navigated /pages/plain.html", "scripts",
                                      "complete /pages/plain.html"}));
  EXPECT_EQ(RequestsFor("/pages/plain.html").size(), 2u);
}

// Covers navigation from inside a callback, at five different points in the life of a page with
// frames.
TEST_F(PageEngineTest, HandlersMayNavigateFromTheirEvents) {
  // The frames page is replaced from its own events while its frames and
  // their documents exist: the next page loads and nothing stale remains.
  const char* events[] = {"complete /pages/frames.html", "frame before /pages/frame_b.html",
                          "frame complete /pages/frame_d.html", "navigated /pages/frames.html", "scripts"};
  for (const char* on : events) {
    SCOPED_TRACE(on);
    mEvents.reset(new EventLog(mBase));
    mBrowser.reset();
    // The log needs the browser's pointer before the load starts, so the browser is created here
    // and not left to Load.
    mEvents->mBrowser = &Browser();
    mEvents->mNextOn = on;
    mEvents->mNext = "/pages/plain.html";
    Load("/pages/frames.html", "complete /pages/plain.html");
    PumpUntilIdle();
    EXPECT_TRUE(mEvents->Has(on)) << Dump();
    // Frame events are left out, so the check asks only that the last thing reported for the page
    // itself is the completion of the new document.
    EXPECT_EQ(mEvents->PageEvents().back(), "complete /pages/plain.html") << Dump();
    Array<NamePair> pairs = mBrowser->CollectPairs(u"param");
    // The plain page offers a single pair. Pairs left behind by the replaced frames would make the
    // list longer.
    ASSERT_EQ(pairs.Length(), 1u);
    EXPECT_EQ(ToUtf8(pairs[0].mName), "libmd5");
  }
}

TEST_F(PageEngineTest, ScriptAssigningLocationNavigates) {
  Load("/pages/script_nav.html", "complete /pages/plain.html");
  PumpUntilIdle();
  // There is no "complete /pages/script_nav.html": the script's assignment replaces the page
  // before it completes, and the new address goes through "before" like other navigations.
  EXPECT_EQ(mEvents->Events(),
            Lines({"before /pages/script_nav.html", "navigated /pages/script_nav.html", "scripts",
                   "before /pages/plain.html", "navigated /pages/plain.html", "scripts", "complete /pages/plain.html"}));
  // The referring page's address went with the request.
  EXPECT_EQ(RequestsFor("/pages/plain.html").size(), 1u);
}

TEST_F(PageEngineTest, TimersRunAfterTheirDelayOnThePump) {
  Load("/pages/timer.html", "console timer after delay true");
  Lines events = mEvents->Events();
  // Indices 0 to 2 hold the "before", "navigated" and "scripts" events. The script's end and the
  // page's completion must come next, and the timer's message after them, which makes at least
  // six.
  ASSERT_GE(events.size(), 6u) << Dump();
  EXPECT_EQ(events[3], "console script end");
  EXPECT_EQ(events[4], "complete /pages/timer.html");
  EXPECT_TRUE(mEvents->Has("console interval ran 3 times")) << Dump();
  EXPECT_FALSE(mEvents->Has("console timer after delay false"));
}

TEST_F(PageEngineTest, FormsSendTheirFields) {
  Load("/pages/form.html", "complete /pages/plain.html?sent=1");
  EXPECT_TRUE(mEvents->Has("console form post FORM")) << Dump();
  std::vector<RecordedRequest> posts = RequestsFor("/pages/plain.html?sent=1");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].mMethod, "POST");
  // Form encoding writes a space as + and an ampersand inside a value as %26, so the password
  // field "a b&c" travels as a+b%26c and cannot be mistaken for two fields.
  EXPECT_EQ(posts[0].mBody, "user=alice&pw=a+b%26c&keep=on&ticked=yes&choice=two&note=hi");

  Load("/pages/form_get.html", "complete /pages/plain.html?q=x+y&n=2");
  // With GET the fields become the query of the address, so the request is found by its target and
  // not by its body.
  std::vector<RecordedRequest> gets = RequestsFor("/pages/plain.html?q=x+y&n=2");
  ASSERT_EQ(gets.size(), 1u);
  EXPECT_EQ(gets[0].mMethod, "GET");
}

TEST_F(PageEngineTest, ExternalObjectReachesTheHost) {
  struct Case {
    bool mBoxes;
    bool mAlertShown;
  } cases[] = {{true, true}, {false, false}};
  for (const Case& c : cases) {
    mEvents.reset(new EventLog(mBase));
    mBrowser.reset();
    // The flag is cleared on the fresh browser before the page loads. The page's alert must then
    // be missing from the log while the other events stay the same and in the same order.
    if (!c.mBoxes) Browser().ClearFlag(u'm');
    Load("/pages/external.html", "complete /pages/external.html");
    Lines expected = {"before /pages/external.html", "navigated /pages/external.html", "scripts",
                      "console ismc true undefined", "gsname S1", "newmsg", "console missing argument fails",
                      "console other case fails"};
    if (c.mAlertShown) expected.push_back("alert hello");
    expected.push_back("complete /pages/external.html");
    EXPECT_EQ(mEvents->Events(), expected) << Dump();
    // The title is read after the scripts have run, so it holds the text they produced.
    EXPECT_EQ(ToUtf8(mBrowser->DocumentTitle()), "Changed para");
  }
}

TEST_F(PageEngineTest, LinkedScriptsRunInDocumentOrderThenOnload) {
  Load("/pages/linked.html", "complete /pages/linked.html");
  // One console line carries the order of the inline and linked scripts; the onload line must
  // follow it and still precede the page's completion.
  EXPECT_EQ(mEvents->PageEvents(),
            Lines({"before /pages/linked.html", "navigated /pages/linked.html", "scripts",
                   "console inline1,linked,inline2", "console onload Linked", "complete /pages/linked.html"}));
}

TEST_F(PageEngineTest, CollectPairsWalksFramesAcrossOrigins) {
  TraceLines trace;
  Load("/pages/frames.html", "complete /pages/frames.html");
  Array<NamePair> pairs = mBrowser->CollectPairs(u"param");
  std::vector<std::string> got;
  for (const NamePair& p : pairs) got.push_back(ToUtf8(p.mName) + "=" + ToUtf8(p.mValue));
  // The frame of the other origin offers a loader address and size of its
  // own: they are left out, the rest of its pairs are kept.
  EXPECT_EQ(got, Lines({"top=1", "a=2", "d=5", "b=3", "c=4"}));
  // The pairs are collected a second time to show that the trace line is written once for the page
  // and not once per call.
  mBrowser->CollectPairs(u"param");
  EXPECT_EQ(trace.With("[MC] Loader parameters from a frame of another origin ignored").size(), 1u);
  // The cross-origin frame was fetched from the other origin.
  std::string other = "http://localhost:" + std::to_string(mServer.Port()) + "/pages/frame_c.html";
  // The other origin is the same server and port under the host name localhost. The log strips
  // only its own base, so this frame's event keeps its full address.
  EXPECT_TRUE(mEvents->Has("frame complete " + other)) << Dump();
  // The page completes after its frames.
  EXPECT_EQ(mEvents->Events().back(), "complete /pages/frames.html");

  mEvents.reset(new EventLog(mBase));
  mBrowser.reset();
  Load("/pages/six_frames.html", "complete /pages/six_frames.html");
  EXPECT_EQ(mBrowser->CollectPairs(u"param").Length(), 5u);
}

// A page that breaks one limit. mLimit adjusts a default PageLimits; it is a plain function
// pointer, so the lambdas in the table cannot capture anything.
struct BoundCase {
  const char* mPage;
  void (*mLimit)(PageLimits&);
  std::string mLine;
  std::string mNotSeen;  // an event the stopped script never caused
};

// Each case expects its trace line exactly once, and the page must still reach "complete": a limit
// stops scripts or frames but not the loading.
TEST_F(PageEngineTest, BoundsStopThePageScriptNotTheClient) {
  const BoundCase cases[] = {
      {"/pages/endless.html", [](PageLimits& l) { l.mScriptMsPerTask = 200; },
       "[MC] Page script stopped, script ran longer than 200 ms", "console after loop"},
      {"/pages/heap.html",
       [](PageLimits& l) {
         // 4u << 20 is 4194304, the number the expected trace line spells out; the two have to be
         // changed together.
         l.mHeapBytes = 4u << 20;
         l.mScriptMsPerTask = 20000;  // the heap, not the time, is what stops it
       },
       "[MC] Page script stopped, heap larger than 4194304 bytes", ""},
      // Catching the failed allocation does not keep it running to the time
      // bound.
      {"/pages/heap_catch.html",
       [](PageLimits& l) {
         l.mHeapBytes = 4u << 20;
         l.mScriptMsPerTask = 20000;
       },
       "[MC] Page script stopped, heap larger than 4194304 bytes", ""},
      {"/pages/timers.html", [](PageLimits& l) { l.mTimers = 10; }, "[MC] Page script stopped, more than 10 timers",
       "console not reached"},
      {"/pages/deep.html", [](PageLimits& l) { l.mFrameDepth = 2; }, "[MC] Page frames deeper than 2 levels", ""},
      {"/pages/external.html", [](PageLimits& l) { l.mDocumentBytes = 100; },
       "[MC] Page larger than 100 bytes, its scripts do not run", "gsname S1"},
  };
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(c.mPage);
    // A new capture per case starts with no lines, so the count of one below cannot include a line
    // from an earlier case.
    TraceLines trace;
    mEvents.reset(new EventLog(mBase));
    mBrowser.reset();
    PageLimits limits;
    c.mLimit(limits);
    // Creates the browser with this case's limits; the calls of Load below then reuse it.
    Browser(limits);
    Load(c.mPage, std::string("complete ") + c.mPage);
    EXPECT_EQ(trace.With(c.mLine).size(), 1u) << c.mLine;
    if (!c.mNotSeen.empty()) {
      EXPECT_FALSE(mEvents->Has(c.mNotSeen)) << Dump();
    }
    // The same browser goes on to the next page.
    Load("/pages/plain.html", "complete /pages/plain.html");
  }
}

// The bounds of one page are the page's with its frames, not each
// document's: one heap budget for all of them, one count of scripts, and a
// script named twenty times is fetched once.
TEST_F(PageEngineTest, BoundsArePerPageNotPerDocument) {
  {
    TraceLines trace;
    mEvents.reset(new EventLog(mBase));
    mBrowser.reset();
    PageLimits limits;
    // 3u << 20 is 3145728, as in the trace line below. The script time is raised so that the heap
    // is the limit reached first.
    limits.mHeapBytes = 3u << 20;
    limits.mScriptMsPerTask = 20000;
    Browser(limits);
    Load("/pages/heap_frames.html", "complete /pages/heap_frames.html");
    // Alone, each document fits in 3 MiB; together they do not.
    EXPECT_TRUE(mEvents->Has("console top holds 2000")) << Dump();
    EXPECT_FALSE(mEvents->Has("console frame holds 2000")) << Dump();
    EXPECT_EQ(trace.With("[MC] Page script stopped, heap larger than 3145728 bytes").size(), 1u);
  }
  {
    TraceLines trace;
    // The request counts below hold only if the server's record starts empty, as both blocks with
    // this page count fetches of the same script.
    ASSERT_TRUE(mServer.Clear());
    mEvents.reset(new EventLog(mBase));
    mBrowser.reset();
    PageLimits limits;
    limits.mScriptsPerPage = 8;
    Browser(limits);
    Load("/pages/many_scripts.html", "complete /pages/many_scripts.html");
    EXPECT_EQ(trace.With("[MC] Page has more than 8 scripts, the rest do not run").size(), 1u);
    EXPECT_EQ(RequestsFor("/pages/count.js").size(), 1u);
    // The first inline script and seven of the linked ones ran; the report did not.
    EXPECT_FALSE(mEvents->Has("console runs 7")) << Dump();
  }
  {
    TraceLines trace;
    ASSERT_TRUE(mServer.Clear());
    mEvents.reset(new EventLog(mBase));
    mBrowser.reset();
    // The same page under the default limits: all twenty runs and the report at the end fit, which
    // shows that the smaller limit above was what cut it short.
    Browser(PageLimits());
    Load("/pages/many_scripts.html", "complete /pages/many_scripts.html");
    EXPECT_TRUE(mEvents->Has("console runs 20")) << Dump();
    EXPECT_EQ(RequestsFor("/pages/count.js").size(), 1u);  // fetched once, run twenty times
  }
  {
    TraceLines trace;
    mEvents.reset(new EventLog(mBase));
    mBrowser.reset();
    PageLimits limits;
    limits.mPageBytes = 400;  // the page's own document fits, not with all its frames
    Browser(limits);
    Load("/pages/frames.html", "complete /pages/frames.html");
    // Asks for at least one such line and not for exactly one, since more than one frame may be
    // refused. The page itself still has to complete.
    EXPECT_FALSE(trace.With("[MC] Page and its frames larger than 400 bytes together, this one is not shown").empty());
    EXPECT_TRUE(mEvents->Has("complete /pages/frames.html")) << Dump();
  }
}

// For most rows the looping address is the page itself. In the frame row the outer page stays
// while the document in its frame keeps reloading.
struct LoopCase {
  const char* mPage;
  std::string mLooping;     // the address the page (or its frame) goes to again and again
  std::string mNavigation;  // the event each of those navigations causes
  std::string mUntil;       // the event of the document that stays
};

TEST_F(PageEngineTest, APageNavigatingItselfInALoopIsStopped) {
  const LoopCase cases[] = {
      {"/pages/reload.html", "/pages/reload.html", "before /pages/reload.html", "console stayed"},
      {"/pages/refresh_self.html", "/pages/refresh_self.html", "before /pages/refresh_self.html",
       "complete /pages/refresh_self.html"},
      {"/pages/submit_self.html", "/pages/submit_self.html", "before /pages/submit_self.html",
       "complete /pages/submit_self.html"},
      {"/pages/frame_reload.html", "/pages/reload.html", "frame before /pages/reload.html",
       "complete /pages/frame_reload.html"},
  };
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(c.mPage);
    TraceLines trace;
    ASSERT_TRUE(mServer.Clear());
    mEvents.reset(new EventLog(mBase));
    mBrowser.reset();
    PageLimits limits;
    limits.mSelfNavigations = 5;
    // 3600 * 1000 ms appears as 3600 s in the trace line. A span this long keeps a slow test run
    // from leaving the window and starting a new count.
    limits.mSelfNavigationMs = 3600 * 1000;  // the whole test is one burst
    Browser(limits);
    Load(c.mPage, c.mUntil);
    // Where the awaited event is the page's own completion, it may already come with the first
    // round of the loop. This pumping is what carries the loop on to its limit.
    PumpUntilIdle();
    // The first load, then five the page started itself.
    EXPECT_EQ(std::count(mEvents->Events().begin(), mEvents->Events().end(), c.mNavigation), 6) << Dump();
    EXPECT_EQ(RequestsFor(c.mLooping).size(), 6u);
    EXPECT_EQ(trace.With("[MC] Page started 5 navigations of its own within 3600 s, not this one: " + Url(c.mLooping))
                  .size(),
              1u);
    EXPECT_TRUE(mBrowser->IsComplete());
  }
}

TEST_F(PageEngineTest, TheOwnersNavigationStartsTheCountAfresh) {
  PageLimits limits;
  limits.mSelfNavigations = 3;
  limits.mSelfNavigationMs = 3600 * 1000;
  Browser(limits);
  Load("/pages/reload.html", "console stayed");
  PumpUntilIdle();
  mBrowser->Navigate(FromUtf8(Url("/pages/reload.html?again")));
  // A reference to the log's live list, so the condition below sees events as they are added. It
  // counts to two because the first load already logged "console stayed".
  const Lines& events = mEvents->Events();
  ASSERT_TRUE(PumpUntil([&] { return std::count(events.begin(), events.end(), "console stayed") == 2; })) << Dump();
  PumpUntilIdle();
  // One load by the owner and three by the page make four. The second address gets its own four
  // only if the owner's Navigate reset the count; otherwise its first reload would already be
  // refused.
  EXPECT_EQ(RequestsFor("/pages/reload.html").size(), 4u);
  EXPECT_EQ(RequestsFor("/pages/reload.html?again").size(), 4u);
}

// Tasks that each keep within their time but would hold the thread long
// together: a pump runs one and returns, so the thread's message loop gets
// its turn between them.
TEST_F(PageEngineTest, APumpReturnsBetweenLongTasks) {
  const char* pages[] = {"/pages/slow.html", "/pages/slow_timers.html"};
  for (const char* page : pages) {
    SCOPED_TRACE(page);
    mEvents.reset(new EventLog(mBase));
    mBrowser.reset();
    Browser().Navigate(FromUtf8(Url(page)));
    // Counts the console lines so far; each comparison adds 0 or 1. The pages log one such line
    // per task, so a rise across one pump tells how many tasks it ran.
    auto ran = [&] {
      long n = 0;
      for (const std::string& e : mEvents->Events()) n += e.compare(0, 8, "console ") == 0;
      return n;
    };
    std::vector<long> perPump;
    // Pumps the engine directly, one call per round, because PumpUntil would not show what a
    // single pump did. The loop ends at three lines or after 12000 rounds.
    for (int i = 0; i < 12000 && ran() < 3; ++i) {
      long before = ran();
      PumpPageEngine();
      if (ran() != before) perPump.push_back(ran() - before);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Pumps that ran no task are not in the list. Two tasks in one pump would give {2, 1} or {1,
    // 2} and fail.
    EXPECT_EQ(perPump, std::vector<long>({1, 1, 1})) << Dump();
  }
}

TEST_F(PageEngineTest, CookiesAreKeptForLaterRequestsAndTheClient) {
  Load("/pages/cookie.html?cookie=sid=abc", "complete /pages/cookie.html?cookie=sid=abc");
  // One cookie comes from the server's answer and one from the script; their order is left open,
  // so either is accepted.
  EXPECT_TRUE(mEvents->Has("console cookie sid=abc; js=1") || mEvents->Has("console cookie js=1; sid=abc")) << Dump();
  Load("/pages/plain.html?again", "complete /pages/plain.html?again");
  std::vector<RecordedRequest> again = RequestsFor("/pages/plain.html?again");
  ASSERT_EQ(again.size(), 1u);
  EXPECT_NE(again[0].mCookie.find("sid=abc"), std::string::npos);
  EXPECT_NE(again[0].mCookie.find("js=1"), std::string::npos);
  // The client's own lookup must see the cookie as well, not only later page requests.
  EXPECT_NE(ToUtf8(PageCookies(FromUtf8(Url("/")))).find("sid=abc"), std::string::npos);
}

struct EncodingCase {
  const char* mTarget;
  std::string mTitle;
  bool mLatin1Line;
};

// The first four cases must be decoded without a fallback; only the last two may write the Latin-1
// trace line, and exactly once each.
TEST_F(PageEngineTest, PagesAreReadInTheirEncoding) {
  const EncodingCase cases[] = {
      {"/pages/gbk.html", "中文页面", false},
      {"/pages/gb18030.html", "中文标题", false},
      {"/pages/noheader.html?charset=GBK", "头", false},
      {"/pages/utf8.html", "中文 UTF-8", false},
      {"/pages/latin1.html", "café", true},
      {"/pages/unknown.html", "café bytes", true},
  };
  for (const EncodingCase& c : cases) {
    SCOPED_TRACE(c.mTarget);
    TraceLines trace;
    mEvents.reset(new EventLog(mBase));
    mBrowser.reset();
    Load(c.mTarget, std::string("complete ") + c.mTarget);
    EXPECT_EQ(ToUtf8(mBrowser->DocumentTitle()), c.mTitle);
    EXPECT_EQ(trace.With("[MC] Page encoding unknown, read as Latin-1").size(), c.mLatin1Line ? 1u : 0u);
  }
  Array<NamePair> pairs;
  mEvents.reset(new EventLog(mBase));
  mBrowser.reset();
  Load("/pages/gbk.html", "complete /pages/gbk.html");
  pairs = mBrowser->CollectPairs(u"param");
  ASSERT_EQ(pairs.Length(), 1u);
  // Names and values of pairs must go through the page's decoding too, not just the title.
  EXPECT_EQ(ToUtf8(pairs[0].mName), "名字");
  EXPECT_EQ(ToUtf8(pairs[0].mValue), "值");
}

}  // namespace
