// The core's game rows: the refresh command by stage and login, the
// platform helper's messages, and messages left to the game; the
// parameter wait asked of the game only while a game address was found.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/game_commands.h"
#include "client/page_commands.h"
#include "client/stage_loop.h"
#include "core/strings.h"
#include "launcher/declarations.h"
#include "ui/window_events.h"

using namespace Zarvo;

namespace {

// The fakes for the game, the pages and the loop share this one log, so a test can check the order
// of calls across all of them. The fixture constructor clears it, and a test with several steps
// must clear it again before each check.
std::vector<std::string> sCalls;

class FakeGame : public GameRole {
 public:
  bool running = true;
  intptr_t answer = 0;
  bool GameRunning() override { return running; }
  void RefreshDirectGame(LauncherConfig&) override { sCalls.push_back("reload game"); }
  void AskGameToRefresh() override { sCalls.push_back("game asked to refresh"); }
  intptr_t SendLoaderMessage(_dword code, uintptr_t a1, uintptr_t a2) override {
    sCalls.push_back("game " + std::to_string(code) + " " + std::to_string(a1) + " " + std::to_string(a2));
    return answer;
  }
  bool SendPlatformMessage(LauncherConfig&, _long a, _long b, const _char* t1, const _char* t2) override {
    sCalls.push_back("platform " + std::to_string(a) + " " + std::to_string(b) + " [" + ToUtf8(t1) + "] [" +
                     ToUtf8(t2) + "]");
    return true;
  }
  GameParameterVerdict ReadGameParameters(const Array<PageParameter>& pairs, const _char* url) override {
    sCalls.push_back("read " + std::to_string(pairs.Length()) + " " + ToUtf8(url));
    return verdict;
  }
  GameParameterVerdict verdict = GameParameterVerdict::KeepWaiting;
  WindowHandle GameWindowHandle() override { return window; }
  void SetGameWindowShown(bool show) override { sCalls.push_back(show ? "show game" : "hide game"); }
  void FocusGameWindow() override { sCalls.push_back("focus game"); }
  void FitGameWindow(_long w, _long h) override { sCalls.push_back("fit " + std::to_string(w) + " " + std::to_string(h)); }
  void ResetParameterWait() override { sCalls.push_back("wait afresh"); }
  void GameWindowGoing(WindowHandle w) override { sCalls.push_back(w == window ? "game window going" : "other going"); }
  WindowHandle window = reinterpret_cast<WindowHandle>(uintptr_t(0x70));
};

class FakeUpdates : public UpdatesRole {
 public:
  void StartServerInfoDownload(LauncherConfig&, const _char* url) override { sCalls.push_back("info " + ToUtf8(url)); }
  void StartPluginSetupDownload(LauncherConfig&) override { sCalls.push_back("setup"); }
};

class FakePages : public PagesRole {
 public:
  WString StartPageUrl() override { return u"http://game.example/play"; }
  bool CollectGameParameters(Array<PageParameter>& pairs, WString& url) override {
    pairs.Append(PageParameter{u"liburl", u"http://cdn/x.lod"});
    url = StartPageUrl();
    return true;
  }
  void ReloadStartPage() override { sCalls.push_back("reload page"); }
  void HoldStartPageAsGamePage() override { sCalls.push_back("hold page"); }
  bool ResizePages() override {
    sCalls.push_back("resize pages");
    return true;
  }
  void ShowPageById(_long id, const _char*, bool create, bool) override {
    sCalls.push_back("page " + std::to_string(id) + (create ? " made" : ""));
  }
  PageSwitch SwitchLocation(const _char* url, bool restart) override {
    sCalls.push_back("switch " + ToUtf8(url) + (restart ? " restart" : ""));
    return PageSwitch::NoPage;
  }
};

class FakeDialogs : public Dialogs {
 public:
  void ShowError(WindowHandle, const _char* text, const _char* caption) override {
    sCalls.push_back("box [" + ToUtf8(caption) + "] " + ToUtf8(text));
  }
};

class FakeLoop : public MessageLoop {
 public:
  void PostQuit() override { sCalls.push_back("quit"); }
};

class GameRows : public ::testing::Test {
 protected:
  GameRows() : client(host) {
    host.parts.game = &game;
    host.parts.pages = &pages;
    host.parts.loop = &loop;
    host.parts.updates = &updates;
    host.parts.dialogs = &dialogs;
    config.mainWindow.window = mainWindow;
    sCalls.clear();
  }
  ~GameRows() override { config.mainWindow.window = nullptr; }
  // A message of window through the core's whole chain of rows.
  std::vector<std::string> Rows(WindowHandle window, _dword message, WParam wParam = 0, LParam lParam = 0) {
    sCalls.clear();
    LParam result = 0;
    client.MainWindowEvent(ReadMainWindowMessage(window, message, wParam, lParam), result);
    return sCalls;
  }
  WindowHandle mainWindow = reinterpret_cast<WindowHandle>(uintptr_t(0x50));
  LauncherHost host;
  LauncherConfig& config = host.config;
  FakeGame game;
  FakePages pages;
  FakeLoop loop;
  FakeUpdates updates;
  FakeDialogs dialogs;
  Client client;
};

}  // namespace

TEST_F(GameRows, RefreshByStageAndLogin) {
  struct Case {
    McType mcType;
    bool loginDone;
    std::vector<std::string> calls;
  } cases[] = {
      {McType::Game, false, {"reload game"}},
      {McType::Web, true, {"game asked to refresh"}},
      {McType::Web, false, {"wait afresh", "switch http://game.example/play restart", "quit"}},
  };
  for (const Case& c : cases) {
    sCalls.clear();
    config.mcType = c.mcType;
    client.state.loginDone = c.loginDone;
    client.state.refreshCount = 0;
    EXPECT_TRUE(RefreshGame(client));
    EXPECT_EQ(sCalls, c.calls);
    // A second refresh before the next game tick does nothing.
    sCalls.clear();
    EXPECT_TRUE(RefreshGame(client));
    EXPECT_TRUE(sCalls.empty());
    client.GameTickDone();
    EXPECT_EQ(client.state.refreshCount, 0);
  }
  game.running = false;
  EXPECT_FALSE(RefreshGame(client));
}

TEST_F(GameRows, PlatformEventsAndMessagesForTheGame) {
  PlatformMessageRecord both{3, 4, u"a", nullptr}, zero{0, 4, u"a", u"b"};
  LParam result = 0;
  MainEvent helper;
  helper.kind = MainEventKind::PlatformMessage;
  helper.record = &both;
  EXPECT_TRUE(GameWindowEvent(client, helper, result));
  helper.record = &zero;
  EXPECT_TRUE(GameWindowEvent(client, helper, result));  // sends nothing
  EXPECT_EQ(sCalls, (std::vector<std::string>{"platform 3 4 [a] []"}));

  // What nobody else knows goes to the game as the window had it.
  auto other = [](_dword message, WParam wParam, LParam lParam) {
    MainEvent event;
    event.message = {message, wParam, lParam};
    return event;
  };
  sCalls.clear();
  game.answer = 5;
  EXPECT_TRUE(GameWindowEvent(client, other(2000, 7, 8), result));
  EXPECT_EQ(result, 5);
  game.answer = 0;
  EXPECT_FALSE(GameWindowEvent(client, other(2001, 0, 0), result));
  EXPECT_EQ(sCalls, (std::vector<std::string>{"game 2000 7 8", "game 2001 0 0"}));
  game.running = false;
  sCalls.clear();
  EXPECT_FALSE(GameWindowEvent(client, other(2002, 0, 0), result));
  EXPECT_TRUE(sCalls.empty());
}

TEST_F(GameRows, ParameterWaitOnlyWhileAGameAddressWasFound) {
  struct Case {
    GameStage stage;
    bool asked, goesOn;
  } cases[] = {{GameStage::None, false, true}, {GameStage::AddressFound, true, true},
               // Complete: the quit message posted when the parameters were read ends
               // the loop; the idle routine ending it too would leave that message to
               // the next loop.
               {GameStage::ParametersComplete, false, true}};
  for (const Case& c : cases) {
    sCalls.clear();
    client.state.gameStage = c.stage;
    EXPECT_EQ(WaitForGameParameters(0, &client), c.goesOn);
    EXPECT_EQ(sCalls.size(), c.asked ? 1u : 0u);
  }
  client.state.gameStage = GameStage::AddressFound;
  client.GameParametersAbandoned();
  EXPECT_EQ(client.state.gameStage, GameStage::None);
}

// The web stage's loop sleeps until a message while nothing is pending: the
// wait may then have nothing to do, and must be woken for what it does do.
TEST_F(GameRows, ParameterWaitWakesOnlyForWhatItDoes) {
  struct Case {
    GameStage stage;
    _long flashItem;
    bool pending;
  } cases[] = {{GameStage::None, 0, false},
               {GameStage::AddressFound, 0, true},
               {GameStage::ParametersComplete, 0, false},
               {GameStage::None, Number(CommandId::Im), true}};  // the IM item blinks by the clock
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.stage));
    client.state.gameStage = c.stage;
    config.mainWindow.flashItem = c.flashItem;
    EXPECT_EQ(GameParametersPending(&client), c.pending);
    sCalls.clear();
    WaitForGameParameters(0, &client);
    // Nothing pending: the wait reads nothing either.
    if (!c.pending) {
      EXPECT_TRUE(sCalls.empty());
    }
  }
  config.mainWindow.flashItem = 0;
  // The page reaching the game address is a message: after it the wait is due.
  client.state.gameStage = GameStage::None;
  client.GameAddressFound(nullptr, u"http://game.example/play");
  EXPECT_TRUE(GameParametersPending(&client));
}

// What the core does with the game part's reading of the start page's pairs.
TEST_F(GameRows, ParameterVerdictsMoveTheStage) {
  struct Case {
    GameParameterVerdict verdict;
    const _char* infoServer;
    GameStage stage;
    std::vector<std::string> calls;
  } cases[] = {
      {GameParameterVerdict::KeepWaiting, u"", GameStage::AddressFound, {"read 1 http://game.example/play"}},
      {GameParameterVerdict::Abandoned, u"", GameStage::None, {"read 1 http://game.example/play"}},
      {GameParameterVerdict::ReloadPage, u"", GameStage::AddressFound,
       {"read 1 http://game.example/play", "reload page"}},
      {GameParameterVerdict::Complete, u"", GameStage::ParametersComplete,
       {"read 1 http://game.example/play", "setup", "hold page", "quit"}},
      {GameParameterVerdict::Complete, u"http://info/", GameStage::ParametersComplete,
       {"read 1 http://game.example/play", "info http://game.example/play", "hold page", "quit"}},
  };
  for (const Case& c : cases) {
    sCalls.clear();
    config.serverInfo[0] = c.infoServer;
    game.verdict = c.verdict;
    client.state.gameStage = GameStage::AddressFound;
    EXPECT_TRUE(WaitForGameParameters(0, &client));
    EXPECT_EQ(client.state.gameStage, c.stage);
    EXPECT_EQ(sCalls, c.calls);
  }
}

// The main window's rows that concern the game window (which runs the main
// window's procedure, so its messages come through the same rows).
TEST_F(GameRows, MainWindowRowsReachTheGameWindow) {
  typedef std::vector<std::string> Calls;
  WindowHandle view = game.window;
  game.answer = 0;
  // A click into the game gives it the keyboard, and the click goes on to it.
  EXPECT_EQ(Rows(view, 513, 1, 0x00100010), (Calls{"focus game", "game 513 1 1048592"}));
  EXPECT_EQ(Rows(view, 516), (Calls{"focus game", "game 516 0 0"}));
  // The main window's size: pages and the game window follow its client area;
  // minimised, only the pages are asked. The game window's own size is the game's.
  EXPECT_EQ(Rows(mainWindow, 5, 0, (400 << 16) | 640), (Calls{"resize pages", "fit 640 400"}));
  EXPECT_EQ(Rows(mainWindow, 5, 1, 0), (Calls{"resize pages"}));
  EXPECT_EQ(Rows(view, 5, 0, (400 << 16) | 640), (Calls{"game 5 0 26215040"}));
  // A granted close is the game's message 16 before the stage ends; a
  // refused one (the question is open) reaches nobody.
  client.state.exitState = ExitState::Asking;
  EXPECT_EQ(Rows(mainWindow, 16), Calls{});
  client.state.exitState = ExitState::AtOnce;
  EXPECT_EQ(Rows(mainWindow, 16), (Calls{"game 16 0 0", "quit"}));
  // The game window's end releases the loader first.
  EXPECT_EQ(Rows(view, 2), (Calls{"game window going"}));
  EXPECT_EQ(Rows(mainWindow, 2), (Calls{"game 2 0 0"}));
}

TEST_F(GameRows, GameItemAndPageItemsShowAndHideTheGameWindow) {
  typedef std::vector<std::string> Calls;
  struct Case {
    McType mcType;
    _long command;
    Calls calls;
  } cases[] = {
      {McType::Game, 1000, {"show game", "page -1", "focus game"}},
      {McType::Web, 1000, {"show game", "page -1 made", "focus game"}},
      {McType::Game, 1020, {"hide game", "page 1020 made"}},
  };
  for (const Case& c : cases) {
    sCalls.clear();
    config.mcType = c.mcType;
    client.TitleBarCommand(CommandId(c.command), u"", u"http://s/page");
    EXPECT_EQ(sCalls, c.calls);
  }
}

// A wait for the parameters begun before never counts after a location
// switch or the clean-up between stages.
TEST_F(GameRows, LocationSwitchAndCleanUpStartTheParameterWaitAfresh) {
  MoveStartPage(client, u"http://s/servers", false);
  EXPECT_EQ(sCalls, (std::vector<std::string>{"wait afresh", "switch http://s/servers"}));
  sCalls.clear();
  CleanUpBetweenStages(client);
  EXPECT_NE(std::find(sCalls.begin(), sCalls.end(), "wait afresh"), sCalls.end());
}

// A page engine module that did not load: nothing while only a hand-over
// runs (the copy step shows no page); once pages are needed the player is
// told which file and where the client comes from, once, and the client
// ends as after a failed start.
TEST_F(GameRows, MissingPageEngineIsToldOnceWhenPagesAreNeeded) {
  config.title = u"Demo";
  config.mcUrl = u"http://dl.example/zarvomc.exe";
  client.PageEngineMissing(u"zarvopage.dll");
  EXPECT_TRUE(sCalls.empty());
  EXPECT_EQ(client.state.exitState, ExitState::Running);
  client.PagesNeeded();
  ASSERT_EQ(sCalls.size(), 2u);
  EXPECT_EQ(sCalls[0].rfind("box [Demo] The file \"zarvopage.dll\" is missing", 0), 0u) << sCalls[0];
  EXPECT_NE(sCalls[0].find("http://dl.example/zarvomc.exe"), std::string::npos);
  EXPECT_EQ(sCalls[1], "quit");
  EXPECT_TRUE(client.state.failed);
  EXPECT_EQ(client.state.exitState, ExitState::AtOnce);
  sCalls.clear();
  client.PageEngineMissing(u"zarvopage.dll");  // another page: no second box
  EXPECT_TRUE(sCalls.empty());
}
