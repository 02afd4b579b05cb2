// Files, directories, the text reader and executable resources.
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/format.h"
#include "core/strings.h"
#include "core/text_reader.h"
#include "test_util.h"


using namespace Zarvo;
using ZarvoTest::ReadAllBytes;
using ZarvoTest::U8;
using ZarvoTest::WriteBytes;

namespace {

// Runs the file layer against a scratch folder and compares what it reports with the bytes and
// names really on disk. The helpers here set up the read-only state, gather names from the listing
// callbacks and turn a byte string into the lines a TextReader yields. Two tests put a simulated
// disk fault in a scope: calls inside it must fail without harming existing files, and the checks
// after it see the disk as normal again. The reader tests work on bytes in memory, and the last
// test compares an embedded resource with its source file.
void MakeReadOnly(const WString& path) {
#ifdef _WIN32
  SetFileAttributesW(reinterpret_cast<const wchar_t*>(path.Str()), FILE_ATTRIBUTE_READONLY);
#else
  // The tests write paths with backslashes, which chmod would take as part of a name, so they
  // become slashes first.
  std::string p = U8(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  chmod(p.c_str(), 0444);
#endif
}

bool IsReadOnly(const WString& path) {
#ifdef _WIN32
  return (GetFileAttributesW(reinterpret_cast<const wchar_t*>(path.Str())) & FILE_ATTRIBUTE_READONLY) != 0;
#else
  std::string p = U8(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  struct stat st;
  // Only the owner's write bit counts, and a path that stat cannot find gives false.
  return stat(p.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR);
#endif
}

// Callback for ListFiles and ListSubdirectories. The user pointer must be a
// std::vector<std::string>, because the cast cannot check it; the second argument is not used.
void AddName(const _char* name, const _char*, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(U8(name)); }

std::vector<std::string> Lines(const std::string& bytes, bool stopAfterLineFeed = false) {
  TextReader reader(reinterpret_cast<const _byte*>(bytes.data()), _dword(bytes.size()));
  // Set before the first ReadLine, so that the flag holds for the first line too.
  reader.SetStopAfterLineFeed(stopAfterLineFeed);
  std::vector<std::string> out;
  WString line;
  while (reader.ReadLine(line)) out.push_back(U8(line));
  return out;
}

}  // namespace

TEST(File, CreateMakesFoldersAndReplacesReadOnlyFiles) {
  WString dir = ZarvoTest::ScratchDir();
  // None of the folders a, b and c exists yet, and the path mixes both separators on purpose.
  WString deep = dir + u"\\a\\b/c\\f.txt";
  {
    // The inner scope ends the File before the bytes are read back below.
    File f;
    ASSERT_TRUE(f.Create(deep));
    EXPECT_TRUE(f.WriteWord(0x04030201));
  }
  // WriteWord stores the low byte first: 0x04030201 becomes 01 02 03 04.
  EXPECT_EQ(ReadAllBytes(deep), std::string("\x01\x02\x03\x04", 4));
  MakeReadOnly(deep);
  ASSERT_TRUE(IsReadOnly(deep));
  {
    File f;
    // Create must get past the read-only mark, cut the file to zero bytes and leave it writable.
    ASSERT_TRUE(f.Create(deep));
    EXPECT_EQ(f.GetSize(), 0u);
  }
  EXPECT_FALSE(IsReadOnly(deep));
}

TEST(File, ClosedFilesAndExactReads) {
  File closed;
  _byte b[4];
  // A File that was never opened answers with failure or zero and needs no check by the caller.
  EXPECT_FALSE(closed.Read(b, 4));
  EXPECT_FALSE(closed.Write(b, 4));
  EXPECT_EQ(closed.GetSize(), 0u);
  EXPECT_FALSE(closed.WriteText(u"x"));

  WString dir = ZarvoTest::ScratchDir();
  ASSERT_TRUE(WriteBytes(dir + u"\\three", "abc"));
  File f;
  ASSERT_TRUE(f.OpenRead(dir + u"\\three"));
  EXPECT_TRUE(f.Read(b, 0));
  EXPECT_FALSE(f.Read(b, 4));  // only 3 bytes: an exact read fails
  // Goes back to the start, so that the next read does not depend on where the failed one left the
  // position.
  ASSERT_TRUE(f.Seek(0));
  _dword got = 0;
  // With a place for the count, a short read succeeds and reports what it got: 3 of the 4 bytes
  // asked for.
  EXPECT_TRUE(f.Read(b, 4, &got));
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(f.Tell(), 3u);
}

TEST(File, WholeFiles) {
  WString dir = ZarvoTest::ScratchDir();
  WString path = dir + u"\\ten.bin";
  ASSERT_TRUE(WriteBytes(path, "0123456789"));
  // Three bytes over a file of ten must leave three, so the old tail has to be cut off.
  EXPECT_TRUE(WriteWholeFile("xyz", path, 3));
  EXPECT_EQ(ReadAllBytes(path), "xyz");
  EXPECT_TRUE(WriteWholeFile(_null, dir + u"\\sized.bin", 5));  // null bytes: only the length
  EXPECT_EQ(ReadAllBytes(dir + u"\\sized.bin").size(), 5u);

  ASSERT_TRUE(WriteBytes(dir + u"\\empty", ""));
  FileData data;
  // An empty file is a success with length 0; only the missing one below is a failure.
  ASSERT_TRUE(ReadFileData(data, dir + u"\\empty"));
  EXPECT_EQ(data.Length(), 0u);
  EXPECT_EQ(U8(data.Name()), U8(dir + u"\\empty"));
  EXPECT_FALSE(ReadFileData(data, dir + u"\\missing"));

  EXPECT_TRUE(ReplaceFileAtomic("new bytes", path, 9));
  EXPECT_EQ(ReadAllBytes(path), "new bytes");
  std::vector<std::string> names;
  ListFiles(&names, u"", dir, false, AddName);
  // Sorted because the test does not rely on the order in which the folder is listed.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"empty", "sized.bin", "ten.bin"}));  // no temporary left
}

TEST(File, SimulatedFullDisk) {
  using ZarvoTest::DiskFault;
  WString dir = ZarvoTest::ScratchDir();
  WString path = dir + u"\\kept.bin";
  ASSERT_TRUE(WriteBytes(path, "previous"));
  {
    // Lets four more bytes through until the scope ends. The first write uses them up, so a single
    // byte and SetLength fail after it.
    DiskFault full = DiskFault::Full(4);
    File file;
    ASSERT_TRUE(file.Create(dir + u"\\part.bin"));
    // Starts at 9 so that the 4 expected below can only come from Write.
    _dword written = 9;
    EXPECT_FALSE(file.Write("0123456", 7, &written));  // what fits goes, the write fails
    EXPECT_EQ(written, 4u);
    EXPECT_FALSE(file.Write("7", 1));
    EXPECT_FALSE(file.SetLength(100));
    file.Close();
    EXPECT_EQ(ReadAllBytes(dir + u"\\part.bin"), "0123");
    // A replacement that does not fit leaves the old file and no temporary.
    EXPECT_FALSE(ReplaceFileAtomic("new bytes", path, 9));
    EXPECT_EQ(ReadAllBytes(path), "previous");
    EXPECT_EQ(ZarvoTest::FolderListing(dir), "kept.bin part.bin");
  }
  EXPECT_TRUE(ReplaceFileAtomic("new bytes", path, 9));  // lifted with the scope
  EXPECT_EQ(ReadAllBytes(path), "new bytes");
}

TEST(File, SimulatedReadOnlyVolume) {
  WString dir = ZarvoTest::ScratchDir();
  WString path = dir + u"\\kept.bin";
  ASSERT_TRUE(WriteBytes(path, "previous"));
  {
    ZarvoTest::DiskFault readOnly = ZarvoTest::DiskFault::ReadOnly();
    File file;
    EXPECT_FALSE(file.Create(dir + u"\\new.bin"));
    EXPECT_FALSE(file.OpenUpdate(path));
    EXPECT_TRUE(file.OpenRead(path));
    // Closed first, so that the failures below come from the simulated volume and not from a
    // handle still open on the same path.
    file.Close();
    EXPECT_FALSE(ReplaceFileAtomic("x", path, 1));
    EXPECT_FALSE(WriteWholeFile("x", path, 1));
    EXPECT_FALSE(DeleteFileForced(path));
    EXPECT_FALSE(CopyFileTo(path, dir + u"\\copy.bin"));
    EXPECT_FALSE(MoveFileTo(path, dir + u"\\moved.bin"));
    EXPECT_FALSE(CreateDirectoryTree(dir + u"\\sub"));
    EXPECT_TRUE(CreateDirectoryTree(dir));  // what exists is still there
  }
  // Read after the fault is lifted: the refused calls changed neither the content nor the list of
  // names.
  EXPECT_EQ(ReadAllBytes(path), "previous");
  EXPECT_EQ(ZarvoTest::FolderListing(dir), "kept.bin");
}

TEST(File, TextModes) {
  WString dir = ZarvoTest::ScratchDir();
  // U+4E2D is 2d 4e in UTF-16, low byte first, and e4 b8 ad in UTF-8. No mark is expected in front
  // of the text. The UTF-16 string holds a zero byte, so it needs its explicit length of 4.
  struct Case {
    File::TextMode mode;
    std::string want;
  } cases[] = {
      {File::kAnsi, "ab"},
      {File::kUtf16, std::string("a\0\x2d\x4e", 4)},
      {File::kUtf8, "a\xe4\xb8\xad"},
  };
  for (const Case& c : cases) {
    File f;
    ASSERT_TRUE(f.Create(dir + u"\\t.txt"));
    f.SetTextMode(c.mode);
    // The ANSI case keeps to ASCII, so the expected bytes do not depend on a code page.
    EXPECT_TRUE(f.WriteText(c.mode == File::kAnsi ? u"ab" : u"a\u4e2d"));
    // Empty text is a success that adds no bytes.
    EXPECT_TRUE(f.WriteText(u""));
    f.Close();
    EXPECT_EQ(ReadAllBytes(dir + u"\\t.txt"), c.want);
  }
}

TEST(File, DirectoryTrees) {
  WString dir = ZarvoTest::ScratchDir();
  // "Q:" is a relative name on systems without drives. From inside the scratch folder, a folder
  // created by mistake would end up there and be found by the check below.
  WString previous = EnterDirectory(dir);
  EXPECT_TRUE(CreateDirectoryTree(u"Q:"));
  EXPECT_FALSE(DirectoryExists(u"Q:"));  // nothing was created for a drive
  SetCurrentDir(previous);
  EXPECT_FALSE(CreateDirectoryTree(u""));

  ASSERT_TRUE(CreateDirectoryTree(dir + u"\\t\\sub\\deeper"));
  ASSERT_TRUE(WriteBytes(dir + u"\\t\\top.txt", "1"));
  ASSERT_TRUE(WriteBytes(dir + u"\\t\\sub\\mid.txt", "2"));
  ASSERT_TRUE(WriteBytes(dir + u"\\t\\sub\\deeper\\low.txt", "3"));
  // A read-only file deep in the tree must not stop DeleteDirectoryTree further down.
  MakeReadOnly(dir + u"\\t\\sub\\mid.txt");

  std::vector<std::string> files, subdirs;
  // Names come back relative to the start folder and with backslashes; the trailing separator of
  // the argument does not show up in them.
  EXPECT_EQ(ListFiles(&files, u"", dir + u"\\t\\", true, AddName), 3u);
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"sub\\deeper\\low.txt", "sub\\mid.txt", "top.txt"}));
  // Only direct children count, so "sub" is reported and "sub\deeper" is not.
  EXPECT_EQ(ListSubdirectories(dir + u"\\t/", AddName, u"", &subdirs), 1u);
  EXPECT_EQ(subdirs, std::vector<std::string>{"sub"});

  // A file is no directory tree: the call refuses it.
  EXPECT_FALSE(DeleteDirectoryTree(dir + u"\\t\\top.txt"));
  EXPECT_TRUE(DeleteDirectoryTree(dir + u"\\t"));
  EXPECT_FALSE(DirectoryExists(dir + u"\\t"));

  ASSERT_TRUE(CreateDirectoryTree(dir + u"\\MixedCase"));
  // The result is in lower case and has lost its trailing separator, so two spellings of one
  // folder can be compared as text.
  WString full = GetFullDirPath(dir + u"\\MixedCase\\");
  WString want = GetFullDirPath(dir) + u"\\mixedcase";
  EXPECT_EQ(U8(full), U8(want));
  EXPECT_EQ(U8(full), U8(WString(full).ToLower()));

  WString fresh = dir + u"\\not\\yet";
  // Asking about a folder that does not exist yet still gives a figure, and the question must not
  // create the folder.
  EXPECT_GT(GetDiskFreeSpace(fresh), 0u);
  EXPECT_FALSE(DirectoryExists(fresh));
}

TEST(File, CopyMoveCompare) {
  WString dir = ZarvoTest::ScratchDir();
  // Both texts have eleven bytes and differ only in the last, so comparing sizes or the first
  // bytes would not be enough.
  ASSERT_TRUE(WriteBytes(dir + u"\\a", "same bytes!"));
  ASSERT_TRUE(WriteBytes(dir + u"\\b", "same bytes?"));
  EXPECT_FALSE(FilesEqual(dir + u"\\a", dir + u"\\b"));
  ASSERT_TRUE(WriteBytes(dir + u"\\e1", ""));
  ASSERT_TRUE(WriteBytes(dir + u"\\e2", ""));
  EXPECT_TRUE(FilesEqual(dir + u"\\e1", dir + u"\\e2"));
  EXPECT_FALSE(FilesEqual(dir + u"\\a", dir + u"\\missing"));

  EXPECT_TRUE(CopyFileTo(dir + u"\\a", dir + u"\\new\\dir\\a2"));
  EXPECT_TRUE(FilesEqual(dir + u"\\a", dir + u"\\new\\dir\\a2"));
  MakeReadOnly(dir + u"\\b");
  EXPECT_TRUE(CopyFileTo(dir + u"\\a", dir + u"\\b"));  // over a read-only target
  EXPECT_EQ(ReadAllBytes(dir + u"\\b"), "same bytes!");
  EXPECT_FALSE(CopyFileTo(dir + u"\\new", dir + u"\\x"));  // a directory is no source

  ASSERT_TRUE(WriteBytes(dir + u"\\c", "moved"));
  // The target exists already, and moving replaces it.
  EXPECT_TRUE(MoveFileTo(dir + u"\\c", dir + u"\\a"));
  EXPECT_EQ(ReadAllBytes(dir + u"\\a"), "moved");
  EXPECT_FALSE(FileExists(dir + u"\\c"));
  EXPECT_TRUE(DeleteFileForced(dir + u"\\a"));
  // The file is gone after the first call, and deleting a missing file counts as a failure.
  EXPECT_FALSE(DeleteFileForced(dir + u"\\a"));
}

TEST(TextReader, Encodings) {
  // The marks FF FE and EF BB BF choose UTF-16 and UTF-8. Without a mark, the zero bytes in
  // "h\0i\0" still lead to UTF-16, and plain bytes are ANSI. Some literals are split after a hex
  // escape because a following a or b would be read as one more hex digit.
  struct Case {
    std::string bytes;
    TextReader::Encoding encoding;
    std::vector<std::string> lines;
  } cases[] = {
      {std::string("\xff\xfe" "a\0\r\0\n\0\x2d\x4e" "b\0", 12), TextReader::kUtf16, {"a", "\xe4\xb8\xad" "b"}},
      {"\xef\xbb\xbf" "one\r\ntwo \xe4\xb8\xad\n", TextReader::kUtf8, {"one", "two \xe4\xb8\xad"}},
      {std::string("h\0i\0\n\0", 6), TextReader::kUtf16, {"hi"}},
      {"mclog\r\n\r\n  x\n", TextReader::kAnsi, {"mclog", "x"}},
  };
  for (const Case& c : cases) {
    TextReader reader(reinterpret_cast<const _byte*>(c.bytes.data()), _dword(c.bytes.size()));
    EXPECT_EQ(reader.GetEncoding(), c.encoding);
    // In the last case the empty line is skipped and the blanks before "x" are dropped.
    EXPECT_EQ(Lines(c.bytes), c.lines);
  }
  // With the flag, skipping stops after one line feed: empty lines remain.
  EXPECT_EQ(Lines("a\n\nb\n", true), (std::vector<std::string>{"a", "", "b"}));
}

TEST(TextReader, TokensAndRest) {
  std::string text = "key = value;next|last\r\nrest of it";
  TextReader reader(reinterpret_cast<const _byte*>(text.data()), _dword(text.size()));
  WString t;
  std::vector<std::string> tokens;
  // The bound of 5 stops right after "last"; a sixth call could move on into the next line and
  // spoil the check of ReadRest. Blanks, ";" and "|" separate tokens, while "=" is a token of its
  // own.
  for (int i = 0; i < 5 && reader.ReadToken(t); ++i) tokens.push_back(U8(t));
  EXPECT_EQ(tokens, (std::vector<std::string>{"key", "=", "value", "next", "last"}));
  EXPECT_FALSE(reader.AtEnd());
  EXPECT_EQ(U8(reader.ReadRest()), "\r\nrest of it");
  EXPECT_TRUE(reader.AtEnd());
  // Text made only of separators counts as already finished, before anything has been read.
  std::string blanks = " ,;\r\n\t";
  TextReader empty(reinterpret_cast<const _byte*>(blanks.data()), _dword(blanks.size()));
  EXPECT_TRUE(empty.AtEnd());
  EXPECT_FALSE(empty.ReadLine(t));
}

TEST(Resources, NamedDataOfTheProgram) {
  FileData data;
  // The null module stands for the running program, and the name is found although its case is
  // mixed.
  ASSERT_TRUE(LoadResourceData(_null, u"Test.Txt", data));
  std::string want = ReadAllBytes(ZarvoTest::SourceDir() + u"\\tests\\core\\data\\test.txt");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.Bytes()), data.Length()), want);
  // The bytes belong to the FileData, and the name stays empty because they came from no path.
  EXPECT_TRUE(data.Owns());
  EXPECT_TRUE(data.Name().Empty());
  EXPECT_FALSE(LoadResourceData(_null, u"OTHER.BIN", data));  // exists with another type only
  EXPECT_FALSE(LoadResourceData(_null, u"", data));
  EXPECT_FALSE(LoadResourceData(_null, u"MISSING.TXT", data));
}
