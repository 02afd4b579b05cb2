#include <windows.h>

#include <dbghelp.h>

#include <exception>

#include "crash.h"
#include "log.h"
#include "win32_text.h"

namespace Zarvo {

namespace {

// Matches the routine that WriteDump looks up by name at run time, so this code needs no link-time
// import of dbghelp.
typedef BOOL(WINAPI* MiniDumpWriteDumpRoutine)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                               PMINIDUMP_EXCEPTION_INFORMATION, PMINIDUMP_USER_STREAM_INFORMATION,
                                               PMINIDUMP_CALLBACK_INFORMATION);

const DWORD kTerminateCode = 0xE0000D0Du;  // std::terminate, raised so the filter sees it
// Set by the first entry to Filter and not cleared again, since that entry ends the process.
volatile LONG sInFilter = 0;

// No heap until the files are written: the heap may be what broke.
wchar_t* Append(wchar_t* at, const wchar_t* end, const wchar_t* text) {
  while (*text && at < end) *at++ = *text++;
  *at = 0;
  // Points at the terminator, so the next append continues there. end must be the buffer's last
  // element, which keeps room for the 0.
  return at;
}

// Digits come out lowest first, get padded, and are then copied in reverse: 7 with width 2 is
// stored as "7", "0" and written as "07". The do loop gives zero one digit.
wchar_t* AppendNumber(wchar_t* at, const wchar_t* end, unsigned long value, int width, unsigned base = 10) {
  wchar_t digits[16];
  int n = 0;
  do {
    digits[n++] = L"0123456789abcdef"[value % base];
    value /= base;
  } while (value && n < 15);
  while (n < width && n < 15) digits[n++] = L'0';
  while (n && at < end) *at++ = digits[--n];
  *at = 0;
  return at;
}

// "<current directory>\crash-<yyyymmdd>-<hhmmss>-<pid>"
bool ReportBase(wchar_t* base, DWORD size, const wchar_t** name) {
  DWORD length = GetCurrentDirectoryW(size - 64, base);
  // When the buffer is too small the call returns the size it needs, so a large result means base
  // holds no path. The 64 characters held back cover the name, which takes at most 33 with its
  // backslash.
  if (length == 0 || length >= size - 64) return false;
  const wchar_t* end = base + size - 1;
  wchar_t* at = base + length;
  at = Append(at, end, L"\\");
  *name = at;
  SYSTEMTIME t;
  GetLocalTime(&t);
  at = Append(at, end, L"crash-");
  // Zero-padded fields, largest unit first, make text order equal time order; ReportsIn sorts by
  // that.
  at = AppendNumber(at, end, t.wYear, 4);
  at = AppendNumber(at, end, t.wMonth, 2);
  at = AppendNumber(at, end, t.wDay, 2);
  at = Append(at, end, L"-");
  at = AppendNumber(at, end, t.wHour, 2);
  at = AppendNumber(at, end, t.wMinute, 2);
  at = AppendNumber(at, end, t.wSecond, 2);
  at = Append(at, end, L"-");
  AppendNumber(at, end, GetCurrentProcessId(), 1);
  return true;
}

bool WriteDump(const wchar_t* path, EXCEPTION_POINTERS* pointers) {
  // From the system folder by full path, without the heap a crash may have
  // broken.
  wchar_t library[MAX_PATH + 16];
  UINT n = GetSystemDirectoryW(library, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return false;
  lstrcpyW(library + n, L"\\dbghelp.dll");
  HMODULE dbghelp = LoadLibraryExW(library, _null, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!dbghelp) return false;
  MiniDumpWriteDumpRoutine write =
      reinterpret_cast<MiniDumpWriteDumpRoutine>(reinterpret_cast<void*>(GetProcAddress(dbghelp, "MiniDumpWriteDump")));
  if (!write) return false;
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, _null, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, _null);
  if (file == INVALID_HANDLE_VALUE) return false;
  MINIDUMP_EXCEPTION_INFORMATION info;
  info.ThreadId = GetCurrentThreadId();
  info.ExceptionPointers = pointers;
  info.ClientPointers = FALSE;
  BOOL ok = write(GetCurrentProcess(), GetCurrentProcessId(), file,
                  MINIDUMP_TYPE(MiniDumpWithIndirectlyReferencedMemory | MiniDumpWithThreadInfo), &info, _null, _null);
  CloseHandle(file);
  if (!ok) DeleteFileW(path);
  return ok != FALSE;
}

bool WriteTraceLines(const wchar_t* path, DWORD code) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, _null, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, _null);
  if (file == INVALID_HANDLE_VALUE) return false;
  wchar_t head[64];
  // The byte order mark tells readers that the file is UTF-16; an access violation gives
  // "Exception 0xc0000005".
  wchar_t* at = Append(head, head + 63, L"\xFEFF" L"Exception 0x");
  at = AppendNumber(at, head + 63, code, 8, 16);
  Append(at, head + 63, L"\r\n");
  DWORD done = 0;
  BOOL ok = WriteFile(file, head, DWORD(lstrlenW(head) * sizeof(wchar_t)), &done, _null);
  const WString lines = RecentTraceLines();
  ok = ok && WriteFile(file, lines.Str(), lines.Length() * sizeof(_char), &done, _null);
  CloseHandle(file);
  return ok != FALSE;
}

LONG WINAPI Filter(EXCEPTION_POINTERS* pointers) {
  // A second fault while reporting the first ends the process at once.
  if (InterlockedExchange(&sInFilter, 1) != 0) TerminateProcess(GetCurrentProcess(), 3);
  DWORD code = pointers && pointers->ExceptionRecord ? pointers->ExceptionRecord->ExceptionCode : 0;
  // ReportBase is told of MAX_PATH + 16 characters only, so the extension added afterwards has
  // room.
  wchar_t path[MAX_PATH + 80];
  const wchar_t* name = L"";
  if (ReportBase(path, MAX_PATH + 16, &name)) {
    // Both extensions are written at this same spot. name points into path, so the log line shows
    // the name with ".dmp".
    wchar_t* end = path + lstrlenW(path);
    lstrcpyW(end, L".txt");
    WriteTraceLines(path, code);
    lstrcpyW(end, L".dmp");
    bool dumped = WriteDump(path, pointers);
    TraceAndError(u"[MC] Crash 0x%.8x: %ls written", unsigned(code), dumped ? U(name) : u"no dump");
  } else {
    TraceAndError(u"[MC] Crash 0x%.8x: no report written", unsigned(code));
  }
  // The exception code becomes the exit code, so a parent process can see what ended this one.
  TerminateProcess(GetCurrentProcess(), code);
  return EXCEPTION_EXECUTE_HANDLER;
}

// An uncaught C++ exception (or an abort through Lua frames) becomes an
// exception the filter reports like any other.
[[noreturn]] void OnTerminate() {
  RaiseException(kTerminateCode, EXCEPTION_NONCONTINUABLE, 0, _null);
  TerminateProcess(GetCurrentProcess(), kTerminateCode);
  // Keeps the [[noreturn]] promise should both calls above come back.
  for (;;) {
  }
}

}  // namespace

void InstallCrashHandler() {
  SetUnhandledExceptionFilter(Filter);
  std::set_terminate(OnTerminate);
}

}  // namespace Zarvo
