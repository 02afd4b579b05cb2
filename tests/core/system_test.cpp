// System services that need no window.
#include <gtest/gtest.h>

#include <thread>

#include "core/file.h"
#include "core/format.h"
#include "core/system.h"
#include "test_util.h"

using namespace Zarvo;
using ZarvoTest::U8;

TEST(System, Environment) {
  ASSERT_TRUE(SetEnv(u"ZARVO_TEST_HEX", u"1a"));
  _dword v = 0;
  // The text is read as hex without a prefix: "1a" is 1 * 16 + 10 = 26.
  EXPECT_TRUE(GetEnvHex(u"ZARVO_TEST_HEX", v));
  EXPECT_EQ(v, 26u);
  // The word is stored zero-padded to eight lower-case digits, so 0xABCD reads back as "0000abcd".
  ASSERT_TRUE(SetEnvWord(0xABCD, u"ZARVO_TEST_WORD"));
  WString text;
  EXPECT_TRUE(GetEnv(u"ZARVO_TEST_WORD", text));
  EXPECT_EQ(U8(text), "0000abcd");
  EXPECT_FALSE(GetEnv(u"ZARVO_TEST_MISSING_VARIABLE", text));
  EXPECT_FALSE(GetEnvHex(u"ZARVO_TEST_MISSING_VARIABLE", v));
  WString longValue;
  for (int i = 0; i < 1024; ++i) longValue += u'x';
  ASSERT_TRUE(SetEnv(u"ZARVO_TEST_LONG", longValue));
  // Setting 1024 characters works, but reading them back must report failure rather than hand out
  // a cut value.
  EXPECT_FALSE(GetEnv(u"ZARVO_TEST_LONG", text));
}

TEST(System, WindowsVersionCodes) {
  struct Case {
    _dword major, minor, code;
  } cases[] = {{5, 0, 1}, {5, 1, 2}, {5, 2, 3}, {6, 0, 4}, {6, 1, 5}, {6, 3, 5}, {10, 0, 0}, {4, 0, 0}};
  // Versions outside the known range, such as 4.0 and 10.0, give 0, and 6.1 and 6.3 share code 5.
  for (const Case& c : cases) EXPECT_EQ(WindowsVersionCode(c.major, c.minor), c.code) << c.major << "." << c.minor;
  EXPECT_LE(GetWindowsVersion(), 5u);
}

TEST(System, ProcessFacts) {
  WString self = GetModulePath();
  EXPECT_TRUE(GetFileName(self, false, false).EqualsNoCase(u"core_tests")) << U8(self);
  EXPECT_TRUE(FileExists(self));
  EXPECT_FALSE(GetUserProfileDir().Empty());
  _qword a = GetTicks();
  SleepMs(20);
  double ms = TicksToMs(a, GetTicks());
  // The bound lies below the 20 ms asked for, to allow for coarse system timers.
  EXPECT_GE(ms, 15.0);
  MarkMainThread();
  EXPECT_TRUE(IsMainThread());
  // Starts as true so that only the thread's own answer can make the check below pass.
  bool other = true;
  std::thread([&] { other = IsMainThread(); }).join();
  EXPECT_FALSE(other);
  SystemTime t = GetLocalSystemTime();
  EXPECT_GE(t.mYear, 2024);
  EXPECT_TRUE(t.mMonth >= 1 && t.mMonth <= 12);
}

TEST(System, QuoteArgumentAsTheSystemSplitsIt) {
  struct Case {
    const char16_t* argument;
    const char16_t* quoted;
  } cases[] = {
      {u"plain", u"plain"},
      {u"C:\\Program Files\\游戏\\hall.exe", u"\"C:\\Program Files\\游戏\\hall.exe\""},
      {u"", u"\"\""},
      {u"say \"hi\"", u"\"say \\\"hi\\\"\""},
      {u"a\\\\b", u"a\\\\b"},                      // backslashes alone stay
      {u"dir with blank\\", u"\"dir with blank\\\\\""},  // doubled before the closing quote
      {u"x\\\"y z", u"\"x\\\\\\\"y z\""},            // and before an inner one
  };
  for (const Case& c : cases) EXPECT_EQ(ToUtf8(QuoteArgument(c.argument)), ToUtf8(c.quoted)) << ToUtf8(c.argument);
}

TEST(System, StartProcessRunsWithoutWaiting) {
  WString dir = ZarvoTest::ScratchDir();
  WString marker = dir + u"\\started.txt";
#ifdef _WIN32
  WString line = Format(u"cmd.exe /c echo started> \"%ls\"", marker);
#else
  WString line = Format(u"touch \"%ls\"", marker);
  line.Replace(u'\\', u'/');
#endif
  ASSERT_TRUE(StartProcess(line, dir));
  // StartProcess returns before the child is done, so the marker is polled for up to 200 * 50 ms =
  // 10 seconds.
  for (int i = 0; i < 200 && !FileExists(marker); ++i) SleepMs(50);
  EXPECT_TRUE(FileExists(marker));
  EXPECT_FALSE(StartProcess(u"zarvo-no-such-program-anywhere", u""));
  // Past the system's limit: refused, not started shortened.
  WString tooLong = line + u" " + WString(std::u16string(kCommandLineLimit, u'x').c_str());
  // The filler alone has kCommandLineLimit characters, so the whole line is over the limit
  // whatever the scratch path's length.
  EXPECT_FALSE(StartProcess(tooLong, dir));
}
