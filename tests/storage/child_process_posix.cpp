/*
 * Runs the child through fork and execve, with one pipe for its standard output and one for its
 * standard error. The caller pulls the output through ReadOutput, while a thread gathers the
 * errors so that a full error pipe cannot block the child. Wait joins that thread, which makes
 * mErrors complete. The output should be read to its end before Wait, since a child stuck on a
 * full pipe never ends.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "child_process.h"
#include "core/strings.h"
#include "core/system.h"

using namespace Zarvo;

namespace StorageTest {

WString ProgramPath(const char* name) { return GetDirectory(GetModulePath()) + u"\\" + FromUtf8(name); }

struct ChildProcess::Impl {
  pid_t mPid = -1;
  int mOut = -1;
  int mErr = -1;
  bool mWaited = false;
  int mStatus = -1;
  std::thread mErrReader;
};

ChildProcess::ChildProcess() : mImpl(new Impl) {}

ChildProcess::~ChildProcess() {
  if (mImpl->mPid > 0 && !mImpl->mWaited) {
    Kill();
    Wait();
  }
  if (mImpl->mErrReader.joinable()) mImpl->mErrReader.join();
  if (mImpl->mOut >= 0) close(mImpl->mOut);
  delete mImpl;
}

bool ChildProcess::Start(const WString& program, const std::vector<std::string>& args) {
  std::string path = ToUtf8(program);
  // ProgramPath joins with a backslash, which execve would take as part of a file name.
  for (char& c : path)
    if (c == '\\') c = '/';
  int out[2], err[2];
  // Close-on-exec keeps the pipe ends out of the new program; the copies dup2 makes on 1 and 2
  // lack the flag and stay open.
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return false;
  }
  std::vector<std::string> words = args;
  std::vector<char*> argv;
  argv.push_back(&path[0]);
  for (std::string& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  // The children are killed at any moment on purpose: a leak check at their
  // end says nothing, and the sanitizer's own complaint about stopping their
  // threads would read as an error of theirs. Made before fork, since the
  // child may only exec.
  std::vector<std::string> environment;
  std::string sanitizer = "ASAN_OPTIONS=detect_leaks=0";
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "ASAN_OPTIONS=", 13) == 0)
      sanitizer = std::string(*e) + ":detect_leaks=0";
    else
      environment.push_back(*e);
  }
  environment.push_back(sanitizer);
  std::vector<char*> envp;
  // Pointers are taken only once the vector is complete, since growth could move the strings.
  for (std::string& e : environment) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    execve(path.c_str(), argv.data(), envp.data());
    // Start returns true once fork succeeds, so a failed exec shows only as status 127 from Wait.
    _exit(127);
  }
  // A pipe ends only when no write end is open, so the parent drops its own.
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    close(out[0]);
    close(err[0]);
    return false;
  }
  mImpl->mPid = pid;
  mImpl->mOut = out[0];
  mImpl->mErr = err[0];
  mImpl->mErrReader = std::thread([this] {
    char buffer[4096];
    for (;;) {
      ssize_t n = read(mImpl->mErr, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      mErrors.append(buffer, size_t(n));
    }
    close(mImpl->mErr);
  });
  return true;
}

int ChildProcess::ReadOutput(char* buffer, int size) {
  for (;;) {
    ssize_t n = mImpl->mOut < 0 ? 0 : read(mImpl->mOut, buffer, size_t(size));
    if (n < 0 && errno == EINTR) continue;
    return n > 0 ? int(n) : 0;
  }
}

void ChildProcess::Kill() {
  if (mImpl->mPid > 0 && !mImpl->mWaited) kill(mImpl->mPid, SIGKILL);
}

int ChildProcess::Wait() {
  if (mImpl->mPid <= 0) return -1;
  if (!mImpl->mWaited) {
    int status = 0;
    while (waitpid(mImpl->mPid, &status, 0) < 0 && errno == EINTR) {
    }
    // A reaped pid may go to another process, so neither Kill nor a second Wait may use it again.
    mImpl->mWaited = true;
    mImpl->mStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  if (mImpl->mErrReader.joinable()) mImpl->mErrReader.join();
  return mImpl->mStatus;
}

}  // namespace StorageTest
