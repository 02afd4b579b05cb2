/*
 * Checks what a crash leaves behind and how the next start treats it. The portable tests fill the
 * buffer of recent trace lines, or lay out report files by hand and call NoticeCrashReports on
 * their folder. On Windows a further test runs crash_helper as a separate process, because a real
 * fault ends the process it happens in. It then reads the dump, the saved lines and the logs from
 * the folder the helper was given. The recent lines outlive a LogCapture, so the first test writes
 * more lines than the buffer holds to push out earlier ones.
 */
#include "core/crash.h"

#include <gtest/gtest.h>

#include <string>

#include "core/format.h"
#include "core/system.h"
#include "test_util.h"

#ifdef _WIN32
#include <windows.h>

#include "core/win32_text.h"
#endif

using namespace Zarvo;
using ZarvoTest::LogCapture;
using ZarvoTest::ReadAllBytes;
using ZarvoTest::WriteBytes;

#ifdef _WIN32
namespace {

// Joins byte pairs, low byte first, so 4D 00 becomes U+004D. The _byte casts stop values from 0x80
// up being sign-extended into the other half. An odd last byte is dropped.
std::string Utf16Text(const std::string& bytes) {
  WString text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) text += _char(_byte(bytes[i]) | (_byte(bytes[i + 1]) << 8));
  return ToUtf8(text);
}

}  // namespace
#endif

TEST(CrashReport, KeepsTheLastTraceLinesInOrder) {
  {
    LogCapture capture;
    for (int i = 0; i < int(kCrashTraceLines) + 6; ++i) Trace(u"[MC] line %d", i);
    Error(u"[MC] an error line is not kept");
    Trace(u"[MC] %ls", FromUtf8(std::string(400, 'x')));
  }
  const std::string lines = ToUtf8(RecentTraceLines());
  size_t count = 0;
  // Steps over both characters of each line end, so every kept line counts once.
  for (size_t at = 0; (at = lines.find("\r\n", at)) != std::string::npos; at += 2) ++count;
  EXPECT_EQ(count, kCrashTraceLines);
  EXPECT_EQ(lines.find("[MC] line 7\r\n"), 0u);
  EXPECT_EQ(lines.find("[MC] line 6\r\n"), std::string::npos);
  EXPECT_EQ(lines.find("error line"), std::string::npos);
  // The last line is cut to what a slot holds.
  EXPECT_NE(lines.find("[MC] line 69\r\n[MC] " + std::string(kCrashTraceLineChars - 6, 'x') + "\r\n"),
            std::string::npos);
}

TEST(CrashReport, NextStartMovesEarlierReportsAsideAndNamesThemOnce) {
  const WString dir = ZarvoTest::ScratchDir();
  ASSERT_TRUE(WriteBytes(dir + u"\\crash-20261218-101010-12.dmp", "MDMP one"));
  ASSERT_TRUE(WriteBytes(dir + u"\\crash-20261218-101010-12.txt", "lines"));
  ASSERT_TRUE(WriteBytes(dir + u"\\crash-20261218-111111-13.dmp", "MDMP two"));
  // An unrelated file that must stay where it is.
  ASSERT_TRUE(WriteBytes(dir + u"\\mcconfig.ini", "12345678"));
  {
    LogCapture capture;
    // Two, not three: a report is counted by its dump, and the .txt beside it moves along without
    // a log line of its own.
    EXPECT_EQ(NoticeCrashReports(dir), 2u);
    EXPECT_EQ(capture.Trace(),
              "[MC] Crash report of an earlier run: crashes\\crash-20261218-101010-12.dmp\n"
              "[MC] Crash report of an earlier run: crashes\\crash-20261218-111111-13.dmp\n");
  }
  EXPECT_EQ(ReadAllBytes(dir + u"\\crashes\\crash-20261218-101010-12.dmp"), "MDMP one");
  EXPECT_EQ(ReadAllBytes(dir + u"\\crashes\\crash-20261218-101010-12.txt"), "lines");
  EXPECT_FALSE(FileExists(dir + u"\\crash-20261218-101010-12.dmp"));
  EXPECT_TRUE(FileExists(dir + u"\\mcconfig.ini"));
  LogCapture again;
  // Reports already in the crashes folder are not counted again, so a user hears of each one once.
  EXPECT_EQ(NoticeCrashReports(dir), 0u);
  EXPECT_EQ(again.Trace(), "");
}

TEST(CrashReport, ReportInAFolderThatTakesNoChangesIsNamedWhereItIs) {
  const WString dir = ZarvoTest::ScratchDir();
  ASSERT_TRUE(WriteBytes(dir + u"\\crash-20261218-101010-12.dmp", "MDMP one"));
  // Comes after WriteBytes, which has to create the report while the folder still takes changes.
  ZarvoTest::DiskFault readOnly = ZarvoTest::DiskFault::ReadOnly();
  LogCapture capture;
  EXPECT_EQ(NoticeCrashReports(dir), 1u);
  EXPECT_EQ(capture.Trace(), "[MC] Crash report of an earlier run: crash-20261218-101010-12.dmp\n");
  EXPECT_EQ(ZarvoTest::FolderListing(dir), "crash-20261218-101010-12.dmp");
}

TEST(CrashReport, KeepsOnlyTheNewestReports) {
  const WString dir = ZarvoTest::ScratchDir();
  for (int i = 0; i < int(kKeptCrashReports) + 3; ++i) {
    // The two-digit number keeps name order equal to age order: 02 sorts before 10.
    WString name = Format(u"%ls\\crash-20261218-1000%.2d-7", dir, i);
    ASSERT_TRUE(WriteBytes(name + u".dmp", "MDMP"));
    ASSERT_TRUE(WriteBytes(name + u".txt", "lines"));
  }
  LogCapture capture;
  // The result counts all reports found, including the three then deleted. Numbers 00 to 02 go,
  // dump and text alike, and 03 is the oldest kept.
  EXPECT_EQ(NoticeCrashReports(dir), kKeptCrashReports + 3);
  EXPECT_FALSE(FileExists(dir + u"\\crashes\\crash-20261218-100002-7.dmp"));
  EXPECT_FALSE(FileExists(dir + u"\\crashes\\crash-20261218-100002-7.txt"));
  EXPECT_TRUE(FileExists(dir + u"\\crashes\\crash-20261218-100003-7.dmp"));
  EXPECT_TRUE(FileExists(dir + u"\\crashes\\crash-20261218-100010-7.txt"));
}

#ifdef _WIN32

namespace {

struct ReportFiles {
  WString dump, lines;
  // Callback for ListFiles, with user pointing at the ReportFiles to fill. A later file with the
  // same ending replaces an earlier one, so it suits a folder with a single report.
  static void Collect(const _char* name, const _char*, void* user) {
    ReportFiles& files = *static_cast<ReportFiles*>(user);
    WString file(name);
    if (file.EndsWith(u".dmp")) files.dump = file;
    if (file.EndsWith(u".txt")) files.lines = file;
  }
};

// Returns the helper's exit code. 0xFFFFFFFF means it did not start and 0xFFFFFFFE that no exit
// code could be read, so neither can pass for the expected exception.
DWORD RunHelper(const WString& dir, const wchar_t* mode) {
  WString command = Format(u"\"%ls\\bin\\crash_helper.exe\" \"%ls\" %ls", ZarvoTest::BuildDir(), dir, U(mode));
  std::wstring line(W(command.Str()));
  STARTUPINFOW start;
  // CreateProcessW may write to its command line, so it gets the string's own buffer and not a
  // constant.
  ZeroMemory(&start, sizeof start);
  start.cb = sizeof start;
  PROCESS_INFORMATION process;
  WString binDir = ZarvoTest::BuildDir() + u"\\bin";
  if (!CreateProcessW(_null, &line[0], _null, _null, FALSE, 0, _null, W(binDir.Str()), &start, &process))
    return 0xFFFFFFFFu;
  // Waits at most a minute. If the helper is still running then, the code read is STILL_ACTIVE
  // (259), which fails the caller's check.
  WaitForSingleObject(process.hProcess, 60000);
  DWORD code = 0xFFFFFFFEu;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

}  // namespace

TEST(CrashReport, FaultInTheProgramItsLoaderOrAWindowProcedureLeavesADumpAndTheLastLines) {
  struct Case {
    const wchar_t* mode;
    const char* lastLine;
  } cases[] = {{L"client", "[MC] Line 2 before the fault\r\n"},
               {L"loader", "[MC] Calling the loader\r\n"},
               {L"window", "[MC] Faulting in the window procedure\r\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(U(c.mode)));
    const WString dir = ZarvoTest::ScratchDir() + u"\\" + U(c.mode);
    ASSERT_TRUE(CreateDirectoryTree(dir));
    // The exit code must be the exception itself. The helper's own return values, such as 4 for a
    // missing loader or 7 for a swallowed fault, show that the crash did not happen as planned.
    EXPECT_EQ(RunHelper(dir, c.mode), DWORD(EXCEPTION_ACCESS_VIOLATION));

    ReportFiles files;
    ListFiles(&files, dir, dir, false, ReportFiles::Collect);
    ASSERT_TRUE(files.dump.StartsWith(u"crash-")) << ToUtf8(files.dump);
    // Both files share one stem: cutting the four characters of .dmp and adding .txt gives the
    // other name.
    EXPECT_EQ(files.lines, files.dump.Left(files.dump.Length() - 4) + u".txt");
    const std::string dump = ReadAllBytes(dir + u"\\" + files.dump);
    EXPECT_EQ(dump.substr(0, 4), "MDMP");
    EXPECT_GT(dump.size(), 1000u);
    const std::string lines = Utf16Text(ReadAllBytes(dir + u"\\" + files.lines));
    // The file starts with a byte order mark, which is EF BB BF once converted to UTF-8. The
    // literal is split because the E of Exception is a hex digit and would be read as part of the
    // escape.
    EXPECT_EQ(lines.find("\xEF\xBB\xBF" "Exception 0xc0000005\r\n"), 0u) << lines;
    EXPECT_NE(lines.find(c.lastLine), std::string::npos) << lines;
    EXPECT_NE(lines.find("[MC] Line 1 before the fault\r\n"), std::string::npos) << lines;

    // One line in each log names the dump.
    const std::string want = "[MC] Crash 0xc0000005: " + ToUtf8(files.dump) + " written\r\n";
    EXPECT_NE(Utf16Text(ReadAllBytes(dir + u"\\crash_helper-run-[Trace].log")).find(want), std::string::npos);
    EXPECT_NE(Utf16Text(ReadAllBytes(dir + u"\\crash_helper-run-[Error].log")).find(want), std::string::npos);

    LogCapture capture;
    // Runs the next start's step on a genuine report, so the names the handler writes must be ones
    // NoticeCrashReports recognises.
    EXPECT_EQ(NoticeCrashReports(dir), 1u);
    EXPECT_EQ(capture.Trace(), "[MC] Crash report of an earlier run: crashes\\" + ToUtf8(files.dump) + "\n");
  }
}

#endif
