// The files a command reads and writes, with the one-line reasons of their
// failures.
#pragma once

#include <string>

#include "core/file.h"

namespace ZarvoTool {

// Reads a whole file of less than 2 GiB; false with the failure printed.
bool ReadInput(const std::string& name, Zarvo::FileData& data, int& status);

// The file a command writes. It refuses a directory, and a file that exists
// unless force is set; a symbolic link is followed and its target replaced
// in one step; a device or a pipe is written as it is.
class Output {
 public:
  bool Open(const std::string& name, bool force, int& status);
  Zarvo::File& File() { return mOut.Output(); }
  bool Write(const void* bytes, _dword count, int& status);
  bool Commit(int& status);
  // After a failed write through File(): the failure printed.
  int WriteFailed();

 private:
  std::string mName;
  Zarvo::FileReplacement mOut;
};

}  // namespace ZarvoTool
