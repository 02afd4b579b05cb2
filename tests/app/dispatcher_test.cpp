// The frame-window pre-filter and button handler: closing each kind of frame
// window, the quit question, the confirmation window, the plug-in button and
// user buttons' onClick.
#include "client/dispatcher.h"
#include "launcher/frames.h"
#include "script_fixture.h"
#include "tests/core/test_util.h"

using namespace Zarvo;
using ZarvoTest::ScriptTest;
using ZarvoTest::U8;

namespace {

std::vector<std::string> sServiceCalls;
bool sPluginSetupStarts = false;
bool sSetupTrusted = false;

// The fake window system, also counting the quit messages posted.
class AppWindows : public ZarvoTest::FakeWindows {
 public:
  void PostQuit() override { ++quits; }
  void MinimiseWindow(WindowHandle window) override { Log("minimise " + Name(window)); }
  int quits = 0;
};

// The pages and plug-ins, telling what is asked of them.
class AppParts : public PagesRole, public PluginsRole, public UpdatesRole {
 public:
  bool MayStartProgram(const _char* path, HeldFile* = _null) override {
    sServiceCalls.push_back("check " + U8(path));
    return sSetupTrusted;
  }
  PageSwitch SwitchLocation(const _char* url, bool restart) override {
    sServiceCalls.push_back("switch " + U8(url) + (restart ? " restart" : ""));
    return PageSwitch::NoPage;
  }
  bool RunPluginSetup(LauncherConfig&) override {
    sServiceCalls.push_back("plugin setup");
    return sPluginSetupStarts;
  }
};

// The core, telling the title-bar commands it runs.
class CommandClient : public Client {
 public:
  using Client::Client;
  void TitleBarCommand(CommandId id, const _char*, const _char*) override {
    sServiceCalls.push_back("command " + std::to_string(Number(id)));
  }
};

class DispatcherTest : public ScriptTest {
 protected:
  DispatcherTest() {
    // Frame window 0 again, made through this fixture's window system.
    config.frameWindows[0].reset();
    appWindows.Fill(config.parts);
    config.parts.pages = &parts;
    config.parts.plugins = &parts;
    config.parts.updates = &parts;
    NewFrameWin(config, 0, u"", 0, 0, 800, 600, 0);
    sServiceCalls.clear();
    sPluginSetupStarts = false;
    sSetupTrusted = false;
    config.title = u"天际战纪";
  }
  ~DispatcherTest() override {
    // The frames go while their window system and the script host live.
    for (auto& frame : config.frameWindows) frame.reset();
    config.parts = ClientParts();
    windows.Fill(config.parts);
  }
  bool Shown(_dword slot) { return appWindows.IsShown(FindFrame(config, slot)->window); }
  // What frame window 0 (or another) reports, through the pre-filter.
  bool Report(FrameEventKind kind, _dword slot = 0, FrameWindow* frame = nullptr) {
    FrameEvent event;
    event.kind = kind;
    event.slot = slot;
    return FrameEventPreFilter(client, event, frame ? *frame : *FindFrame(config, 0));
  }
  bool Close(_dword slot) { return Report(FrameEventKind::CloseRequested, 0, &Frame(slot)); }
  ClientState& App() { return client.state; }
  void ResetAppState() { client.state = ClientState(); }

  AppWindows appWindows;
  AppParts parts;
  CommandClient client{config};
};

}  // namespace

TEST_F(DispatcherTest, ClosingFrameWindows) {
  struct Case {
    _dword slot;
    bool yes;
    int quits;
    ExitState exitState;
    bool asked;
  } cases[] = {
      {0, false, 0, ExitState::Running, true},  // the question, answered No
      {0, true, 1, ExitState::Confirmed, true},
      {4, false, 1, ExitState::AtOnce, false},  // plug-in and progress windows end the program
      {5, false, 1, ExitState::AtOnce, false},
      {6, false, 1, ExitState::AtOnce, false},
      {2, false, 0, ExitState::Running, false},  // others are hidden
      {1, false, 0, ExitState::Running, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    ResetAppState();
    appWindows.quits = 0;
    appWindows.calls.clear();
    appWindows.answerYes = c.yes;
    FrameWindow& frame = Frame(c.slot);
    appWindows.ShowAndUpdate(frame.window);
    EXPECT_TRUE(Close(c.slot));  // always consumed
    EXPECT_EQ(appWindows.quits, c.quits);
    EXPECT_EQ(App().exitState, c.exitState);
    EXPECT_EQ(appWindows.Called("ask "), c.asked);
    if (c.asked) {
      EXPECT_TRUE(appWindows.Called("ask " + appWindows.Name(frame.window) + " 是否确定退出微端？ / 天际战纪"));
    }
    EXPECT_EQ(Shown(c.slot), c.slot < 3 && c.slot != 0 ? false : true);
  }
}

TEST_F(DispatcherTest, QuitQuestionOwnerAndRefusals) {
  FrameWindow& launcher = *FindFrame(config, 0);
  launcher.attachedPage = appWindows.NewHandle();
  appWindows.answerYes = true;
  // While the question is open a second request is refused without asking.
  App().exitState = ExitState::Asking;
  EXPECT_FALSE(ConfirmLeave(client, launcher.window, u""));
  EXPECT_FALSE(appWindows.Called("ask "));
  // The question belongs to the page floating over frame window 0.
  App().exitState = ExitState::Running;
  EXPECT_TRUE(ConfirmLeave(client, launcher.window, u""));
  EXPECT_TRUE(appWindows.Called("ask " + appWindows.Name(launcher.attachedPage)));
  // Leaving already decided: granted at once.
  appWindows.calls.clear();
  EXPECT_TRUE(ConfirmLeave(client, launcher.window, u""));
  EXPECT_FALSE(appWindows.Called("ask "));
  // An exit page replaces the question.
  ResetAppState();
  EXPECT_TRUE(ConfirmLeave(client, launcher.window, u"http://exit"));
  EXPECT_EQ(sServiceCalls, (std::vector<std::string>{"switch http://exit"}));
  EXPECT_EQ(App().exitState, ExitState::Running);
}

TEST_F(DispatcherTest, ConfirmationWindowDecidesLater) {
  Frame(3, 2);
  Exec("_launcher:addLabel(0, 1, 1, 10, 10, 'old', '', 0, 12, 0, 3); "
       "_launcher:addLabel(1, 1, 20, 10, 10, 'old', '', 0, 12, 0, 3)");
  EXPECT_TRUE(Close(0));
  EXPECT_EQ(appWindows.quits, 0);
  EXPECT_FALSE(appWindows.Called("ask "));
  EXPECT_TRUE(Shown(3));
  EXPECT_EQ(config.pendingConfirm, ConfirmPurpose::Quit);
  EXPECT_EQ(U8(FindLabel(*FindFrame(config, 3), 1)->text), "是否确定退出微端？");
  // Its OK button sends the confirmation to frame window 0.
  EXPECT_FALSE(Report(FrameEventKind::ConfirmAccepted, 3));
  EXPECT_FALSE(Shown(3));
  EXPECT_EQ(appWindows.quits, 1);
  EXPECT_EQ(App().exitState, ExitState::Confirmed);
  EXPECT_EQ(config.pendingConfirm, ConfirmPurpose::None);

  struct Case {
    _long purpose;
    std::vector<std::string> calls;
  } cases[] = {{0, {}}, {2, {}}, {3, {"command 1001"}}};
  for (const Case& c : cases) {
    sServiceCalls.clear();
    appWindows.quits = 0;
    config.pendingConfirm = ConfirmPurpose(c.purpose);
    ConfirmationAccepted(client, 3);
    EXPECT_EQ(sServiceCalls, c.calls) << c.purpose;
    EXPECT_EQ(appWindows.quits, 0);
    EXPECT_EQ(config.pendingConfirm, ConfirmPurpose::None);
  }
}

TEST_F(DispatcherTest, PluginSetupButton) {
  Frame(4, 0);
  Frame(5, 0);
  appWindows.ShowAndUpdate(FindFrame(config, 4)->window);
  // Nothing started: the stage ends.
  EXPECT_TRUE(Report(FrameEventKind::PluginSetupRequested));
  EXPECT_FALSE(Shown(4));
  EXPECT_FALSE(Shown(5));
  EXPECT_EQ(appWindows.quits, 1);
  // Started: the information window shows instead.
  sPluginSetupStarts = true;
  EXPECT_TRUE(Report(FrameEventKind::PluginSetupRequested));
  EXPECT_TRUE(Shown(5));
  EXPECT_EQ(appWindows.quits, 1);
  EXPECT_EQ(sServiceCalls, (std::vector<std::string>{"plugin setup", "plugin setup"}));
  // What the pre-filter does not handle is left to the window.
  EXPECT_FALSE(Report(FrameEventKind::Other, 2));
}

TEST_F(DispatcherTest, DownloadedSetupProgramIsCheckedRightBeforeItStarts) {
  // Replaced after it arrived: a setup program that fails the check is
  // deleted and never started; one that passes starts.
  WString dir = ZarvoTest::ScratchDir();
  WString saved = GetCurrentDir();
  ASSERT_TRUE(SetCurrentDir(dir));
  config.pluginUrl = u"http://127.0.0.1/zarvosetup.exe";
  Frame(4, 0);
  Frame(5, 0);
  ASSERT_TRUE(ZarvoTest::WriteBytes(u"zarvosetup.exe", "MZ someone else's program"));
  sPluginSetupStarts = true;
  EXPECT_TRUE(Report(FrameEventKind::PluginSetupRequested));
  EXPECT_EQ(sServiceCalls, (std::vector<std::string>{"check zarvosetup.exe"}));
  EXPECT_FALSE(FileExists(u"zarvosetup.exe"));
  EXPECT_FALSE(Shown(5));
  EXPECT_EQ(appWindows.quits, 1);

  sServiceCalls.clear();
  sSetupTrusted = true;
  ASSERT_TRUE(ZarvoTest::WriteBytes(u"zarvosetup.exe", "MZ the operator's program"));
  EXPECT_TRUE(Report(FrameEventKind::PluginSetupRequested));
  EXPECT_EQ(sServiceCalls, (std::vector<std::string>{"check zarvosetup.exe", "plugin setup"}));
  EXPECT_TRUE(Shown(5));
  SetCurrentDir(saved);
}

TEST_F(DispatcherTest, MainWindowNeverOverTheLauncher) {
  ZarvoTest::LogCapture log;
  mainWindow.window = appWindows.NewHandle();
  appWindows.ShowAndUpdate(mainWindow.window);
  FrameWindow& launcher = *FindFrame(config, 0);
  appWindows.ShowAndUpdate(launcher.window);
  // The pointer moved over the launcher: the trace names the message as the window had it.
  FrameEvent moved;
  moved.message = {0x200, 1, 2};
  EXPECT_FALSE(FrameEventPreFilter(client, moved, launcher));
  EXPECT_TRUE(appWindows.IsShown(mainWindow.window));  // the frame is not the stage yet
  App().frameShown = true;
  EXPECT_FALSE(FrameEventPreFilter(client, moved, launcher));
  EXPECT_FALSE(appWindows.IsShown(mainWindow.window));
  EXPECT_NE(log.Trace().find("[MC] !!!!!!Mainwindow 0x" + appWindows.Name(mainWindow.window) + " shown when frame 0x" +
                             appWindows.Name(launcher.window) + " shown, hide main msg 0x200(0x1,0x2)"),
            std::string::npos)
      << log.Trace();
}

TEST_F(DispatcherTest, Buttons) {
  ASSERT_TRUE(Exec(R"(
    clicked = 0
    local b = _launcher:addUserButton(10, 10, 20, 20, "", "", "", 1, 0)
    b.onClick = function() clicked = clicked + 1 end
    _launcher:addUserButton(40, 10, 20, 20, "", "", "", 1, 0)
  )"));
  FrameWindow& launcher = *FindFrame(config, 0);
  FrameButtonClicked(client, ButtonKind::User, launcher.buttons[0].buttonObject, launcher);
  FrameButtonClicked(client, ButtonKind::User, launcher.buttons[1].buttonObject, launcher);  // no handler
  FrameButtonClicked(client, ButtonKind::User, nullptr, launcher);
  EXPECT_EQ(Eval("clicked"), "1");

  FrameButtonClicked(client, ButtonKind::Minimize, nullptr, launcher);
  EXPECT_TRUE(appWindows.Called("minimise " + appWindows.Name(launcher.window)));

  // Close on frame window 0: the question, then the close message to it.
  appWindows.answerYes = false;
  FrameButtonClicked(client, ButtonKind::Close, nullptr, launcher);
  EXPECT_FALSE(appWindows.Called("close "));
  appWindows.answerYes = true;
  FrameButtonClicked(client, ButtonKind::Close, nullptr, launcher);
  EXPECT_TRUE(appWindows.Called("close " + appWindows.Name(launcher.window)));
  EXPECT_EQ(App().exitState, ExitState::Confirmed);

  ResetAppState();
  FrameWindow& boss = Frame(2, 2);
  appWindows.ShowAndUpdate(boss.window);
  FrameButtonClicked(client, ButtonKind::Close, nullptr, boss);
  EXPECT_FALSE(Shown(2));
  EXPECT_EQ(App().exitState, ExitState::Running);
  FrameButtonClicked(client, ButtonKind::Close, nullptr, Frame(6, 1));
  EXPECT_EQ(App().exitState, ExitState::AtOnce);
  EXPECT_EQ(appWindows.quits, 1);
}
