// The two log outputs: debugger output, log files, console, switches and the
// assertion report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/file.h"
#include "core/log.h"
#include "core/system.h"
#include "test_util.h"

using namespace Zarvo;
using ZarvoTest::U8;

namespace {

std::vector<std::string> gPieces;

// The log's debugger output for the life of the scope: collecting, or
// swallowing what is written.
struct DebugCapture : DebuggerOutput {
  explicit DebugCapture(bool collect = true) : mCollect(collect) {
    gPieces.clear();
    mSaved = Log().mDebugger;
    Log().mDebugger = this;
  }
  ~DebugCapture() override { Log().mDebugger = mSaved; }
  void Write(const _char* text) override {
    if (mCollect) gPieces.push_back(U8(text));
  }
  bool mCollect;
  DebuggerOutput* mSaved;
};

// UTF-16LE bytes of an ASCII text.
std::string Utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

bool IsTimestamp(const std::string& s) {
  // "2015/06/13-09:05:07 "
  if (s.size() != 20) return false;
  // A 'd' stands for one digit and other characters must match exactly, including the final blank.
  // Ranges are not checked: month 99 would pass.
  const char* shape = "dddd/dd/dd-dd:dd:dd ";
  for (size_t i = 0; i < 20; ++i)
    if (shape[i] == 'd' ? !(s[i] >= '0' && s[i] <= '9') : s[i] != shape[i]) return false;
  return true;
}

}  // namespace

TEST(Log, DebuggerOutputGetsThreePieces) {
  DebugCapture capture;
  Trace(u"[MC] %ls", u"x");
  ASSERT_EQ(gPieces.size(), 3u);
  EXPECT_TRUE(IsTimestamp(gPieces[0])) << gPieces[0];
  EXPECT_EQ(gPieces[1], "[MC] x");
  EXPECT_EQ(gPieces[2], "\r\n");

  gPieces.clear();
  // One switch silences both outputs.
  Log().mEnabled = false;
  Trace(u"[MC] hidden");
  Error(u"[MC] hidden");
  Log().mEnabled = true;
  EXPECT_TRUE(gPieces.empty());

  gPieces.clear();
  // With both switches off only the message itself is sent, so three pieces become one.
  Log().mTimestamp = false;
  Log().mNewline = false;
  Error(u"[LS] %d", 5);
  Log().mTimestamp = true;
  Log().mNewline = true;
  EXPECT_EQ(gPieces, std::vector<std::string>{"[LS] 5"});
}

TEST(Log, FilesHaveTheirNamesMarkAndLineEnds) {
  WString dir = ZarvoTest::ScratchDir();
  WString previous = EnterDirectory(dir);
  // Log files are named after the program, without its folder or extension, and are created in the
  // current directory; hence the move to the scratch folder.
  WString base = GetFileName(GetModulePath(), false, false);
  struct Case {
    const _char* suffix;
    WString name;
  } cases[] = {{u"", base + u"-"}, {u"mc1234", base + u"-mc1234-"}};
  for (const Case& c : cases) {
    // An existing read-only log file is replaced.
    WString tracePath = dir + u"\\" + c.name + u"[Trace].log";
    ASSERT_TRUE(ZarvoTest::WriteBytes(tracePath, "old"));
    OpenLogFiles(c.suffix);
    EXPECT_FALSE(IsSameLogTarget());
    // The time changes from run to run, so it is off for the lines that are compared byte for
    // byte.
    Log().mTimestamp = false;
    Trace(u"[MC] hello");
    TraceAndError(u"[MC] both %d", 2);
    Log().mTimestamp = true;
    Trace(u"[MC] stamped");
    // The files are closed before they are read back.
    CloseLogFiles();

    std::string trace = ZarvoTest::ReadAllBytes(tracePath);
    std::string error = ZarvoTest::ReadAllBytes(dir + u"\\" + c.name + u"[Error].log");
    std::string want = "\xff\xfe" + Utf16("[MC] hello\r\n[MC] both 2\r\n");
    ASSERT_GE(trace.size(), want.size());
    EXPECT_EQ(trace.substr(0, want.size()), want);
    // The stamped line: 20 characters of time, the text, CR LF.
    std::string rest = trace.substr(want.size());
    // 20 characters of time, 12 of text and 2 of line end make 34, or 68 bytes in UTF-16. The
    // first 40 bytes are the time and are skipped below.
    EXPECT_EQ(rest.size(), (20 + 12 + 2) * 2u);
    EXPECT_EQ(rest.substr(40), Utf16("[MC] stamped\r\n"));
    EXPECT_EQ(error, "\xff\xfe" + Utf16("[MC] both 2\r\n"));
  }
  SetCurrentDir(previous);
}

// Errors before logging is decided reach the log files once they open, in
// order, whether they were written to the error output or as a failure to
// the output both logs still shared; dropped ones stay dropped.
TEST(Log, EarlyErrorsReachTheFilesWhenTheyOpen) {
  WString dir = ZarvoTest::ScratchDir();
  WString previous = EnterDirectory(dir);
  WString base = GetFileName(GetModulePath(), false, false);
  DebugCapture silent(false);
  Log().mTimestamp = false;
  KeepEarlyErrors();
  StopKeepingErrors();
  Error(u"[LS] dropped");
  KeepEarlyErrors();
  TraceAndError(u"[LS] config.lua:2: boom");
  Error(u"[MC] second");
  Trace(u"[MC] trace only");
  OpenLogFiles(u"early");
  Error(u"[MC] after");
  Log().mTimestamp = true;
  CloseLogFiles();
  std::string error = ZarvoTest::ReadAllBytes(dir + u"\\" + base + u"-early-[Error].log");
  EXPECT_EQ(error, "\xff\xfe" + Utf16("[LS] config.lua:2: boom\r\n[MC] second\r\n[MC] after\r\n"));
  // Kept no longer: the next files start empty.
  OpenLogFiles(u"later");
  CloseLogFiles();
  EXPECT_EQ(ZarvoTest::ReadAllBytes(dir + u"\\" + base + u"-later-[Error].log"), "\xff\xfe");
  SetCurrentDir(previous);
}

TEST(Log, ConsoleGetsAFailureOnce) {
  UseConsoleLog();
  // Both outputs now share one target, which is how TraceAndError knows to write the message once
  // instead of twice.
  EXPECT_TRUE(IsSameLogTarget());
  Log().mTimestamp = false;
  testing::internal::CaptureStdout();
  TraceAndError(u"[MC] once");
  std::string out = testing::internal::GetCapturedStdout();
  Log().mTimestamp = true;
  // Puts empty targets back, so that later tests do not write to the console.
  Log().mTrace = LogTarget();
  Log().mError = LogTarget();
  EXPECT_EQ(out, "[MC] once\n");
}

TEST(Log, AssertionReportHasThreeLines) {
  ZarvoTest::LogCapture log;
  const int* pointer = nullptr;
  // ZASSERT reports the condition as it is spelled in the source and returns its result; the
  // program goes on after a failure.
  bool held = ZASSERT(pointer != _null);
  EXPECT_FALSE(held);
  std::string e = log.Error();
  std::string want = "Build Date : " + U8(BuildDate()) + "\r\nAssertion Failed : pointer != _null\r\n";
  ASSERT_EQ(e.substr(0, want.size()), want);
  // Only the file name and the colon are checked, since the folder depends on the build and the
  // line number on later edits.
  std::string where = e.substr(want.size());
  EXPECT_NE(where.find("log_test.cpp:"), std::string::npos) << where;
  EXPECT_EQ(U8(BuildDate()).size(), 11u);  // "Jun 13 2015"
}
