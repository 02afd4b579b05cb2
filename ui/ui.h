// The skinned frame windows, their child controls, the tray and boss-key
// helpers and the message loop on Windows. (The native build of zarvo_ui
// holds only the plain decisions of frame_logic.h.)
//
// Start-up calls InstallWin32WindowSystem() once, before any frame window is
// declared; from then on the launcher's declarations and panels
// (launcher/declarations.h, launcher/frames.h) make and draw real windows.
// The application's handlers go into frameMessageHook and frameButtonHandler
// (launcher/records.h).
#pragma once

#include "launcher/launcher_config.h"
#include "launcher/window_system.h"

struct tagMSG;

namespace Zarvo {

// Starts GDI+ (once per process; it is never shut down, so images may be
// released at process exit) and installs the Win32 window system.
void InstallWin32WindowSystem();
WindowSystem& Win32WindowSystem();

// The frame window (slots 0-6 of the configuration) whose window this is.
FrameWindow* FindFrameByWindow(WindowHandle window);

// Puts the page window at the frame's screen top-left plus the page offset,
// with the page size, at the top of the z-order, without sending it a
// position-changing message.
void PositionAttachedPage(FrameWindow& frame, WindowHandle page);

// ---- tray icon and boss key --------------------------------------------------

// The tray icon itself is AddTrayIcon / RemoveTrayIcon of core/shell.h
// (icon 0 of the window, icon resource 101, tip cut to 127 characters,
// notifications as message 1090).
// Unregisters hot key 0 of the window, then registers hotkey (hot-key-control
// form) unless it is 0; whether the registration worked (false for 0).
bool RegisterBossKey(WindowHandle window, _dword hotkey);

// ---- message loop --------------------------------------------------------------

// Called with the milliseconds since the previous idle call (or the start);
// false leaves the loop at once.
typedef bool (*IdleCallback)(_dword elapsedMs, void* user);
// Offered every key-down before it is translated and dispatched (the page
// code gives it to the page that holds the window). The message is a MSG.
typedef void (*OfferKeyHook)(const tagMSG* message);
extern OfferKeyHook offerKeyHook;

// Pumps messages until it takes the quit message (true) or idle returns false
// (false). Between idle calls it sleeps, alertable, as IdleSleepMs says for
// window (frame_logic.h).
bool RunMessageLoop(WindowHandle window, IdleCallback idle, void* user, bool shortSleep);

}  // namespace Zarvo
