// The soak probe's figures against a process that grows by known amounts.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "process_figures.h"

using namespace Zarvo;

namespace {

const wchar_t kHelper[] = L"soak_probe_helper.exe";

// Keeps the path up to and including its last separator, so the helper and the probe must lie in
// the same directory as this test program.
std::wstring BesideMe(const wchar_t* name) {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path, n);
  return dir.substr(0, dir.find_last_of(L"\\/") + 1) + name;
}

// A child with pipes on its standard input and output.
class Child {
 public:
  bool Start(const std::wstring& commandLine) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE childIn = nullptr, childOut = nullptr;
    if (!CreatePipe(&childIn, &mToChild, &inherit, 0) || !CreatePipe(&mFromChild, &childOut, &inherit, 0)) return false;
    // The parent's ends must not be inherited: a child holding the write end of its own input
    // would never see end of input after CloseInput.
    SetHandleInformation(mToChild, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(mFromChild, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = childIn;
    si.hStdOutput = childOut;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    // CreateProcessW may write into its command line, so it gets a modifiable copy.
    std::wstring line = commandLine;
    BOOL ok = CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &mInfo);
    // The child has its own copies now. If the parent kept childOut open, the pipe would not break
    // when the child ends, and ReadAll would run into the patience limit.
    CloseHandle(childIn);
    CloseHandle(childOut);
    return ok != FALSE;
  }
  ~Child() {
    // Closing the input first lets a child that reads to end of input finish by itself; only one
    // still running after 10 seconds is terminated.
    if (mToChild) CloseHandle(mToChild);
    if (mInfo.hProcess) {
      if (WaitForSingleObject(mInfo.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(mInfo.hProcess, 1);
      CloseHandle(mInfo.hProcess);
      CloseHandle(mInfo.hThread);
    }
    if (mFromChild) CloseHandle(mFromChild);
  }
  void Send(const std::string& text) {
    DWORD written = 0;
    WriteFile(mToChild, text.data(), DWORD(text.size()), &written, nullptr);
  }
  void CloseInput() {
    CloseHandle(mToChild);
    // Cleared so that the destructor does not close the handle a second time.
    mToChild = nullptr;
  }
  // A line (or what came of it) within kPatienceMs: a child that hangs
  // fails the test at once instead of holding it to ctest's timeout.
  std::string ReadLine() {
    std::string line;
    char c;
    // Wait starts its clock anew for each byte, so the patience limits a silence, not the whole
    // line.
    while (Wait() && ReadByte(c) && c != '\n')
      if (c != '\r') line += c;
    return line;
  }
  std::string ReadAll() {
    std::string all;
    char c;
    while (Wait() && ReadByte(c)) all += c;
    return all;
  }
  DWORD ExitCode() {
    // Stays 999 if the code cannot be read, so that a check for 0 or 1 fails.
    DWORD code = 999;
    WaitForSingleObject(mInfo.hProcess, 10000);
    GetExitCodeProcess(mInfo.hProcess, &code);
    return code;
  }
  DWORD Id() const { return mInfo.dwProcessId; }

 private:
  static const DWORD kPatienceMs = 20000;

  // False when nothing came within the patience (end of output counts as
  // something: the read then fails).
  bool Wait() {
    const DWORD start = GetTickCount();
    for (;;) {
      DWORD available = 0;
      if (!PeekNamedPipe(mFromChild, nullptr, 0, nullptr, &available, nullptr) || available) return true;
      // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
      // 32 ms.
      if (GetTickCount() - start > kPatienceMs) {
        ADD_FAILURE() << "the child said nothing for " << kPatienceMs / 1000 << " s";
        return false;
      }
      Sleep(10);
    }
  }
  bool ReadByte(char& c) {
    DWORD got = 0;
    return ReadFile(mFromChild, &c, 1, &got, nullptr) && got == 1;
  }

  PROCESS_INFORMATION mInfo = {};
  HANDLE mToChild = nullptr, mFromChild = nullptr;
};

ProcessFigures Read(DWORD id) {
  ProcessFigures f;
  std::string error;
  EXPECT_TRUE(ReadProcessFigures(id, f, error)) << error;
  return f;
}

std::string ProbeLine(const wchar_t* name, DWORD& exitCode) {
  Child probe;
  if (!probe.Start(L"\"" + BesideMe(L"soak_probe.exe") + L"\" " + name)) return "not started";
  probe.CloseInput();
  // Reading to the end of output comes before waiting for the exit, so the probe cannot block on a
  // full pipe.
  std::string out = probe.ReadAll();
  exitCode = probe.ExitCode();
  return out;
}

}  // namespace

TEST(SoakProbe, FollowsWhatAProcessCreates) {
  Child helper;
  ASSERT_TRUE(helper.Start(L"\"" + BesideMe(kHelper) + L"\""));
  ASSERT_EQ(helper.ReadLine(), "ready");
  std::string error;
  // The lookup gives an id only when exactly one process has the name, so a second running helper
  // fails this check.
  EXPECT_EQ(FindProcessByName(kHelper, error), helper.Id()) << error;
  ProcessFigures before = Read(helper.Id());

  const DWORD k = 40;
  const unsigned megabytes = 32;
  // The figures in this text must match k and megabytes above, on which the bounds below rest.
  helper.Send("grow 40 32\n");
  ASSERT_EQ(helper.ReadLine(), "grown");
  ProcessFigures after = Read(helper.Id());

  // With k = 40 the bounds are 40 to 44 handles, 40 to 44 GDI objects and 40 to 46 USER objects.
  // The differences are unsigned, so a count that fell would wrap to a huge value and fail the
  // upper bound.
  EXPECT_GE(after.handles - before.handles, k);
  EXPECT_LE(after.handles - before.handles, k + 4);
  EXPECT_GE(after.gdiObjects - before.gdiObjects, k);
  EXPECT_LE(after.gdiObjects - before.gdiObjects, k + k / 10);
  EXPECT_GE(after.userObjects - before.userObjects, k);
  EXPECT_LE(after.userObjects - before.userObjects, k + k / 10 + 2);
  const std::uint64_t mib = 1 << 20;
  // Private memory is judged more loosely: 32 MiB of new blocks may show as anything from 28.8 to
  // 64 MiB.
  EXPECT_GE(after.privateBytes - before.privateBytes, megabytes * mib * 9 / 10);
  EXPECT_LE(after.privateBytes - before.privateBytes, megabytes * mib * 2);

  // The command's line says the same of the idle helper.
  DWORD code = 0;
  std::string line = ProbeLine(kHelper, code);
  EXPECT_EQ(code, 0u) << line;
  unsigned long pid = 0, handles = 0, gdi = 0, user = 0;
  unsigned long long privateBytes = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "pid=%lu private=%llu handles=%lu gdi=%lu user=%lu", &pid, &privateBytes,
                        &handles, &gdi, &user),
            5)
      << line;
  EXPECT_EQ(pid, helper.Id());
  // The helper is blocked reading its input, so its counts must match exactly; private memory may
  // be up to 1 MiB lower.
  EXPECT_EQ(handles, after.handles);
  EXPECT_EQ(gdi, after.gdiObjects);
  EXPECT_EQ(user, after.userObjects);
  EXPECT_GE(privateBytes, after.privateBytes - mib);
  EXPECT_NE(line.find(std::string(" gdi_from=") + CountedName(after.gdiFrom) + " "), std::string::npos) << line;
  helper.CloseInput();
  EXPECT_EQ(helper.ExitCode(), 0u);
}

TEST(SoakProbe, NamesAProcessItCannotFind) {
  std::string error;
  EXPECT_EQ(FindProcessByName(L"no_such_soak_process.exe", error), 0u);
  EXPECT_EQ(error, "no such process");
  DWORD code = 0;
  std::string out = ProbeLine(L"no_such_soak_process.exe", code);
  EXPECT_EQ(code, 1u);
  // The reason goes to standard error, which Child does not capture, so the output is empty.
  EXPECT_EQ(out, "");
}
