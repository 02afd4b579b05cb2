// A message-only window on the user-interface thread whose timer pumps the
// engine from the thread's message loop.
#include <windows.h>

#include <atomic>

#include "core/win32_window.h"
#include "page_engine.h"

namespace Zarvo {
namespace PageWake {

namespace {
const UINT_PTR kTimerId = 1;
// Posted by the transfer worker when a transfer ends (at most one waiting).
const UINT kTransferEnded = WM_APP + 1;
std::atomic<HWND> sWindow{_null};
std::atomic<bool> sEndPosted{false};

LRESULT CALLBACK WakeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == kTimerId) {
    // The pump schedules the next wake itself.
    KillTimer(window, kTimerId);
    PumpPageEngine();
    return 0;
  }
  if (message == kTransferEnded) {
    sEndPosted.store(false);
    PumpPageEngine();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// The module holding this code (the program, or zarvopage.dll): window
// classes are per module, so each copy of the engine gets its own.
HINSTANCE ThisModule() {
  HMODULE module = _null;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&WakeProcedure)), &module);
  return module;
}

HWND WakeWindow() {
  if (HWND window = sWindow.load()) return window;
  WindowClassSpec spec{L"Zarvo Page Engine", WakeProcedure};
  spec.style = 0;
  spec.arrowCursor = spec.defaultIcon = false;
  spec.module = ThisModule();
  EnsureWindowClass(spec);
  HWND window = CreateWindowExW(0, spec.name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, _null, spec.module, _null);
  sWindow.store(window);
  return window;
}
}  // namespace

void Schedule(int ms) {
  HWND window = WakeWindow();
  if (!window) return;
  if (ms < 0) {
    KillTimer(window, kTimerId);
    return;
  }
  SetTimer(window, kTimerId, UINT(ms < USER_TIMER_MINIMUM ? USER_TIMER_MINIMUM : ms), _null);
}

void TransferEnded() {
  // The window is made on the interface thread before any transfer starts.
  HWND window = sWindow.load();
  if (window && !sEndPosted.exchange(true) && !PostMessageW(window, kTransferEnded, 0, 0)) sEndPosted.store(false);
}

bool WaitForTransfer(int ms) {
  MSG message;
  DWORD until = GetTickCount() + DWORD(ms < 0 ? 0 : ms);
  for (;;) {
    if (PeekMessageW(&message, sWindow.load(), kTransferEnded, kTransferEnded, PM_REMOVE)) {
      sEndPosted.store(false);
      return true;
    }
    DWORD now = GetTickCount();
    if (int(until - now) <= 0) return false;
    MsgWaitForMultipleObjects(0, _null, FALSE, until - now, QS_POSTMESSAGE);
  }
}

}  // namespace PageWake
}  // namespace Zarvo
