// A program that crashes the way the client can: crash_helper <folder>
// client|loader|window. It logs to files in folder, installs the crash
// handler and then faults itself, calls a substitute loader that faults, or
// faults in a window procedure while the message loop dispatches to it.
#include <windows.h>

#include "core/crash.h"
#include "core/file.h"
#include "core/log.h"
#include "core/win32_text.h"

using namespace Zarvo;

typedef int (*FaultRoutine)();

LRESULT CALLBACK FaultingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER) {
    Trace(u"[MC] Faulting in the window procedure");
    volatile int* nowhere = _null;
    *nowhere = 1;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

int FaultInWindowProcedure() {
  WNDCLASSW type = {};
  type.lpfnWndProc = FaultingProcedure;
  type.hInstance = GetModuleHandleW(_null);
  type.lpszClassName = L"CrashHelperWindow";
  if (!RegisterClassW(&type)) return 5;
  HWND window = CreateWindowW(L"CrashHelperWindow", L"", WS_OVERLAPPED, 0, 0, 10, 10, _null, _null,
                              type.hInstance, _null);
  if (!window) return 6;
  PostMessageW(window, WM_USER, 0, 0);
  MSG message;
  while (GetMessageW(&message, _null, 0, 0) > 0) DispatchMessageW(&message);
  return 7;  // the fault was swallowed somewhere
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  SetCurrentDir(U(argv[1]));
  OpenLogFiles(u"run");
  InstallCrashHandler();
  Trace(u"[MC] Line %d before the fault", 1);
  Trace(u"[MC] Line %d before the fault", 2);
  if (lstrcmpW(argv[2], L"loader") == 0) {
    HMODULE loader = LoadLibraryW(L"crash_loader.dll");
    FaultRoutine fault =
        loader ? reinterpret_cast<FaultRoutine>(reinterpret_cast<void*>(GetProcAddress(loader, "_ZarvoCreate"))) : _null;
    if (!fault) return 4;
    Trace(u"[MC] Calling the loader");
    return fault();
  }
  if (lstrcmpW(argv[2], L"window") == 0) return FaultInWindowProcedure();
  volatile int* nowhere = _null;
  *nowhere = 1;
  return 0;
}
