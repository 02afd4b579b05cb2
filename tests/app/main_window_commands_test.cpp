// The core's answers to the main window: the boss-key settings with the
// bytes of "mcconfig.ini", the boss-key toggle (panels, tray, audio mute),
// the title-bar commands of the window itself and the IM item messages.
#include "client/main_window_commands.h"
#include "client/dispatcher.h"
#include "core/file.h"
#include "launcher/frames.h"
#include "script_fixture.h"
#include "tests/core/test_util.h"
#include "ui/window_events.h"

using namespace Zarvo;
using ZarvoTest::U8;

namespace {

// What the core asks of the main window part.
class FakeMainWindow : public MainWindowRole {
 public:
  bool IsMaximised() override { return maximised; }
  void Restore() override { calls.push_back("restore"); }
  void StartFlash(_long command) override { calls.push_back("flash " + std::to_string(command)); }
  void RepaintTitleBar() override { calls.push_back("repaint title"); }
  bool ItemScreenRect(CommandId command, Rect& rect) override {
    if (command != CommandId::DropDown) return false;
    rect = Rect{300, 40, 330, 62};
    return true;
  }
  void MuteAudio(bool mute) override { calls.push_back(mute ? "mute" : "unmute"); }
  bool maximised = false;
  std::vector<std::string> calls;
};

// The pages' part of the boss key, into the same list.
class BossPages : public PagesRole {
 public:
  explicit BossPages(std::vector<std::string>& calls) : mCalls(calls) {}
  void HideForBossKey() override { mCalls.push_back("pages hidden"); }
  void ShowAfterBossKey() override { mCalls.push_back("pages back"); }

 private:
  std::vector<std::string>& mCalls;
};

class Windows : public ZarvoTest::FakeWindows {
 public:
  void PostQuit() override { ++quits; }
  void MinimiseWindow(WindowHandle w) override { Log("minimise " + Name(w)); }
  void MaximiseWindow(WindowHandle w) override { Log("maximise " + Name(w)); }
  bool AskOkCancel(WindowHandle owner, const _char* text, const _char* caption) override {
    Log("okcancel " + Name(owner) + " " + U8(text) + " / " + U8(caption));
    return true;
  }
  int quits = 0;
};

class MainWindowCommands : public ZarvoTest::ScriptTest {
 protected:
  MainWindowCommands() {
    config.frameWindows[0].reset();
    appWindows.Fill(host.parts);
    host.parts.mainWindow = &fake;
    NewFrameWin(host, 0, u"", 0, 0, 800, 600, 0);
    config.title = u"天际战纪";
    config.bossKeyPrompt = u"需要组合键";
    main = appWindows.NewHandle();
    config.mainWindow.window = main;
    appWindows.windows[main].rect = Rect::FromSize(100, 50, 1000, 700);
    // The boss-key panel with its check box and hot-key box (id 0).
    NewFrameWin(host, kBossKeyFrame, u"boss", 0, 0, 349, 164, 2);
    AddCheckBox(host, 0, 136, 102, 15, 15, kBossKeyFrame);
    AddHotkeyBox(host, 0, 134, 54, 100, 26, u"黑体", 0, 12, 0, kBossKeyFrame);
    dir = ZarvoTest::ScratchDir();
    saved = GetCurrentDir();
    SetCurrentDir(dir);
  }
  ~MainWindowCommands() override {
    SetCurrentDir(saved);
    for (auto& frame : config.frameWindows) frame.reset();
    host.parts = ClientParts();
    windows.Fill(host.parts);
  }
  // The IM item, hidden, showing "VIP" until a server name comes.
  void AddHiddenImItem() {
    TitleBarItem im;
    im.command = CommandId::Im;
    im.visibilityMask = 0;
    im.text = u"VIP";
    config.mainWindow.rightItems.Append(std::move(im));
  }
  void SetBossControls(_dword hotkey, bool check) {
    FrameWindow& boss = *FindFrame(config, kBossKeyFrame);
    appWindows.windows[boss.hotkeyBoxes[0].control].hotkey = hotkey;
    appWindows.windows[boss.checkBoxes[0].control].check = check;
  }
  // A message of the main window as the window reads it, through the rows.
  bool Message(_dword message, WParam wParam = 0, LParam lParam = 0) {
    return HandleMainWindowEvent(client, ReadMainWindowMessage(main, message, wParam, lParam));
  }
  // The main window asks the boss-key panel in slot to apply its boxes.
  bool ApplyBossKeyOf(_dword slot) {
    MainEvent event;
    event.kind = MainEventKind::BossKeyApplyRequested;
    event.window = main;
    event.slot = slot;
    return HandleMainWindowEvent(client, event);
  }
  bool Shown(WindowHandle w) { return appWindows.IsShown(w); }
  WindowHandle FrameHandle(_dword slot) { return FindFrame(config, slot)->window; }

  Windows appWindows;
  FakeMainWindow fake;
  Client client{host};
  WindowHandle main = _null;
  WString dir, saved;
};

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(char(v));
  return s;
}

}  // namespace

TEST_F(MainWindowCommands, BossKeySettings) {
  struct Case {
    const char* what;
    _dword hotkey;
    bool check;
    bool stored;  // the settings were applied and saved
    _dword bossKey;
    bool enabled;
    std::string file;
  } cases[] = {
      {"Ctrl+Alt+B, checked", 0x642, true, true, 0x642, true, Bytes({0x42, 6, 0, 0, 1, 0, 0, 0})},
      {"a key without a modifier, checked: refused", 0x42, true, false, 0x642, true, ""},
      {"a key without a modifier, cleared: 0", 0x42, false, true, 0, false, Bytes({0, 0, 0, 0, 0, 0, 0, 0})},
      {"Shift+F2, cleared: kept, not registered", 0x171, false, true, 0x171, false,
       Bytes({0x71, 1, 0, 0, 0, 0, 0, 0})},
  };
  WString file = dir + u"\\mcconfig.ini";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteFileForced(file);
    appWindows.calls.clear();
    appWindows.windows[FrameHandle(kBossKeyFrame)].shown = true;
    SetBossControls(c.hotkey, c.check);
    EXPECT_TRUE(ApplyBossKeyOf(kBossKeyFrame));
    EXPECT_EQ(config.bossKey, c.bossKey);
    EXPECT_EQ(config.bossKeyEnabled, c.enabled);
    if (c.stored) {
      EXPECT_EQ(ZarvoTest::ReadAllBytes(file), c.file);
      EXPECT_FALSE(Shown(FrameHandle(kBossKeyFrame)));
      EXPECT_FALSE(appWindows.Called("okcancel"));
    } else {
      // Without a prompt panel the warning is a box owned by the boss panel.
      EXPECT_FALSE(FileExists(file));
      EXPECT_TRUE(Shown(FrameHandle(kBossKeyFrame)));
      EXPECT_TRUE(appWindows.Called("okcancel " + appWindows.Name(FrameHandle(kBossKeyFrame)) + " 需要组合键 / 天际战纪"));
    }
  }
  // With the prompt panel the warning goes there, purpose 0.
  NewFrameWin(host, kPromptFrame, u"prompt", 0, 0, 300, 200, 2);
  AddLabel(config, 1, 0, 0, 100, 20, u"", u"", 0, 12, 0, kPromptFrame);
  config.pendingConfirm = ConfirmPurpose::Quit;
  SetBossControls(0x41, true);
  EXPECT_TRUE(ApplyBossKeyOf(kBossKeyFrame));
  EXPECT_TRUE(Shown(FrameHandle(kPromptFrame)));
  EXPECT_EQ(config.pendingConfirm, ConfirmPurpose::None);
  EXPECT_EQ(U8(FindLabel(*FindFrame(config, kPromptFrame), 1)->text), "需要组合键");
  // A slot above 6 names no frame window: nothing happens.
  EXPECT_TRUE(ApplyBossKeyOf(9));
}

TEST_F(MainWindowCommands, BossToggle) {
  BossPages pages(fake.calls);
  host.parts.pages = &pages;
  NewFrameWin(host, kDropDownFrame, u"list", 0, 0, 200, 300, 2);
  appWindows.windows[main].shown = true;
  appWindows.windows[FrameHandle(kDropDownFrame)].shown = true;
  appWindows.windows[FrameHandle(kBossKeyFrame)].shown = true;

  // While the launcher is on screen nothing happens.
  appWindows.windows[FrameHandle(kLauncherFrame)].shown = true;
  client.HotKey(0);
  EXPECT_TRUE(Shown(main));
  EXPECT_TRUE(fake.calls.empty());
  appWindows.windows[FrameHandle(kLauncherFrame)].shown = false;

  // The boss key hides the main window, the pages' top-level windows and the
  // panels and mutes; the panels stay hidden, the pages come back as they were.
  client.HotKey(0);
  EXPECT_FALSE(Shown(main));
  EXPECT_FALSE(Shown(FrameHandle(kDropDownFrame)));
  EXPECT_FALSE(Shown(FrameHandle(kBossKeyFrame)));
  client.HotKey(0);
  EXPECT_TRUE(Shown(main));
  EXPECT_FALSE(Shown(FrameHandle(kDropDownFrame)));
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"pages hidden", "mute", "pages back", "unmute"}));

  // The tray button hides; a press on the tray icon shows again (which
  // notifications are presses: ui_logic_tests).
  RunTitleBarCommand(client, CommandId(1011), u"", u"");
  EXPECT_FALSE(Shown(main));
  client.TrayIconPressed();
  EXPECT_TRUE(Shown(main));
}

TEST_F(MainWindowCommands, WindowCommands) {
  struct Case {
    _long command;
    bool maximised;
    std::string windowCall;  // first call on the window system, "" for none
    std::string mainCall;    // call on the main window part, "" for none
  } cases[] = {
      {1008, false, "maximise", ""}, {1008, true, "", ""}, {1009, true, "", "restore"},
      {1009, false, "", ""},         {1010, false, "minimise", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    appWindows.calls.clear();
    fake.calls.clear();
    fake.maximised = c.maximised;
    RunTitleBarCommand(client, CommandId(c.command), u"", u"");
    bool found = false;
    for (const std::string& call : appWindows.calls)
      if (call == c.windowCall + " " + appWindows.Name(main)) found = true;
    EXPECT_EQ(found, !c.windowCall.empty());
    EXPECT_EQ(fake.calls, c.mainCall.empty() ? std::vector<std::string>() : std::vector<std::string>{c.mainCall});
  }

  // The drop-down list opens under its item and closes again.
  NewFrameWin(host, kDropDownFrame, u"list", 0, 0, 200, 300, 2);
  WindowHandle list = FrameHandle(kDropDownFrame);
  RunTitleBarCommand(client, CommandId(1015), u"", u"");
  EXPECT_TRUE(Shown(list));
  EXPECT_EQ(appWindows.windows[list].rect.left, 300);
  EXPECT_EQ(appWindows.windows[list].rect.top, 62);
  RunTitleBarCommand(client, CommandId(1014), u"", u"");
  EXPECT_FALSE(Shown(list));

  // The boss-key item toggles its panel, filled with the current key.
  config.bossKey = 0;
  config.bossKeyEnabled = true;
  RunTitleBarCommand(client, CommandId(1017), u"", u"");
  FrameWindow& boss = *FindFrame(config, kBossKeyFrame);
  EXPECT_TRUE(Shown(boss.window));
  EXPECT_EQ(appWindows.windows[boss.hotkeyBoxes[0].control].hotkey, 0x200u);
  EXPECT_TRUE(appWindows.windows[boss.checkBoxes[0].control].check);
  RunTitleBarCommand(client, CommandId(1017), u"", u"");
  EXPECT_FALSE(Shown(boss.window));

  // The clean item's question belongs to the main window, not to the
  // launcher's page (which is hidden behind it).
  config.cleanCachePrompt = u"clean?";
  config.cleanCacheCaption = u"cache";
  appWindows.answerYes = false;
  RunTitleBarCommand(client, CommandId(1003), u"", u"");
  EXPECT_TRUE(appWindows.Called("ask " + appWindows.Name(main) + " clean? / cache"));

  // The close button asks, and quits on Yes.
  ZarvoTest::LogCapture log;
  appWindows.answerYes = true;
  RunTitleBarCommand(client, CommandId(1007), u"", u"");
  EXPECT_NE(log.Trace().find("[MC] Exit to \n"), std::string::npos) << log.Trace();
  EXPECT_TRUE(appWindows.Called("ask " + appWindows.Name(main)));
  EXPECT_EQ(appWindows.quits, 1);
}

// What the pages tell the core of the IM item's news does what the main
// window's messages of it do.
TEST_F(MainWindowCommands, WhatPagesTellOfTheImItem) {
  ZarvoTest::LogCapture log;
  AddHiddenImItem();
  client.PageNewMessage();
  client.PageServerName(u"一区");
  EXPECT_EQ(U8(config.mainWindow.rightItems[0].text), "一区");
  EXPECT_EQ(config.mainWindow.rightItems[0].visibilityMask, 255);
  client.PageBlurCleared();
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"flash 1012", "repaint title", "flash 0"}));
  EXPECT_EQ(log.Trace(), "[MC] Got new message\n[MC] Got gs name: 一区\n[MC] Clear blur state\n");
}

TEST_F(MainWindowCommands, MessagesOfTheMainWindow) {
  ZarvoTest::LogCapture log;
  AddHiddenImItem();

  EXPECT_TRUE(Message(1224));
  EXPECT_TRUE(Message(1225, WParam(u"一区")));
  EXPECT_EQ(U8(config.mainWindow.rightItems[0].text), "一区");
  EXPECT_EQ(config.mainWindow.rightItems[0].visibilityMask, 255);
  EXPECT_TRUE(Message(1225, 0));  // no name: the text stays
  EXPECT_EQ(U8(config.mainWindow.rightItems[0].text), "一区");
  EXPECT_TRUE(Message(1227));
  EXPECT_EQ(fake.calls,
            (std::vector<std::string>{"flash 1012", "repaint title", "repaint title", "flash 0"}));
  EXPECT_EQ(log.Trace(), "[MC] Got new message\n[MC] Got gs name: 一区\n[MC] Got gs name: \n[MC] Clear blur state\n");

  // 1128 hides a frame window below 7; 1092 quits at once.
  appWindows.windows[FrameHandle(kBossKeyFrame)].shown = true;
  EXPECT_TRUE(Message(1128, 7));
  EXPECT_TRUE(Shown(FrameHandle(kBossKeyFrame)));
  EXPECT_TRUE(Message(1128, kBossKeyFrame));
  EXPECT_FALSE(Shown(FrameHandle(kBossKeyFrame)));
  EXPECT_TRUE(Message(1092));
  EXPECT_EQ(client.state.exitState, ExitState::Confirmed);
  EXPECT_EQ(appWindows.quits, 1);

  // Closing the window: refused on No (handled, no quit), quits on Yes.
  client.state.exitState = ExitState::Running;
  EXPECT_TRUE(Message(16));
  EXPECT_EQ(appWindows.quits, 1);
  appWindows.answerYes = true;
  EXPECT_TRUE(Message(16));
  EXPECT_EQ(appWindows.quits, 2);

  // A press in the window hides the panels and is not consumed.
  appWindows.windows[FrameHandle(kBossKeyFrame)].shown = true;
  EXPECT_FALSE(Message(513));
  EXPECT_FALSE(Shown(FrameHandle(kBossKeyFrame)));
  EXPECT_FALSE(Message(12345));
}
