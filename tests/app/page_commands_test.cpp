// The main window's page rows and the title-bar commands on pages: what
// "_WM_INVOKE" commands do, closing with an exit page, the external
// object's messages and the pages' menu commands.
#include "client/dispatcher.h"
#include "client/page_commands.h"
#include "core/strings.h"
#include "script/variable.h"
#include "tests/core/test_util.h"
#include "tests/launcher/fake_windows.h"

using namespace Zarvo;

namespace {

// These tests feed window messages, commands and quit requests straight into the code under test,
// with no real window or browser behind it. One double writes page calls as lines of text into the
// shared list sPageCalls, the other counts quits and questions and can answer them. The fixture
// puts both into config.parts, and its Message and Invoke helpers play the window procedure's
// part. A test then compares the whole list or its last entry. The list outlives a single test, so
// the fixture's constructor empties it, and the table tests empty it again for each row.
std::vector<std::string> sPageCalls;

// Adds counters to the fake windows and lets a test set the combo box selection. With reentrant
// set it also makes a second quit request from inside the question.
class QuitCountingWindows : public ZarvoTest::FakeWindows {
 public:
  void PostQuit() override { ++quits; }
  // Counts first and answers last, so the nested ConfirmLeave runs while the outer question is
  // still open. If the nested call asked again it would come back here without end.
  bool AskYesNo(WindowHandle owner, const _char* text, const _char* caption) override {
    ++questions;
    // A quit request while the box is open: refused.
    if (client && reentrant) reentrantAnswer = ConfirmLeave(*client, owner, u"");
    return FakeWindows::AskYesNo(owner, text, caption);
  }
  _long GetComboSelection(WindowHandle) override { return comboSelection; }
  int quits = 0, questions = 0;
  // -1 stands for no selection, so a test that leaves it alone behaves as if nothing had been
  // picked.
  _long comboSelection = -1;
  Client* client = nullptr;
  // reentrantAnswer starts as true, so a false seen afterwards proves that the nested request
  // really ran and was refused.
  bool reentrant = false, reentrantAnswer = true;
};

class RecordingPages : public PagesRole {
 public:
  PageSwitch SwitchLocation(const _char* url, bool restart) override {
    sPageCalls.push_back("switch " + ToUtf8(url) + (restart ? " restart" : ""));
    return frameNext ? PageSwitch::ToFrame : PageSwitch::ToWeb;
  }
  bool ResizePages() override {
    sPageCalls.push_back("resize");
    return true;
  }
  bool OpenPopupPage(_long x, _long y, _long w, _long h, const _char* title,
                     const _char* url) override {
    sPageCalls.push_back("popup " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" +
                         std::to_string(h) + " " + ToUtf8(title) + " " + ToUtf8(url));
    return true;
  }
  void ShowPageById(_long id, const _char* url, bool create, bool hideOnLoad) override {
    sPageCalls.push_back("page " + std::to_string(id) + " " + ToUtf8(url) + (create ? " create" : "") +
                         (hideOnLoad ? " hide-on-load" : ""));
  }
  void ToggleImWindow(const _char* url, const _char* title, bool) override {
    sPageCalls.push_back("im " + ToUtf8(url) + " " + ToUtf8(title));
  }
  void RefreshVisiblePage() override { sPageCalls.push_back("refresh visible"); }
  bool frameNext = false;
};

class PageCommandsTest : public ZarvoTest::LauncherTest {
 protected:
  PageCommandsTest() {
    sPageCalls.clear();
    quitWindows.Fill(config.parts);
    config.parts.pages = &pages;
    quitWindows.client = &client;
    main.window = reinterpret_cast<WindowHandle>(uintptr_t(0x500));
  }
  ~PageCommandsTest() override {
    for (auto& frame : config.frameWindows) frame.reset();
    config.parts = ClientParts();
    windows.Fill(config.parts);
  }
  // What the main window reports, through the pages' rows.
  bool Report(MainEventKind kind, _dword slot = 0, _dword control = 0) {
    MainEvent event;
    event.kind = kind;
    event.window = main.window;
    event.slot = slot;
    event.control = control;
    event.active = slot != 0;
    return PageWindowEvent(client, event);
  }
  bool Invoke(const _char* name, Variable* arguments) {
    MainEvent event;
    event.kind = MainEventKind::PageCommand;
    event.window = main.window;
    event.text = name;
    event.arguments = arguments;
    return PageWindowEvent(client, event);
  }

  MainWindow& main = config.mainWindow;
  QuitCountingWindows quitWindows;
  RecordingPages pages;
  Client client{config};
};

}  // namespace

// Names match by exact case, so "Refresh" belongs to the game. The configured kick name is tried
// before the built-in ones, which is why "refresh" can become a kick, and an empty kick name
// matches nothing, not even an empty command.
TEST(InvokeTest, CommandNames) {
  struct Case {
    const _char* name;
    const _char* kick;
    InvokeAction action;
  } cases[] = {
      {u"refresh", u"", InvokeAction::Refresh},     {u"Refresh", u"", InvokeAction::Game},
      {u"logindone", u"", InvokeAction::LoginDone}, {u"openvideo", u"", InvokeAction::OpenVideo},
      {u"kicked", u"kicked", InvokeAction::Kick},   {u"kicked", u"", InvokeAction::Game},
      {u"", u"", InvokeAction::Game},               {u"refresh", u"refresh", InvokeAction::Kick},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyInvoke(c.name, c.kick), c.action) << ToUtf8(c.name);
  // The exit page wins over the log-off page. With neither set the target is empty.
  EXPECT_EQ(KickTarget(u"http://exit", u"http://logoff"), WString(u"http://exit"));
  EXPECT_EQ(KickTarget(u"", u"http://logoff"), WString(u"http://logoff"));
  EXPECT_EQ(KickTarget(u"", u""), WString());
}

TEST_F(PageCommandsTest, InvokeCommands) {
  ZarvoTest::LogCapture log;
  // "refresh" without an argument list does nothing and keeps the stage.
  EXPECT_TRUE(Invoke(u"refresh", nullptr));
  EXPECT_TRUE(sPageCalls.empty());
  EXPECT_EQ(quitWindows.quits, 0);
  Variable arguments = Variable::NewArray();
  arguments.AddChild(Variable(u"http://s/servers"));
  EXPECT_TRUE(Invoke(u"refresh", &arguments));
  // The first argument is the address to go to, and the switch comes with one posted quit. The
  // earlier call without a list posted none.
  EXPECT_EQ(sPageCalls, std::vector<std::string>{"switch http://s/servers"});
  EXPECT_EQ(quitWindows.quits, 1);

  // "openvideo" wants six arguments.
  Variable five = Variable::NewArray();
  for (int i = 0; i < 5; ++i) five.AddChild(Variable(i));
  // A wrong count still uses the message up; the only trace of it is the log line with the count
  // found.
  EXPECT_TRUE(Invoke(u"openvideo", &five));
  EXPECT_NE(log.Trace().find("[MC] Open video param count error 5\n"), std::string::npos);
  Variable six = Variable::NewArray();
  for (int i : {10, 20, 300, 200}) six.AddChild(Variable(i));
  six.AddChild(Variable(u"Video"));
  six.AddChild(Variable(u"http://s/video"));
  EXPECT_TRUE(Invoke(u"openvideo", &six));
  EXPECT_EQ(sPageCalls.back(), "popup 10,20 300x200 Video http://s/video");
  // The caller's own list is changed: six arguments at 0 to 5, then the answer as a Boolean at
  // index 6.
  ASSERT_EQ(six.ChildCount(), 7u);  // the result after the arguments
  EXPECT_EQ(six.Child(6).Kind(), Variable::kBoolean);
  EXPECT_TRUE(six.Child(6).AsBoolean());

  EXPECT_TRUE(Invoke(u"logindone", nullptr));
  EXPECT_TRUE(client.state.loginDone);
  // Anything else is the game's.
  EXPECT_FALSE(Invoke(u"pluginok", nullptr));
  EXPECT_NE(log.Trace().find("[MC] _WM_INVOKE called, pluginok\n"), std::string::npos);
}

TEST_F(PageCommandsTest, KickGoesToTheExitPageOrLogsOff) {
  ZarvoTest::LogCapture log;
  config.kickFunc = u"kicked";
  EXPECT_TRUE(Invoke(u"kicked", nullptr));
  EXPECT_TRUE(sPageCalls.empty());  // nowhere to go
  config.server.logoutUrl = u"http://s/login";
  EXPECT_TRUE(Invoke(u"kicked", nullptr));
  config.exitUrl = u"http://s/servers";
  EXPECT_TRUE(Invoke(u"kicked", nullptr));
  EXPECT_EQ(sPageCalls, (std::vector<std::string>{"switch http://s/login", "switch http://s/servers"}));
  EXPECT_NE(log.Trace().find("[MC] Logoff to http://s/login\n"), std::string::npos);
  EXPECT_TRUE(Report(MainEventKind::LogOffRequested));
  EXPECT_EQ(sPageCalls.back(), "switch http://s/login");
  EXPECT_EQ(quitWindows.quits, 3);
}

TEST_F(PageCommandsTest, LeavingWithAnExitPageReturnsToIt) {
  config.exitUrl = u"http://s/servers?_t=1";
  pages.frameNext = true;
  // Values other than the defaults, so that the resets checked below can be seen.
  client.state.gameStage = GameStage::ParametersComplete;
  client.state.refreshCount = 1;
  EXPECT_TRUE(ConfirmLeave(client, main.window, config.exitUrl));
  EXPECT_EQ(sPageCalls, std::vector<std::string>{"switch http://s/servers?_t=1"});
  // With an exit page the user is not asked, and exitState stays Running because the client goes
  // on with another page.
  EXPECT_EQ(quitWindows.questions, 0);
  EXPECT_EQ(client.state.exitState, ExitState::Running);
  // The exit page is a frame address: the game is looked for afresh.
  EXPECT_EQ(client.state.gameStage, GameStage::None);
  EXPECT_EQ(client.state.refreshCount, 0);
}

TEST_F(PageCommandsTest, SecondQuitRequestWhileAskingIsRefused) {
  quitWindows.reentrant = true;
  quitWindows.answerYes = true;
  // With no exit page the question is asked, and the second request is made from inside it.
  EXPECT_TRUE(ConfirmLeave(client, main.window, u""));
  // Two requests but one question: the second was turned down before it could ask.
  EXPECT_EQ(quitWindows.questions, 1);
  EXPECT_FALSE(quitWindows.reentrantAnswer);
  EXPECT_EQ(client.state.exitState, ExitState::Confirmed);
}

TEST_F(PageCommandsTest, MainWindowFollowers) {
  EXPECT_TRUE(Report(MainEventKind::Resized));
  EXPECT_EQ(sPageCalls, std::vector<std::string>{"resize"});
  // Activation and moves are the window's too: not consumed.
  EXPECT_FALSE(Report(MainEventKind::ActivationChanged, 1));
  EXPECT_FALSE(Report(MainEventKind::Moved));
}

TEST_F(PageCommandsTest, TitleBarCommandsOnPages) {
  struct Case {
    _long command;
    const _char* url;
    const char* expected;
  } cases[] = {
      {1000, u"", "page -1  create"},  // the game item
      {1001, u"", "refresh visible"},
      {1012, u"http://s/im", "im http://s/im VIP"},
      {1100, u"http://s/bbs/", "page 1100 http://s/bbs/ create hide-on-load"},
  };
  config.imMenuText = u"VIP";
  for (const Case& c : cases) {
    sPageCalls.clear();
    EXPECT_TRUE(RunPageCommand(client, CommandId(c.command), u"", c.url)) << c.command;
    EXPECT_EQ(sPageCalls, std::vector<std::string>{c.expected}) << c.command;
  }
  // Not the pages' commands.
  for (CommandId command : {CommandId::OpenUrl, CommandId::Shortcut, CommandId::Boss, CommandId::Tray})
    EXPECT_FALSE(RunPageCommand(client, command, u"", u"")) << Number(command);
  // In the game stage the start page is shown, never made.
  config.mcType = McType::Game;
  sPageCalls.clear();
  RunPageCommand(client, CommandId::Game, u"", u"");
  EXPECT_EQ(sPageCalls, std::vector<std::string>{"page -1 "});
}

TEST_F(PageCommandsTest, ChangeServer) {
  ZarvoTest::LogCapture log;
  config.server.serverNames.Append(WString(u"一区 天际"));
  config.server.serverNames.Append(WString(u"二区 星河"));
  config.server.serverUrls.Append(WString(u"http://s/game/?sid=s1"));
  config.server.serverUrls.Append(WString(u"http://s/game/?sid=s2"));
  config.server.serverName = u"一区 天际";
  FrameWindow& panel = Frame(1);
  FrameComboBox combo;
  combo.id = 7;
  combo.control = reinterpret_cast<WindowHandle>(uintptr_t(0x700));
  panel.comboBoxes.Append(combo);
  FrameLabel label;
  panel.labels.Append(label);
  struct Case {
    _long selection;
    bool yes;
    const char* expected;  // the location switch, or "" for none
  } cases[] = {
      {-1, true, ""},                                  // nothing selected
      {2, true, ""},                                   // past the list
      {0, false, ""},                                  // the same server, and No
      {0, true, "switch http://s/game/?sid=s1 restart"},  // the same server, and Yes
      {1, false, "switch http://s/game/?sid=s2 restart"},
  };
  for (const Case& c : cases) {
    sPageCalls.clear();
    quitWindows.answerYes = c.yes;
    quitWindows.comboSelection = c.selection;
    EXPECT_TRUE(Report(MainEventKind::ChangeServerRequested, 1, 7));
    EXPECT_EQ(sPageCalls, c.expected[0] ? std::vector<std::string>{c.expected} : std::vector<std::string>{})
        << c.selection;
  }
  EXPECT_EQ(config.server.serverName, WString(u"二区 星河"));
  EXPECT_EQ(panel.labels[0].text, WString(u"二区 星河"));
  EXPECT_NE(log.Trace().find("[MC] Change server to 二区 星河\n"), std::string::npos);
}
