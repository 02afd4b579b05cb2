// The page manager's decisions: what a completed navigation means, where a
// location switch leads, the popup page's drag limits and the IM window's
// place.
#include <gtest/gtest.h>

#include <string>

#include "page_fakes.h"
#include "web/page_rules.h"

using namespace Zarvo;
using PagesTest::U8;

namespace {

// Appends the items in the order given and drops nothing, so a case can hold an empty prefix or,
// with List({}), no prefix.
Array<WString> List(std::initializer_list<const _char*> items) {
  Array<WString> list;
  for (const _char* item : items) list.Append(WString(item));
  return list;
}

}  // namespace

TEST(PageRulesTest, PrefixesCountLetterCaseAndNeverMatchEmpty) {
  struct Case {
    Array<WString> prefixes;
    const _char* text;
    bool expected;
  } cases[] = {
      {List({u"http://a/game/"}), u"http://a/game/?sid=1", true},
      {List({u"http://a/game/"}), u"http://a/Game/?sid=1", false},
      {List({u"http://a/game/"}), u"http://a/gam", false},
      {List({u""}), u"http://a/", false},
      {List({u"", u"http://a/"}), u"http://a/x", true},
      {List({}), u"http://a/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(StartsWithAnyPrefix(c.prefixes, c.text), c.expected);
}

TEST(PageRulesTest, NavigationClassification) {
  Array<WString> quiet = List({u"http://s/game/", u""});
  Array<WString> frame = List({u"http://s/login", u"http://s/game/frame"});
  struct Case {
    const char* name;
    const _char* address;
    // An address equal to this one is not classified again: the repeated "?sid=1" reports no game
    // address and ends nothing, though the frame stage is on screen.
    const _char* last;
    // Kept as a number and cast to GameStage below. At 0 and 1 a game address is still reported;
    // at 2 it no longer is, yet the page can still end the frame stage.
    _long gameStage;
    // Once set, a page that is not a game page stays hidden too, and the frame stage is not ended
    // a second time. A new game address is still reported, as "?sid=4" shows.
    bool gameUrlFound;
    bool frameStage;
    // expected
    bool ignore, show, classified, gameAddress, endsFrameStage;
  } cases[] = {
      {"empty address", u"", u"", 0, false, true, true, false, false, false, false},
      {"login page in the frame stage", u"http://s/login?_t=1", u"", 0, false, true, false, true, true, false, false},
      {"server list", u"http://s/servers", u"http://s/login", 0, false, true, false, true, true, false, false},
      {"game page ends the frame stage", u"http://s/game/?sid=1", u"http://s/servers", 0, false, true, false, false,
       true, true, true},
      {"same address again", u"http://s/game/?sid=1", u"http://s/game/?sid=1", 1, false, true, false, false, false,
       false, false},
      {"game address under a frame prefix", u"http://s/game/frame/x", u"", 0, false, true, false, false, true, true,
       false},
      {"game address in the web stage", u"http://s/game/?sid=2", u"", 0, false, false, false, false, true, true,
       false},
      {"game running: no new game address", u"http://s/game/?sid=3", u"", 2, false, true, false, false, true, false,
       true},
      {"frame stage already ended", u"http://s/game/?sid=4", u"", 1, true, true, false, false, true, true, false},
      {"page after the game was found stays hidden", u"http://s/other", u"", 1, true, true, false, false, true,
       false, false},
      {"letter case of the game prefix", u"http://s/GAME/", u"", 0, false, true, false, true, true, false, false},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so no fact carries over from the case before.
    NavigationFacts facts;
    facts.address = c.address;
    facts.lastPageUrl = c.last;
    // The facts hold pointers to the lists, which therefore have to live until the classification
    // is done.
    facts.quietUrls = &quiet;
    facts.frameUrls = &frame;
    facts.gameStage = GameStage(c.gameStage);
    facts.gameUrlFound = c.gameUrlFound;
    facts.frameStageOnScreen = c.frameStage;
    NavigationDecision d = ClassifyNavigation(facts);
    // Adds the case's name to a failure. The expectations below do not stop the test, so one run
    // reports each wrong field of a case.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(d.ignore, c.ignore);
    EXPECT_EQ(d.show, c.show);
    EXPECT_EQ(d.classified, c.classified);
    EXPECT_EQ(d.gameAddress, c.gameAddress);
    EXPECT_EQ(d.endsFrameStage, c.endsFrameStage);
  }
}

// The frame is chosen only for an address under a frame prefix that differs from the second
// argument, the address already there.
TEST(PageRulesTest, SwitchLocationStage) {
  Array<WString> frame = List({u"http://s/login", u"http://s/servers"});
  EXPECT_TRUE(SwitchGoesToFrame(u"http://s/servers?_t=1", u"http://s/game/", frame));
  // Already there: the web stage.
  EXPECT_FALSE(SwitchGoesToFrame(u"http://s/servers?_t=1", u"http://s/servers?_t=1", frame));
  // No frame prefix matches, so the empty current address makes no difference.
  EXPECT_FALSE(SwitchGoesToFrame(u"http://s/bbs/", u"", frame));
  // An empty target never leads to the frame, even though it differs from the current address.
  EXPECT_FALSE(SwitchGoesToFrame(u"", u"x", frame));
}

TEST(PageRulesTest, PopupStaysInsideItsOwner) {
  // The owner spans 100 to 900 across and 100 to 700 down. A 300 x 200 popup can therefore reach x
  // = 900 - 300 = 600 and y = 700 - 200 = 500; maximised, 10 less each way, 590 and 490.
  Rect owner = Rect::FromSize(100, 100, 800, 600);
  struct Case {
    bool maximised;
    _long x, y;
    _long wantX, wantY;
  } cases[] = {
      {false, 300, 100, 300, 150},   // against the top edge: 50 below it
      {true, 300, 100, 300, 160},    // maximised: 60 below, 10 in from the sides
      {false, 50, 300, 100, 300},    // past the left edge
      {true, 50, 300, 110, 300},
      {false, 800, 650, 600, 500},   // past the right and bottom edges (size 300 x 200)
      {true, 800, 650, 590, 490},
      {false, 400, 400, 400, 400},   // inside: unchanged
  };
  for (const Case& c : cases) {
    // The clamp changes its position arguments in place, so it gets copies and the case keeps its
    // start values for the failure message.
    _long x = c.x, y = c.y;
    ClampPopupPosition(owner, c.maximised, 300, 200, x, y);
    EXPECT_EQ(x, c.wantX) << c.x << "," << c.y << " maximised " << c.maximised;
    EXPECT_EQ(y, c.wantY) << c.x << "," << c.y << " maximised " << c.maximised;
  }
}

TEST(PageRulesTest, ImWindowPlacement) {
  Rect main = Rect::FromSize(0, 0, 1000, 700);
  _long x = 0, y = 0;
  // Left, top, right, bottom: the window hangs from the item's lower left corner, at (500, 40).
  // Its right edge, 500 + 300 = 800, stays inside 1000.
  Rect item = {500, 10, 560, 40};
  PlaceImWindow(&item, main, 1280, 300, x, y);
  EXPECT_EQ(x, 500);
  EXPECT_EQ(y, 40);
  // It would pass the main window's right edge: 6 pixels inside it.
  item = {900, 10, 960, 40};
  // From 900 the window would end at 1200, past 1000, so it moves left to 694.
  PlaceImWindow(&item, main, 1280, 300, x, y);
  EXPECT_EQ(x, 1000 - 6 - 300);
  // Without an item the place comes from the 1280 width instead of the main window: x = 950, y =
  // 60. Both differ from what the earlier calls left in x and y.
  PlaceImWindow(_null, main, 1280, 300, x, y);
  EXPECT_EQ(x, 1280 - 300 - 30);
  EXPECT_EQ(y, 60);
}

// The right edge is worked out first, 400 - 8 - 3 = 389, and the left follows from the width of
// 20, giving 369. The height of 18 takes the bottom from 8 to 26.
TEST(PageRulesTest, CloseButtonRectangle) {
  Rect r = CloseButtonRect(400, 3, 5, 8, 20, 18);
  EXPECT_EQ(r.right, 400 - 8 - 3);
  EXPECT_EQ(r.left, r.right - 20);
  EXPECT_EQ(r.top, 8);
  EXPECT_EQ(r.bottom, 26);
}

// A frame's event is ignored, except that a failed navigation is still logged. For the page itself
// a script link counts only when "javascript:" starts the address, in either letter case; a null
// address is acted on.
TEST(PageRulesTest, FrameEventsAreNotThePagesOwn) {
  struct Case {
    BrowserEvent event;
    bool frame;
    const _char* url;
    PageEventUse use;
  } cases[] = {
      {BrowserEvent::BeforeNavigate, false, u"http://s/login", PageEventUse::Act},
      {BrowserEvent::NavigateComplete, false, u"http://s/login", PageEventUse::Act},
      {BrowserEvent::DocumentComplete, false, u"http://s/login", PageEventUse::Act},
      {BrowserEvent::BeforeScriptExecute, false, u"", PageEventUse::Act},
      {BrowserEvent::NavigateError, false, u"http://s/x", PageEventUse::Act},
      {BrowserEvent::BeforeNavigate, true, u"http://s/ad", PageEventUse::Ignore},
      {BrowserEvent::NavigateComplete, true, u"http://s/ad", PageEventUse::Ignore},
      {BrowserEvent::DocumentComplete, true, u"http://s/ad", PageEventUse::Ignore},
      {BrowserEvent::BeforeScriptExecute, true, u"", PageEventUse::Ignore},
      {BrowserEvent::NavigateError, true, u"http://s/ad", PageEventUse::LogOnly},
      // A script link runs in the document: nothing is left.
      {BrowserEvent::BeforeNavigate, false, u"javascript:void(0)", PageEventUse::Ignore},
      {BrowserEvent::BeforeNavigate, false, u"JavaScript:go()", PageEventUse::Ignore},
      {BrowserEvent::BeforeNavigate, false, u"http://s/javascript:", PageEventUse::Act},
      {BrowserEvent::BeforeNavigate, false, nullptr, PageEventUse::Act},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UseOfPageEvent(c.event, c.frame, c.url), c.use) << int(c.event) << " " << c.frame << " " << U8(c.url);
}

TEST(PageRulesTest, NavigationsRefused) {
  struct Case {
    const _char* url;
    bool refused;
  } cases[] = {
      {u"http://s/login", false},          {u"HTTPS://s/servers", false},     {u"about:blank", false},
      {u"javascript:void(0)", false},      {u"", false},                      {u"file:///C:/Windows/win.ini", true},
      {u"FILE://host/share/x.exe", true},  {u"ms-settings:privacy", false},   {u"tencent://message/?uin=1", false},
      {u"\\\\host\\share\\x.exe", true},   {u"C:\\Windows\\notepad.exe", true}, {u"s/login", true},
      {u"mailto:a@b", false},              {u"httpx://s/", false},        {u"res://ieframe.dll/dnserror.htm", false},
      {u"c:/Windows/win.ini", true},       {u"//host/share/x.html", true}, {u"1http://s/", true},
  };
  for (const Case& c : cases) EXPECT_EQ(NavigationRefused(c.url), c.refused) << ToUtf8(c.url);
  // The query and the fragment are cut off, so a password carried in the address does not reach
  // the log.
  EXPECT_EQ(ToUtf8(AddressForLog(u"file:///C:/x.ini?password=1#top")), "file:///C:/x.ini");
  // With neither part present the address comes back unchanged.
  EXPECT_EQ(ToUtf8(AddressForLog(u"ms-settings:privacy")), "ms-settings:privacy");
}
