// Services of the shell, the registry and the window system: shortcuts,
// starting programs through the shell, the autorun entry, the tray icon, the
// global hot key, the adapter address and code signatures. Like system.h,
// none of them logs; failures show only in the result. The POSIX build has
// stand-ins that give the failure result (false, 0, empty), so portable code
// can call them.
//
// Window arguments are the system's window handles passed as void*.
#pragma once

#include "array.h"
#include "wstring.h"

namespace Zarvo {

// WinVerifyTrust's result for a file that carries no signature.
const _dword kTrustNoSignature = 0x800B0100u;
// Message the tray icon sends to its window for mouse events on it.
const _dword kTrayNotifyMessage = 1090;
// Icon resource of the executable used for the tray and window icons.
const _dword kProgramIconId = 101;
// The longest tip the tray keeps.
const _dword kTrayTipChars = 127;

// Writes a shell link at linkPath. The icon (index 0) is set only when
// iconPath is not empty. False when the link object or its file interface
// cannot be had, or saving fails.
bool CreateShortcut(const _char* target, const _char* workingDirectory, const _char* linkPath,
                    const _char* description, const _char* arguments, const _char* iconPath);
// Shell-executes file hidden, with "runas" on Windows Vista and later and
// "open" before.
bool RunElevated(const _char* file, const _char* parameters);
// Splits the line (SplitOpenCommandLine) and shell-executes it with "open",
// shown normally.
bool OpenCommandLine(const _char* commandLine);
// Shell-executes with the default verb, shown normally.
bool RunProgram(const _char* file, const _char* parameters);
// Writes "\"programPath\"" as REG_SZ value valueName under HKCU's
// Software\Microsoft\Windows\CurrentVersion\Run.
bool SetAutoRun(const _char* programPath, const _char* valueName);

// Tray icon with identifier 0 of the window: icon resource 101, callback
// message 1090, tip cut to 127 characters.
bool AddTrayIcon(void* window, const _char* tip);
bool RemoveTrayIcon(void* window);

// value: virtual-key code in bits 0-7, modifier flags in bits 8-15 (1 Shift,
// 2 Control, 4 Alt). Unregisters hot key 0 of the window; a value of 0 stops
// there (false); otherwise registers it and reports whether that worked.
bool SetHotKey(void* window, _dword value);

// "%.2X:%.2X:%.2X:%.2X:%.2X:%.2X" of the adapter whose first IPv4 address is
// the first address of the host name; empty when there is none.
WString GetMacAddress();

// WinVerifyTrust (generic verify, no UI, no revocation checks) unchanged: 0
// verified, kTrustNoSignature unsigned, anything else a signature that does
// not verify. The POSIX stand-in answers kTrustNoSignature.
_dword VerifySignature(const _char* path);
// Any result of VerifySignature but kTrustNoSignature.
bool HasSignature(const _char* path);

// The user's desktop folder; empty on failure.
WString GetDesktopDir();
// Whether HKCU\key can be opened for reading.
bool CanOpenUserKey(const _char* key);
// The multimedia millisecond timer (wraps about every 49.7 days).
_dword GetMilliseconds();
// Size of the primary screen in pixels, asked each time; 0 without a screen.
int GetScreenWidth();
int GetScreenHeight();

// ---- the plain parts, the same in both builds --------------------------

struct ShellCommand {
  WString mFile;        // first word in double quotes; empty when there is none
  WString mParameters;  // every further word as " \"word\""
};
// Words as SplitCommandLine (strings.h) finds them.
ShellCommand SplitOpenCommandLine(const _char* commandLine);

// The system's hot-key registration of a hot-key-control value.
struct HotKeyBinding {
  _dword mModifiers;   // MOD_ALT 1, MOD_CONTROL 2, MOD_SHIFT 4
  _dword mVirtualKey;  // low byte of the value
};
HotKeyBinding TranslateHotKey(_dword value);

WString FormatMacAddress(const _byte address[6]);
// "\"path\"": the autorun value.
WString QuotedPath(const _char* path);
// The tip as the tray keeps it: at most 127 characters.
WString TrayTip(const _char* tip);

}  // namespace Zarvo
