// The engine with a surface of the tests' own (litehtml over the fixed-width
// container): what it lays out and when (after the load and after script
// changes, at most once a pump), and the player's clicks and Enter going
// through page scripts and the engine's navigation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/strings.h"
#include "tests/web/fixed_width_container.h"
#include "tests/web/page_fixture.h"
#include "web/page_view.h"

using namespace Zarvo;
using ZarvoTest::EventLog;
using ZarvoTest::FixedWidthContainer;
using ZarvoTest::PumpUntil;
using ZarvoTest::PumpUntilIdle;
using ZarvoTest::RecordedRequest;
using ZarvoTest::TestServer;

namespace {

std::string SourceDir() {
  const char* dir = std::getenv("ZARVO_SOURCE_DIR");
  return dir ? dir : ".";
}

// Stands in for a real window on both sides: the engine drives it as its surface, and the
// container asks it for pictures and sheets, which it passes on to the host. Tests read the
// results straight from its public members.
class TestSurface : public PageSurface, public IPageResources {
 public:
  explicit TestSurface(IPageSurfaceHost& host) : mHost(host) {}
  // Empties the view before the new document is taken, so nothing built from the old one is left
  // to be asked for boxes or nodes. A null document clears the flag too, and Update then has
  // nothing to build.
  void ShowDocument(xmlDoc* doc, const std::string& url) override {
    mView.Build(nullptr, "");
    mDoc = doc;
    mUrl = url;
    mChanged = doc != nullptr;
  }
  void MarkChanged() override { mChanged = mDoc != nullptr; }
  // Bytes that the container says make no difference to the page cause no new layout; neither does
  // a delivery when no document is shown.
  void Deliver(const std::string& url, bool ok, const std::string& bytes) override {
    if (mContainer.Deliver(url, ok, bytes) != PageChange::None) mChanged = mDoc != nullptr;
  }
  // However many marks came in since the last call, they cost one layout here. The flag is cleared
  // before the build, so a mark made while building or laying out is kept for the next call.
  bool Update() override {
    if (!mChanged) return false;
    mChanged = false;
    mView.Build(mDoc, mUrl);
    mView.Layout(400, 300);
    ++mLayouts;
    return false;
  }
  // Ignored, so layouts stay at the 400 by 300 given in Update and the positions the tests expect
  // hold.
  void Resize(int, int) override {}
  bool OfferKey(const BrowserKey&) override { return false; }
  // Keeps only the id of the focused node; an empty string stands for no focus.
  void Focus(xmlNode* node) override { mFocused = node ? Attribute(node, "id") : ""; }
  void FetchResource(const std::string& url) override { mHost.FetchResource(url); }

  xmlNode* Node(const char* id) const { return ElementById(mDoc, id); }
  // What the player clicks: the innermost node at the middle of an
  // element's box.
  xmlNode* At(const char* id) const {
    // Gives null when the view has no box for the element. Otherwise a box at x 150 that is 100
    // wide is probed at x 200, and the node found there may be a descendant of the element.
    litehtml::position box;
    if (!mView.BoxOf(Node(id), box)) return nullptr;
    return mView.NodeAt(box.x + box.width / 2, box.y + box.height / 2);
  }

  IPageSurfaceHost& mHost;
  // Must stay declared ahead of mView, which holds on to it: members are built in this order and
  // destroyed in reverse.
  FixedWidthContainer mContainer{this};
  PageView mView{mContainer};
  xmlDoc* mDoc = nullptr;
  std::string mUrl;
  bool mChanged = false;
  int mLayouts = 0;
  std::string mFocused;
};

class PageSurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mServer.Start({"--root", ZarvoTest::ServerPath(SourceDir() + "/tests/web/pages")}));
    mEvents.reset(new EventLog(mServer.Url("")));
    // The browser owns the surface it gets from this callback; mSurface is a plain pointer kept
    // for the tests, valid only until mBrowser is reset.
    mBrowser = CreatePageEngineBrowser(*mEvents, [this](IPageSurfaceHost& host) {
      auto surface = std::make_unique<TestSurface>(host);
      mSurface = surface.get();
      return surface;
    });
    ASSERT_NE(mSurface, nullptr);
  }
  void TearDown() override {
    // The browser goes first, while the server it may still be talking to and the event log it was
    // given by reference are both alive.
    mBrowser.reset();
    mServer.Stop();
  }
  // Waits for an event the test names, since a page's timers may report after it has completed.
  // Has looks through the whole log, so an event already there from an earlier load would end the
  // wait at once. A failed ASSERT leaves only this helper, not the test calling it.
  void Load(const std::string& target, const std::string& until) {
    mBrowser->Navigate(FromUtf8(mServer.Url(target)));
    ASSERT_TRUE(PumpUntil([&] { return mEvents->Has(until); })) << Dump();
    PumpUntilIdle();
  }
  std::string Dump() const {
    std::string text;
    for (const std::string& e : mEvents->Events()) text += "  " + e + "\n";
    return "events:\n" + text;
  }
  size_t Count(const std::string& event) const {
    size_t n = 0;
    // The comparison adds 1 or 0.
    for (const std::string& e : mEvents->Events()) n += e == event;
    return n;
  }

  TestServer mServer;
  std::unique_ptr<EventLog> mEvents;
  BrowserPtr mBrowser;
  TestSurface* mSurface = nullptr;
};

TEST_F(PageSurfaceTest, ScriptChangesAreLaidOutOncePerPump) {
  Load("/pages/changes.html", "console moved");
  PumpUntilIdle();
  litehtml::position box;
  ASSERT_TRUE(mSurface->mView.BoxOf(mSurface->Node("a"), box));
  EXPECT_EQ(box.x, 150);
  // The load with its hundred changes, then the timer's: not one a change.
  EXPECT_GE(mSurface->mLayouts, 2);
  EXPECT_LE(mSurface->mLayouts, 3);
  EXPECT_EQ(mSurface->mFocused, "field");
}

TEST_F(PageSurfaceTest, ClicksReachScriptsBeforeTheLink) {
  Load("/pages/changes.html", "console moved");
  // A handler that returns false, and a listener that prevents the default:
  // no navigation.
  xmlNode* stay = mSurface->At("stay");
  ASSERT_NE(stay, nullptr);
  mSurface->mHost.Click(stay);
  PumpUntilIdle();
  // The first click is pumped to the end before this one, so that a navigation it wrongly started
  // would be in the log by the count below.
  mSurface->mHost.Click(mSurface->At("listened"));
  PumpUntilIdle();
  EXPECT_TRUE(mEvents->Has("console stay clicked"));
  EXPECT_TRUE(mEvents->Has("console listened clicked"));
  EXPECT_EQ(Count("before /pages/plain.html"), 0u) << Dump();
  // A handler that lets it be: the link's navigation, BeforeNavigate first.
  mSurface->mHost.Click(mSurface->At("go"));
  ASSERT_TRUE(PumpUntil([&] { return mEvents->Has("complete /pages/plain.html"); })) << Dump();
  std::vector<std::string> events = mEvents->PageEvents();
  auto clicked = std::find(events.begin(), events.end(), "console go clicked click");
  ASSERT_NE(clicked, events.end()) << Dump();
  ASSERT_NE(clicked + 1, events.end());
  // Nothing may come between the script's line and the navigation, which shows that the handler
  // ran first.
  EXPECT_EQ(*(clicked + 1), "before /pages/plain.html");
  // The old document's layout is gone with it; the new one is shown.
  EXPECT_EQ(mSurface->mUrl, mServer.Url("/pages/plain.html"));
}

TEST_F(PageSurfaceTest, ALabelActsForItsField) {
  Load("/pages/changes.html", "console moved");
  mSurface->mHost.Click(mSurface->At("keep-label"));
  EXPECT_TRUE(HasAttribute(mSurface->Node("keep"), "checked"));
  EXPECT_EQ(mSurface->mFocused, "keep");
  // The same label again must undo the check, so a click toggles the box rather than setting it.
  mSurface->mHost.Click(mSurface->At("keep-label"));
  EXPECT_FALSE(HasAttribute(mSurface->Node("keep"), "checked"));
  litehtml::position box;
  ASSERT_TRUE(mSurface->mView.BoxOf(mSurface->Node("name-label"), box));
  // Aims 2 pixels in from the left edge instead of at the middle as At does, to hit the label's
  // own text.
  mSurface->mHost.Click(mSurface->mView.NodeAt(box.x + 2, box.y + box.height / 2));  // on "name"
  EXPECT_EQ(mSurface->mFocused, "name");
}

TEST_F(PageSurfaceTest, EnterInAFieldSendsItsForm) {
  Load("/pages/drawn.html", "complete /pages/drawn.html");
  // Values are written into the document directly, as this surface has no controls to type into.
  SetControlValue(mSurface->Node("user"), "bob");
  SetControlValue(mSurface->Node("pass"), "p w");
  mSurface->mHost.Submit(mSurface->Node("pass"));
  ASSERT_TRUE(PumpUntil([&] { return mEvents->Has("complete /pages/plain.html?sent=1"); })) << Dump();
  std::vector<RecordedRequest> posts;
  for (const RecordedRequest& r : mServer.Requests())
    if (r.mMethod == "POST") posts.push_back(r);
  ASSERT_EQ(posts.size(), 1u);
  // The space in "p w" travels as a plus sign, and the fields go in the order user, pass.
  EXPECT_EQ(posts[0].mBody, "user=bob&pass=p+w");
  // The page's style sheet and pictures came through the engine's worker.
  bool sheet = false, picture = false;
  for (const RecordedRequest& r : mServer.Requests()) {
    sheet = sheet || r.mTarget == "/pages/drawn.css";
    picture = picture || r.mTarget == "/pages/red.png";
  }
  EXPECT_TRUE(sheet);
  EXPECT_TRUE(picture);
}

TEST_F(PageSurfaceTest, APasswordSentWithGetIsInNoLogLine) {
  ZarvoTest::TraceLines trace;
  Load("/pages/get_login.html", "complete /pages/get_login.html");
  // The same form is sent twice: first with its target listed here, so that the navigation is
  // cancelled, then with the list emptied, so that it loads. Both outcomes write a trace line
  // naming the address.
  mEvents->mCancel.push_back("/pages/broken_script.html?u=ann&p=hunter2");
  mSurface->mHost.Submit(mSurface->Node("p"));
  PumpUntilIdle();
  ASSERT_TRUE(mEvents->Has("before /pages/broken_script.html?u=ann&p=hunter2")) << Dump();
  mEvents->mCancel.clear();
  mSurface->mHost.Submit(mSurface->Node("p"));
  ASSERT_TRUE(PumpUntil([&] { return mEvents->Has("complete /pages/broken_script.html?u=ann&p=hunter2"); }))
      << Dump();
  // The page's lines name it, without what was typed.
  EXPECT_EQ(trace.With("[MC] Page navigation cancelled: " + mServer.Url("/pages/broken_script.html")).size(), 1u);
  // The text goes from the address straight to " (inline", so a line with the query left in would
  // not match.
  EXPECT_EQ(trace.With("[MC] Page script error in " + mServer.Url("/pages/broken_script.html") + " (inline").size(),
            1u);
  EXPECT_TRUE(trace.With("hunter2").empty());
}

}  // namespace
