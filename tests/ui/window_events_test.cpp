// What the windows' messages mean to the core: each number the frame
// windows and the main window answer becomes its event with its values, and
// everything else stays the game's with the message as it came.
#include <gtest/gtest.h>

#include "ui/window_events.h"

using namespace Zarvo;

namespace {

WindowHandle Window() { return reinterpret_cast<WindowHandle>(uintptr_t(0x40)); }

}  // namespace

TEST(WindowEvents, FrameMessages) {
  struct Case {
    _dword message;
    WParam wParam;
    FrameEventKind kind;
    _dword slot;
  } cases[] = {
      {16, 0, FrameEventKind::CloseRequested, 0},
      {1127, 3, FrameEventKind::ConfirmAccepted, 3},
      {1129, 4, FrameEventKind::PluginSetupRequested, 0},
      // The main window's own: a frame window leaves them alone.
      {1126, 2, FrameEventKind::Other, 0},
      {1128, 4, FrameEventKind::Other, 0},
      {0x200, 1, FrameEventKind::Other, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    FrameEvent event = ReadFrameMessage(c.message, c.wParam, 9);
    EXPECT_EQ(event.kind, c.kind);
    EXPECT_EQ(event.slot, c.slot);
    EXPECT_EQ(event.message.message, c.message);
    EXPECT_EQ(event.message.wParam, c.wParam);
    EXPECT_EQ(event.message.lParam, 9);
  }
}

TEST(WindowEvents, MainWindowMessages) {
  struct Case {
    _dword message;
    WParam wParam;
    LParam lParam;
    MainEventKind kind;
    _dword slot, control;
  } cases[] = {
      {6, 0, 0, MainEventKind::ActivationChanged, 0, 0},
      {71, 0, 0, MainEventKind::Moved, 0, 0},
      {16, 0, 0, MainEventKind::CloseRequested, 0, 0},
      {161, 2, 0, MainEventKind::CaptionPressed, 0, 0},
      {513, 1, 0x00100010, MainEventKind::LeftPressed, 0, 0},
      {516, 2, 0, MainEventKind::RightPressed, 0, 0},
      {514, 0, 0, MainEventKind::ButtonReleased, 0, 0},
      {517, 0, 0, MainEventKind::ButtonReleased, 0, 0},
      {2, 0, 0, MainEventKind::Destroyed, 0, 0},
      {1092, 0, 0, MainEventKind::CloseNotified, 0, 0},
      {1124, 1, 7, MainEventKind::ChangeServerRequested, 1, 7},
      {1125, 0, 0, MainEventKind::LogOffRequested, 0, 0},
      {1126, 2, 5, MainEventKind::BossKeyApplyRequested, 2, 5},
      {1127, 3, 0, MainEventKind::ConfirmAccepted, 3, 0},
      {1128, 65535, 0, MainEventKind::FrameCloseRequested, 65535, 0},
      {1224, 0, 0, MainEventKind::NewMessageArrived, 0, 0},
      {1227, 0xF120, 0, MainEventKind::BlurCleared, 0, 0},
      // Not the main window's: plug-in setup is a frame window's, 1091 and
      // the rest are the game's.
      {1129, 4, 0, MainEventKind::Other, 0, 0},
      {1091, 1, 0, MainEventKind::Other, 0, 0},
      {0x100, 0x41, 0, MainEventKind::Other, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    MainEvent event = ReadMainWindowMessage(Window(), c.message, c.wParam, c.lParam);
    EXPECT_EQ(event.kind, c.kind);
    EXPECT_EQ(event.window, Window());
    EXPECT_EQ(event.slot, c.slot);
    EXPECT_EQ(event.control, c.control);
    // The game gets what it would have got.
    EXPECT_EQ(event.message.message, c.message);
    EXPECT_EQ(event.message.wParam, c.wParam);
    EXPECT_EQ(event.message.lParam, c.lParam);
  }
  EXPECT_TRUE(ReadMainWindowMessage(Window(), 6, 1, 0).active);
  EXPECT_TRUE(ReadMainWindowMessage(Window(), 6, 2, 0).active);  // activated by a click
  EXPECT_FALSE(ReadMainWindowMessage(Window(), 6, 0, 0).active);
}

TEST(WindowEvents, ValuesTheMessagesCarry) {
  // The size: the client area's width and height, or minimised.
  MainEvent size = ReadMainWindowMessage(Window(), 5, 0, (400 << 16) | 640);
  EXPECT_EQ(size.kind, MainEventKind::Resized);
  EXPECT_EQ(size.width, 640);
  EXPECT_EQ(size.height, 400);
  EXPECT_FALSE(size.minimised);
  EXPECT_TRUE(ReadMainWindowMessage(Window(), 5, 1, 0).minimised);
  EXPECT_FALSE(ReadMainWindowMessage(Window(), 5, 2, 0).minimised);  // maximised

  // The server name and "_WM_INVOKE" pass their texts; none reads as "".
  const _char* name = u"二区 星河";
  MainEvent server = ReadMainWindowMessage(Window(), 1225, WParam(name), 0);
  EXPECT_EQ(server.kind, MainEventKind::ServerNameChanged);
  EXPECT_EQ(server.text, name);
  EXPECT_EQ(WString(ReadMainWindowMessage(Window(), 1225, 0, 0).text), WString(u""));
  Variable* list = reinterpret_cast<Variable*>(uintptr_t(0x80));
  MainEvent invoke = ReadMainWindowMessage(Window(), 1086, WParam(u"refresh"), LParam(list));
  EXPECT_EQ(invoke.kind, MainEventKind::PageCommand);
  EXPECT_EQ(WString(invoke.text), WString(u"refresh"));
  EXPECT_EQ(invoke.arguments, list);
  EXPECT_EQ(WString(ReadMainWindowMessage(Window(), 1086, 0, 0).text), WString(u""));

  // The platform helper's record.
  PlatformMessageRecord* record = reinterpret_cast<PlatformMessageRecord*>(uintptr_t(0x90));
  MainEvent helper = ReadMainWindowMessage(Window(), 1281, WParam(record), 0);
  EXPECT_EQ(helper.kind, MainEventKind::PlatformMessage);
  EXPECT_EQ(helper.record, record);
}

TEST(WindowEvents, TrayIconPress) {
  struct Case {
    WParam icon;
    LParam mouse;
    bool press;
  } cases[] = {{0, 513, true}, {0, 512, false} /* the pointer moved over it */, {0, 514, false}, {1, 513, false}};
  for (const Case& c : cases) EXPECT_EQ(IsTrayIconPress(c.icon, c.mouse), c.press) << c.icon << " " << c.mouse;
}
