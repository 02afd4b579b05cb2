// The call profiler's reports and the allocation tracker.
#include "core/system.h"
#include "script/script_class.h"
#include "script_test_support.h"

using namespace Zarvo;
using ZarvoTest::ScriptTest;

namespace {

void Sleep(_long ms) { SleepMs(_dword(ms)); }

class Counter : public ScriptObject {
 public:
  // The object binds itself to whichever manager is current, so one has to exist before a Counter
  // is created. The class name is the same string the test passes to ScriptClass.
  Counter() { GetScriptManager()->BindObject("Counter", this, false); }
  double Add(double a, double b) { return a + b; }
};

// Profiler and allocation reports identify code by chunk name and line, so these tests need a
// file-like name of their own instead of the fixture's "test".
bool RunNamed(LuaScriptManager* m, const std::string& source, const _char* name) {
  ScriptStream stream = {source.data(), _dword(source.size()), name};
  m->RunBuffer(stream, kResultDiscard);
  return m->LastRunSucceeded();
}

// Drops whatever was logged before the report. When the first line is missing the result is empty,
// so the callers' size checks fail before anything is indexed.
std::vector<std::string> From(const std::vector<std::string>& lines, const std::string& first) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == first) return std::vector<std::string>(lines.begin() + long(i), lines.end());
  return {};
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

TEST_F(ScriptTest, SlowCallsAreReportedAtOnce) {
  RegisterGlobalFunction(mManager, "sleep", &Sleep);  // registered before profiling: not measured
  mManager->EnableProfiling(true);
  EXPECT_TRUE(mManager->IsProfiling());
  const std::string source = "local function slow()\n  sleep(20)\nend\nslow()\n";
  // A negative threshold switches the immediate reports off: the 20 ms call below leaves the trace
  // empty.
  mManager->SetCostThreshold(-1);
  mLog.Clear();
  ASSERT_TRUE(RunNamed(mManager, source, u"slow.lua"));
  EXPECT_TRUE(mLog.mTrace.empty());
  mManager->SetCostThreshold(5);
  EXPECT_EQ(mManager->GetCostThreshold(), 5);
  ASSERT_TRUE(RunNamed(mManager, source, u"slow.lua"));
  int line = mLog.FindTrace("  [Lua], slow, (@slow.lua:1), cost ");
  // A report is four lines: heading, blank, the call, blank. The call therefore has at least two
  // lines before it, and this check keeps the subtractions below from wrapping around.
  ASSERT_GE(line, 2);
  EXPECT_EQ(mLog.mTrace[size_t(line) - 2], "[LS] Cost too much time, threshold is 5 ms");
  EXPECT_EQ(mLog.mTrace[size_t(line) - 1], "");
  ASSERT_GT(mLog.mTrace.size(), size_t(line) + 1);
  EXPECT_EQ(mLog.mTrace[size_t(line) + 1], "");
  const std::string& call = mLog.mTrace[size_t(line)];
  EXPECT_EQ(call.substr(call.size() - 3), " ms");
  // Skips the five characters of "cost " and lets stod stop at " ms". Only a lower bound is
  // checked, because a sleep may last longer than asked.
  EXPECT_GE(std::stod(call.substr(call.find("cost ") + 5)), 20.0);
  EXPECT_FALSE(mLog.HasAssertion());
}

// Each section shows at most 100 functions, so 150 called ones leave "50 more". The 209 lines are
// three opening lines, 100 entries and the rest line, a blank and a heading, 100 entries and the
// rest line, then a blank and the closing line. The chunk itself is not counted as a function.
TEST_F(ScriptTest, TheReportListsAHundredFunctionsAndCountsTheRest) {
  mManager->EnableProfiling(true);
  std::string source;
  for (int i = 1; i <= 150; ++i) source += "function f" + std::to_string(i) + "() end\n";
  for (int i = 1; i <= 150; ++i) source += "f" + std::to_string(i) + "()\n";
  ASSERT_TRUE(RunNamed(mManager, source, u"many.lua"));
  mLog.Clear();
  mManager->DumpProfile();
  std::vector<std::string> report = From(mLog.mTrace, "[LS] Dump lua profile Begin");
  ASSERT_EQ(report.size(), 209u);
  EXPECT_EQ(report[1], "");
  EXPECT_EQ(report[2], "[LS] Order by total call cost (ms)");
  for (size_t i = 3; i < 103; ++i) {
    EXPECT_TRUE(StartsWith(report[i], "  [Lua], f")) << report[i];
    EXPECT_NE(report[i].find(", (@many.lua:"), std::string::npos) << report[i];
    EXPECT_NE(report[i].find("), called 1 time(s), total call cost "), std::string::npos) << report[i];
  }
  EXPECT_EQ(report[103], "  50 more ...");
  EXPECT_EQ(report[104], "");
  EXPECT_EQ(report[105], "[LS] Order by avg call cost (ms)");
  for (size_t i = 106; i < 206; ++i)
    EXPECT_NE(report[i].find("), called 1 time(s), avg call cost "), std::string::npos) << report[i];
  EXPECT_EQ(report[206], "  50 more ...");
  EXPECT_EQ(report[207], "");
  EXPECT_EQ(report[208], "[LS] Dump lua profile finished");
  // Reporting resets the counters.
  mLog.Clear();
  mManager->DumpProfile();
  // With no calls recorded both headings still appear, but without entries and without a rest
  // line.
  EXPECT_EQ(mLog.mTrace, (std::vector<std::string>{"[LS] Dump lua profile Begin", "",
                                                   "[LS] Order by total call cost (ms)", "",
                                                   "[LS] Order by avg call cost (ms)", "",
                                                   "[LS] Dump lua profile finished"}));
  EXPECT_FALSE(mLog.HasAssertion());
}

TEST_F(ScriptTest, NativeFunctionsRegisteredWhileProfilingAreMeasured) {
  mManager->EnableProfiling(true);
  // Registration has to follow EnableProfiling, since natives are measured only when they are
  // registered while profiling is on; compare sleep in the first test.
  ScriptClass<Counter>(mManager, "Counter").Method("add", &Counter::Add);
  ASSERT_TRUE(Run("local c = Counter.new() c:add(1, 2) c:add(3, 4)"));
  mLog.Clear();
  mManager->DumpProfile();
  int total = mLog.FindTrace("  [C], Counter.add, (), called 2 time(s), total call cost ");
  // The two sections print a native's missing source position differently, "()" by total and
  // "(Unknown)" by average, which lets each search hit its own section. The total section comes
  // first, hence the order checked below.
  int average = mLog.FindTrace("  [C], Counter.add, (Unknown), called 2 time(s), avg call cost ");
  EXPECT_NE(total, -1);
  EXPECT_GT(average, total);
  EXPECT_NE(mLog.FindTrace("  [C], Counter.new, (), called 1 time(s)"), -1);
  // Off: nothing is written, and destroying a profiling manager reports.
  mManager->EnableProfiling(false);
  mLog.Clear();
  mManager->DumpProfile();
  EXPECT_TRUE(mLog.mTrace.empty());
  // Turned on again because the destructor writes its report only for a manager that is profiling.
  mManager->EnableProfiling(true);
  delete mManager;
  mManager = nullptr;
  EXPECT_NE(mLog.FindTrace("[LS] Dump lua profile finished"), -1);
  EXPECT_FALSE(mLog.HasAssertion());
  mManager = new LuaScriptManager;
}

TEST_F(ScriptTest, AllocationReportListsPositionsAboveTheThreshold) {
  mLog.Clear();
  // A nonzero argument starts tracking and sets the smallest total, in bytes, that is reported; 0
  // stops it and writes the report.
  mManager->EnableAllocTracking(1000);
  if (!mManager->AllocTrackingAvailable()) {
    EXPECT_NE(mLog.FindTrace("[LS] Lua alloc tracking is unavailable"), -1);
    return;
  }
  EXPECT_TRUE(mLog.mTrace.empty());
  const std::string source =
      "local keep = {}\n"
      "keep[1] = string.rep('a', 3000)\n"
      "keep[2] = string.rep('b', 20000)\n"
      "keep[3] = 'c' .. 1\n";
  ASSERT_TRUE(RunNamed(mManager, source, u"alloc.lua"));
  mManager->EnableAllocTracking(0);
  std::vector<std::string> report = From(mLog.mTrace, "[LS] Dump Lua Alloc Begin");
  ASSERT_GE(report.size(), 5u);
  EXPECT_EQ(report[1], "[LS] Order by total alloc size (byte)");
  EXPECT_EQ(report.back(), "[LS] Dump Lua Alloc End");
  // Cuts off the two heading lines and the end line, leaving one entry per source position.
  std::vector<std::string> entries(report.begin() + 2, report.end() - 1);
  ASSERT_GE(entries.size(), 2u);
  EXPECT_TRUE(StartsWith(entries[0], "alloc.lua:3:\t\t")) << entries[0];
  EXPECT_TRUE(StartsWith(entries[1], "alloc.lua:2:\t\t")) << entries[1];
  long previous = -1;
  for (const std::string& e : entries) {
    EXPECT_EQ(e.find("alloc.lua:4:"), std::string::npos) << e;
    // The byte count follows the two tabs. Comparing it with the previous entry's checks that the
    // list never increases; -1 marks that there is no previous entry yet.
    long bytes = std::stol(e.substr(e.find("\t\t") + 2));
    EXPECT_GE(bytes, 1000);
    if (previous >= 0) {
      EXPECT_LE(bytes, previous);
    }
    previous = bytes;
  }
  // Stopped: a second stop writes nothing.
  mLog.Clear();
  mManager->EnableAllocTracking(0);
  EXPECT_TRUE(mLog.mTrace.empty());
}
