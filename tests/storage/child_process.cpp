#include "child_process.h"

namespace StorageTest {

int RunProgram(const Zarvo::WString& program, const std::vector<std::string>& args, std::string& out,
               std::string& err) {
  ChildProcess child;
  out.clear();
  err.clear();
  if (!child.Start(program, args)) return -2;
  std::string line;
  while (child.ReadLine(line)) out += line + "\n";
  int status = child.Wait();
  err = child.Errors();
  return status;
}

}  // namespace StorageTest
