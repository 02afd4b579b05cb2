// Under Wine a Windows program can start a Unix program with CreateProcess;
// the handle it gets does not follow that process, so the end of the server
// is seen through its port file, which the server removes when it stops.
#include <windows.h>

#include <cstdlib>
#include <fstream>

#include "test_server.h"

namespace ZarvoTest {

namespace {
std::string WindowsPath(const std::string& unixPath) {
  std::string path = "Z:" + unixPath;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string Quote(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  return "\"" + argument + "\"";
}
}  // namespace

std::string TestOutputDir() {
  const char* dir = std::getenv("ZARVO_BINARY_DIR");
  return WindowsPath(std::string(dir ? dir : ZARVO_TEST_BINARY_DIR) + "/tests/server");
}

std::string ServerPath(const std::string& path) {
  if (path.size() < 2 || path[1] != ':') return path;
  std::string unixPath = path.substr(2);
  for (char& c : unixPath)
    if (c == '\\') c = '/';
  return unixPath;
}

bool LaunchServer(const std::vector<std::string>& arguments, long long* process) {
  std::string line = Quote(WindowsPath(ZARVO_PYTHON));
  for (size_t i = 0; i < arguments.size(); ++i) {
    line += " " + Quote(arguments[i]);
  }
  std::wstring command = Widen(line);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return false;
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  *process = 1;
  return true;
}

void WaitServer(long long process, const std::string& portFile) {
  if (process <= 0) return;
  for (int i = 0; i < 250; ++i) {
    if (GetFileAttributesA(portFile.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    Sleep(20);
  }
}

void SleepMilliseconds(int ms) { Sleep(DWORD(ms)); }
int CurrentProcessId() { return int(GetCurrentProcessId()); }
int UnixProcessId() { return 0; }

bool RunningUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace ZarvoTest
