// The message loop every stage runs, and the boss-key registration.
#include "core/shell.h"
#include "frame_logic.h"
#include "win32_internal.h"

namespace Zarvo {

namespace {

// Asked again this often at most: Wine does not tell a window that another
// program took the foreground from it (no WM_ACTIVATE arrives), so the
// messages alone would keep a stale answer. Coming to the front is told at
// once; a loss noticed a second late only means shorter sleeps till then.
const _dword kForegroundCheckMs = 1000;

// Whether a loop's window is in front, kept from the activation messages
// its window procedure passes on (NoteLoopWindowMessage) and asked of the
// system once a second: asking at every wake is a round trip to
// Wine's server, about half of what an idle wake cost. Loops nest (a
// stage's loop, the upgrade's inside start-up), so the watched windows form
// a chain, innermost first; user-interface thread only.
struct LoopWindow {
  explicit LoopWindow(HWND window) : window(window), outer(sInnermost) {
    sInnermost = this;
    Ask(GetMilliseconds());
  }
  ~LoopWindow() { sInnermost = outer; }
  LoopWindow(const LoopWindow&) = delete;
  LoopWindow& operator=(const LoopWindow&) = delete;

  void Ask(_dword now) {
    foreground = window && GetForegroundWindow() == window;
    asked = now;
  }
  bool Foreground(_dword now) {
    if (now - asked >= kForegroundCheckMs) Ask(now);
    return foreground;
  }

  HWND window;
  bool foreground = false;
  _dword asked = 0;
  LoopWindow* outer;
  static LoopWindow* sInnermost;
};
LoopWindow* LoopWindow::sInnermost = _null;

// True once the tick now has reached due (the tick wraps after 49 days).
bool Reached(_dword now, _dword due) { return _dword(now - due) < 0x80000000u; }

}  // namespace

void NoteLoopWindowMessage(HWND window, UINT message, WPARAM wParam) {
  if (message != WM_ACTIVATE && message != WM_ACTIVATEAPP) return;
  for (LoopWindow* w = LoopWindow::sInnermost; w; w = w->outer) {
    if (w->window != window) continue;
    // The active window of the program in front is the foreground window;
    // it is told when it stops being either.
    if (message == WM_ACTIVATE) w->foreground = LOWORD(wParam) != WA_INACTIVE;
    else if (!wParam) w->foreground = false;
  }
}

bool RegisterBossKey(WindowHandle window, _dword hotkey) { return SetHotKey(window, hotkey); }

bool RunMessageLoop(WindowHandle window, IdleRoutine idle, void* user, bool shortSleep, ClientEvents& events,
                    IdlePending pending) {
  HWND hwnd = static_cast<HWND>(window);
  LoopWindow watched(hwnd);
  _dword last = GetMilliseconds();
  // When the next idle call is due; a message that comes sooner is handled
  // at once, and the wait goes on for what is left of the period.
  _dword due = last;
  // After a wait that ran out nothing can be queued: the next turn goes
  // straight to the idle routine without asking for a message.
  bool peek = true;
  for (;;) {
    MSG message;
    if (peek && PeekMessageW(&message, _null, 0, 0, PM_REMOVE)) {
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
    if (Reached(now, due)) {
      if (!idle(now - last, user)) return false;
      last = now;
      bool minimised = hwnd && IsIconic(hwnd);  // read in this process: cheap
      due = now + IdleSleepMs(minimised, watched.Foreground(now), shortSleep);
    }
    if (pending && !pending(user)) {
      // Nothing for the idle routine until a message (or a queued call)
      // comes: no wake-ups meanwhile. It looks once the message is handled.
      MsgWaitForMultipleObjectsEx(0, _null, INFINITE, QS_ALLINPUT, MWMO_ALERTABLE | MWMO_INPUTAVAILABLE);
      peek = true;
      due = GetMilliseconds();
      continue;
    }
    _dword wait = Reached(now, due) ? 0 : due - now;
    // Sleeps, alertable, until the idle call is due, and wakes early for a
    // message (which the sleep of old left waiting until it ended).
    DWORD woke = MsgWaitForMultipleObjectsEx(0, _null, wait, QS_ALLINPUT, MWMO_ALERTABLE | MWMO_INPUTAVAILABLE);
    peek = woke != WAIT_TIMEOUT;
    // A queued call (a worker saying it is done) wakes the loop for its idle
    // routine to look now, as the alertable sleep of old did.
    if (woke == WAIT_IO_COMPLETION) due = GetMilliseconds();
  }
}

}  // namespace Zarvo
