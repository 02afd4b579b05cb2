// Shared fixture of the script host tests: a fresh manager per test and the
// trace and error outputs captured line by line.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "core/strings.h"
#include "script/lua_script_manager.h"
#include "script/script_globals.h"

namespace ZarvoTest {

struct LogCapture {
  std::vector<std::string> mTrace;
  std::vector<std::string> mError;
  Zarvo::LogState mSaved;

  LogCapture() {
    Zarvo::LogState& log = Zarvo::Log();
    mSaved.mTrace = log.mTrace;
    mSaved.mError = log.mError;
    mSaved.mTimestamp = log.mTimestamp;
    log.mTrace.mWrite = Write;
    log.mTrace.mUser = &mTrace;
    log.mError.mWrite = Write;
    log.mError.mUser = &mError;
    log.mTimestamp = false;
  }
  ~LogCapture() {
    Zarvo::LogState& log = Zarvo::Log();
    log.mTrace = mSaved.mTrace;
    log.mError = mSaved.mError;
    log.mTimestamp = mSaved.mTimestamp;
  }
  static void Write(const _char* text, void* user, bool) {
    static_cast<std::vector<std::string>*>(user)->push_back(Zarvo::ToUtf8(text));
  }
  void Clear() {
    mTrace.clear();
    mError.clear();
  }
  // Index of the first trace line containing text, or -1.
  int FindTrace(const std::string& text) const {
    for (size_t i = 0; i < mTrace.size(); ++i)
      if (mTrace[i].find(text) != std::string::npos) return int(i);
    return -1;
  }
  bool ErrorContains(const std::string& text) const {
    for (const std::string& line : mError)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  bool HasAssertion() const { return ErrorContains("Assertion Failed"); }
};

class ScriptTest : public ::testing::Test {
 protected:
  LogCapture mLog;
  Zarvo::LuaScriptManager* mManager = nullptr;

  void SetUp() override {
    mManager = new Zarvo::LuaScriptManager;
    Zarvo::RegisterPrintFunctions(mManager);
  }
  void TearDown() override { delete mManager; }

  // Runs a chunk named "test"; true when it succeeded.
  bool Run(const std::string& lua) {
    mManager->RunString(Zarvo::FromUtf8(lua), u"test", Zarvo::kResultDiscard);
    return mManager->LastRunSucceeded();
  }
  Zarvo::Variable Eval(const std::string& lua) {
    return mManager->RunString(Zarvo::FromUtf8(lua), u"test", Zarvo::kResultVariable);
  }
  // The text of `return <expression>` as print would write it.
  std::string Text(const std::string& expression) {
    mLog.Clear();
    if (!Run("print(" + expression + ")")) return "<error: " + Zarvo::ToUtf8(mManager->GetLastError()) + ">";
    return mLog.mTrace.empty() ? "<nothing>" : mLog.mTrace.back();
  }
};

}  // namespace ZarvoTest
