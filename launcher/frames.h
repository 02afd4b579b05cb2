// Operations other parts of the program use on declared frame windows: the
// boss-key controls, progress bars, panels and destruction. They work on the
// records and reach the windows through Windows() (window_system.h), so the
// decisions are the same in both builds; ui/ supplies the drawing.
#pragma once

#include "launcher_config.h"

namespace Zarvo {

// Frees the frame window in the slot: images, entries, the system window;
// the slot becomes empty.
void DestroyFrame(LauncherConfig& config, _dword slot);
// Repaints the whole window now (layered or ordinary, by paintMode).
void RenderFrame(FrameWindow& frame);

// The check box with id 0 gets state; false when there is none.
bool SetBossCheck(FrameWindow& frame, bool state);
// Check state of the first check box with the id; false when none.
bool IsChecked(FrameWindow& frame, _dword id);
// The hotkey box with id 0 gets the value; false when there is none.
bool SetBossHotkey(FrameWindow& frame, _dword hotkey);
// Value of the first hotkey box with the id (0 when none): key in the low
// byte, modifier flags in the high byte (1 Shift, 2 Ctrl, 4 Alt).
_word GetHotkey(FrameWindow& frame, _dword id);

// Sets the fraction of the progress bar with id 0 and draws that bar now;
// false (nothing drawn) when there is none.
bool SetProgress(FrameWindow& frame, float fraction);

// showPanel(slot, x, y, force, caption, text, confirmKind):
// - nothing for an empty slot;
// - a visible panel without force is hidden (a second call toggles it off);
// - moved to (x, y), or centred over the main window when both are 0
//   (over the primary screen when there is no main window);
// - slot 3 (prompt panel): hidden first when confirmKind differs from
//   pendingConfirm; pendingConfirm = confirmKind; label 0 = caption, label
//   1 = text. Slot 2 (boss-key panel): its check box gets bossKeyEnabled,
//   its hotkey box bossKey (0x200, Ctrl alone, when bossKey is 0);
// - shown, repainted and focused.
void ShowPanel(LauncherHost& host, _dword slot, _long x, _long y, bool force, const _char* caption,
               const _char* text, ConfirmPurpose confirmKind);

// Where showPanel puts a panel of the given size: (x, y) unless both are 0,
// then centred over the rectangle (integer division).
void PanelPosition(_long x, _long y, _long width, _long height, const Rect& over, _long& outX, _long& outY);

// The hotkey a boss-key panel shows: bossKey, or Ctrl alone when none is set.
_dword PanelHotkey(_dword bossKey);

// Frame window slots with a fixed role.
const _dword kLauncherFrame = 0;
const _dword kDropDownFrame = 1;
const _dword kBossKeyFrame = 2;
const _dword kPromptFrame = 3;
const _dword kPluginPromptFrame = 4;
const _dword kPluginInfoFrame = 5;
const _dword kProgressFrame = 6;

}  // namespace Zarvo
