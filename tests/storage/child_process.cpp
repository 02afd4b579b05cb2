/*
 * Turns the raw output of a child into lines through mPending, which carries the bytes after a
 * line end over to the next ReadLine, and runs a whole program by draining its output before
 * waiting for it.
 */
#include "child_process.h"

namespace StorageTest {

bool ChildProcess::ReadLine(std::string& line) {
  for (;;) {
    size_t end = mPending.find('\n');
    if (end != std::string::npos) {
      line = mPending.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      mPending.erase(0, end + 1);
      return true;
    }
    char buffer[4096];
    int n = ReadOutput(buffer, int(sizeof buffer));
    if (n == 0) {
      if (mPending.empty()) return false;
      // Output that ends without a newline still yields its last line.
      line.swap(mPending);
      mPending.clear();
      return true;
    }
    mPending.append(buffer, size_t(n));
  }
}

int RunProgram(const Zarvo::WString& program, const std::vector<std::string>& args, std::string& out,
               std::string& err) {
  ChildProcess child;
  out.clear();
  err.clear();
  // -2 sets a failed start apart from the -1 of a killed child.
  if (!child.Start(program, args)) return -2;
  std::string line;
  while (child.ReadLine(line)) out += line + "\n";
  int status = child.Wait();
  err = child.Errors();
  return status;
}

}  // namespace StorageTest
