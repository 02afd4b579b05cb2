// The message loop every stage runs, and the boss-key registration.
#include "core/shell.h"
#include "frame_logic.h"
#include "win32_internal.h"

namespace Zarvo {

bool RegisterBossKey(WindowHandle window, _dword hotkey) { return SetHotKey(window, hotkey); }

bool RunMessageLoop(WindowHandle window, IdleRoutine idle, void* user, bool shortSleep, ClientEvents& events) {
  HWND hwnd = static_cast<HWND>(window);
  _dword last = GetMilliseconds();
  for (;;) {
    MSG message;
    if (PeekMessageW(&message, _null, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return true;
      // A key the page's browser took (its accelerators, Tab between its
      // fields) is done: dispatched again it would act twice.
      if ((message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN) && events.KeyDown(&message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
      continue;
    }
    if (!idle) {
      // Nothing to do between messages: wait for the next one (alertable, so
      // queued calls still run) instead of waking on a timer.
      MsgWaitForMultipleObjectsEx(0, _null, INFINITE, QS_ALLINPUT, MWMO_ALERTABLE | MWMO_INPUTAVAILABLE);
      continue;
    }
    _dword now = GetMilliseconds();
    if (!idle(now - last, user)) return false;
    bool minimised = hwnd && IsIconic(hwnd);
    bool foreground = hwnd && GetForegroundWindow() == hwnd;
    SleepEx(IdleSleepMs(minimised, foreground, shortSleep), TRUE);
    last = now;
  }
}

}  // namespace Zarvo
