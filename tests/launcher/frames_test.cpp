// Frame windows and what scripts declare in them.
#include "fake_windows.h"
#include "launcher/declarations.h"
#include "launcher/frames.h"
#include "launcher/launcher_script.h"

using namespace Zarvo;
using ZarvoTest::LauncherTest;

namespace {

// Calls one add-method on the slot; true when it added an entry there.
struct AddMethod {
  const char* name;
  void (*add)(LauncherHost& config, _dword slot);
  _dword (*count)(FrameWindow& frame);
};

const AddMethod kAddMethods[] = {
    {"addCloseButton", [](LauncherHost& c, _dword s) { AddCloseButton(c, 1, 2, 3, 4, u"RED.PNG", u"", u"", s); },
     [](FrameWindow& f) { return f.buttons.Length(); }},
    {"addMinimizeButton",
     [](LauncherHost& c, _dword s) { AddMinimizeButton(c, 1, 2, 3, 4, u"RED.PNG", u"", u"", s); },
     [](FrameWindow& f) { return f.buttons.Length(); }},
    {"addUserButton",
     [](LauncherHost& c, _dword s) { AddUserButton(c, 1, 2, 3, 4, u"", u"", u"", 1, nullptr, s); },
     [](FrameWindow& f) { return f.buttons.Length(); }},
    {"addLabel", [](LauncherHost& c, _dword s) { AddLabel(c.config, 0, 1, 2, 3, 4, u"t", u"", 0, 12, 0, s); },
     [](FrameWindow& f) { return f.labels.Length(); }},
    {"addCheckBox", [](LauncherHost& c, _dword s) { AddCheckBox(c, 0, 1, 2, 3, 4, s); },
     [](FrameWindow& f) { return f.checkBoxes.Length(); }},
    {"addComboBox", [](LauncherHost& c, _dword s) { AddComboBox(c, 0, 1, 2, 3, 4, u"", 0, 12, 0, s); },
     [](FrameWindow& f) { return f.comboBoxes.Length(); }},
    {"addHotkeyBox", [](LauncherHost& c, _dword s) { AddHotkeyBox(c, 0, 1, 2, 3, 4, u"", 0, 12, 0, s); },
     [](FrameWindow& f) { return f.hotkeyBoxes.Length(); }},
    {"addProgressBar",
     [](LauncherHost& c, _dword s) { AddProgressBar(c, 0, 1, 2, 3, 4, u"", 0, 12, 0, u"", u"", s); },
     [](FrameWindow& f) { return f.progressBars.Length(); }},
};

}  // namespace

TEST_F(LauncherTest, FrameSlots) {
  // Slot 0 exists before any script runs.
  ASSERT_TRUE(NewFrameWin(host, 0, u"launcher", 0, 0, 800, 600, 0));
  struct Case {
    _dword slot;
    bool filled;
  } cases[] = {{0, false}, {1, true}, {6, true}, {7, false}, {100, false}, {1, false}};
  for (const Case& c : cases)
    EXPECT_EQ(NewFrameWin(host, c.slot, u"second", 5, 6, 70, 80, 2), c.filled) << c.slot;
  EXPECT_EQ(config.frameWindows[0]->width, 800);
  EXPECT_EQ(config.frameWindows[0]->paintMode, 0);
  EXPECT_EQ(config.frameWindows[1]->paintMode, 2);
  EXPECT_TRUE(config.frameWindows[1]->followFrame);
  EXPECT_EQ(config.frameWindows[6]->slot, 6u);
  EXPECT_EQ(FindFrame(config, 7), nullptr);
  EXPECT_EQ(FindFrame(config, 3), nullptr);

  // Declaring the same slot twice keeps the first window and its entries.
  AddLabel(config, 4, 0, 0, 10, 10, u"kept", u"", 0, 12, 0, 1);
  WindowHandle first = config.frameWindows[1]->window;
  EXPECT_FALSE(NewFrameWin(host, 1, u"again", 0, 0, 10, 10, 0));
  EXPECT_EQ(config.frameWindows[1]->window, first);
  EXPECT_EQ(config.frameWindows[1]->labels.Length(), 1u);

  // A failed window creation leaves the slot empty.
  windows.failCreation = true;
  EXPECT_FALSE(NewFrameWin(host, 2, u"fails", 0, 0, 10, 10, 0));
  EXPECT_EQ(config.frameWindows[2], nullptr);

  // Destroying empties the slot and destroys the window.
  DestroyFrame(config, 1);
  EXPECT_EQ(config.frameWindows[1], nullptr);
  EXPECT_TRUE(windows.Called("destroy " + windows.Name(first)));
}

TEST_F(LauncherTest, AddMethodsNeedAFilledSlot) {
  Frame(0);
  Frame(4);
  for (const AddMethod& m : kAddMethods) {
    for (_dword slot : {0u, 4u, 3u, 7u, 9u}) {
      _dword before0 = m.count(*config.frameWindows[0]), before4 = m.count(*config.frameWindows[4]);
      m.add(host, slot);
      _dword added = m.count(*config.frameWindows[0]) - before0 + m.count(*config.frameWindows[4]) - before4;
      EXPECT_EQ(added, (slot == 0 || slot == 4) ? 1u : 0u) << m.name << " slot " << slot;
    }
  }
  // A user button on an empty slot is refused, so the binding makes no object.
  EXPECT_FALSE(AddUserButton(host, 0, 0, 1, 1, u"", u"", u"", 0, nullptr, 5));
}

TEST_F(LauncherTest, EntriesAsDeclared) {
  FrameWindow& frame = Frame(0);
  ZarvoLauncherButton* object = new ZarvoLauncherButton();  // the record owns it from here
  AddCloseButton(host, 10, 20, 30, 40, u"red.png", u"Green.Png", u"missing.png", 0);
  EXPECT_TRUE(AddUserButton(host, 1, 2, 3, 4, u"BLUE.PNG", u"notpng.png", u"", 7, object, 0));
  AddMinimizeButton(host, 0, 0, 5, 5, u"", u"", u"", 0);
  ASSERT_EQ(frame.buttons.Length(), 3u);
  const FrameButton& close = frame.buttons[0];
  EXPECT_EQ(close.kind, ButtonKind::Close);
  EXPECT_EQ(close.rect, (Rect{10, 20, 40, 60}));
  EXPECT_EQ(close.state, ButtonState::Normal);
  EXPECT_EQ(close.handCursor, 0u);
  ASSERT_TRUE(close.normal && close.hover);  // resource names match in any case
  EXPECT_EQ(close.normal->Width(), 4u);
  EXPECT_EQ(close.hover->Height(), 2u);
  EXPECT_FALSE(close.pressed);
  const FrameButton& user = frame.buttons[1];
  EXPECT_EQ(user.kind, ButtonKind::User);
  EXPECT_EQ(user.buttonObject, object);
  EXPECT_EQ(user.handCursor, 7u);
  EXPECT_TRUE(user.normal);
  EXPECT_FALSE(user.hover);  // bytes that do not decode leave the image absent
  EXPECT_EQ(frame.buttons[2].kind, ButtonKind::Minimize);

  AddLabel(config, 3, 5, 6, 100, 20, u"标签", u"", 0xFFEE00, 14, 7, 0);
  ASSERT_EQ(frame.labels.Length(), 1u);
  const FrameLabel& label = frame.labels[0];
  EXPECT_EQ(label.rect, (Rect{5, 6, 105, 26}));
  EXPECT_EQ(ToUtf8(label.text), "标签");
  EXPECT_TRUE(label.font.Empty());
  EXPECT_EQ(label.colour, 0xFFEE00u);
  EXPECT_EQ(label.fontHeight, 14);
  EXPECT_EQ(label.alignment, 7u);
  EXPECT_TRUE(SetLabelText(frame, 3, u"new"));
  EXPECT_FALSE(SetLabelText(frame, 4, u"none"));
  EXPECT_EQ(ToUtf8(frame.labels[0].text), "new");

  AddProgressBar(host, 0, 283, 162, 165, 14, u"黑体", 0xFFFFFF, 14, 1, u"RED.PNG", u"GREEN.PNG", 0);
  ASSERT_EQ(frame.progressBars.Length(), 1u);
  EXPECT_EQ(frame.progressBars[0].rect, (Rect{283, 162, 448, 176}));
  EXPECT_EQ(frame.progressBars[0].fraction, 0.0f);
  EXPECT_TRUE(frame.progressBars[0].filled && frame.progressBars[0].empty);
}

TEST_F(LauncherTest, BackgroundRegionAndResize) {
  FrameWindow& frame = Frame(2, 0);
  SetBackground(host, u"RED.PNG", 2);
  ASSERT_TRUE(frame.background);
  EXPECT_TRUE(windows.Called("render"));
  // A name no resource carries keeps the previous background.
  SetBackground(host, u"NOSUCH.PNG", 2);
  ASSERT_TRUE(frame.background);
  EXPECT_EQ(frame.background->Width(), 4u);
  SetBackground(host, u"GREEN.PNG", 2);
  EXPECT_EQ(frame.background->Width(), 2u);

  SetupRegion(host, u"NOSUCH.BIN", 2);
  EXPECT_EQ(frame.paintMode, 0);
  SetupRegion(host, u"REGION.BIN", 2);
  EXPECT_EQ(frame.paintMode, 1);
  EXPECT_TRUE(windows.Called("region 64"));

  // Four arguments mean slot 0.
  Frame(0);
  Resize(host, 11, 12, 300, 200, 0);
  EXPECT_EQ(windows.calls.back(), "move 11,12 300x200");
  windows.calls.clear();
  Resize(host, 1, 1, 1, 1, 5);
  EXPECT_TRUE(windows.calls.empty());
}

TEST_F(LauncherTest, ControlsTakeTheBossKeySettings) {
  FrameWindow& frame = Frame(2);
  config.bossKeyEnabled = true;
  config.bossKey = 0x642;  // Ctrl+Alt+B
  AddCheckBox(host, 0, 136, 102, 15, 15, 2);
  AddHotkeyBox(host, 0, 134, 54, 100, 26, u"黑体", 0xfff064, 12, 0xffff00, 2);
  AddComboBox(host, 5, 0, 0, 100, 20, u"宋体", 1, 16, 2, 2);
  config.bossKeyEnabled = false;
  AddCheckBox(host, 1, 0, 0, 15, 15, 2);
  EXPECT_TRUE(windows.Called("checkbox on"));
  EXPECT_TRUE(windows.Called("checkbox off"));
  EXPECT_TRUE(windows.Called("hotkeybox 1602"));
  EXPECT_TRUE(windows.Called("combobox 宋体 16"));
  EXPECT_TRUE(frame.checkBoxes[0].initialCheck);
  EXPECT_EQ(frame.checkBoxes[0].parent, frame.window);
  EXPECT_EQ(frame.hotkeyBoxes[0].colour1, 0xfff064u);
  EXPECT_EQ(frame.hotkeyBoxes[0].colour2, 0xffff00u);
  EXPECT_EQ(FindComboBox(frame, 5), &frame.comboBoxes[0]);
  EXPECT_EQ(FindComboBox(frame, 6), nullptr);

  EXPECT_TRUE(IsChecked(frame, 0));
  EXPECT_FALSE(IsChecked(frame, 1));
  EXPECT_FALSE(IsChecked(frame, 9));
  EXPECT_TRUE(SetBossCheck(frame, false));
  EXPECT_FALSE(IsChecked(frame, 0));
  EXPECT_EQ(GetHotkey(frame, 0), 0x642);
  EXPECT_TRUE(SetBossHotkey(frame, 0x441));
  EXPECT_EQ(GetHotkey(frame, 0), 0x441);
  EXPECT_EQ(GetHotkey(frame, 3), 0);
  FrameWindow& bare = Frame(3);
  EXPECT_FALSE(SetBossCheck(bare, true));
  EXPECT_FALSE(SetBossHotkey(bare, 1));
}

TEST_F(LauncherTest, SetProgressNeedsBarZero) {
  FrameWindow& frame = Frame(6);
  AddProgressBar(host, 1, 0, 0, 100, 10, u"", 0, 12, 0, u"", u"", 6);
  EXPECT_FALSE(SetProgress(frame, 0.5f));
  EXPECT_FALSE(windows.Called("progress"));
  AddProgressBar(host, 0, 0, 20, 100, 10, u"", 0, 12, 0, u"", u"", 6);
  EXPECT_TRUE(SetProgress(frame, 0.95f));
  EXPECT_EQ(frame.progressBars[1].fraction, 0.95f);
  EXPECT_EQ(frame.progressBars[0].fraction, 0.0f);
  EXPECT_EQ(windows.calls.back(), "progress 95");
}

TEST_F(LauncherTest, ShowPanel) {
  MainWindow& main = mainWindow;
  main.window = windows.NewHandle();
  windows.windows[main.window].rect = Rect{100, 50, 1100, 850};
  FrameWindow& prompt = Frame(3);
  AddLabel(config, 0, 0, 0, 10, 10, u"", u"", 0, 12, 0, 3);
  AddLabel(config, 1, 0, 0, 10, 10, u"", u"", 0, 12, 0, 3);

  ShowPanel(host, 3, 0, 0, false, u"caption", u"text", ConfirmPurpose::CleanCache);
  // Centred over the main window: (100 + 1100 - 400) / 2, (50 + 850 - 300) / 2.
  Rect r;
  ASSERT_TRUE(windows.WindowRect(prompt.window, r));
  EXPECT_EQ(r, (Rect{400, 300, 800, 600}));
  EXPECT_TRUE(windows.IsShown(prompt.window));
  EXPECT_EQ(config.pendingConfirm, ConfirmPurpose::CleanCache);
  EXPECT_EQ(ToUtf8(prompt.labels[0].text), "caption");
  EXPECT_EQ(ToUtf8(prompt.labels[1].text), "text");
  EXPECT_TRUE(windows.Called("focus"));

  // With force a visible panel moves and stays; without, it toggles off.
  ShowPanel(host, 3, 7, 9, true, u"", u"again", ConfirmPurpose::CleanCache);
  ASSERT_TRUE(windows.WindowRect(prompt.window, r));
  EXPECT_EQ(r, (Rect{7, 9, 407, 309}));
  EXPECT_TRUE(windows.IsShown(prompt.window));
  ShowPanel(host, 3, 0, 0, false, u"", u"", ConfirmPurpose::CleanCache);
  EXPECT_FALSE(windows.IsShown(prompt.window));

  // A different purpose hides the panel before showing it again.
  windows.calls.clear();
  ShowPanel(host, 3, 1, 1, true, u"", u"", ConfirmPurpose::Quit);
  ASSERT_GE(windows.calls.size(), 2u);
  EXPECT_TRUE(windows.Called("hide"));
  EXPECT_EQ(config.pendingConfirm, ConfirmPurpose::Quit);

  // The boss-key panel shows Ctrl alone when no boss key is set.
  FrameWindow& boss = Frame(2);
  AddCheckBox(host, 0, 0, 0, 15, 15, 2);
  AddHotkeyBox(host, 0, 0, 0, 15, 15, u"", 0, 12, 0, 2);
  config.bossKeyEnabled = true;
  ShowPanel(host, 2, 0, 0, false, u"", u"", ConfirmPurpose::None);
  EXPECT_TRUE(IsChecked(boss, 0));
  EXPECT_EQ(GetHotkey(boss, 0), 0x200);
  config.bossKey = 0x242;
  ShowPanel(host, 2, 0, 0, true, u"", u"", ConfirmPurpose::None);
  EXPECT_EQ(GetHotkey(boss, 0), 0x242);

  // An empty slot does nothing.
  windows.calls.clear();
  ShowPanel(host, 5, 0, 0, true, u"", u"", ConfirmPurpose::None);
  EXPECT_TRUE(windows.calls.empty());
}

// PanelPosition centres only when both coordinates are 0; otherwise it returns them unchanged,
// negative ones too.
TEST(Panels, Position) {
  struct Case {
    // x and y are the requested position, width and height the panel's size. In the first row
    // (1280 - 349) / 2 is 465.5, cut to 465, and (1024 - 164) / 2 is 430.
    _long x, y, width, height;
    Rect over;
    _long outX, outY;
  } cases[] = {
      {0, 0, 349, 164, {0, 0, 1280, 1024}, 465, 430},
      {0, 0, 101, 101, {0, 0, 200, 200}, 49, 49},  // integer division
      {0, 5, 100, 100, {0, 0, 1000, 1000}, 0, 5},  // only (0, 0) centres
      {-3, 0, 100, 100, {0, 0, 1000, 1000}, -3, 0},
  };
  for (const Case& c : cases) {
    // Left unset on purpose of the call: PanelPosition has to fill both, whichever way it decides.
    _long x, y;
    PanelPosition(c.x, c.y, c.width, c.height, c.over, x, y);
    EXPECT_EQ(x, c.outX);
    EXPECT_EQ(y, c.outY);
  }
  // Zero stands for no key and becomes 0x200, Ctrl alone; any key that is set, as in the next
  // line, passes through.
  EXPECT_EQ(PanelHotkey(0), 0x200u);
  EXPECT_EQ(PanelHotkey(0x441), 0x441u);
}

namespace {
// The pointers serve for comparison only, since the objects are already being deleted when they
// are added.
std::vector<ZarvoLauncherButton*> sReleased;
// A button object that tells when it is let go of (deleted).
class TellingButton : public ZarvoLauncherButton {
 public:
  ~TellingButton() override { sReleased.push_back(this); }
};
}  // namespace

TEST(LauncherConfigRecord, DefaultsAndEnd) {
  ZarvoTest::FakeWindows windows;
  sReleased.clear();
  ZarvoLauncherButton* object = new TellingButton();
  {
    LauncherHost host;
    LauncherConfig& config = host.config;
    windows.Fill(host.parts);
    EXPECT_EQ(config.windowFlags, 0x71u);
    EXPECT_EQ(config.width, 1200);
    EXPECT_EQ(config.height, 900);
    EXPECT_EQ(config.appSize, 900);
    EXPECT_EQ(config.appTimeout, 3000);
    EXPECT_EQ(config.mcType, McType::Web);
    EXPECT_EQ(ToUtf8(config.cleanCacheCaption), "提示");
    EXPECT_EQ(ToUtf8(config.exitPrompt), "是否确定退出微端？");
    EXPECT_EQ(ToUtf8(config.imMenuText), "VIP专线");
    ASSERT_TRUE(NewFrameWin(host, 0, u"", 0, 0, 800, 600, 0));
    ASSERT_TRUE(NewFrameWin(host, 5, u"", 0, 0, 10, 10, 1));
    AddUserButton(host, 0, 0, 1, 1, u"", u"", u"", 0, object, 5);
  }
  // The end of the record destroys the frame windows that still exist and
  // lets go of the button objects.
  int destroyed = 0;
  for (const std::string& c : windows.calls) destroyed += c.compare(0, 8, "destroy ") == 0;
  EXPECT_EQ(destroyed, 2);
  ASSERT_EQ(sReleased.size(), 1u);
  EXPECT_EQ(sReleased[0], object);
}
