// Small wrappers over operating-system services that need no window. None of
// them logs; failures show only in the result.
#pragma once

#include "wstring.h"

namespace Zarvo {

// The 16-byte system-time record (the layout of Windows' SYSTEMTIME).
struct SystemTime {
  _word mYear, mMonth, mDayOfWeek, mDay, mHour, mMinute, mSecond, mMilliseconds;
};
static_assert(sizeof(SystemTime) == 16, "system-time record is 16 bytes");
SystemTime GetLocalSystemTime();

// 0 unknown; 5.0 -> 1, 5.1 -> 2, 5.2 -> 3, 6.0 -> 4, 6.x -> 5.
_dword GetWindowsVersion();
_dword WindowsVersionCode(_dword major, _dword minor);
WString GetModulePath();
// The thread that called MarkMainThread (start-up) is the main thread.
void MarkMainThread();
bool IsMainThread();
_qword GetTicks();
double TicksToMs(_qword start, _qword end);
_dword GetProcessId();
void SleepMs(_dword ms);
// Sets the variable to "%.8x" of value.
bool SetEnvWord(_dword value, const _char* name);
bool SetEnv(const _char* name, const _char* value);
bool GetEnv(const _char* name, WString& value);
bool GetEnvHex(const _char* name, _dword& value);
WString GetUserProfileDir();
// Starts the command line as it stands (the caller quotes the program's path
// and arguments, QuoteArgument); false when it cannot be started or is
// kCommandLineLimit characters or longer, which is never cut.
const _dword kCommandLineLimit = 32767;
bool StartProcess(const _char* commandLine, const _char* workingDirectory);
// One argument quoted as the system's command-line reader splits it: in
// double quotes when it is empty or holds a blank, tab or quote, with a quote
// escaped and the backslashes before a quote (or the closing one) doubled.
WString QuoteArgument(const _char* argument);
// The names a program's version resource gives (its first translation);
// false when it has none (and always in the POSIX build).
struct VersionNames {
  WString productName;
  WString originalFilename;
};
bool ReadVersionNames(const _char* path, VersionNames& names);

// Creates the folder with its missing parents. When the folder is new and
// lies outside the user's profile folder, it gets an access list of its own
// (not inherited): only this user, the administrators and the system may
// use it, so nobody else can put code or data where the client reads them.
// True when the folder exists afterwards.
bool CreateOwnFolder(const _char* path);
// Whether path lies inside the user's profile folder (any case).
bool InUserProfile(const _char* path);

// A system DLL ("wintrust.dll") from the system folder by its full path,
// never from the program's or the current folder; null when it cannot be
// loaded (and always in the POSIX build). It stays loaded.
void* LoadSystemLibrary(const _char* name);
// "<system folder>\name": system programs start by their full path.
WString SystemFilePath(const _char* name);
// At start: DLLs are looked for in the system folder, the program's folder
// and folders added on purpose, never in the current directory or PATH
// (SetDefaultDllDirectories; SetDllDirectoryW(L"") where it is missing).
void RestrictDllSearch();
// The function a delay-import slot of this module stands for (Windows only):
// its DLL, named by the module's delay-import descriptor, loaded on first
// use by full path from the system folder (LoadSystemLibrary), the address
// written into the slot for the calls after. Null, with the slot unchanged,
// when the DLL or the function is missing (a DLL that loaded stays in the
// descriptor's module for its other functions).
// The program links the system DLLs its first window does not need through
// delay-import libraries; __delayLoadHelper2 is this with a fatal error on
// null.
void* ResolveDelayedImport(const void* descriptor, void** slot);

}  // namespace Zarvo
