// The main window on Windows: styles and sizes at creation with their log
// lines, the client area under the custom title bar, the menu bar and its
// commands, the minimum size, the hit test, the close path nobody consumes,
// the game view and the audio mute.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "launcher/declarations.h"
#include "launcher/properties.h"
#include "tests/core/test_util.h"
#include "ui/ui.h"
#include "ui/win32_internal.h"

using namespace Zarvo;

namespace {

struct Events : NoClientEvents {
  std::vector<std::string> commands;
  bool consumeClose = false;
  void TitleBarCommand(CommandId command, const _char* text, const _char* url) override {
    commands.push_back(std::to_string(Number(command)) + " " + ToUtf8(text) + " " + ToUtf8(url));
  }
  bool MainWindowEvent(const MainEvent& event, LParam& result) override {
    result = 0;
    return event.kind == MainEventKind::CloseRequested && consumeClose;
  }
};

class MainWindow32 : public ::testing::Test {
 protected:
  MainWindow32() {
    desktop.Fill(config.parts);
    role.Fill(config.parts);
    config.parts.Connect(events);
    config.title = u"Zarvo Test";
  }
  ~MainWindow32() override {
    if (main.window) DestroyWindow(static_cast<HWND>(main.window));
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  HWND Window() { return static_cast<HWND>(main.window); }
  RECT Outer() {
    RECT rc;
    GetWindowRect(Window(), &rc);
    return rc;
  }
  void DeclareTitleBar() {
    SetBorderWidth(config, 3);
    SetCustomMenuBarMargins(config, 24, 150, 97, 2);
    SetCustomTitleBarBackground(config, u"bg_top_l.png", u"bg_top_m.png", u"bg_top_r.png");
    AddCustomCloseButton(config, 1, u"gameclose01.png", u"gameclose02.png", u"gameclose03.png", u"");
    AddCustomBossMenu(config, true, 1, u"BUTTON_BOSS_UP.png", u"BUTTON_BOSS_hover.png", u"BUTTON_BOSS_UP.png",
                      u"", 2, u"");
  }

  Win32Desktop desktop;
  Win32MainWindow role;
  Events events;
  LauncherHost config;
  MainWindow& main = config.mainWindow;
};

}  // namespace

TEST_F(MainWindow32, StylesAndSizesAtCreation) {
  struct Case {
    _dword flags;
    bool custom;
    DWORD present, absent;
    bool moved;  // outer size = the given size
  } cases[] = {
      {0x71, false, WS_CAPTION | WS_SYSMENU | WS_MAXIMIZEBOX | WS_MINIMIZEBOX | WS_THICKFRAME, WS_POPUP, true},
      {0x71, true, WS_CAPTION | WS_THICKFRAME, WS_SYSMENU | WS_MAXIMIZEBOX | WS_MINIMIZEBOX, true},
      {0xF1, false, WS_CAPTION, WS_THICKFRAME, true},
      {0x171, false, WS_CAPTION | WS_THICKFRAME, 0, false},  // maximised at start: not moved
      {0x70, false, WS_POPUP, WS_CAPTION, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    if (main.window) DestroyWindow(Window());
    main.titleLeft.reset();
    if (c.custom) DeclareTitleBar();
    config.windowFlags = c.flags;
    ZarvoTest::LogCapture log;
    ASSERT_TRUE(role.Create(config, 40, 30, 800, 600));
    ASSERT_NE(main.window, nullptr);
    DWORD style = DWORD(GetWindowLongW(Window(), GWL_STYLE));
    EXPECT_EQ(style & c.present, c.present);
    EXPECT_EQ(style & c.absent, 0u);
    EXPECT_EQ(main.thickFrame, (c.flags & 0x80) == 0);
    EXPECT_FALSE(IsWindowVisible(Window()));
    RECT rc = Outer();
    if (c.moved) {
      EXPECT_EQ(rc.right - rc.left, 800);
      EXPECT_EQ(rc.bottom - rc.top, 600);
      std::string handle = ToUtf8(Format(u"0x%x", uintptr_t(main.window)));
      EXPECT_EQ(log.Trace(), "[MC] Move main window " + handle + " at creation to 40, 30, 800, 600\n[MC] Move main window " +
                                 handle + " at creation to 40, 30, 800, 600 done\n");
    } else {
      RECT client;
      GetClientRect(Window(), &client);
      EXPECT_EQ(client.right, 800);  // the configured client size
      EXPECT_EQ(log.Trace(), "");
    }
  }
}

TEST_F(MainWindow32, ClientAreaUnderTheCustomTitleBar) {
  DeclareTitleBar();
  ASSERT_TRUE(role.Create(config, 40, 30, 900, 650));
  RECT rc = Outer(), client;
  GetClientRect(Window(), &client);
  POINT origin = {0, 0};
  ClientToScreen(Window(), &origin);
  EXPECT_EQ(origin.x - rc.left, 3);
  EXPECT_EQ(origin.y - rc.top, 3 + 52);
  EXPECT_EQ(rc.right - (origin.x + client.right), 3);
  EXPECT_EQ(rc.bottom - (origin.y + client.bottom), 3);

  // The item row below the system caption answers as caption; the client as client.
  LRESULT row = SendMessageW(Window(), WM_NCHITTEST, 0, MAKELPARAM(rc.left + 500, rc.top + 40));
  EXPECT_EQ(row, HTCAPTION);
  LRESULT inside = SendMessageW(Window(), WM_NCHITTEST, 0, MAKELPARAM(origin.x + 10, origin.y + 10));
  EXPECT_EQ(inside, HTCLIENT);
  // No system menu with the custom title bar: the right button is answered.
  EXPECT_EQ(SendMessageW(Window(), WM_NCRBUTTONDOWN, HTCAPTION, MAKELPARAM(rc.left + 500, rc.top + 10)), 1);
}

TEST_F(MainWindow32, MenuBarAndMinimumSize) {
  AddGameMenu(config, u"Game", 0, false);
  AddURLMenu(config, 7, u"Home", u"http://127.0.0.1/home", 0, true);
  SetMinSize(config, 970, 0);
  ASSERT_TRUE(role.Create(config, 40, 30, 800, 600));
  role.BuildMenuBar(config);
  EXPECT_EQ(config.menuItems.Length(), 0u);
  HMENU bar = GetMenu(Window());
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(GetMenuItemCount(bar), 2);
  EXPECT_EQ(GetMenuItemID(bar, 1), 7u);
  MENUITEMINFOW info = {sizeof info, MIIM_FTYPE};
  GetMenuItemInfoW(bar, 1, TRUE, &info);
  EXPECT_TRUE(info.fType & MFT_RIGHTJUSTIFY);
  SendMessageW(Window(), WM_COMMAND, 7, 0);
  SendMessageW(Window(), WM_COMMAND, 1000, 0);
  SendMessageW(Window(), WM_COMMAND, 99, 0);  // no such entry
  EXPECT_EQ(events.commands, (std::vector<std::string>{"7 Home http://127.0.0.1/home", "1000 Game "}));

  // A zero minimum height imposes no minimum at all; both set, both apply.
  MINMAXINFO limits = {};
  SendMessageW(Window(), WM_GETMINMAXINFO, 0, LPARAM(&limits));
  EXPECT_EQ(limits.ptMinTrackSize.x, 0);
  SetMinSize(config, 970, 700);
  limits = MINMAXINFO();
  SendMessageW(Window(), WM_GETMINMAXINFO, 0, LPARAM(&limits));
  EXPECT_EQ(limits.ptMinTrackSize.x, 970);
  EXPECT_EQ(limits.ptMinTrackSize.y, 700);
}

namespace {

// The window's pixels, non-client area included, as drawn.
std::vector<COLORREF> WindowPixels(HWND window, int& width, int& height) {
  RECT rc;
  GetWindowRect(window, &rc);
  width = rc.right - rc.left;
  height = rc.bottom - rc.top;
  std::vector<COLORREF> pixels;
  HDC dc = GetWindowDC(window), memory = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, dc, 0, 0, SRCCOPY);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.push_back(GetPixel(memory, x, y));
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(window, dc);
  return pixels;
}

}  // namespace

// With the custom title bar the menu bar is a row of its own between the
// title strip and the client area, drawn in the menu colours, and a press
// on an entry runs its command.
TEST_F(MainWindow32, MenuRowUnderTheCustomTitleBar) {
  DeclareTitleBar();
  AddGameMenu(config, u"Game", 0, false);
  AddURLMenu(config, 7, u"Home", u"http://127.0.0.1/home", 0, true);
  ASSERT_TRUE(role.Create(config, 40, 30, 900, 650));
  role.BuildMenuBar(config);
  ShowWindow(Window(), SW_SHOWNOACTIVATE);
  RedrawWindow(Window(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  SendMessageW(Window(), WM_NCPAINT, 1, 0);
  RECT rc = Outer();
  POINT origin = {0, 0};
  ClientToScreen(Window(), &origin);
  int rowTop = 3 + 52, rowBottom = origin.y - rc.top;
  ASSERT_GT(rowBottom - rowTop, 8);  // room for the row below the strip

  int width = 0, height = 0;
  std::vector<COLORREF> pixels = WindowPixels(Window(), width, height);
  COLORREF menu = GetSysColor(COLOR_MENU);
  int menuPixels = 0, textPixels = 0, textLeft = width, textRight = 0;
  for (int y = rowTop; y < rowBottom; ++y)
    for (int x = 3; x < width - 3; ++x) {
      COLORREF c = pixels[size_t(y * width + x)];
      if (c == menu) {
        ++menuPixels;
      } else {
        ++textPixels;
        textLeft = std::min(textLeft, x);
        textRight = std::max(textRight, x);
      }
    }
  EXPECT_GT(menuPixels, (width - 6) * (rowBottom - rowTop) / 2);
  EXPECT_GT(textPixels, 20);         // the entries' texts
  EXPECT_LT(textLeft, 60);           // "Game" at the left
  EXPECT_GT(textRight, width - 60);  // "Home" right-justified

  int y = rc.top + (rowTop + rowBottom) / 2;
  SendMessageW(Window(), WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(rc.left + textLeft + 4, y));
  SendMessageW(Window(), WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(rc.left + textRight - 4, y));
  EXPECT_EQ(events.commands, (std::vector<std::string>{"1000 Game ", "7 Home http://127.0.0.1/home"}));
  // Between the entries the row is the caption (the window is dragged by it).
  EXPECT_EQ(SendMessageW(Window(), WM_NCHITTEST, 0, MAKELPARAM(rc.left + width / 2, y)), HTCAPTION);
}

TEST_F(MainWindow32, CloseNobodyConsumes) {
  DeclareTitleBar();
  ASSERT_TRUE(role.Create(config, 40, 30, 800, 600));
  // Consumed by the core: the window stays.
  events.consumeClose = true;
  SendMessageW(Window(), WM_CLOSE, 0, 0);
  ASSERT_NE(main.window, nullptr);
  EXPECT_TRUE(main.HasCustomTitleBar());
  // Not consumed: the title bar is released and the window goes; the loop
  // is the core's to end.
  events.consumeClose = false;
  HWND window = Window();
  SendMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(main.window, nullptr);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(main.HasCustomTitleBar());
  EXPECT_EQ(main.captionButtons.Length() + main.rightItems.Length(), 0u);
  MSG msg;
  bool quit = false;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    if (msg.message == WM_QUIT) quit = true;
  EXPECT_FALSE(quit);
}

TEST_F(MainWindow32, GameViewAndItemRectangles) {
  DeclareTitleBar();
  ASSERT_TRUE(role.Create(config, 40, 30, 800, 600));
  // Once the title area is painted the boss item has its place, in screen
  // terms too. (Hidden: other screen tests may share the display.)
  EXPECT_EQ(main.rightItems[0].rect.left, -100);
  SendMessageW(Window(), WM_NCPAINT, 1, 0);
  Rect item;
  ASSERT_TRUE(role.ItemScreenRect(CommandId::Boss, item));
  RECT rc = Outer();
  EXPECT_EQ(item.left - rc.left, main.rightItems[0].rect.left);
  EXPECT_EQ(item.Width(), 22);
  EXPECT_NE(main.rightItems[0].rect.left, -100);
  EXPECT_FALSE(role.ItemScreenRect(CommandId::Im, item));

  WindowHandle view = role.CreateGameView(main.window, 320, 200);
  ASSERT_NE(view, nullptr);
  wchar_t name[64];
  GetClassNameW(static_cast<HWND>(view), name, 64);
  EXPECT_STREQ(name, L"Zarvo Main Window");
  EXPECT_EQ(GetParent(static_cast<HWND>(view)), Window());
  RECT viewRect;
  GetClientRect(static_cast<HWND>(view), &viewRect);
  EXPECT_EQ(viewRect.right, 320);
  EXPECT_EQ(viewRect.bottom, 200);
  EXPECT_TRUE(GetWindowLongW(static_cast<HWND>(view), GWL_STYLE) & WS_VISIBLE);
}

TEST_F(MainWindow32, AudioMuteComesBackAsItWas) {
  bool muted = false;
  _dword error = 0;
  if (!GetSessionMute(muted, error)) {
    // No audio device: one log line, nothing else.
    ZarvoTest::LogCapture log;
    role.MuteAudio(true);
    role.MuteAudio(true);
    role.MuteAudio(false);
    EXPECT_EQ(log.Trace(), ToUtf8(Format(u"[MC] No audio session to mute (0x%x)\n", error)));
    return;
  }
  for (bool before : {false, true}) {
    ASSERT_TRUE(SetSessionMute(before));
    role.MuteAudio(true);
    ASSERT_TRUE(GetSessionMute(muted, error));
    EXPECT_TRUE(muted);
    role.MuteAudio(false);
    ASSERT_TRUE(GetSessionMute(muted, error));
    EXPECT_EQ(muted, before);
  }
  SetSessionMute(false);
}
