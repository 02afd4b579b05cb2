// The desktop on Windows: skinned frame windows, their child controls, skin
// images, question boxes and the message loop, as one object that fills
// those parts of ClientParts (launcher/roles.h). The tray and boss-key
// helpers are here too. (The native build of zarvo_ui holds only the plain
// decisions of frame_logic.h.)
#pragma once

#include "launcher/client_events.h"
#include "launcher/launcher_config.h"
#include "launcher/roles.h"

struct tagMSG;

namespace Zarvo {

class Win32Desktop final : public SkinImages,
                           public FrameWindows,
                           public FrameControls,
                           public Dialogs,
                           public MessageLoop {
 public:
  // Starts GDI+ (once per process; it is never shut down, so images may be
  // released at process exit) and the common controls.
  Win32Desktop();
  Win32Desktop(const Win32Desktop&) = delete;
  Win32Desktop& operator=(const Win32Desktop&) = delete;

  // The desktop's parts of parts become this object.
  void Fill(ClientParts& parts);
  void Connect(ClientEvents& events) override { mEvents = &events; }

  ImagePtr DecodeImage(const _byte* bytes, _dword length) override;

  bool CreateFrameWindow(FrameWindow& frame, const _char* title, _long x, _long y, _long width, _long height,
                         _dword type) override;
  void RenderFrame(FrameWindow& frame) override;
  void PrepareFrame(FrameWindow& frame) override;
  void DecodeAhead(FrameWindow& frame) override;
  void DrawProgressBar(FrameWindow& frame, const FrameProgressBar& bar) override;
  bool SetWindowRegion(WindowHandle window, const _byte* data, _dword length) override;
  void DestroyWindowHandle(WindowHandle window) override;
  void MoveAndSize(WindowHandle window, _long x, _long y, _long width, _long height) override;
  void MoveTo(WindowHandle window, _long x, _long y) override;
  bool WindowRect(WindowHandle window, Rect& rect) override;
  bool IsShown(WindowHandle window) override;
  void ShowAndUpdate(WindowHandle window) override;
  void HideWindow(WindowHandle window) override;
  void FocusWindow(WindowHandle window) override;
  void RepaintWindow(WindowHandle window) override;
  LParam SendWindowMessage(WindowHandle window, _dword message, WParam wParam, LParam lParam) override;
  void CloseWindow(WindowHandle window) override;
  void MinimiseWindow(WindowHandle window) override;
  void MaximiseWindow(WindowHandle window) override;
  void RestoreIfMinimised(WindowHandle window) override;
  void SetWindowTitle(WindowHandle window, const _char* title) override;
  void SetProgramIcon(WindowHandle window) override;

  WindowHandle CreateCheckBox(WindowHandle parent, const Rect& rect, bool checked) override;
  WindowHandle CreateComboBox(WindowHandle parent, const Rect& rect, const _char* font, _long fontHeight) override;
  WindowHandle CreateHotkeyBox(WindowHandle parent, const Rect& rect, const _char* font, _long fontHeight,
                               _dword hotkey) override;
  bool GetCheck(WindowHandle control) override;
  void SetCheck(WindowHandle control, bool checked) override;
  _dword GetHotkeyValue(WindowHandle control) override;
  void SetHotkeyValue(WindowHandle control, _dword hotkey) override;
  _long GetComboSelection(WindowHandle control) override;
  void ResetCombo(WindowHandle control) override;
  void AddComboItem(WindowHandle control, const _char* text) override;
  void SelectComboItem(WindowHandle control, _long index) override;

  bool AskYesNo(WindowHandle owner, const _char* text, const _char* caption) override;
  bool AskOkCancel(WindowHandle owner, const _char* text, const _char* caption) override;
  void ShowError(WindowHandle owner, const _char* text, const _char* caption) override;

  bool Run(WindowHandle window, IdleRoutine idle, void* user, bool shortSleep, IdlePending pending = _null) override;
  void PumpOne() override;
  void PostQuit() override;

  ClientEvents& Events() const { return *mEvents; }

 private:
  ClientEvents* mEvents = &NoClientEvents::Get();
};

// The main window ("Zarvo Main Window") with its custom title bar, menu bar,
// logo and the IM item's blinking, on the MainWindow record of the
// configuration it is created for. Its window procedure reports to the core
// through the events: every message it does not answer itself, read as
// what happened (MainWindowEvent, window_events.h), title-bar and menu
// commands (TitleBarCommand), the boss hot key (HotKey) and a press on the
// tray icon (TrayIconPressed).
class Win32MainWindow final : public MainWindowRole {
 public:
  Win32MainWindow() = default;
  Win32MainWindow(const Win32MainWindow&) = delete;
  Win32MainWindow& operator=(const Win32MainWindow&) = delete;

  void Fill(ClientParts& parts) { parts.mainWindow = this; }
  void Connect(ClientEvents& events) override { mEvents = &events; }

  bool Create(LauncherConfig& config, _long x, _long y, _long width, _long height) override;
  void BuildMenuBar(LauncherConfig& config) override;
  bool IsMaximised() override;
  void Restore() override;
  void StartFlash(_long command) override;
  void FlashStep() override;
  void RepaintTitleBar() override;
  bool ItemScreenRect(CommandId command, Rect& rect) override;
  void MuteAudio(bool mute) override;
  WindowHandle CreateGameView(WindowHandle parent, _long width, _long height) override;

  // For the window procedure.
  ClientEvents& Events() const { return *mEvents; }
  MainWindow* Record() const { return mRecord; }
  bool FlashCovered() const { return mFlashCovered; }
  // Frees what the menu bar holds (the bar itself and its bitmaps).
  void ReleaseMenuBar();

 private:
  ClientEvents* mEvents = &NoClientEvents::Get();
  MainWindow* mRecord = _null;
  bool mFlashCovered = false;  // the flashing item is covered by its background
  Array<void*> mMenuBitmaps;
  bool mMuted = false;     // the boss key muted the audio session
  bool mWasMuted = false;  // its mute state before that
  bool mMuteReported = false;
};

// The frame window record of a "Zarvo Frame Window", from its user data;
// null for any other window.
FrameWindow* FrameOfWindow(WindowHandle window);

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

// Pumps messages until it takes the quit message (true) or idle returns false
// (false). Every key-down and system key-down is offered to events first
// (events.KeyDown); one it takes is neither translated nor dispatched. Between
// idle calls it sleeps, alertable, as IdleSleepMs says for window
// (frame_logic.h); without an idle routine it waits, alertable, for the next
// message; so it does while pending (when given) says the idle routine has
// nothing to do until a message comes, and then calls it at once.
bool RunMessageLoop(WindowHandle window, IdleRoutine idle, void* user, bool shortSleep,
                    ClientEvents& events = NoClientEvents::Get(), IdlePending pending = _null);

}  // namespace Zarvo
