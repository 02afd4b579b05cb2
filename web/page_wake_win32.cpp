// A message-only window on the user-interface thread whose timer pumps the
// engine from the thread's message loop.
#include <windows.h>

#include "core/win32_window.h"
#include "page_engine.h"

namespace Zarvo {
namespace PageWake {

namespace {
const UINT_PTR kTimerId = 1;
HWND sWindow = _null;

LRESULT CALLBACK WakeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == kTimerId) {
    // The pump schedules the next wake itself.
    KillTimer(window, kTimerId);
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
  if (sWindow) return sWindow;
  WindowClassSpec spec{L"Zarvo Page Engine", WakeProcedure};
  spec.style = 0;
  spec.arrowCursor = spec.defaultIcon = false;
  spec.module = ThisModule();
  EnsureWindowClass(spec);
  sWindow = CreateWindowExW(0, spec.name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, _null, spec.module, _null);
  return sWindow;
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

}  // namespace PageWake
}  // namespace Zarvo
