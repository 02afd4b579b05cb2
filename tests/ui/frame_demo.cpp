// The launcher's frame windows with the demo skin, for the screen test
// (screen_test.py drives it from the Linux side). Shows, in this order:
//   - a backdrop of one known colour over the whole screen,
//   - frame window 0, layered, declared like the built-in script's launcher,
//   - frame window 6, ordinarily painted, with its progress bar at 30%.
// Prints "READY" with both frames' screen positions, "BUTTON kind object"
// for every click that reaches the button handler and "MOVED x y" when frame
// window 0 has been dragged; a click on its close button ends the program.
#include <windows.h>

#include <cstdio>

#include "launcher/declarations.h"
#include "launcher/frames.h"
#include "launcher/launcher_script.h"
#include "ui/ui.h"
#include "tests/ui/backdrop_win32.h"

using namespace Zarvo;

namespace {

using ZarvoTest::MakeBackdrop;

void Say(const char* text) {
  std::printf("%s\n", text);
  std::fflush(stdout);
}

// The user buttons' objects, numbered 1 to 5 in the order they are made.
ZarvoLauncherButton* sObjects[6];

unsigned long Number(ZarvoLauncherButton* object) {
  for (unsigned long n = 1; n < 6; ++n)
    if (object && sObjects[n] == object) return n;
  return 0;
}

void OnButton(ButtonKind kind, ZarvoLauncherButton* object, FrameWindow& frame) {
  char line[96];
  std::snprintf(line, sizeof line, "BUTTON %d %lu slot %lu", int(kind), Number(object), (unsigned long)frame.slot);
  Say(line);
  if (kind == ButtonKind::Close && frame.slot == 0) PostQuitMessage(0);
}

bool OnMessage(_dword message, WParam, LParam, FrameWindow& frame) {
  if (message == WM_EXITSIZEMOVE && frame.slot == 0) {
    RECT rc;
    GetWindowRect(static_cast<HWND>(frame.window), &rc);
    char line[64];
    std::snprintf(line, sizeof line, "MOVED %ld %ld", long(rc.left), long(rc.top));
    Say(line);
  }
  return false;
}

// A button object of this demo (no script host: the record deletes it).
ZarvoLauncherButton* Tag(unsigned long n) { return sObjects[n] = new ZarvoLauncherButton(); }

struct DemoEvents : NoClientEvents {
  bool FrameWindowEvent(FrameWindow& frame, const FrameEvent& event) override {
    return OnMessage(event.message.message, event.message.wParam, event.message.lParam, frame);
  }
  void FrameButton(FrameWindow& frame, ButtonKind kind, ZarvoLauncherButton* object) override {
    OnButton(kind, object, frame);
  }
};

}  // namespace

int main() {
  Win32Desktop desktop;
  DemoEvents events;
  LauncherHost config;
  desktop.Fill(config.parts);
  config.parts.Connect(events);

  HWND backdrop = MakeBackdrop();

  const _long x0 = 40, y0 = 20;
  NewFrameWin(config, 0, u"Zarvo Demo", x0, y0, 1200, 780, 0);
  SetBackground(config, u"bg.png", 0);
  AddCloseButton(config, 1146, 148, 56, 45, u"close1.png", u"close2.png", u"close3.png", 0);
  AddMinimizeButton(config, 1106, 132, 40, 38, u"min1.png", u"min2.png", u"min3.png", 0);
  AddUserButton(config, 978, 692, 76, 29, u"clear1.png", u"clear2.png", u"clear1.png", 1, Tag(1), 0);
  AddUserButton(config, 632, 222, 110, 35, u"web1.png", u"web2.png", u"web3.png", 1, Tag(2), 0);
  AddUserButton(config, 752, 222, 110, 35, u"charge1.png", u"charge2.png", u"charge3.png", 1, Tag(3), 0);
  AddUserButton(config, 872, 222, 110, 35, u"bbs1.png", u"bbs2.png", u"bbs3.png", 1, Tag(4), 0);
  AddUserButton(config, 992, 222, 110, 35, u"faq1.png", u"faq2.png", u"faq3.png", 1, Tag(5), 0);

  const _long x6 = 700, y6 = 740;
  NewFrameWin(config, 6, u"Zarvo Progress", x6, y6, 550, 275, 1);
  SetBackground(config, u"copybg.png", 6);
  AddCloseButton(config, 518, 40, 20, 18, u"plugin_close1.png", u"plugin_close2.png", u"plugin_close1.png", 6);
  AddProgressBar(config, 0, 283, 162, 165, 14, u"黑体", 0xffffff, 14, 1, u"copypg1.png", u"copypg2.png", 6);

  Win32Desktop& windows = desktop;
  windows.ShowAndUpdate(config.frameWindows[0]->window);
  windows.ShowAndUpdate(config.frameWindows[6]->window);
  SetProgress(*config.frameWindows[6], 0.3f);

  char line[128];
  std::snprintf(line, sizeof line, "READY frame0 %ld %ld frame6 %ld %ld", long(x0), long(y0), long(x6), long(y6));
  Say(line);
  desktop.Run(config.frameWindows[0]->window, nullptr, nullptr, true);

  Say("BYE");
  DestroyWindow(backdrop);
  return 0;
}
