// A child program for the tests: started with arguments, its standard output
// read line by line, its standard error collected, killed or waited for.
#pragma once

#include <string>
#include <vector>

#include "core/wstring.h"

namespace StorageTest {

// A program built next to the test program ("name.exe" on Windows).
Zarvo::WString ProgramPath(const char* name);

class ChildProcess {
 public:
  ChildProcess();
  ~ChildProcess();  // kills a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Start(const Zarvo::WString& program, const std::vector<std::string>& args);
  // The next line of standard output, without the line end; false at its end.
  bool ReadLine(std::string& line);
  // Kills the child at once (SIGKILL, TerminateProcess).
  void Kill();
  // Waits for the end; the exit status, or -1 when it was killed.
  int Wait();
  const std::string& Errors() const { return mErrors; }  // after Wait

 private:
  struct Impl;
  // Up to size bytes of standard output; 0 at its end.
  int ReadOutput(char* buffer, int size);

  Impl* mImpl;
  std::string mPending;
  std::string mErrors;
};

// Runs a program to its end; returns its exit status.
int RunProgram(const Zarvo::WString& program, const std::vector<std::string>& args, std::string& out,
               std::string& err);

}  // namespace StorageTest
