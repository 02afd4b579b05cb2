// Crash reports from the field. An unhandled exception in the program or in
// a module it loaded leaves "crash-<yyyymmdd>-<hhmmss>-<pid>.dmp" (a
// minidump) and "crash-....txt" (the last trace lines) in the current
// directory, which is the data folder once start-up has entered it; one log
// line names them and the process ends. The next start moves them into
// "crashes" and logs their names.
#pragma once

#include "wstring.h"

namespace Zarvo {

// How many trace lines a report keeps, and how much of each.
const _dword kCrashTraceLines = 64;
const _dword kCrashTraceLineChars = 256;
// Reports kept in "crashes"; older ones are deleted.
const _dword kKeptCrashReports = 8;

// Installs the handler for the whole process. Builds without crash reports
// (the native one, which runs under sanitizers) install nothing.
void InstallCrashHandler();

// The log hands every trace message here, so a report can show what led up
// to the crash. Lines from several threads may tear; a report is best effort.
void KeepTraceLine(const _char* stamp, const _char* text);
// The kept lines, oldest first, each ended with "\r\n".
WString RecentTraceLines();

// Moves the reports an earlier run left in folder into folder\crashes,
// logs "[MC] Crash report of an earlier run: crashes\<name>.dmp" for each
// (without "crashes\" when it cannot be moved) and trims that folder to the
// newest reports. Returns how many it found.
_dword NoticeCrashReports(const _char* folder);

}  // namespace Zarvo
