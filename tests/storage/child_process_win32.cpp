/*
 * Starts the child with CreateProcessW and joins its standard output and error to two pipes. Start
 * flattens the arguments into one quoted command line, ReadOutput serves the output on the
 * caller's thread, and a second thread collects the errors and closes their pipe. The process
 * handle stays open until the destructor, while Wait keeps the exit status in mStatus and repeats
 * it on later calls.
 */
#include <windows.h>

#include <thread>

#include "child_process.h"
#include "core/strings.h"
#include "core/system.h"
#include "core/win32_text.h"

using namespace Zarvo;

namespace StorageTest {

WString ProgramPath(const char* name) {
  return GetDirectory(GetModulePath()) + u"\\" + FromUtf8(name) + u".exe";
}

struct ChildProcess::Impl {
  HANDLE mProcess = nullptr;
  HANDLE mOut = nullptr;
  HANDLE mErr = nullptr;
  bool mWaited = false;
  int mStatus = -1;
  bool mKilled = false;
  std::thread mErrReader;
};

ChildProcess::ChildProcess() : mImpl(new Impl) {}

ChildProcess::~ChildProcess() {
  if (mImpl->mProcess && !mImpl->mWaited) {
    Kill();
    Wait();
  }
  // The thread uses mImpl and mErrors, so it must end before either is destroyed.
  if (mImpl->mErrReader.joinable()) mImpl->mErrReader.join();
  if (mImpl->mOut) CloseHandle(mImpl->mOut);
  if (mImpl->mProcess) CloseHandle(mImpl->mProcess);
  delete mImpl;
}

// The quoting CommandLineToArgvW and the C runtime undo.
static void AppendQuoted(std::wstring& line, const std::wstring& word) {
  if (!line.empty()) line += L' ';
  // An empty word is quoted too, or the argument would vanish.
  if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos) {
    line += word;
    return;
  }
  line += L'"';
  size_t slashes = 0;
  for (wchar_t c : word) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    // Backslashes are escapes only in front of a quote: one backslash and a quote become three
    // backslashes and a quote, while the backslash in a\b stays single.
    line.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    line += c;
  }
  // The closing quote comes next, so a word ending in one backslash must end in two here.
  line.append(slashes * 2, L'\\');
  line += L'"';
}

bool ChildProcess::Start(const WString& program, const std::vector<std::string>& args) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE outRead, outWrite, errRead, errWrite;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) return false;
  if (!CreatePipe(&errRead, &errWrite, &inherit, 0)) {
    CloseHandle(outRead);
    CloseHandle(outWrite);
    return false;
  }
  // Both ends were created inheritable, but the child needs only the write ends.
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  std::wstring line;
  AppendQuoted(line, W(program));
  for (const std::string& a : args) AppendQuoted(line, W(FromUtf8(a)));
  STARTUPINFOW start = {};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  start.hStdOutput = outWrite;
  start.hStdError = errWrite;
  PROCESS_INFORMATION info = {};
  // CreateProcessW may write into the command line, so it gets the string's own buffer.
  BOOL ok = CreateProcessW(W(program), &line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &start,
                           &info);
  // With a write end still open in the parent, reading would never reach the end of the output.
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (!ok) {
    CloseHandle(outRead);
    CloseHandle(errRead);
    return false;
  }
  CloseHandle(info.hThread);
  mImpl->mProcess = info.hProcess;
  mImpl->mOut = outRead;
  mImpl->mErr = errRead;
  mImpl->mErrReader = std::thread([this] {
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(mImpl->mErr, buffer, sizeof buffer, &n, nullptr) && n > 0) mErrors.append(buffer, n);
    CloseHandle(mImpl->mErr);
  });
  return true;
}

int ChildProcess::ReadOutput(char* buffer, int size) {
  DWORD n = 0;
  if (!mImpl->mOut || !ReadFile(mImpl->mOut, buffer, DWORD(size), &n, nullptr)) return 0;
  return int(n);
}

void ChildProcess::Kill() {
  // The flag is set only if the termination worked, so a child that had already ended keeps its
  // real code, and one that exits with 137 by itself does not count as killed.
  if (mImpl->mProcess && !mImpl->mWaited && TerminateProcess(mImpl->mProcess, 137)) mImpl->mKilled = true;
}

int ChildProcess::Wait() {
  if (!mImpl->mProcess) return -1;
  if (!mImpl->mWaited) {
    WaitForSingleObject(mImpl->mProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(mImpl->mProcess, &code);
    mImpl->mWaited = true;
    mImpl->mStatus = mImpl->mKilled ? -1 : int(code);
  }
  if (mImpl->mErrReader.joinable()) mImpl->mErrReader.join();
  return mImpl->mStatus;
}

}  // namespace StorageTest
