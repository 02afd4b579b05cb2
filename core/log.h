// The two process-wide text outputs (trace and error) and their targets.
// Messages begin with a bracketed tag: "[MC] ", "[LS] ", "[FG] " and so on.
#pragma once

#include "format.h"

namespace Zarvo {

// (text, user word, newline flag)
typedef void (*LogWriteRoutine)(const _char* text, void* user, bool newline);

struct LogTarget {
  LogWriteRoutine mWrite = _null;  // null: the debugger output
  void* mUser = _null;
};

// The debugger output (OutputDebugString on Windows): where a target without
// a routine of its own writes. A test gives the log one of its own.
class DebuggerOutput {
 public:
  virtual ~DebuggerOutput() = default;
  virtual void Write(const _char* text) = 0;
};
DebuggerOutput& SystemDebuggerOutput();

struct LogState {
  LogTarget mTrace;
  LogTarget mError;
  DebuggerOutput* mDebugger = &SystemDebuggerOutput();
  void (*mClose)() = _null;  // closes the log files
  // Plain bytes: read without locking from any thread.
  volatile bool mEnabled = true;
  volatile bool mTimestamp = true;
  volatile bool mNewline = true;
};

LogState& Log();
bool IsSameLogTarget();

void TraceArgs(const _char* format, const FormatArg* args, _dword count);
void ErrorArgs(const _char* format, const FormatArg* args, _dword count);
// Only keeps the line for the error log while early errors are kept (see
// KeepEarlyErrors): a failure written once to an output both logs share.
void KeepErrorArgs(const _char* format, const FormatArg* args, _dword count);

template <typename... Args>
void Trace(const _char* format, const Args&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
  TraceArgs(format, list, sizeof...(Args));
}
template <typename... Args>
void Error(const _char* format, const Args&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
  ErrorArgs(format, list, sizeof...(Args));
}
// A failure reported to the trace output and, when that is another target,
// to the error output, so one file never gets the line twice.
template <typename... Args>
void TraceAndError(const _char* format, const Args&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
  TraceArgs(format, list, sizeof...(Args));
  if (!IsSameLogTarget()) ErrorArgs(format, list, sizeof...(Args));
  else KeepErrorArgs(format, list, sizeof...(Args));
}

// Error lines written while the error output is still the debugger output
// are also kept, from KeepEarlyErrors until logging is decided: opening the
// log files or the console writes them there first (a script error of the
// start-up comes before the data folder and its "mc.cfg" are known);
// StopKeepingErrors drops them when the outputs stay as they are.
void KeepEarlyErrors();
void StopKeepingErrors();

// Creates "<cwd>\<exe base>-<suffix>-[Trace].log" and "...[Error].log"
// (UTF-16LE with a byte-order mark) and points the outputs at them.
void OpenLogFiles(const _char* suffix);
// Closes the log files and returns both outputs to the debugger output.
void CloseLogFiles();
void UseConsoleLog();
bool IsDebuggerAttached();

// Writes text to the log's debugger output.
void DebugOutput(const _char* text);

// Local time as "%.4d/%.2d/%.2d-%.2d:%.2d:%.2d ".
WString LogTimestamp();

}  // namespace Zarvo
