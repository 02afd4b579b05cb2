#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "file.h"
#include "strings.h"
#include "system.h"

namespace Zarvo {

_dword GetWindowsVersion() { return 0; }

WString GetModulePath() {
  char buffer[PATH_MAX];
  // readlink writes no terminator, so n is the only record of the length.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return WString();
  WString s = FromUtf8(buffer, _dword(n));
  s.Replace(u'/', u'\\');
  return s;
}

_qword GetTicks() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return _qword(t.tv_sec) * 1000000000ull + _qword(t.tv_nsec);
}
_qword TicksFrequency() { return 1000000000ull; }

_dword GetProcessId() { return _dword(getpid()); }

void SleepMs(_dword ms) {
  // The nanosecond part must stay below one second: 1500 ms becomes 1 s and 500000000 ns.
  timespec t{time_t(ms / 1000), long(ms % 1000) * 1000000L};
  nanosleep(&t, _null);
}

SystemTime GetLocalSystemTime() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  tm local;
  localtime_r(&now.tv_sec, &local);
  SystemTime t;
  // tm counts years from 1900 and months from 0.
  t.mYear = _word(local.tm_year + 1900);
  t.mMonth = _word(local.tm_mon + 1);
  t.mDayOfWeek = _word(local.tm_wday);
  t.mDay = _word(local.tm_mday);
  t.mHour = _word(local.tm_hour);
  t.mMinute = _word(local.tm_min);
  t.mSecond = _word(local.tm_sec);
  t.mMilliseconds = _word(now.tv_nsec / 1000000);
  return t;
}

bool SetEnv(const _char* name, const _char* value) {
  if (!name || !name[0]) return false;
  return setenv(ToUtf8(name).c_str(), ToUtf8(value).c_str(), 1) == 0;
}

bool GetEnv(const _char* name, WString& value) {
  if (!name || !name[0]) return false;
  const char* v = getenv(ToUtf8(name).c_str());
  if (!v) return false;
  WString text = FromUtf8(v);
  // The same limit as the 1024-unit buffer of the Windows build; value stays untouched.
  if (text.Length() > 1023) return false;
  value = text;
  return true;
}

WString GetUserProfileDir() {
  const char* home = getenv("HOME");
  WString s = FromUtf8(home ? home : "");
  s.Replace(u'/', u'\\');
  return s;
}

// The command line is split into words and run without a shell, so its text
// cannot turn into further commands.
bool StartProcess(const _char* commandLine, const _char* workingDirectory) {
  if (commandLine && StrLen(commandLine) >= kCommandLineLimit) return false;
  Array<WString> words = SplitCommandLine(commandLine);
  if (words.Length() == 0) return false;
  std::vector<std::string> args;
  for (const WString& w : words) args.push_back(ToAnsi(w));
  std::string dir = ToAnsi(workingDirectory ? workingDirectory : u"");
  for (char& c : dir)
    if (c == '\\') c = '/';
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(_null);
  int status[2];
  if (pipe(status) != 0) return false;
  pid_t child = fork();
  if (child < 0) {
    close(status[0]);
    close(status[1]);
    return false;
  }
  if (child == 0) {
    // Detach through a grandchild so nobody has to wait for the program.
    close(status[0]);
    pid_t grandchild = fork();
    if (grandchild != 0) _exit(grandchild < 0 ? 1 : 0);
    fcntl(status[1], F_SETFD, FD_CLOEXEC);
    if (!dir.empty() && chdir(dir.c_str()) != 0) {
      (void)!write(status[1], "x", 1);
      _exit(127);
    }
    execvp(argv[0], argv.data());
    (void)!write(status[1], "x", 1);
    _exit(127);
  }
  close(status[1]);
  int ignored;
  waitpid(child, &ignored, 0);
  char failed;
  bool ok = read(status[0], &failed, 1) == 0;  // closed on a successful exec
  close(status[0]);
  return ok;
}

void* LoadSystemLibrary(const _char*) { return _null; }
// Folders here keep what the umask gives them.
bool CreateOwnFolder(const _char* path) { return CreateDirectoryTree(path) || DirectoryExists(path); }
// No version resources here: a file's own name stands in for the original
// file name, so the copy step's rule can be exercised.
bool ReadVersionNames(const _char* path, VersionNames& names) {
  names.productName.Clear();
  names.originalFilename = GetFileName(path ? path : u"");
  return !names.originalFilename.Empty();
}
WString SystemFilePath(const _char* name) { return WString(u"/usr/bin/") + name; }
void RestrictDllSearch() {}

}  // namespace Zarvo
