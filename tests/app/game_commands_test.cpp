// The core's game rows: the refresh command by stage and login, page
// command 1281 to the platform helper, and messages left to the game; the
// parameter wait asked of the game only while a game address was found.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/game_commands.h"
#include "client/stage_loop.h"
#include "core/strings.h"
#include "launcher/declarations.h"

using namespace Zarvo;

namespace {

std::vector<std::string> sCalls;

class FakeGame : public GameRole {
 public:
  bool running = true;
  intptr_t answer = 0;
  bool GameRunning() override { return running; }
  void RefreshDirectGame(LauncherConfig&) override { sCalls.push_back("reload game"); }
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
  PageSwitch SwitchLocation(const _char* url, bool restart) override {
    sCalls.push_back("switch " + ToUtf8(url) + (restart ? " restart" : ""));
    return PageSwitch::NoPage;
  }
};

class FakeLoop : public MessageLoop {
 public:
  void PostQuit() override { sCalls.push_back("quit"); }
};

class GameRows : public ::testing::Test {
 protected:
  GameRows() : client(config) {
    config.parts.game = &game;
    config.parts.pages = &pages;
    config.parts.loop = &loop;
    config.parts.updates = &updates;
    sCalls.clear();
  }
  LauncherHost config;
  FakeGame game;
  FakePages pages;
  FakeLoop loop;
  FakeUpdates updates;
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
      {McType::Web, true, {"game 1091 1 0"}},
      {McType::Web, false, {"switch http://game.example/play restart", "quit"}},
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
  EXPECT_TRUE(GameMessage(client, nullptr, kPlatformEventMessage, WParam(&both), 0, result));
  EXPECT_TRUE(GameMessage(client, nullptr, kPlatformEventMessage, WParam(&zero), 0, result));  // sends nothing
  EXPECT_EQ(sCalls, (std::vector<std::string>{"platform 3 4 [a] []"}));

  sCalls.clear();
  game.answer = 5;
  EXPECT_TRUE(GameMessage(client, nullptr, 2000, 7, 8, result));
  EXPECT_EQ(result, 5);
  game.answer = 0;
  EXPECT_FALSE(GameMessage(client, nullptr, 2001, 0, 0, result));
  EXPECT_EQ(sCalls, (std::vector<std::string>{"game 2000 7 8", "game 2001 0 0"}));
  game.running = false;
  sCalls.clear();
  EXPECT_FALSE(GameMessage(client, nullptr, 2002, 0, 0, result));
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
