#include "log.h"

#include "array.h"
#include "crash.h"
#include "file.h"
#include "strings.h"
#include "system.h"

namespace Zarvo {

// Built on the first call, so static initialisers elsewhere can already log.
LogState& Log() {
  static LogState state;
  return state;
}

WString LogTimestamp() {
  SystemTime t = GetLocalSystemTime();
  return Format(u"%.4d/%.2d/%.2d-%.2d:%.2d:%.2d ", t.mYear, t.mMonth, t.mDay, t.mHour, t.mMinute, t.mSecond);
}

// The error lines of the start-up before logging is decided (UI thread only).
static bool sKeepErrors = false;
static Array<WString>& KeptErrors() {
  static Array<WString> lines;
  return lines;
}

void KeepEarlyErrors() { sKeepErrors = true; }
void StopKeepingErrors() {
  sKeepErrors = false;
  KeptErrors().Clear();
}

static void FlushKeptErrors() {
  const LogTarget& target = Log().mError;
  if (target.mWrite)
    for (const WString& line : KeptErrors()) target.mWrite(line, target.mUser, Log().mNewline);
  StopKeepingErrors();
}

static void Write(const LogTarget& target, const _char* format, const FormatArg* args, _dword count, bool keep) {
  LogState& log = Log();
  if (!log.mEnabled) return;
  _char buffer[kFormatBufferChars];
  FormatArgs(buffer, kFormatBufferChars, format, args, count);
  const WString stamp = log.mTimestamp ? LogTimestamp() : WString();
  if (keep) KeepTraceLine(stamp, buffer);
  if (sKeepErrors && &target == &log.mError && !target.mWrite) {
    WString line = stamp;
    line += buffer;
    KeptErrors().Append(std::move(line));
  }
  if (target.mWrite) {
    if (log.mTimestamp) target.mWrite(stamp, target.mUser, false);
    target.mWrite(buffer, target.mUser, log.mNewline);
  } else {
    if (log.mTimestamp) DebugOutput(stamp);
    DebugOutput(buffer);
    if (log.mNewline) DebugOutput(u"\r\n");
  }
}

void KeepErrorArgs(const _char* format, const FormatArg* args, _dword count) {
  LogState& log = Log();
  if (!sKeepErrors || !log.mEnabled) return;
  _char buffer[kFormatBufferChars];
  FormatArgs(buffer, kFormatBufferChars, format, args, count);
  WString line = log.mTimestamp ? LogTimestamp() : WString();
  line += buffer;
  KeptErrors().Append(std::move(line));
}

// Trace lines are also kept for a crash report.
void TraceArgs(const _char* format, const FormatArg* args, _dword count) { Write(Log().mTrace, format, args, count, true); }
void ErrorArgs(const _char* format, const FormatArg* args, _dword count) { Write(Log().mError, format, args, count, false); }

// The user word counts too: both log files share FileRoutine and differ only in their File.
bool IsSameLogTarget() {
  const LogState& log = Log();
  return log.mTrace.mWrite == log.mError.mWrite && log.mTrace.mUser == log.mError.mUser;
}

// ---- log files -------------------------------------------------------------

static File sTraceFile, sErrorFile;

static void FileRoutine(const _char* text, void* user, bool newline) {
  File* file = static_cast<File*>(user);
  if (!file || !file->IsOpen()) return;
  // Write takes bytes, not characters; the line end is two UTF-16 units, hence 4.
  file->Write(text, _dword(StrLen(text) * sizeof(_char)));
  if (newline) file->Write(u"\r\n", 4);
}

static void CloseRoutine() {
  sTraceFile.Close();
  sErrorFile.Close();
}

// When creation fails, the target keeps its previous routine and user word.
static void OpenOne(File& file, LogTarget& target, const WString& path) {
  if (target.mWrite == FileRoutine && target.mUser) static_cast<File*>(target.mUser)->Close();
  file.SetTextMode(File::kUtf16);
  if (!file.Create(path)) return;
  // The bytes FF FE mark little-endian UTF-16 and must precede all text.
  static const _byte kMark[2] = {0xFF, 0xFE};
  file.Write(kMark, 2);
  target.mWrite = FileRoutine;
  target.mUser = &file;
}

void OpenLogFiles(const _char* suffix) {
  WString directory = GetCurrentDir();
  WString base = GetFileName(GetModulePath(), false, false);
  const _char* dash = (suffix && suffix[0]) ? u"-" : u"";
  LogState& log = Log();
  OpenOne(sTraceFile, log.mTrace, Format(u"%ls\\%ls-%ls%ls[Trace].log", directory, base, suffix, dash));
  OpenOne(sErrorFile, log.mError, Format(u"%ls\\%ls-%ls%ls[Error].log", directory, base, suffix, dash));
  log.mClose = CloseRoutine;
  FlushKeptErrors();
}

void CloseLogFiles() {
  LogState& log = Log();
  if (log.mClose) log.mClose();
  log.mClose = _null;
  // Only targets still on FileRoutine are reset, so a console target survives.
  if (log.mTrace.mWrite == FileRoutine) log.mTrace = LogTarget();
  if (log.mError.mWrite == FileRoutine) log.mError = LogTarget();
}


void ConsoleWrite(const _char* text, bool newline);  // per platform

static void ConsoleRoutine(const _char* text, void*, bool newline) { ConsoleWrite(text, newline); }

void UseConsoleLog() {
  LogState& log = Log();
  log.mTrace.mWrite = ConsoleRoutine;
  log.mTrace.mUser = _null;
  log.mError = log.mTrace;
  FlushKeptErrors();
}

void PlatformDebugOutput(const _char* text);  // per platform

DebuggerOutput& SystemDebuggerOutput() {
  struct System : DebuggerOutput {
    void Write(const _char* text) override { PlatformDebugOutput(text); }
  };
  static System sSystem;
  return sSystem;
}

void DebugOutput(const _char* text) { Log().mDebugger->Write(text); }

}  // namespace Zarvo
