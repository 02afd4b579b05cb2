// zarvotool archive: the operator's commands, run as the program itself.
#include <gtest/gtest.h>

#include "child_process.h"
#include "core/compress.h"
#include "core/strings.h"
#include "core/system.h"
#include "crash_plan.h"
#include "storage/item_name.h"
#include "test_support.h"

using namespace Zarvo;
using namespace StorageTest;

namespace {

struct Result {
  int status;
  std::string out, err;
};

// Runs the real program with "archive" put before the arguments, so args starts with the command,
// such as "list". Both output streams are kept apart for the checks.
Result Tool(const std::vector<std::string>& args) {
  Result r;
  std::vector<std::string> all = {"archive"};
  all.insert(all.end(), args.begin(), args.end());
  r.status = RunProgram(ProgramPath("zarvotool"), all, r.out, r.err);
  return r;
}

// Splits at line feeds and drops a carriage return before them, so the checks hold for either line
// ending. "a\r\n\nb" gives "a", "" and "b"; a final line feed adds no empty line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string l = text.substr(at, end - at);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
    at = end + 1;
  }
  return lines;
}

// A failure: status 1 and one line on stderr that starts with "zarvotool: ".
void ExpectFailure(const Result& r, const std::string& part) {
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> lines = Lines(r.err);
  // Has to stop here on a mismatch, because the checks below index lines[0].
  ASSERT_EQ(lines.size(), 1u) << r.err;
  EXPECT_EQ(lines[0].compare(0, 11, "zarvotool: "), 0) << lines[0];
  EXPECT_NE(lines[0].find(part), std::string::npos) << lines[0];
}

}  // namespace

TEST(ZarvotoolArchive, CreateAddListExtractDeleteMerge) {
  // Checked first, so that a program that was not built is reported by its path and not as a
  // failing command.
  ASSERT_TRUE(FileExists(ProgramPath("zarvotool"))) << ToUtf8(ProgramPath("zarvotool"));
  TempDir dir;
  auto p = [&](const char* name) { return ToUtf8(dir.Path(name)); };
  Result r = Tool({"create", p("a.fod"), "--max-items", "100", "--version", "16"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string bytes = FileBytes(dir.Path("a.fod"));
  // An empty archive is a 40-byte header and one 72-byte record per possible item, 7240 bytes for
  // 100 items. The byte at 8 then shows the version 16 and the byte at 36 the item limit.
  ASSERT_EQ(bytes.size(), size_t(40 + 72 * 100));
  EXPECT_EQ(bytes[8], 0x10);
  EXPECT_EQ(bytes[36], 100);
  r = Tool({"list", p("a.fod")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");

  const std::string text = Content(1, 3000);
  SetFileBytes(dir.Path("plain.bin"), text);
  // The test packs this block itself and adds the result as an ordinary source file. The listing
  // below has to show flag 1 for it, although the add command was not told that the data is
  // packed.
  FileData block;
  ASSERT_TRUE(block.Assign(text.data(), _dword(text.size())));
  ASSERT_TRUE(Compress(block, false));
  SetFileBytes(dir.Path("packed.bin"), std::string(reinterpret_cast<const char*>(block.Bytes()), block.Length()));
  const std::string key = KeyOf("Some/Plain Name");
  ASSERT_EQ(Tool({"add", p("a.fod"), "Some/Plain Name", p("plain.bin")}).status, 0);
  // Added under its key form, unlike the item before, so the listing has no plain name to show for
  // it.
  ASSERT_EQ(Tool({"add", p("a.fod"), KeyOf("packed"), p("packed.bin")}).status, 0);

  r = Tool({"list", p("a.fod")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 2u) << r.out;
  // key-form name, data length, compressed flag, time, the name as stored
  // (none for an item added under its key form)
  EXPECT_EQ(lines[0].substr(0, 33 + 8), key + " 3000 0 ");
  // The key form takes 33 characters; then come a space, the digits of the packed length and the
  // three characters " 1 ".
  EXPECT_EQ(lines[1].substr(0, 33 + 1 + std::to_string(block.Length()).size() + 3),
            KeyOf("packed") + " " + std::to_string(block.Length()) + " 1 ");
  // 33 for the key form, 8 for " 3000 0 ", 23 for the time, a space and the 15 characters of
  // "Some/Plain Name": 80 in all.
  EXPECT_EQ(lines[0].size(), size_t(33 + 8 + 23 + 1 + 15));  // YYYY-MM-DD HH:MM:SS.mmm
  // The first dash of the date, right after the four digits of the year.
  EXPECT_EQ(lines[0][33 + 8 + 4], '-');
  EXPECT_EQ(lines[0].substr(33 + 8 + 23), " Some/Plain Name");
  // The line ends with the time; not even a separating space follows when there is no stored name.
  EXPECT_EQ(lines[1].size(), size_t(33 + 1 + std::to_string(block.Length()).size() + 3 + 23));

  // The lower-case spelling has to find the item added as "Some/Plain Name", so letter case does
  // not count in a lookup.
  ASSERT_EQ(Tool({"extract", p("a.fod"), "some/plain name", p("out1.bin")}).status, 0);
  EXPECT_TRUE(FileBytes(dir.Path("out1.bin")) == text);
  // Without --decompress the stored bytes come out as they are, still packed; with it, the next
  // extraction gives the original text.
  ASSERT_EQ(Tool({"extract", p("a.fod"), KeyOf("packed"), p("out2.bin")}).status, 0);
  EXPECT_TRUE(FileBytes(dir.Path("out2.bin")) == FileBytes(dir.Path("packed.bin")));
  ASSERT_EQ(Tool({"extract", p("a.fod"), KeyOf("packed"), p("out3.bin"), "--decompress"}).status, 0);
  EXPECT_TRUE(FileBytes(dir.Path("out3.bin")) == text);

  ASSERT_EQ(Tool({"create", p("b.fod"), "--max-items", "64"}).status, 0);
  ASSERT_EQ(Tool({"add", p("b.fod"), "other", p("plain.bin")}).status, 0);
  // The first archive is the source and the second the target: b.fod receives two items beside its
  // own "other", which makes three.
  r = Tool({"merge", p("a.fod"), p("b.fod")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "merged 2 items\n");
  Items items;
  ASSERT_TRUE(ReadItems(dir.Path("b.fod"), items));
  EXPECT_EQ(items.size(), 3u);
  EXPECT_TRUE(items[KeyOf("packed")] == text);  // merged items land unpacked
  EXPECT_TRUE(items[key] == text);

  ASSERT_EQ(Tool({"delete", p("a.fod"), "Some/Plain Name"}).status, 0);
  r = Tool({"list", p("a.fod")});
  EXPECT_EQ(Lines(r.out).size(), 1u);
  // In the size expected below, 40 + 72 * 100 is the header and table. The deleted item's chunk
  // still counts with 16 bytes of its own, 30 for a 15-character name at two bytes each, and 3000
  // of data. The remaining chunk has no name, so it is 16 bytes plus the packed block.
  r = Tool({"info", p("a.fod")});
  // The deleted item's chunk came first: it is free space now, not cut off.
  EXPECT_EQ(r.out, "version 16\nmax items 100\nitems 1\nfile size " +
                       std::to_string(40 + 72 * 100 + (16 + 30 + 3000) + 16 + block.Length()) + "\n");
}

TEST(ZarvotoolArchive, FailuresSayWhyInOneLine) {
  TempDir dir;
  auto p = [&](const char* name) { return ToUtf8(dir.Path(name)); };
  ASSERT_EQ(Tool({"create", p("a.fod"), "--max-items", "64"}).status, 0);
  SetFileBytes(dir.Path("x.bin"), "x");
  std::string bad = FileBytes(dir.Path("a.fod"));
  bad[36] = 63;
  SetFileBytes(dir.Path("bad.fod"), bad);
  const std::string before = FileBytes(dir.Path("a.fod"));

  ExpectFailure(Tool({"create", p("a.fod")}), "already exists");
  ExpectFailure(Tool({"create", p("c.fod"), "--max-items", "63"}), "64...65536");
  ExpectFailure(Tool({"create", p("c.fod"), "--max-items", "70000"}), "64...65536");
  ExpectFailure(Tool({"create", p("c.fod"), "--max-items", "many"}), "--max-items takes a decimal number, not 'many'");
  ExpectFailure(Tool({"list", p("bad.fod")}), "[RM] Max file item count error: ");
  ExpectFailure(Tool({"list", p("missing.fod")}), "[RM] Open archive file failed: ");
  ExpectFailure(Tool({"add", p("a.fod"), "<1234", p("x.bin")}), "invalid item name <1234");
  ExpectFailure(Tool({"add", p("a.fod"), "n", p("missing.bin")}), "cannot read");
  ExpectFailure(Tool({"extract", p("a.fod"), "nothing", p("out.bin")}), "no item nothing");
  ExpectFailure(Tool({"delete", p("a.fod"), "nothing"}), "no item nothing");
  ExpectFailure(Tool({"merge", p("bad.fod"), p("a.fod")}),
                "cannot merge: cannot open archive " + p("bad.fod") +
                    ": its header is damaged: the item count 63 is outside 64...65536 ([RM] Max file item count error: ");
  ExpectFailure(Tool({"frobnicate"}), "unknown archive command 'frobnicate'");
  ExpectFailure(Tool({"add", p("a.fod")}), "missing NAME (usage: zarvotool archive add [--wait SECONDS] FILE NAME SRC)");
  // Names that would be stored as another name, or as none.
  ExpectFailure(Tool({"add", p("a.fod"), "", p("x.bin")}), "invalid item name: an item needs a name");
#ifndef _WIN32  // a Windows command line is UTF-16: it cannot carry such bytes
  ExpectFailure(Tool({"add", p("a.fod"), "cut\xE5", p("x.bin")}), "invalid item name: it is not UTF-8 text");
  ExpectFailure(Tool({"delete", p("a.fod"), "a\xC0\xAF" "b"}), "invalid item name: it is not UTF-8 text");
#endif
  // A character beyond U+FFFF is one item name, written and found again.
  {
    ASSERT_EQ(Tool({"create", p("b.fod")}).status, 0);
    Result r = Tool({"add", p("b.fod"), "smile \xF0\x9F\x98\x80", p("x.bin")});
    EXPECT_EQ(r.status, 0) << r.err;
    r = Tool({"extract", p("b.fod"), "smile \xF0\x9F\x98\x80", p("smile.bin")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FileBytes(dir.Path("smile.bin")), "x");
#ifndef _WIN32  // cut short: no name of it
    EXPECT_EQ(Tool({"extract", p("b.fod"), "smile \xF0\x9F\x98", p("cut.bin")}).status, 1);
#endif
  }
  for (const char* wait : {"1.", "x", "-1", "0.1234", "86400.001"})
    ExpectFailure(Tool({"add", "--wait", wait, p("a.fod"), "n", p("x.bin")}), "--wait takes");
  EXPECT_FALSE(FileExists(dir.Path("c.fod")));
  EXPECT_FALSE(FileExists(dir.Path("out.bin")));
  EXPECT_EQ(FileBytes(dir.Path("a.fod")), before);
}

// A second writer of an archive waits, then gives up with "archive is in use"
// and leaves the file as it was; readers are not held up. The first writer
// is a real process parked inside its writable open.
TEST(ZarvotoolArchive, ASecondWriterWaitsThenSaysTheArchiveIsInUse) {
  const WString helper = ProgramPath("storage_crash_helper");
  TempDir dir;
  ASSERT_TRUE(CrashPlan::Prepare(dir.Root(), 7));
  const WString target = CrashPlan::TargetPath(dir.Root());
  const std::string path = ToUtf8(target);
  SetFileBytes(dir.Path("x.bin"), "x");
  const std::string before = FileBytes(target);

  ChildProcess writer;
  // Parked before its first write: the archive is open for writing.
  ASSERT_TRUE(writer.Start(helper, {ToUtf8(dir.Root()), "7", "1"}));
  std::string line;
  while (writer.ReadLine(line) && line != "STOP") {
  }
  ASSERT_EQ(line, "STOP");

  ExpectFailure(Tool({"add", "--wait", "1", path, "late", ToUtf8(dir.Path("x.bin"))}),
                "cannot open archive " + path + ": archive is in use");
  ExpectFailure(Tool({"delete", "--wait", "0", path, "late"}), "archive is in use");
  // Fractions of a second: the wait lasts that long, not a whole second or none.
  const _qword start = GetTicks();
  ExpectFailure(Tool({"delete", "--wait", "0.6", path, "late"}), "archive is in use");
  const double waited = TicksToMs(start, GetTicks());
  EXPECT_GE(waited, 550.0);
  EXPECT_LT(waited, 3000.0);
  ExpectFailure(Tool({"merge", "--wait", "0", path, path}), "cannot merge: cannot open archive " + path +
                                                                   ": archive is in use");
  Result r = Tool({"info", path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FileBytes(target), before);

  writer.Kill();
  writer.Wait();
  r = Tool({"add", "--wait", "0", path, "late", ToUtf8(dir.Path("x.bin"))});
  EXPECT_EQ(r.status, 0) << r.err;
  Items items;
  ASSERT_TRUE(ReadItems(target, items));
  EXPECT_EQ(items[KeyOf("late")], "x");
}
