// Collects both log outputs line by line, safe for lines that worker
// threads write while the test reads.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/strings.h"

namespace ZarvoTest {

class LogLines {
 public:
  LogLines() {
    Zarvo::LogState& log = Zarvo::Log();
    mTrace = log.mTrace;
    mError = log.mError;
    mTimestamp = log.mTimestamp;
    log.mTimestamp = false;
    // One target for both, so a line meant for both arrives once.
    log.mTrace.mWrite = log.mError.mWrite = Write;
    log.mTrace.mUser = log.mError.mUser = this;
  }
  ~LogLines() {
    Zarvo::LogState& log = Zarvo::Log();
    log.mTrace = mTrace;
    log.mError = mError;
    log.mTimestamp = mTimestamp;
  }
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;

  std::vector<std::string> LinesWith(const std::string& part) {
    std::lock_guard<std::mutex> hold(mMutex);
    std::vector<std::string> found;
    for (const std::string& line : mLines)
      if (line.find(part) != std::string::npos) found.push_back(line);
    return found;
  }
  bool Has(const std::string& part) { return !LinesWith(part).empty(); }

 private:
  static void Write(const _char* text, void* user, bool) {
    LogLines* self = static_cast<LogLines*>(user);
    std::lock_guard<std::mutex> hold(self->mMutex);
    self->mLines.push_back(Zarvo::ToUtf8(text));
  }
  std::mutex mMutex;
  std::vector<std::string> mLines;
  Zarvo::LogTarget mTrace, mError;
  bool mTimestamp = true;
};

}  // namespace ZarvoTest
