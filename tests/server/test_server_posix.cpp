/*
 * Runs the test server as a direct child process on POSIX systems. LaunchServer hands out the
 * child's process id, and WaitServer needs that id to collect the child when it ends. Paths pass
 * through unchanged.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

#include "test_server.h"

extern char** environ;

namespace ZarvoTest {

std::string TestOutputDir() {
  const char* dir = std::getenv("ZARVO_BINARY_DIR");
  return std::string(dir ? dir : ZARVO_TEST_BINARY_DIR) + "/tests/server";
}

std::string ServerPath(const std::string& path) { return path; }

bool LaunchServer(const std::vector<std::string>& arguments, long long* process) {
  std::vector<std::string> all = {ZARVO_PYTHON};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of all, which must not change or go away before the spawn.
  for (std::string& a : all) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, ZARVO_PYTHON, nullptr, nullptr, argv.data(), environ) != 0) return false;
  *process = pid;
  return true;
}

void WaitServer(long long process, const std::string&) {
  if (process <= 0) return;
  pid_t pid = pid_t(process);
  // 250 polls of 20 ms give the server about 5 seconds; after that it is killed, and the blocking
  // waitpid keeps it from staying a zombie.
  for (int i = 0; i < 250; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    SleepMilliseconds(20);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

void SleepMilliseconds(int ms) {
  timespec t{ms / 1000, long(ms % 1000) * 1000000L};
  nanosleep(&t, nullptr);
}

int CurrentProcessId() { return int(getpid()); }
int UnixProcessId() { return int(getpid()); }
bool RunningUnderWine() { return false; }

}  // namespace ZarvoTest
