// Stand-ins for the shell services where there is no Windows shell: each
// gives its failure result, so portable callers behave as on a system where
// the service is unavailable.
#include <time.h>

#include "shell.h"

namespace Zarvo {

bool CreateShortcut(const _char*, const _char*, const _char*, const _char*, const _char*, const _char*) {
  return false;
}
bool RunElevated(const _char*, const _char*) { return false; }
bool OpenCommandLine(const _char*) { return false; }
bool RunProgram(const _char*, const _char*) { return false; }
bool SetAutoRun(const _char*, const _char*) { return false; }
bool AddTrayIcon(void*, const _char*) { return false; }
bool RemoveTrayIcon(void*) { return false; }
bool SetHotKey(void*, _dword) { return false; }
WString GetMacAddress() { return WString(); }
_dword VerifySignature(const _char*) { return kTrustNoSignature; }
WString GetDesktopDir() { return WString(); }
bool CanOpenUserKey(const _char*) { return false; }

_dword GetMilliseconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return _dword(_qword(t.tv_sec) * 1000u + _qword(t.tv_nsec) / 1000000u);
}

int GetScreenWidth() { return 0; }
int GetScreenHeight() { return 0; }

}  // namespace Zarvo
