// Operations on declared frame windows.
#include "frames.h"

#include "core/shell.h"

namespace Zarvo {

// Destroys frame windows, reads and sets their controls, and places and shows panels. The control
// functions find a record by id and reach the system through the parts the frame was made with. A
// missing record gives false or 0, whereas a setter that finds a record without a system control
// skips the call and still returns true. ShowPanel works through the parts in the configuration
// instead, and fills in a panel's controls before showing it.
void DestroyFrame(LauncherConfig& config, _dword slot) {
  if (slot >= kFrameSlots) return;
  // Out of the slot first: the window procedure must not find a dying frame.
  std::unique_ptr<FrameWindow> frame = std::move(config.frameWindows[slot]);
  frame.reset();
}

namespace {
// The parts the frame was made with (the stand-ins for a record made by hand).
FrameWindows& WindowsOf(const FrameWindow& frame) {
  static FrameWindows sStandIn;
  return frame.windows ? *frame.windows : sStandIn;
}
FrameControls& ControlsOf(const FrameWindow& frame) {
  static FrameControls sStandIn;
  return frame.controls ? *frame.controls : sStandIn;
}
}  // namespace

void RenderFrame(FrameWindow& frame) { WindowsOf(frame).RenderFrame(frame); }

bool SetBossCheck(FrameWindow& frame, bool state) {
  FrameCheckBox* box = FindCheckBox(frame, 0);
  if (!box) return false;
  if (box->control) ControlsOf(frame).SetCheck(box->control, state);
  return true;
}

bool IsChecked(FrameWindow& frame, _dword id) {
  FrameCheckBox* box = FindCheckBox(frame, id);
  return box && box->control && ControlsOf(frame).GetCheck(box->control);
}

bool SetBossHotkey(FrameWindow& frame, _dword hotkey) {
  FrameHotkeyBox* box = FindHotkeyBox(frame, 0);
  if (!box) return false;
  if (box->control) ControlsOf(frame).SetHotkeyValue(box->control, hotkey);
  return true;
}

_word GetHotkey(FrameWindow& frame, _dword id) {
  FrameHotkeyBox* box = FindHotkeyBox(frame, id);
  if (!box || !box->control) return 0;
  return _word(ControlsOf(frame).GetHotkeyValue(box->control));
}

bool SetProgress(FrameWindow& frame, float fraction) {
  FrameProgressBar* bar = FindProgressBar(frame, 0);
  if (!bar) return false;
  bar->fraction = fraction;
  WindowsOf(frame).DrawProgressBar(frame, *bar);
  return true;
}

// A 400 by 300 panel over a rectangle from (100, 100) to (1300, 1000) lands at ((100 + 1300 - 400)
// / 2, (100 + 1000 - 300) / 2) = (500, 400). One zero alone is taken literally: (0, 50) stays (0,
// 50).
void PanelPosition(_long x, _long y, _long width, _long height, const Rect& over, _long& outX, _long& outY) {
  outX = x;
  outY = y;
  if (x == 0 && y == 0) {
    outX = (over.left + over.right - width) / 2;
    outY = (over.top + over.bottom - height) / 2;
  }
}

// Only the displayed value is replaced; config.bossKey itself stays 0.
_dword PanelHotkey(_dword bossKey) { return bossKey ? bossKey : 0x200; }

void ShowPanel(LauncherHost& host, _dword slot, _long x, _long y, bool force, const _char* caption,
               const _char* text, ConfirmPurpose confirmKind) {
  LauncherConfig& config = host.config;
  FrameWindow* frame = FindFrame(config, slot);
  if (!frame) return;
  FrameWindows& windows = *host.parts.windows;
  if (windows.IsShown(frame->window) && !force) {
    windows.HideWindow(frame->window);
    return;
  }
  Rect window;
  if (!windows.WindowRect(frame->window, window)) window = Rect::FromSize(0, 0, frame->width, frame->height);
  Rect over;
  bool haveMain = config.mainWindow.window &&
                  windows.WindowRect(config.mainWindow.window, over);
  // Without a main window a centred panel goes to the middle of the screen.
  if (!haveMain) over = Rect::FromSize(0, 0, GetScreenWidth(), GetScreenHeight());
  _long left, top;
  PanelPosition(x, y, window.Width(), window.Height(), over, left, top);
  windows.MoveTo(frame->window, left, top);
  if (slot == kPromptFrame) {
    if (confirmKind != config.pendingConfirm) windows.HideWindow(frame->window);
    config.pendingConfirm = confirmKind;
    SetLabelText(*frame, 0, caption);
    SetLabelText(*frame, 1, text);
  } else if (slot == kBossKeyFrame) {
    SetBossCheck(*frame, config.bossKeyEnabled);
    SetBossHotkey(*frame, PanelHotkey(config.bossKey));
  }
  // Showing a hidden panel renders it; one that stays shown is rendered again.
  bool onScreen = windows.IsShown(frame->window);
  windows.ShowAndUpdate(frame->window);
  if (onScreen) windows.RenderFrame(*frame);
  windows.FocusWindow(frame->window);
}

}  // namespace Zarvo
