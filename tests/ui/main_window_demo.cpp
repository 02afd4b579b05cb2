// The main window with the demo skin's custom title bar and the real core
// behind it, for the screen test (main_window_test.py drives it from the
// Linux side). Shows a backdrop of one known colour, the drop-down and
// boss-key panels (hidden) and the main window declared like the built-in
// script's, with the tray icon and the boss key Ctrl+Alt+B.
// Prints, one per line:
//   "READY"
//   "ITEMS normal|maximised <window l t r b> work <l t r b> frame <fx fy> t <t>"
//     then "ITEM <command> <l t r b>" for every laid-out item (window
//     coordinates, caption buttons, left, right) and "END", whenever the
//     layout or the window changed;
//   "COMMAND <id>" for every title-bar command, "HOTKEY", "TRAY <event>";
//   "SHOWN main <0|1> boss <0|1>" after every boss toggle;
//   the client's log lines ("[MC] ...") and "BYE" when the loop ends.
#include <windows.h>

#include <cstdio>
#include <string>

#include "client/client.h"
#include "core/log.h"
#include "core/shell.h"
#include "launcher/declarations.h"
#include "launcher/frames.h"
#include "launcher/properties.h"
#include "ui/title_bar_layout.h"
#include "ui/ui.h"
#include "tests/ui/backdrop_win32.h"

using namespace Zarvo;

namespace {

using ZarvoTest::MakeBackdrop;

void Say(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

std::string RectText(_long l, _long t, _long r, _long b) {
  return std::to_string(l) + " " + std::to_string(t) + " " + std::to_string(r) + " " + std::to_string(b);
}

// The real core, telling the test what reaches it.
class DemoClient : public Client {
 public:
  using Client::Client;
  void TitleBarCommand(CommandId command, const _char* text, const _char* url) override {
    Say("COMMAND " + std::to_string(Number(command)));
    Client::TitleBarCommand(command, text, url);
    if (command == CommandId::Tray) Report();
  }
  void HotKey(WParam id) override {
    Say("HOTKEY");
    Client::HotKey(id);
    Report();
  }
  void TrayIconPressed() override {
    Say("TRAY pressed");
    Client::TrayIconPressed();
    Report();
  }
  void Report() {
    HWND boss = static_cast<HWND>(FindFrame(config, kBossKeyFrame)->window);
    Say(std::string("SHOWN main ") + (IsWindowVisible(static_cast<HWND>(config.mainWindow.window)) ? "1" : "0") +
        " boss " + (IsWindowVisible(boss) ? "1" : "0"));
  }
};

// What the last "ITEMS" report said, to report again only on a change.
std::string sLastLayout;

void ReportLayout(const MainWindow& main) {
  HWND window = static_cast<HWND>(main.window);
  if (!window) return;
  RECT rc;
  GetWindowRect(window, &rc);
  WINDOWPLACEMENT placement = {sizeof placement};
  GetWindowPlacement(window, &placement);
  bool maximised = placement.showCmd == SW_SHOWMAXIMIZED;
  MONITORINFO info = {sizeof info};
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info);
  TITLEBARINFO title = {sizeof title};
  GetTitleBarInfo(window, &title);
  _long t = maximised ? title.rcTitleBar.top - rc.top : main.borderWidth;
  std::string text = std::string("ITEMS ") + (maximised ? "maximised " : "normal ") +
                     RectText(rc.left, rc.top, rc.right, rc.bottom) + " work " +
                     RectText(info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom) +
                     " frame " + std::to_string(GetSystemMetrics(SM_CXFRAME)) + " " +
                     std::to_string(GetSystemMetrics(SM_CYFRAME)) + " t " + std::to_string(t) + "\n";
  for (const Array<TitleBarItem>* list : {&main.captionButtons, &main.leftItems, &main.rightItems})
    for (const TitleBarItem& item : *list)
      if (!(item.rect == kHiddenItemRect))
        text += "ITEM " + std::to_string(Number(item.command)) + " " +
                RectText(item.rect.left, item.rect.top, item.rect.right, item.rect.bottom) + "\n";
  text += "END";
  if (text == sLastLayout) return;
  sLastLayout = text;
  Say(text);
}

bool Idle(_dword, void* user) {
  Client& client = *static_cast<Client*>(user);
  client.parts.mainWindow->FlashStep();
  ReportLayout(client.config.mainWindow);
  return true;
}

}  // namespace

int main() {
  UseConsoleLog();
  Log().mTimestamp = false;
  Win32Desktop desktop;
  Win32MainWindow mainWindow;
  LauncherHost config;
  MainWindow& main = config.mainWindow;
  desktop.Fill(config.parts);
  mainWindow.Fill(config.parts);
  config.title = u"Zarvo Main";
  config.exitPrompt = u"Leave?";
  DemoClient client(config);
  config.parts.Connect(client);

  HWND backdrop = MakeBackdrop();

  // As the built-in script declares it.
  SetBorderWidth(config, 2);
  SetBorderColor(config, 0x806142);
  SetMinSize(config, 970, 700);
  SetCustomMenuBarMargins(config, 24, 150, 97, 2);
  SetCustomTitleBarIcon(config, u"logo.png");
  SetCustomTitleBarBackground(config, u"bg_top_l.png", u"bg_top_m.png", u"bg_top_r.png");
  AddCustomTrayButton(config, 4, u"tray01.png", u"tray02.png", u"tray03.png", u"");
  AddCustomMinButton(config, 3, u"mini01.png", u"mini02.png", u"mini03.png", u"");
  AddCustomMaxButton(config, 2, u"max01.png", u"max02.png", u"max03.png", u"");
  AddCustomRestoreButton(config, 2, u"restore01.png", u"restore02.png", u"restore03.png", u"");
  AddCustomCloseButton(config, 1, u"gameclose01.png", u"gameclose02.png", u"gameclose03.png", u"");
  AddCustomURLMenu(config, false, 1, 0, u"", u"user.png", u"user.png", u"user.png", u"欢迎登录!", 3, u"blur.png");
  AddCustomDropDownMenu(config, false, 3, u"drop01.png", u"drop02.png", u"drop03.png", u"server_name",
                        u"server_name", u"server_url");
  AddCustomIMMenu(config, true, 7, u"button_im_up.png", u"button_im_hover.png", u"button_im_up.png", u"VIP专线",
                  u"gsurl", u"", 2, u"blur.png", u"");
  AddCustomRefreshMenu(config, true, 6, u"button_refresh_up.png", u"button_refresh_hover.png",
                       u"button_refresh_up.png", u"刷新", 2, u"blur.png");
  AddCustomURLMenu(config, true, 2, 0, u"", u"button_bbs_up.png", u"button_bbs_hover.png", u"button_bbs_up.png",
                   u"论坛", 2, u"blur.png");
  AddCustomBossMenu(config, true, 1, u"BUTTON_BOSS_UP.png", u"BUTTON_BOSS_hover.png", u"BUTTON_BOSS_UP.png",
                    u"老板键", 2, u"blur.png");

  NewFrameWin(config, kDropDownFrame, u"Zarvo List", 0, 0, 200, 120, 2);
  SetBackground(config, u"setboss_bg.png", kDropDownFrame);
  NewFrameWin(config, kBossKeyFrame, u"Zarvo Boss", 0, 0, 349, 164, 2);
  SetBackground(config, u"setboss_bg.png", kBossKeyFrame);
  AddCheckBox(config, 0, 136, 102, 15, 15, kBossKeyFrame);
  AddHotkeyBox(config, 0, 134, 54, 100, 26, u"黑体", 0xfff064, 12, 0xffff00, kBossKeyFrame);

  if (!mainWindow.Create(config, 100, 60, 1000, 700) || !main.window) {
    Say("NO MAIN WINDOW");
    return 1;
  }
  desktop.SetProgramIcon(main.window);
  mainWindow.BuildMenuBar(config);
  AddTrayIcon(main.window, config.title);
  config.bossKey = 0x642;  // Ctrl+Alt+B
  config.bossKeyEnabled = true;
  SetHotKey(main.window, config.bossKey);
  desktop.ShowAndUpdate(main.window);
  desktop.FocusWindow(main.window);
  Say("READY");

  desktop.Run(main.window, &Idle, &client, true);

  Say("BYE");
  RemoveTrayIcon(main.window);
  SetHotKey(main.window, 0);
  if (main.window) DestroyWindow(static_cast<HWND>(main.window));
  for (auto& frame : config.frameWindows) frame.reset();
  DestroyWindow(backdrop);
  config.parts.Connect(NoClientEvents::Get());
  return 0;
}
