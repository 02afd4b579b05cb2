// A program that crashes the way the client can: crash_helper <folder>
// client|loader. It logs to files in folder, installs the crash handler and
// then faults itself or calls a substitute loader that faults.
#include <windows.h>

#include "core/crash.h"
#include "core/file.h"
#include "core/log.h"
#include "core/win32_text.h"

using namespace Zarvo;

typedef int (*FaultRoutine)();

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
  volatile int* nowhere = _null;
  *nowhere = 1;
  return 0;
}
