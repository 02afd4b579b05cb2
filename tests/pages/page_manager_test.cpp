// The page manager over a recording platform: the start page from creation
// through login and server list to the game page, location switches, pages
// of menu commands, the IM window and the popup page.
#include <gtest/gtest.h>

#include "core/format.h"
#include "launcher/declarations.h"
#include "launcher/frames.h"
#include "page_fakes.h"
#include "tests/core/test_util.h"

using namespace Zarvo;
using namespace PagesTest;

namespace {

class PageManagerTest : public ::testing::Test {
 protected:
  PageManagerTest() {
    pages.Connect(events);
    host.parts.pages = &pages;
    auto* frame = new FrameWindow;
    frame->window = platform.NewWindow(Rect::FromSize(40, 30, 1200, 780));
    platform.windows[frame->window].visible = true;
    config.frameWindows[0].reset(frame);
    config.mcType = McType::Frame;
    config.quietUrls.Append(WString(u"http://s/game/"));
    config.frameUrls.Append(WString(u"http://s/login"));
    config.frameUrls.Append(WString(u"http://s/servers"));
  }
  ~PageManagerTest() override {
    pages.DestroyAll();
    host.parts = ClientParts();
  }
  FrameWindow& Launcher() { return *config.frameWindows[0]; }
  WebPage* AddStartPage() {
    WindowHandle window = pages.CreateStartPage(Launcher(), 446, 284, 680, 370, u"http://s/login", 2, true);
    return pages.PageOfWindow(window);
  }
  // One navigation of page to url as the engines report it.
  void Visit(WebPage* page, const _char* url, bool scripts = true) {
    FakeBrowser& browser = platform.BrowserOf(page);
    pages.BeforeNavigate(*page);
    browser.address = url;
    pages.NavigateComplete(*page);
    if (scripts) pages.BeforeScript(*page);
    browser.state = ReadyState::Complete;
    pages.DocumentComplete(*page);
  }
  bool Visible(WebPage* page) { return platform.IsVisible(page->window); }

  LauncherHost host;
  LauncherConfig& config = host.config;
  MainWindow& main = config.mainWindow;
  FakePlatform platform;
  FakeEvents events;
  PageManager pages{platform, config, *host.parts.images};
};

}  // namespace

TEST_F(PageManagerTest, StartPageRunsFromLoginToTheGamePage) {
  ZarvoTest::LogCapture log;
  WebPage* page = AddStartPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(pages.FindStartPage(), page);
  EXPECT_EQ(page->type, PageType::Floating);
  EXPECT_EQ(platform.BrowserOf(page).cleared, "samc");
  EXPECT_FALSE(Visible(page));
  EXPECT_NE(log.Trace().find("[MC] Hide page 0x"), std::string::npos);

  pages.NavigateStartPage(u"http://s/login?_t=1");
  EXPECT_EQ(platform.BrowserOf(page).navigations, std::vector<std::string>{"http://s/login?_t=1"});
  // Not shown while it loads; shown once its scripts start.
  pages.BeforeNavigate(*page);
  platform.BrowserOf(page).address = u"http://s/login?_t=1";
  pages.NavigateComplete(*page);
  EXPECT_FALSE(Visible(page));
  pages.BeforeScript(*page);
  EXPECT_TRUE(Visible(page));
  EXPECT_NE(log.Trace().find("[MC] Page 0x"), std::string::npos);
  platform.BrowserOf(page).state = ReadyState::Complete;
  main.logoVisible = true;
  pages.DocumentComplete(*page);
  EXPECT_FALSE(main.logoVisible);

  // Leaving a page hides it until the next one has something to show.
  pages.BeforeNavigate(*page);
  EXPECT_FALSE(Visible(page));
  EXPECT_NE(log.Trace().find("[MC] Onload called"), std::string::npos);
  platform.BrowserOf(page).address = u"http://s/servers";
  pages.NavigateComplete(*page);
  pages.BeforeScript(*page);
  EXPECT_TRUE(Visible(page));
  platform.BrowserOf(page).state = ReadyState::Complete;
  pages.DocumentComplete(*page);

  Visit(page, u"http://s/game/?sid=s1");
  EXPECT_NE(log.Trace().find("[MC] Found game url, http://s/game/?sid=s1\n"), std::string::npos);
  EXPECT_EQ(pages.GamePage(), page);
  EXPECT_EQ(events.heard, (std::vector<std::string>{"navigated http://s/login?_t=1", "navigated http://s/servers",
                                                    "game address http://s/game/?sid=s1",
                                                    "navigated http://s/game/?sid=s1",
                                                    "game page http://s/game/?sid=s1"}));
  EXPECT_EQ(pages.LastPageUrl(), WString(u"http://s/game/?sid=s1"));
}

// The manager remembers the last address and ignores a completed navigation to the same one, so
// two visits give one report. Clearing the memory makes the third visit count, for two in total.
TEST_F(PageManagerTest, AddressesClassifiedOnce) {
  WebPage* page = AddStartPage();
  Visit(page, u"http://s/servers");
  Visit(page, u"http://s/servers");
  EXPECT_EQ(events.heard, std::vector<std::string>{"navigated http://s/servers"});
  // Cleared between stages: the same address counts again.
  pages.ClearPageAddress();
  Visit(page, u"http://s/servers");
  EXPECT_EQ(events.heard.size(), 2u);
}

// The address matches both the quiet prefix and the added frame prefix. It is still reported as a
// game address, but the frame prefix keeps the stage from ending, so no page is held as the game
// page.
TEST_F(PageManagerTest, GameAddressUnderAFramePrefixKeepsTheFrameStage) {
  config.frameUrls.Append(WString(u"http://s/game/frame"));
  WebPage* page = AddStartPage();
  Visit(page, u"http://s/game/frame/1");
  EXPECT_EQ(pages.GamePage(), nullptr);
  EXPECT_FALSE(Visible(page));  // a game address never shows its page
  EXPECT_EQ(events.heard,
            (std::vector<std::string>{"game address http://s/game/frame/1", "navigated http://s/game/frame/1"}));
}

// A visible main window means that the frame stage is not on screen, so there is nothing to end.
// The two reports are the game address and the navigation; "game page" is missing.
TEST_F(PageManagerTest, GameAddressWithTheMainWindowShownDoesNotEndAStage) {
  main.window = platform.NewWindow();
  platform.windows[main.window].visible = true;
  WebPage* page = AddStartPage();
  Visit(page, u"http://s/game/?sid=2");
  EXPECT_EQ(pages.GamePage(), nullptr);
  EXPECT_EQ(events.heard.front(), "game address http://s/game/?sid=2");
  EXPECT_EQ(events.heard.size(), 2u);
}

TEST_F(PageManagerTest, NavigationBeginningBeforeReadyCallsNothing) {
  ZarvoTest::LogCapture log;
  WebPage* page = AddStartPage();
  // Shown but not ready, as the page has completed no document. BeforeNavigate must then neither
  // hide it nor log the onload call.
  page->shown = true;
  platform.windows[page->window].visible = true;
  pages.BeforeNavigate(*page);
  EXPECT_TRUE(Visible(page));
  EXPECT_EQ(log.Trace().find("Onload called"), std::string::npos);
}

TEST_F(PageManagerTest, SwitchLocationChoosesTheStage) {
  ZarvoTest::LogCapture log;
  WebPage* page = AddStartPage();
  platform.BrowserOf(page).followNavigation = false;
  platform.BrowserOf(page).address = u"http://s/game/?sid=1";
  EXPECT_EQ(pages.SwitchLocation(u"http://s/servers?_t=9", false), PageSwitch::ToFrame);
  EXPECT_NE(log.Trace().find("[MC] Switch location to: http://s/servers?_t=9, restart 0\n"), std::string::npos);
  EXPECT_NE(log.Trace().find("[MC] Switching to frame url http://s/servers?_t=9\n"), std::string::npos);
  // Already at the address: the web stage.
  platform.BrowserOf(page).followNavigation = true;
  EXPECT_EQ(pages.SwitchLocation(u"http://s/servers?_t=9", false), PageSwitch::ToWeb);
  EXPECT_EQ(pages.SwitchLocation(u"http://s/bbs/", false), PageSwitch::ToWeb);
}

TEST_F(PageManagerTest, SwitchLocationWithRestartMakesANewStartPage) {
  main.window = platform.NewWindow();
  WebPage* old = AddStartPage();
  pages.FitStartPageToMainWindow();
  WindowHandle oldWindow = old->window;
  pages.SwitchLocation(u"http://s/bbs/", true);
  WebPage* page = pages.FindStartPage();
  ASSERT_NE(page, nullptr);
  EXPECT_NE(page->window, oldWindow);
  EXPECT_EQ(platform.destroyed, std::vector<WindowHandle>{oldWindow});
  EXPECT_EQ(platform.Parent(page->window), main.window);
  EXPECT_EQ(platform.BrowserOf(page).cleared, "samc");
  EXPECT_EQ(platform.BrowserOf(page).navigations, std::vector<std::string>{"http://s/bbs/"});
  EXPECT_EQ(config.pages.Length(), 1u);
}

TEST_F(PageManagerTest, TwoStartPagesTheFirstIsFound) {
  WebPage* first = AddStartPage();
  WindowHandle second = pages.CreateStartPage(Launcher(), 0, 0, 0, 0, u"http://s/x", 2, false);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(pages.FindStartPage(), first);
  EXPECT_EQ(config.pages.Length(), 2u);
}

TEST_F(PageManagerTest, PagesOfMenuCommands) {
  ZarvoTest::LogCapture log;
  main.window = platform.NewWindow(Rect::FromSize(0, 0, 900, 600));
  WebPage* start = AddStartPage();
  pages.FitStartPageToMainWindow();
  start->ready = true;
  pages.ShowPageById(1100, u"http://s/bbs/", true, true);
  ASSERT_EQ(config.pages.Length(), 2u);
  WebPage* bbs = config.pages[1].page;
  EXPECT_EQ(config.pages[1].id, 1100);
  EXPECT_FALSE(Visible(start));
  EXPECT_EQ(platform.BrowserOf(bbs).navigations, std::vector<std::string>{"http://s/bbs/"});
  EXPECT_NE(log.Trace().find("[MC] Hide web page id -1\n"), std::string::npos);
  EXPECT_NE(log.Trace().find("[MC] Show web page at: http://s/bbs/\n"), std::string::npos);
  // Its first document hides it again; the next selection shows it.
  platform.BrowserOf(bbs).state = ReadyState::Complete;
  pages.DocumentComplete(*bbs);
  EXPECT_FALSE(Visible(bbs));
  pages.ShowPageById(1100, u"http://s/bbs/", true, true);
  EXPECT_TRUE(Visible(bbs));
  EXPECT_EQ(config.pages.Length(), 2u);
  EXPECT_EQ(platform.focus, bbs->window);
  pages.ShowPageById(-1, u"", false, false);
  EXPECT_TRUE(Visible(start));
  EXPECT_FALSE(Visible(bbs));
  // The main window's new size reaches every page.
  platform.windows[main.window].rect = Rect::FromSize(0, 0, 1000, 800);
  EXPECT_TRUE(pages.ResizePages());
  EXPECT_EQ(platform.windows[bbs->window].rect, Rect::FromSize(0, 0, 1000, 800));
  EXPECT_EQ(platform.windows[start->window].rect, Rect::FromSize(0, 0, 1000, 800));
  pages.RefreshVisiblePage();
  EXPECT_EQ(platform.BrowserOf(start).refreshes, 1);
}

TEST_F(PageManagerTest, ImWindowToggles) {
  ZarvoTest::LogCapture log;
  main.window = platform.NewWindow(Rect::FromSize(0, 0, 1000, 700));
  config.im.width = 300;
  config.im.height = 400;
  pages.ToggleImWindow(u"http://s/im", u"VIP", false);
  WebPage* im = pages.ImWindow();
  ASSERT_NE(im, nullptr);
  EXPECT_NE(log.Trace().find("[MC] Open IM window: http://s/im, VIP, xy(950, 60), wh(300, 400)\n"),
            std::string::npos);
  EXPECT_TRUE(im->hideOnClose);
  EXPECT_EQ(platform.BrowserOf(im).cleared, "msc");
  EXPECT_FALSE(Visible(im));
  EXPECT_EQ(platform.windows[im->window].caption, "VIP");
  EXPECT_EQ(platform.focus, main.window);
  // Toggled again it comes; once more it goes.
  im->ready = true;
  pages.ToggleImWindow(u"http://s/im", u"VIP", false);
  EXPECT_TRUE(Visible(im));
  pages.ToggleImWindow(u"http://s/im", u"VIP", false);
  EXPECT_FALSE(Visible(im));
  // Minimised, toggling brings it back instead of hiding it.
  pages.ToggleImWindow(u"http://s/im", u"VIP", false);
  platform.windows[im->window].minimised = true;
  pages.ToggleImWindow(u"http://s/im", u"VIP", false);
  EXPECT_TRUE(Visible(im));
  EXPECT_FALSE(platform.windows[im->window].minimised);
  // Closing it hides it.
  pages.ClosedByUser(*im);
  EXPECT_FALSE(Visible(im));
  EXPECT_EQ(pages.ImWindow(), im);
}

// The IM window waits minimised (a new message shows a hidden one so); the
// IM item brings it back under the item, not where it was when minimised.
TEST_F(PageManagerTest, ImWindowComesUnderItsItem) {
  main.window = platform.NewWindow(Rect::FromSize(-4, -4, 1108, 927));
  config.im.width = 240;
  config.im.height = 320;
  TitleBarItem item;
  item.command = CommandId::Im;
  item.rect = Rect{-100, -100, -100, -100};  // laid out hidden
  main.rightItems.Append(std::move(item));
  pages.ToggleImWindow(u"http://s/im", u"VIP", false);
  WebPage* im = pages.ImWindow();
  ASSERT_NE(im, nullptr);
  // Opened while its item was hidden: at the screen's right.
  EXPECT_EQ(platform.windows[im->window].rect, Rect::FromSize(1010, 60, 240, 320));
  platform.windows[im->window].visible = platform.windows[im->window].minimised = true;
  main.rightItems[0].rect = Rect{641, 26, 663, 48};
  pages.ToggleImWindow(u"http://s/im", u"VIP", false);
  EXPECT_FALSE(platform.windows[im->window].minimised);
  EXPECT_TRUE(Visible(im));
  EXPECT_EQ(platform.windows[im->window].rect, Rect::FromSize(637, 44, 240, 320));
}

TEST_F(PageManagerTest, PopupPage) {
  main.window = platform.NewWindow(Rect::FromSize(100, 100, 1000, 700));
  EXPECT_FALSE(pages.OpenPopupPage(10, 60, 400, 300, u"Video", u""));
  EXPECT_TRUE(pages.OpenPopupPage(10, 60, 400, 300, u"Video", u"http://s/video"));
  WebPage* popup = pages.PopupPage();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(Visible(popup));
  EXPECT_TRUE(platform.windows[popup->window].topmost);
  EXPECT_EQ(platform.windows[popup->window].rect, Rect::FromSize(110, 160, 400, 300));
  pages.SetPopupTopmost(false);
  EXPECT_FALSE(platform.windows[popup->window].topmost);
  // The owner moved: the popup follows at its offset.
  platform.windows[main.window].rect = Rect::FromSize(200, 150, 1000, 700);
  pages.FollowOwner();
  EXPECT_EQ(platform.windows[popup->window].rect, Rect::FromSize(210, 210, 400, 300));
  // A second request brings the same page forward.
  EXPECT_TRUE(pages.OpenPopupPage(0, 0, 10, 10, u"x", u"http://s/other"));
  EXPECT_EQ(pages.PopupPage(), popup);
  pages.FreeStagePages();
  EXPECT_EQ(pages.PopupPage(), nullptr);
}

// The boss key: the IM window goes and comes back only if it was shown;
// the popup page (a top-level window of its own) is closed for good.
TEST_F(PageManagerTest, BossKeyHidesTheImWindowAndClosesThePopup) {
  main.window = platform.NewWindow(Rect::FromSize(100, 100, 1000, 700));
  config.im.width = 300;
  config.im.height = 400;
  pages.ToggleImWindow(u"http://s/im", u"VIP", false);
  WebPage* im = pages.ImWindow();
  ASSERT_NE(im, nullptr);
  im->ready = true;
  for (bool shown : {true, false}) {
    SCOPED_TRACE(shown);
    if (shown != Visible(im)) pages.ToggleImWindow(u"http://s/im", u"VIP", false);
    ASSERT_EQ(Visible(im), shown);
    ASSERT_TRUE(pages.OpenPopupPage(10, 60, 400, 300, u"Video", u"http://s/video"));
    WindowHandle popup = pages.PopupPage()->window;
    pages.HideForBossKey();
    EXPECT_FALSE(Visible(im));
    EXPECT_EQ(pages.PopupPage(), nullptr);
    EXPECT_EQ(platform.windows.count(popup), 0u);
    pages.ShowAfterBossKey();
    EXPECT_EQ(Visible(im), shown);
    EXPECT_EQ(pages.PopupPage(), nullptr);
  }
}

// A page window whose engine module did not load is reported (the core
// tells the player and ends); the page stays a window without a browser.
TEST_F(PageManagerTest, MissingEngineModuleIsReported) {
  platform.missingModule = u"zarvopage.dll";
  WebPage* page = AddStartPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->browser, nullptr);
  EXPECT_EQ(events.heard, (std::vector<std::string>{"engine missing zarvopage.dll"}));
}

TEST_F(PageManagerTest, HeldGamePageBetweenStages) {
  WebPage* page = AddStartPage();
  Visit(page, u"http://s/game/?sid=1");
  ASSERT_EQ(pages.GamePage(), page);
  EXPECT_FALSE(pages.GamePageVisible());
  pages.ReturnStartPageToFrame();
  EXPECT_EQ(Launcher().attachedPage, page->window);  // frame type 0: floating again
  page->ready = true;
  pages.ShowHeldPageInFrame();
  EXPECT_TRUE(Visible(page));
  // Shown in the launcher it is the start page again.
  EXPECT_EQ(pages.GamePage(), nullptr);
  // A game page the main window had taken floats over the launcher again.
  events.state = PageNavigationState();
  Visit(page, u"http://s/game/?sid=2");
  ASSERT_EQ(pages.GamePage(), page);
  main.window = platform.NewWindow();
  pages.AdoptGamePage();
  EXPECT_EQ(Launcher().attachedPage, nullptr);
  Launcher().pageX = 446;
  Launcher().pageY = 284;
  Launcher().pageWidth = 680;
  Launcher().pageHeight = 370;
  pages.ShowHeldPageInFrame();
  EXPECT_EQ(page->type, PageType::Floating);
  EXPECT_EQ(Launcher().attachedPage, page->window);
  EXPECT_EQ(platform.Parent(page->window), nullptr);
  EXPECT_TRUE(Visible(page));
}

// A log-off or refresh back to the launcher after a game: the page the game
// had is the launcher's start page again; leaving it hides it, and the next
// game address it reaches ends the frame stage with the page hidden, so the
// stage loop waits for that game's parameters.
TEST_F(PageManagerTest, StartPageBackFromAGameFindsTheNextGame) {
  ZarvoTest::LogCapture log;
  WebPage* page = AddStartPage();
  Visit(page, u"http://s/game/?sid=1");
  main.window = platform.NewWindow();
  pages.AdoptGamePage();
  pages.ForceShowGamePage();
  pages.SwitchLocation(u"http://s/login", false);
  pages.ReturnStartPageToFrame();
  events.state = PageNavigationState();
  pages.ShowHeldPageInFrame();
  Visit(page, u"http://s/login");
  EXPECT_TRUE(Visible(page));
  Visit(page, u"http://s/servers");
  Visit(page, u"http://s/game/?sid=2");
  EXPECT_EQ(pages.GamePage(), page);
  EXPECT_FALSE(pages.GamePageVisible());
  EXPECT_NE(log.Trace().find("[MC] Found game url, http://s/game/?sid=2\n"), std::string::npos);
}

TEST_F(PageManagerTest, PageWithoutAWindowIsNoPage) {
  platform.failCreation = true;
  EXPECT_EQ(pages.CreateStartPage(Launcher(), 1, 1, 10, 10, u"u", 2, true), nullptr);
  EXPECT_EQ(config.pages.Length(), 0u);
  pages.NavigateStartPage(u"http://s/login");
  EXPECT_EQ(pages.SwitchLocation(u"http://s/login", false), PageSwitch::NoPage);
}

TEST_F(PageManagerTest, WhatTheGameTakesFromThePages) {
  main.window = platform.NewWindow(Rect::FromSize(0, 0, 1000, 700));
  Array<PageParameter> pairs;
  WString url;
  EXPECT_FALSE(pages.CollectGameParameters(pairs, url));  // no start page yet
  WebPage* page = AddStartPage();
  FakeBrowser& browser = platform.BrowserOf(page);
  browser.address = u"http://s/game/?sid=1";
  for (const _char* name : {u"libmd5", u"liburl"}) {
    NamePair pair;
    pair.mName = name;
    pair.mValue = u"v";
    browser.pairs.Append(pair);
  }
  ASSERT_TRUE(pages.CollectGameParameters(pairs, url));
  EXPECT_EQ(browser.collected, "param");
  ASSERT_EQ(pairs.Length(), 2u);
  EXPECT_EQ(pairs[1].name, WString(u"liburl"));
  EXPECT_EQ(url, WString(u"http://s/game/?sid=1"));
  EXPECT_EQ(pages.StartPageUrl(), WString(u"http://s/game/?sid=1"));
  pages.ReloadStartPage();
  EXPECT_EQ(browser.navigations, std::vector<std::string>{"http://s/game/?sid=1"});

  // Without a held game page there is nothing to adopt.
  EXPECT_EQ(pages.AdoptGamePage(), nullptr);
  pages.HoldStartPageAsGamePage();
  EXPECT_EQ(pages.GamePage(), page);
  EXPECT_EQ(pages.AdoptGamePage(), page->window);
  EXPECT_EQ(platform.Parent(page->window), main.window);
  EXPECT_EQ(platform.windows[page->window].rect, Rect::FromSize(0, 0, 1000, 700));
  EXPECT_EQ(Launcher().attachedPage, nullptr);
  EXPECT_FALSE(page->shown);
  pages.ForceShowGamePage();
  EXPECT_TRUE(Visible(page));
}

TEST_F(PageManagerTest, ServerInformationOpensTheImWindowHidden) {
  main.window = platform.NewWindow(Rect::FromSize(0, 0, 1000, 700));
  pages.OpenImWindow(u"http://s/im?1", u"VIP");
  WebPage* first = pages.ImWindow();
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(Visible(first));
  pages.OpenImWindow(u"http://s/im?2", u"VIP");
  ASSERT_NE(pages.ImWindow(), nullptr);
  EXPECT_EQ(platform.BrowserOf(pages.ImWindow()).navigations, std::vector<std::string>{"http://s/im?2"});
  EXPECT_EQ(platform.destroyed.size(), 1u);
}

// A page with a frame, in the order the control reports it: the frame's
// events inside the page's, the frame's document first.
TEST_F(PageManagerTest, FramesLeaveThePageToItsOwnDocument) {
  ZarvoTest::LogCapture log;
  main.window = platform.NewWindow(Rect::FromSize(0, 0, 900, 600));
  platform.windows[main.window].visible = true;
  pages.ShowPageById(1100, u"http://s/bbs/", true, true);
  WebPage* page = config.pages[0].page;
  FakeBrowser& browser = platform.BrowserOf(page);
  browser.address = u"http://s/bbs/";
  pages.BeforeNavigate(*page, u"http://s/bbs/");
  pages.NavigateComplete(*page, u"http://s/bbs/");
  pages.BeforeScript(*page);
  browser.state = ReadyState::Interactive;
  pages.BeforeNavigate(*page, u"http://s/ad", true);
  pages.NavigateComplete(*page, u"http://s/ad", true);
  pages.BeforeScript(*page, true);
  pages.DocumentComplete(*page, u"http://s/ad", true);
  // The frame's completion is not the page's: not ready, nothing run.
  EXPECT_FALSE(page->ready);
  EXPECT_EQ(log.Trace().find("[MC] Onload called"), std::string::npos);
  browser.state = ReadyState::Complete;
  pages.DocumentComplete(*page, u"http://s/bbs/");
  EXPECT_TRUE(page->ready);
  // The page's own completion ran its callback: a menu page hides on load.
  EXPECT_NE(log.Trace().find("[MC] Onload called"), std::string::npos);
  EXPECT_FALSE(Visible(page));

  // Shown again, a frame moving on (or failing, or a script link) takes
  // nothing away.
  pages.ShowPageById(1100, u"", false, false);
  ASSERT_TRUE(Visible(page));
  pages.BeforeNavigate(*page, u"http://s/ad2", true);
  pages.NavigateError(*page, u"http://s/ad2", true);
  pages.BeforeNavigate(*page, u"javascript:void(0)");
  EXPECT_TRUE(Visible(page));
  EXPECT_TRUE(page->ready);
  EXPECT_NE(log.Trace().find("visit error"), std::string::npos);
  // A frame's completion does not show a page meant hidden.
  pages.ShowPageById(1200, u"", false, false);
  EXPECT_FALSE(Visible(page));
  page->ready = false;
  pages.NavigateComplete(*page, u"http://s/ad3", true);
  pages.DocumentComplete(*page, u"http://s/ad3", true);
  EXPECT_FALSE(Visible(page));
  EXPECT_FALSE(page->shown);
  // The page's own navigation still begins afresh.
  page->ready = true;
  pages.BeforeNavigate(*page, u"http://s/bbs/2");
  EXPECT_FALSE(page->ready);
}

TEST_F(PageManagerTest, AFrameMovingOnKeepsTheStartPageShown) {
  WebPage* page = AddStartPage();
  Visit(page, u"http://s/login");
  ASSERT_TRUE(Visible(page));
  pages.BeforeNavigate(*page, u"http://s/login/ad", true);
  EXPECT_TRUE(Visible(page));
  pages.BeforeNavigate(*page, u"http://s/servers");
  EXPECT_FALSE(Visible(page));
}

TEST_F(PageManagerTest, PagesAskForTheEditionsDocumentMode) {
  main.window = platform.NewWindow();
  AddStartPage();
  EXPECT_EQ(platform.documentMode, 11000u);
  config.pageDocumentMode = 9000;
  pages.ShowPageById(1100, u"", true, false);
  EXPECT_EQ(platform.documentMode, 9000u);
  config.pageDocumentMode = 123;  // not a mode: the default
  pages.ShowPageById(1200, u"", true, false);
  EXPECT_EQ(platform.documentMode, 11000u);
}

TEST_F(PageManagerTest, NewWindowsOfPages) {
  ZarvoTest::LogCapture log;
  main.window = platform.NewWindow(Rect::FromSize(100, 50, 1000, 700));
  WebPage* page = AddStartPage();
  // Only web addresses open anywhere.
  for (const _char* url : {u"file:///C:/Windows/System32/calc.exe", u"javascript:alert(1)", u"about:blank", u""})
    pages.NewWindow(*page, url);
  EXPECT_EQ(pages.PopupPage(), nullptr);
  EXPECT_NE(log.Trace().find("new window not opened: file:///C:/Windows/System32/calc.exe"), std::string::npos);
  // In the popup page, made once and then navigated.
  pages.NewWindow(*page, u"http://s/news/1");
  WebPage* popup = pages.PopupPage();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(Visible(popup));
  pages.NewWindow(*page, u"HTTPS://s/news/2");
  EXPECT_EQ(pages.PopupPage(), popup);
  EXPECT_EQ(platform.BrowserOf(popup).navigations, (std::vector<std::string>{"http://s/news/1", "HTTPS://s/news/2"}));
  EXPECT_TRUE(platform.outside.empty());
  // The edition sends them to the system's browser.
  config.newWindowsInBrowser = true;
  pages.NewWindow(*page, u"http://s/news/3");
  pages.NewWindow(*page, u"ftp://s/x");
  EXPECT_EQ(platform.outside, std::vector<std::string>{"http://s/news/3"});
  EXPECT_EQ(platform.BrowserOf(popup).navigations.size(), 2u);
}

// The browsers report to the manager itself, naming the browser: what a
// browser of a page says reaches that page; a browser of no page (one being
// made, or let go) is not heard.
TEST_F(PageManagerTest, BrowsersReportToTheManager) {
  main.window = platform.NewWindow(Rect::FromSize(0, 0, 900, 600));
  platform.windows[main.window].visible = true;
  WebPage* page = AddStartPage();
  Visit(page, u"http://s/login");
  FakeBrowser& browser = platform.BrowserOf(page);
  EXPECT_FALSE(pages.OnBeforeNavigate(browser, u"http://s/servers", false));
  EXPECT_FALSE(page->ready);
  EXPECT_FALSE(Visible(page));  // a start page hides while it navigates
  browser.address = u"http://s/servers";
  pages.OnNavigateComplete(browser, u"http://s/servers", false);
  browser.state = ReadyState::Complete;
  int redraws = platform.redraws;
  pages.OnDocumentComplete(browser, u"http://s/servers", false);
  EXPECT_TRUE(page->ready);
  EXPECT_TRUE(Visible(page));
  EXPECT_GT(platform.redraws, redraws);
  EXPECT_EQ(events.heard.back(), "navigated http://s/servers");

  FakeBrowser stranger;
  EXPECT_FALSE(pages.OnBeforeNavigate(stranger, u"file:///C:/x", false));
  pages.OnDocumentComplete(stranger, u"http://s/x", false);
  size_t heard = events.heard.size();
  pages.OnGetGsName(stranger, u"x");
  pages.OnGetNewMsg(stranger);
  pages.OnNewWindow(stranger, u"http://s/x");
  EXPECT_EQ(events.heard.size(), heard);
  EXPECT_TRUE(platform.later.empty());
}

// window.external speaks to the window its page belongs to: the core hears
// a page of the main window, and the IM window's news through the IM
// window; a page over the launcher frame logs its console text itself.
TEST_F(PageManagerTest, WhatPagesTellThroughWindowExternal) {
  ZarvoTest::LogCapture log;
  main.window = platform.NewWindow(Rect::FromSize(0, 0, 900, 600));
  platform.windows[main.window].visible = true;
  WebPage* start = AddStartPage();
  pages.OnGetNewMsg(platform.BrowserOf(start));
  pages.OnGetGsName(platform.BrowserOf(start), u"zone 0");
  pages.OnConsoleMsg(platform.BrowserOf(start), u"hello");
  EXPECT_TRUE(events.heard.empty());
  EXPECT_NE(log.Trace().find(ToUtf8(Format(u"[MC] WEB 0x%x LOG: hello\n", start->SiteId()))), std::string::npos);

  pages.ShowPageById(1100, u"http://s/bbs", true, false);
  FakeBrowser& bbs = platform.BrowserOf(config.pages[1].page);
  pages.OnGetNewMsg(bbs);
  pages.OnGetGsName(bbs, u"zone 1");
  pages.OnConsoleMsg(bbs, u"inside");
  EXPECT_EQ(events.heard, (std::vector<std::string>{"new message", "server name zone 1"}));
  EXPECT_EQ(log.Trace().find("LOG: inside"), std::string::npos);

  events.heard.clear();
  config.im.titleSuffix = u" - VIP";
  pages.ToggleImWindow(u"http://s/im", u"VIP", false);
  WebPage* im = pages.ImWindow();
  ASSERT_NE(im, nullptr);
  FakeBrowser& imBrowser = platform.BrowserOf(im);
  ASSERT_FALSE(Visible(im));
  pages.OnGetNewMsg(imBrowser);  // hidden: it waits minimised, flashing
  EXPECT_NE(log.Trace().find("webpage got new msg\n"), std::string::npos);
  EXPECT_TRUE(platform.windows[im->window].minimised);
  EXPECT_EQ(platform.flashes, 1);
  platform.windows[im->window].minimised = false;
  platform.foreground = im->window;
  pages.OnGetNewMsg(imBrowser);  // in front: the player sees it already
  EXPECT_NE(log.Trace().find("webpage got new msg, but window foreground"), std::string::npos);
  EXPECT_EQ(platform.flashes, 2);
  pages.OnGetGsName(imBrowser, u"zone 2");
  EXPECT_EQ(platform.windows[im->window].caption, "zone 2 - VIP");
  pages.ClosedByUser(*im);
  pages.RestoredByUser(*im);
  EXPECT_NE(log.Trace().find("webpage restored, clear blur"), std::string::npos);
  EXPECT_EQ(events.heard,
            (std::vector<std::string>{"new message", "server name zone 2", "blur cleared", "blur cleared"}));
}

// A new window and window.close() are acted on once the browser's call has
// returned: nothing happens inside it.
TEST_F(PageManagerTest, NewWindowsAndClosingWaitForTheBrowsersCallToReturn) {
  ZarvoTest::LogCapture log;
  main.window = platform.NewWindow(Rect::FromSize(100, 50, 1000, 700));
  WebPage* page = AddStartPage();
  pages.OnNewWindow(platform.BrowserOf(page), u"http://s/news/1");
  EXPECT_EQ(pages.PopupPage(), nullptr);
  platform.RunLater(pages);
  WebPage* popup = pages.PopupPage();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(platform.BrowserOf(popup).navigations, std::vector<std::string>{"http://s/news/1"});

  pages.OnWindowClosing(platform.BrowserOf(page));
  pages.OnWindowClosing(platform.BrowserOf(popup));
  EXPECT_TRUE(platform.closedByUser.empty());
  platform.RunLater(pages);
  EXPECT_EQ(platform.closedByUser, std::vector<WindowHandle>{popup->window});
  EXPECT_NE(log.Trace().find("asked to close its window, ignored"), std::string::npos);
}

// The manager's answer to a navigation about to begin: web addresses go
// ahead, others are cancelled by the browser, and a cancelled navigation
// leaves the page as it was.
TEST_F(PageManagerTest, NavigationsTheManagerCancels) {
  ZarvoTest::LogCapture log;
  platform.delegate = &pages;
  WebPage* page = AddStartPage();
  Visit(page, u"http://s/login");
  ASSERT_TRUE(Visible(page));
  FakeBrowser& browser = platform.BrowserOf(page);
  pages.NavigateStartPage(u"file:///C:/Windows/win.ini?user=me&password=secret");
  EXPECT_EQ(U8(browser.address), "http://s/login");
  EXPECT_TRUE(page->ready);
  EXPECT_TRUE(Visible(page));
  EXPECT_NE(log.Trace().find("navigation refused: file:///C:/Windows/win.ini\n"), std::string::npos);
  EXPECT_EQ(log.Trace().find("secret"), std::string::npos);
  // A frame of the page is refused the same, and leaves the page alone.
  EXPECT_TRUE(pages.OnBeforeNavigate(browser, u"\\\\host\\share\\page.html", true));
  EXPECT_TRUE(page->ready);
  // A web address goes ahead: the page hides until it has its document.
  pages.NavigateStartPage(u"http://s/servers");
  EXPECT_EQ(U8(browser.address), "http://s/servers");
  EXPECT_FALSE(page->ready);
  EXPECT_FALSE(Visible(page));
}
