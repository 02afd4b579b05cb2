// HashArchive: the file layout, opening good and damaged files, items,
// names, deletion markers and the reuse of freed space.
#include <gtest/gtest.h>

#include <cstring>

#include "core/compress.h"
#include "core/strings.h"
#include "storage/hash_archive.h"
#include "storage/item_name.h"
#include "test_support.h"

using namespace Zarvo;
using namespace Zarvo::ArchiveFormat;
using namespace StorageTest;

namespace {

const _dword kTable64 = 40 + 72 * 64;  // where the chunks of an M = 64 archive begin

struct Open {
  Lock lock;
  HashArchive archive{&lock};
};

SystemTime Noon() { return MakeTime(2024, 5, 6, 7); }

bool Write(HashArchive& a, const char* name, const std::string& data) {
  return a.WriteItem(FromUtf8(name), data.data(), _dword(data.size()), Noon());
}

std::string Read(HashArchive& a, const char* name) {
  IDataStream* s = a.OpenItem(FromUtf8(name));
  if (!s) return "<absent>";
  FileData d;
  EXPECT_TRUE(s->ReadAll(d, false));
  delete s;
  return std::string(reinterpret_cast<const char*>(d.Bytes()), d.Length());
}

_qword ZarvoTestFileSize(const WString& path) {
  FileData d;
  return ReadFileData(d, path) ? d.Length() : ~_qword(0);
}

_dword Le32(const std::string& bytes, size_t at) {
  return ReadLe32(reinterpret_cast<const _byte*>(bytes.data() + at));
}

}  // namespace

// ---- layout ------------------------------------------------------------------

TEST(HashArchiveFormat, RecordScrambleByteFollowsTheSlotPosition) {
  // 72 * i = 0, 72, 0x120 (bytes 0x20 + 0x01), 0xFFF0 for i = 910, 0x47FFB8.
  EXPECT_EQ(RecordScrambleByte(0), _byte(kScrambleAddend));
  EXPECT_EQ(RecordScrambleByte(1), _byte(72 + kScrambleAddend));
  EXPECT_EQ(RecordScrambleByte(4), _byte(0x21 + kScrambleAddend));
  EXPECT_EQ(RecordScrambleByte(910), _byte(0xF0 + 0xFF + kScrambleAddend));
  EXPECT_EQ(RecordScrambleByte(65535), _byte(0xB8 + 0xFF + 0x47 + kScrambleAddend));
}

TEST(HashArchiveFormat, CreatedFileHasHeaderAndNotRecords) {
  TempDir dir;
  WString path = dir.Path("new.fod");
  ASSERT_TRUE(CreateHashArchive(path, 64, 0x1234));
  std::string bytes = FileBytes(path);
  ASSERT_EQ(bytes.size(), size_t(kTable64));
  EXPECT_EQ(Le32(bytes, 0), 0x00485350u);
  EXPECT_EQ(Le32(bytes, 4), 1u);
  EXPECT_EQ(Le32(bytes, 8), 0x1234u);
  EXPECT_EQ(Le32(bytes, 12), 0x00485350u);  // clean-close mark
  for (size_t i = 16; i < 36; ++i) EXPECT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(Le32(bytes, 36), 64u);
  for (_dword slot : {0u, 1u, 4u, 63u}) {
    // Every byte of the record XORed with its scramble byte: "NOT", then zeros.
    _byte x = RecordScrambleByte(slot);
    for (_dword b = 0; b < 72; ++b) {
      _byte plain = _byte(bytes[TableOffset(slot) + b]) ^ x;
      _byte expected = b == 0 ? 'N' : b == 1 ? 'O' : b == 2 ? 'T' : 0;
      ASSERT_EQ(plain, expected) << "slot " << slot << " byte " << b;
    }
  }
}

TEST(HashArchiveFormat, ChunkHoldsHeaderScrambledNameAndData) {
  TempDir dir;
  WString path = dir.Path("a.fod");
  MakeArchive(path, {{"Ab", "xyz"}});
  ItemRecord r = ReadRecord(path, 0);
  EXPECT_EQ(r.mState, kStateUse);
  EXPECT_EQ(r.mChunkOffset, kTable64);
  EXPECT_EQ(r.mChunkLength, 16u + 4 + 3);
  EXPECT_EQ(r.mNameOffset, kTable64 + 16);
  EXPECT_EQ(r.mNameLength, 4u);
  EXPECT_EQ(r.mDataOffset, kTable64 + 20);
  EXPECT_EQ(r.mDataLength, 3u);
  EXPECT_EQ(r.mCompressed, 0u);
  EXPECT_GE(r.mNameScramble, 1u);
  EXPECT_LE(r.mNameScramble, 255u);
  EXPECT_TRUE(r.mKey == MakeNameKey(u"Ab"));
  EXPECT_EQ(r.mReserved1, 0u);
  EXPECT_EQ(r.mReserved2, 0u);
  SystemTime written = MakeTime(2020, 1, 2, 0);
  EXPECT_EQ(std::memcmp(&r.mTime, &written, 16), 0);
  std::string bytes = FileBytes(path);
  EXPECT_EQ(Le32(bytes, kTable64), kStateUse);
  EXPECT_EQ(Le32(bytes, kTable64 + 4), 23u);
  EXPECT_EQ(Le32(bytes, kTable64 + 8), 0u);
  EXPECT_EQ(Le32(bytes, kTable64 + 12), 4u);
  const _byte s = _byte(r.mNameScramble);
  EXPECT_EQ(_byte(bytes[kTable64 + 16]) ^ s, 'A');
  EXPECT_EQ(_byte(bytes[kTable64 + 17]) ^ s, 0);
  EXPECT_EQ(_byte(bytes[kTable64 + 18]) ^ s, 'b');
  EXPECT_EQ(_byte(bytes[kTable64 + 19]) ^ s, 0);
  EXPECT_EQ(bytes.substr(kTable64 + 20), "xyz");
}

TEST(HashArchiveFormat, CreateRefusesBadCountsAndExistingFiles) {
  TempDir dir;
  LogCapture log;
  EXPECT_FALSE(CreateHashArchive(dir.Path("a.fod"), 63, 0));
  EXPECT_FALSE(CreateHashArchive(dir.Path("a.fod"), 65537, 0));
  EXPECT_FALSE(FileExists(dir.Path("a.fod")));
  EXPECT_TRUE(log.TraceHas("[RM] Max file item count error: "));
  ASSERT_TRUE(CreateHashArchive(dir.Path("a.fod"), 65536, 0));
  EXPECT_EQ(FileBytes(dir.Path("a.fod")).size(), size_t(40 + 72 * 65536));
  EXPECT_FALSE(CreateHashArchive(dir.Path("a.fod"), 64, 0));
  EXPECT_EQ(FileBytes(dir.Path("a.fod")).size(), size_t(40 + 72 * 65536));
}

// ---- opening -----------------------------------------------------------------

TEST(HashArchiveOpen, DamagedHeadersDoNotOpenAndAreLeftAlone) {
  TempDir dir;
  WString good = dir.Path("good.fod");
  ASSERT_TRUE(CreateHashArchive(good, 64, 3));
  const std::string image = FileBytes(good);
  auto withCount = [&](_dword m) {
    std::string s = image;
    WriteLe32(reinterpret_cast<_byte*>(&s[36]), m);
    return s;
  };
  std::string badMagic = image;
  badMagic[4] = 2;
  struct Case {
    const char* label;
    std::string bytes;
    const char* text;
  } cases[] = {
      {"empty", "", "[RM] Can't read file token: "},
      {"7 bytes", image.substr(0, 7), "[RM] Can't read file token: "},
      {"second word 2", badMagic, "[RM] Magic error: %ls 0x485350 0x2"},
      {"no version", image.substr(0, 10), "[RM] Read version failed: "},
      {"no mark", image.substr(0, 30), "[RM] Read reserved failed: "},
      {"no count", image.substr(0, 38), "[RM] Read max file item count failed: "},
      {"M = 63", withCount(63), "[RM] Max file item count error: %ls 0x3f"},
      {"M = 65537", withCount(65537), "[RM] Max file item count error: %ls 0x10001"},
      {"M = 0", withCount(0), "[RM] Max file item count error: %ls 0x0"},
      {"table cut short", image.substr(0, image.size() - 1), "[RM] Read file items failed: "},
      {"M larger than the table", withCount(65), "[RM] Read file items failed: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WString path = dir.Path("bad.fod");
    SetFileBytes(path, c.bytes);
    std::string text = c.text;
    size_t at = text.find("%ls");
    if (at != std::string::npos) text.replace(at, 3, ToUtf8(path));
    for (bool writable : {false, true}) {
      LogCapture log;
      Open o;
      EXPECT_FALSE(o.archive.Open(path, writable));
      EXPECT_FALSE(o.archive.IsOpen());
      EXPECT_FALSE(o.archive.Problem().Empty());
      EXPECT_TRUE(log.TraceHas(text)) << text;
      EXPECT_TRUE(log.ErrorHas(text)) << text;
      EXPECT_EQ(FileBytes(path), c.bytes);
    }
  }
  LogCapture log;
  Open o;
  EXPECT_FALSE(o.archive.Open(dir.Path("missing.fod"), false));
  EXPECT_TRUE(log.TraceHas("[RM] Open archive file failed: " + ToUtf8(dir.Path("missing.fod"))));
}

// One writer at a time, also within one process: a second writable open
// waits for the first to close, then fails; readers are never held up.
TEST(HashArchiveOpen, OneWriterAtATime) {
  TempDir dir;
  WString path = dir.Path("a.fod");
  MakeArchive(path, {{"a", "1"}});
  Open first, second, reader;
  ASSERT_TRUE(first.archive.Open(path, true));
  {
    LogCapture log;
    EXPECT_FALSE(second.archive.Open(path, true, 50));
    EXPECT_EQ(ToUtf8(second.archive.Problem()), "archive is in use");
    EXPECT_TRUE(log.TraceHas("[RM] Open archive file failed: " + ToUtf8(path)));
  }
  ASSERT_TRUE(reader.archive.Open(path, false, 0));
  EXPECT_EQ(Read(reader.archive, "a"), "1");
  ASSERT_TRUE(Write(first.archive, "b", "2"));
  first.archive.Close();
  ASSERT_TRUE(second.archive.Open(path, true, 0));
  EXPECT_EQ(Read(second.archive, "b"), "2");
  EXPECT_TRUE(second.archive.Problem().Empty());
}


TEST(HashArchiveOpen, EmptyArchiveEnumeratesNothing) {
  TempDir dir;
  ASSERT_TRUE(CreateHashArchive(dir.Path("a.fod"), 64, 9));
  Open o;
  ASSERT_TRUE(o.archive.Open(dir.Path("a.fod"), false));
  EXPECT_EQ(o.archive.Version(), 9u);
  EXPECT_TRUE(o.archive.IsReadOnly());
  EXPECT_EQ(o.archive.Kind(), 2u);
  EXPECT_TRUE(o.archive.Label().Empty());
  int calls = 0;
  auto count = [](const _char*, void* user, void*) {
    ++*static_cast<int*>(user);
    return true;
  };
  EXPECT_EQ(o.archive.Enumerate(count, &calls, _null), 0);
  EXPECT_EQ(calls, 0);
}

TEST(HashArchiveOpen, MarkIsClearWhileOpenForWritingAndBackAfterClose) {
  TempDir dir;
  WString path = dir.Path("a.fod");
  ASSERT_TRUE(CreateHashArchive(path, 64, 1));
  {
    Open o;
    ASSERT_TRUE(o.archive.Open(path, false));
    EXPECT_EQ(Le32(FileBytes(path), 12), kMagic);  // read-only: untouched
  }
  {
    Open o;
    ASSERT_TRUE(o.archive.Open(path, true));
    std::string bytes = FileBytes(path);
    for (size_t i = 12; i < 36; ++i) EXPECT_EQ(bytes[i], 0) << i;
    o.archive.SetVersion(0xABCD);
    EXPECT_EQ(Le32(FileBytes(path), 8), 0xABCDu);
  }
  std::string bytes = FileBytes(path);
  EXPECT_EQ(Le32(bytes, 12), kMagic);
  for (size_t i = 16; i < 36; ++i) EXPECT_EQ(bytes[i], 0) << i;
  Open o;
  ASSERT_TRUE(o.archive.Open(path, false));
  EXPECT_EQ(o.archive.Version(), 0xABCDu);
}

// Records that point outside the file or at each other's bytes are refused:
// the good items stay readable and writing never touches the refused bytes.
TEST(HashArchiveOpen, RecordsOutsideTheFileOrOverlappingAreRefused) {
  struct Case {
    const char* label;
    void (*damage)(ItemRecord& victim, const ItemRecord& other, _dword fileSize);
    const char* text;
  } cases[] = {
      {"chunk past the end",
       [](ItemRecord& r, const ItemRecord&, _dword size) {
         // Consistent in itself: it would look fine once the file grows.
         r.mChunkOffset = size + 100;
         r.mNameOffset = r.mChunkOffset + 16;
         r.mDataOffset = r.mNameOffset + r.mNameLength;
       },
       "[RM] Item outside file: "},
      {"chunk end past the end", [](ItemRecord& r, const ItemRecord&, _dword size) { r.mChunkLength = size; },
       "[RM] Item outside file: "},
      {"chunk in the table", [](ItemRecord& r, const ItemRecord&, _dword) { r.mChunkOffset = 100; },
       "[RM] Item outside file: "},
      {"offset wraps around", [](ItemRecord& r, const ItemRecord&, _dword) { r.mChunkLength = 0xFFFFFFF0u; },
       "[RM] Item outside file: "},
      {"name longer than chunk", [](ItemRecord& r, const ItemRecord&, _dword) { r.mNameLength = r.mChunkLength; },
       "[RM] Item outside its chunk: "},
      {"data past the chunk", [](ItemRecord& r, const ItemRecord&, _dword) { r.mDataLength += 1; },
       "[RM] Item outside its chunk: "},
      {"data before the chunk", [](ItemRecord& r, const ItemRecord&, _dword) { r.mDataOffset -= 17; },
       "[RM] Item outside its chunk: "},
      {"overlaps a live item",
       [](ItemRecord& r, const ItemRecord& o, _dword) {
         r.mChunkOffset = o.mChunkOffset + 8;
         r.mNameLength = 0;
         r.mDataOffset = r.mChunkOffset + 16;
         r.mDataLength = 8;
       },
       "[RM] Item overlaps another: "},
      {"free chunk over a live item",
       [](ItemRecord& r, const ItemRecord& o, _dword) {
         r = ItemRecord();
         r.mChunkOffset = o.mChunkOffset;
         r.mChunkLength = 100;
       },
       "[RM] Item overlaps another: "},
      {"free chunk past the end",
       [](ItemRecord& r, const ItemRecord&, _dword size) {
         r = ItemRecord();
         r.mChunkOffset = size + 4096;
         r.mChunkLength = 100;
       },
       "[RM] Item outside file: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    WString path = dir.Path("a.fod");
    MakeArchive(path, {{"good", Content(1, 100)}, {"victim", Content(2, 100)}});
    const _dword size = _dword(FileBytes(path).size());
    ItemRecord victim = ReadRecord(path, 1), good = ReadRecord(path, 0);
    c.damage(victim, good, size);
    WriteRecord(path, 1, victim);
    const std::string before = FileBytes(path);
    {
      LogCapture log;
      Open o;
      ASSERT_TRUE(o.archive.Open(path, false));
      EXPECT_TRUE(log.TraceHas(c.text)) << c.text;
      EXPECT_FALSE(o.archive.HasItem(u"victim"));
      EXPECT_EQ(FileBytes(path), before);  // read-only: nothing changes
      // Counted by kind, for the operator tool's report.
      const HashArchive::Damage& d = o.archive.DamageFound();
      const std::string text = c.text;
      EXPECT_EQ(d.Total(), 1u);
      EXPECT_EQ(d.mOutsideFile, text == "[RM] Item outside file: " ? 1u : 0u);
      EXPECT_EQ(d.mOutsideChunk, text == "[RM] Item outside its chunk: " ? 1u : 0u);
      EXPECT_EQ(d.mOverlaps, text == "[RM] Item overlaps another: " ? 1u : 0u);
    }
    LogCapture log;
    Open o;
    ASSERT_TRUE(o.archive.Open(path, true));
    EXPECT_TRUE(log.TraceHas(c.text)) << c.text;
    EXPECT_TRUE(log.ErrorHas(c.text)) << c.text;
    EXPECT_EQ(Read(o.archive, "good"), Content(1, 100));
    EXPECT_FALSE(o.archive.HasItem(u"victim"));
    EXPECT_EQ(o.archive.Enumerate(_null, _null, _null), 1);
    for (_dword i = 0; i < 20; ++i) ASSERT_TRUE(Write(o.archive, ("new" + std::to_string(i)).c_str(), Content(i, 100)));
    // Fits the refused free chunks exactly (100 bytes), yet must not use them.
    const std::string fits = Content(7, 84);
    ASSERT_TRUE(o.archive.WriteItem(FromUtf8(KeyOf("fits")), fits.data(), 84, Noon()));
    ASSERT_TRUE(o.archive.DeleteItem(u"new3"));
    o.archive.Close();
    std::string after = FileBytes(path);
    // The good item and the bytes the chunks covered stay as they were; the
    // refused record is cleared, so it cannot come to life when the file
    // grows over what it names or its neighbour moves.
    EXPECT_EQ(after.substr(kTable64, size - kTable64), before.substr(kTable64, size - kTable64));
    EXPECT_EQ(after.substr(TableOffset(0), 72), before.substr(TableOffset(0), 72));
    EXPECT_FALSE(ReadRecord(path, 1).mKey == MakeNameKey(u"victim"));  // cleared, then reused
    // 10 names of 4 and 10 of 5 characters, all appended after the old end.
    EXPECT_EQ(after.size(), size_t(size) + 10 * (16 + 8 + 100) + 10 * (16 + 10 + 100) + 100);
    Items items, expected;
    ASSERT_TRUE(ReadItems(path, items));
    expected[KeyOf("good")] = Content(1, 100);
    expected[KeyOf("fits")] = fits;
    for (_dword i = 0; i < 20; ++i)
      if (i != 3) expected[KeyOf(("new" + std::to_string(i)).c_str())] = Content(i, 100);
    EXPECT_TRUE(items == expected);
    EXPECT_EQ(items.size(), 21u);
  }
}

TEST(HashArchiveOpen, UnknownStateIsLoggedAndSkipped) {
  TempDir dir;
  WString path = dir.Path("a.fod");
  MakeArchive(path, {{"a", "1"}, {"b", "2"}});
  ItemRecord r = ReadRecord(path, 1);
  r.mState = 0x00585858;  // "XXX"
  WriteRecord(path, 1, r);
  ItemRecord n = ReadRecord(path, 2);  // "NOT" without a chunk: an empty slot
  EXPECT_EQ(n.mState, kStateNot);
  LogCapture log;
  Open o;
  ASSERT_TRUE(o.archive.Open(path, true));
  EXPECT_EQ(log.mTrace, std::vector<std::string>{"[RM] Invalid magic code 0x585858, offset 0x48"});
  EXPECT_TRUE(log.mError.empty());
  EXPECT_TRUE(o.archive.HasItem(u"a"));
  EXPECT_FALSE(o.archive.HasItem(u"b"));
  ASSERT_TRUE(Write(o.archive, "c", "3"));  // takes slot 2, never slot 1
  o.archive.Close();
  EXPECT_EQ(ReadRecord(path, 1).mState, 0x00585858u);
  EXPECT_EQ(ReadRecord(path, 2).mKey, MakeNameKey(u"c"));
}

// ---- deletion markers and repeated records ------------------------------------

namespace {
// Slot 0 holds "first" ("one"), slot 1 "second" ("two").
void TwoItems(const WString& path) { MakeArchive(path, {{"first", "one"}, {"second", "two"}}); }
// The record in slot is rewritten with state and the key of "first".
void SetRecord(const WString& path, _dword slot, _dword state) {
  ItemRecord r = ReadRecord(path, slot);
  r.mState = state;
  r.mKey = MakeNameKey(u"first");
  WriteRecord(path, slot, r);
}
}  // namespace

TEST(HashArchiveMarkers, TableOrderDecidesAndWritingLaterStillCounts) {
  struct Record {
    _dword slot, state;
  };
  struct Case {
    const char* label;
    std::vector<Record> records;  // applied in order
    const char* expectFirst;      // what "first" reads after open
  } cases[] = {
      {"DEL after USE hides the item", {{1, kStateDel}}, "<absent>"},
      {"USE after DEL is live", {{1, kStateUse}, {0, kStateDel}}, "two"},
      {"a later USE of the same key wins", {{1, kStateUse}}, "two"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    WString path = dir.Path("a.fod");
    TwoItems(path);
    for (const Record& rec : c.records) SetRecord(path, rec.slot, rec.state);
    {
      Open o;
      ASSERT_TRUE(o.archive.Open(path, false));
      EXPECT_EQ(Read(o.archive, "first"), c.expectFirst);
      EXPECT_EQ(o.archive.Enumerate(_null, _null, _null), c.expectFirst[0] == '<' ? 0 : 1);
    }
    // Writing the key again, then deleting it, each survives a reopen: no
    // old record comes back and no marker hides the new item.
    {
      Open o;
      ASSERT_TRUE(o.archive.Open(path, true));
      ASSERT_TRUE(Write(o.archive, "first", "three"));
    }
    {
      Open o;
      ASSERT_TRUE(o.archive.Open(path, true));
      EXPECT_EQ(Read(o.archive, "first"), "three");
      ASSERT_TRUE(o.archive.DeleteItem(u"first"));
    }
    Items items;
    ASSERT_TRUE(ReadItems(path, items));
    EXPECT_EQ(items.size(), 0u);
  }
}

TEST(HashArchiveMarkers, DeletingAnItemWithAnOlderCopyLeavesNothing) {
  TempDir dir;
  WString path = dir.Path("a.fod");
  TwoItems(path);
  SetRecord(path, 1, kStateUse);  // two "USE" records of one key
  {
    Open o;
    ASSERT_TRUE(o.archive.Open(path, true));
    EXPECT_EQ(Read(o.archive, "first"), "two");
    ASSERT_TRUE(o.archive.DeleteItem(u"first"));
  }
  Items items;
  ASSERT_TRUE(ReadItems(path, items));
  EXPECT_TRUE(items.empty());
}

// ---- items and names ---------------------------------------------------------

TEST(HashArchiveItems, KeyFormNamesStandForTheKeyAndStoreNoName) {
  TempDir dir;
  WString path = dir.Path("a.fod");
  ASSERT_TRUE(CreateHashArchive(path, 64, 1));
  Open o;
  ASSERT_TRUE(o.archive.Open(path, true));
  const WString key = KeyName(MakeNameKey(u"Data/Map.bin"));
  EXPECT_EQ(key.Length(), 33u);
  EXPECT_EQ(ToUtf8(key).substr(25), "00000000");
  ASSERT_TRUE(o.archive.WriteItem(key, "abc", 3, Noon()));
  ItemRecord r;
  ASSERT_TRUE(o.archive.GetItemRecord(key, r));
  EXPECT_EQ(r.mNameLength, 0u);
  EXPECT_EQ(r.mChunkLength, 19u);
  // The plain name, any letter case, and the upper-case hex find it too.
  EXPECT_EQ(Read(o.archive, "data/map.BIN"), "abc");
  WString upper = key;
  upper.ToUpper();
  EXPECT_EQ(Read(o.archive, ToUtf8(upper).c_str()), "abc");
  std::vector<WString> names;
  o.archive.Enumerate(
      [](const _char* n, void* u, void*) {
        static_cast<std::vector<WString>*>(u)->push_back(n);
        return true;
      },
      &names, _null);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], key);
  // Malformed key forms are refused, not hashed as plain names.
  LogCapture log;
  for (const char* bad : {"<", "<123", "<0123456789abcdef0123456789abcdef0", "<0123456789abcdef01234567000000zz",
                          "<0123456789abcdef0123456700000001"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(o.archive.WriteItem(FromUtf8(bad), "x", 1, Noon()));
    EXPECT_FALSE(o.archive.HasItem(FromUtf8(bad)));
    EXPECT_TRUE(log.TraceHas(std::string("[RM] Invalid item name: ") + bad));
  }
  EXPECT_EQ(o.archive.Enumerate(_null, _null, _null), 1);
  // The name stored with an item reads back as it was written, in its own
  // letter case; a key-form item has none.
  ASSERT_TRUE(Write(o.archive, "Data/Übersicht Ünits.BIN", "u"));
  WString stored = u"x";
  ASSERT_TRUE(o.archive.ReadStoredName(u"data/Übersicht Ünits.bin", stored));
  EXPECT_EQ(ToUtf8(stored), "Data/Übersicht Ünits.BIN");
  ASSERT_TRUE(o.archive.ReadStoredName(key, stored));
  EXPECT_TRUE(stored.Empty());
  EXPECT_FALSE(o.archive.ReadStoredName(u"missing", stored));
}

TEST(HashArchiveItems, InfoTimeCompressedFlagAndReadOnlyRefusal) {
  TempDir dir;
  WString path = dir.Path("a.fod");
  ASSERT_TRUE(CreateHashArchive(path, 64, 1));
  FileData block;
  std::string plain = std::string(5000, 'q');
  ASSERT_TRUE(block.Assign(plain.data(), _dword(plain.size())));
  ASSERT_TRUE(Compress(block, false));
  {
    Open o;
    ASSERT_TRUE(o.archive.Open(path, true));
    ASSERT_TRUE(o.archive.WriteItem(u"packed", block.Bytes(), block.Length(), MakeTime(2001, 2, 3, 4)));
    ASSERT_TRUE(o.archive.WriteItem(u"empty", _null, 0, MakeTime(2002, 2, 3, 4)));
  }
  Open o;
  ASSERT_TRUE(o.archive.Open(path, false));
  _dword length = 0;
  SystemTime t;
  ASSERT_TRUE(o.archive.GetItemInfo(u"packed", length, t));
  EXPECT_EQ(length, block.Length());
  EXPECT_EQ(t.mYear, 2001);
  EXPECT_EQ(t.mMilliseconds, 4);
  ItemRecord r;
  ASSERT_TRUE(o.archive.GetItemRecord(u"packed", r));
  EXPECT_EQ(r.mCompressed, 1u);
  ASSERT_TRUE(o.archive.GetItemRecord(u"empty", r));
  EXPECT_EQ(r.mCompressed, 0u);
  EXPECT_EQ(Read(o.archive, "empty"), "");
  EXPECT_FALSE(o.archive.GetItemInfo(u"nothing", length, t));
  const std::string before = FileBytes(path);
  EXPECT_FALSE(Write(o.archive, "new", "x"));
  EXPECT_FALSE(o.archive.DeleteItem(u"packed"));
  o.archive.SetVersion(77);
  EXPECT_EQ(FileBytes(path), before);
}

TEST(HashArchiveItems, FullTableRefusesNewItemsButStillRewritesOld) {
  TempDir dir;
  WString path = dir.Path("a.fod");
  ASSERT_TRUE(CreateHashArchive(path, 64, 1));
  Open o;
  ASSERT_TRUE(o.archive.Open(path, true));
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(Write(o.archive, std::to_string(i).c_str(), Content(i, 50)));
  EXPECT_FALSE(Write(o.archive, "one more", "x"));
  // Larger, so no freed chunk fits: the item keeps its record.
  ASSERT_TRUE(Write(o.archive, "10", Content(99, 80)));
  ASSERT_TRUE(Write(o.archive, "10", Content(98, 80)));
  o.archive.Close();
  Items items;
  ASSERT_TRUE(ReadItems(path, items));
  EXPECT_EQ(items.size(), 64u);
  EXPECT_EQ(items[KeyOf("10")], Content(98, 80));
  EXPECT_EQ(items[KeyOf("11")], Content(11, 50));
}

// Once the table has been full, the records of freed space go to new items:
// every deleted item makes room for one, whatever its size, and no byte of
// the freed space is lost (deleting everything leaves the bare table).
TEST(HashArchiveItems, EachDeletionOfAFullTableMakesRoomForOne) {
  TempDir dir;
  WString path = dir.Path("a.fod");
  ASSERT_TRUE(CreateHashArchive(path, 64, 1));
  std::map<std::string, std::string> want;
  {
    Open o;
    ASSERT_TRUE(o.archive.Open(path, true));
    for (int i = 0; i < 64; ++i) {
      want[std::to_string(i)] = Content(i, 50);
      ASSERT_TRUE(Write(o.archive, std::to_string(i).c_str(), want[std::to_string(i)]));
    }
    EXPECT_FALSE(Write(o.archive, "one more", "x"));
    struct Round {
      std::vector<int> deleted;
      _dword size;  // of each new item: larger, smaller, the same
    } rounds[] = {{{10}, 80}, {{3, 5, 7, 20, 21, 22, 40, 50, 60, 62}, 80}, {{1, 2, 30, 31}, 20}, {{44, 45}, 50}};
    int made = 0;
    for (const Round& r : rounds) {
      SCOPED_TRACE(r.deleted.size());
      for (int d : r.deleted) {
        ASSERT_TRUE(o.archive.DeleteItem(FromUtf8(std::to_string(d))));
        want.erase(std::to_string(d));
      }
      for (size_t i = 0; i < r.deleted.size(); ++i) {
        std::string name = "new" + std::to_string(made++);
        want[name] = Content(100 + made, r.size);
        ASSERT_TRUE(Write(o.archive, name.c_str(), want[name])) << name;
      }
      EXPECT_FALSE(Write(o.archive, "one more", "x"));
    }
  }
  Items items;
  ASSERT_TRUE(ReadItems(path, items));
  ASSERT_EQ(items.size(), 64u);
  for (const auto& w : want) EXPECT_EQ(items[KeyOf(w.first.c_str())], w.second) << w.first;
  {
    Open o;
    ASSERT_TRUE(o.archive.Open(path, true));
    for (const auto& w : want) ASSERT_TRUE(o.archive.DeleteItem(FromUtf8(w.first))) << w.first;
  }
  EXPECT_EQ(ZarvoTestFileSize(path), _qword(kTable64));
}

// ---- reuse of freed space ------------------------------------------------------

// Items under key-form names have no stored name, so a chunk is 16 bytes
// plus the data. Offsets below are relative to the end of the table.
TEST(HashArchiveSpace, FreedSpaceIsReusedMergedAndCutOff) {
  struct Free {
    _dword offset, length;
  };
  struct Step {
    char op;  // 'w' write, 'd' delete
    const char* item;
    _dword chunk;        // 'w': chunk length
    _dword at;           // 'w': expected chunk offset
    std::vector<Free> free;
    _dword size;         // expected file size
  } steps[] = {
      {'w', "A", 100, 0, {}, 100},
      {'w', "B", 200, 100, {}, 300},
      {'w', "C", 100, 300, {}, 400},
      {'w', "D", 100, 400, {}, 500},
      {'d', "B", 0, 0, {{100, 200}}, 500},
      {'w', "E", 100, 100, {{200, 100}}, 500},         // the larger free chunk is split
      {'w', "F", 100, 200, {}, 500},                   // the exact one is taken whole
      {'d', "D", 0, 0, {}, 400},                       // the last chunk: the file shrinks
      {'d', "C", 0, 0, {}, 300},
      {'w', "A", 100, 300, {{0, 100}}, 400},           // rewritten: new chunk first, old one freed
      {'w', "G", 66, 0, {{66, 34}}, 400},              // first fit in offset order
      {'d', "E", 0, 0, {{66, 134}}, 400},              // merges with the free chunk before it
      {'d', "F", 0, 0, {{66, 234}}, 400},
      {'d', "A", 0, 0, {}, 66},                        // merged up to the end: cut off
      {'w', "H", 216, 66, {}, 282},
      {'w', "I", 100, 282, {}, 382},
      {'w', "J", 100, 382, {}, 482},
      {'d', "I", 0, 0, {{282, 100}}, 482},
      {'d', "H", 0, 0, {{66, 316}}, 482},              // merges with the free chunk after it
      {'w', "K", 400, 482, {{66, 316}}, 882},          // too large for the hole: appended
      {'w', "L", 316, 66, {}, 882},
      {'w', "L", 316, 882, {{66, 316}}, 1198},
      {'w', "L", 316, 66, {}, 882},                    // the old chunk ended the file: cut off
      {'d', "J", 0, 0, {{382, 100}}, 882},
      {'d', "K", 0, 0, {}, 382},                       // merged with the one before, then cut
      {'w', "M", 100, 382, {}, 482},
      {'w', "N", 100, 482, {}, 582},
      {'w', "O", 100, 582, {}, 682},
      {'w', "P", 100, 682, {}, 782},
      {'d', "M", 0, 0, {{382, 100}}, 782},
      {'d', "O", 0, 0, {{382, 100}, {582, 100}}, 782},
      {'d', "N", 0, 0, {{382, 300}}, 782},             // merges with both neighbours
      {'d', "P", 0, 0, {}, 382},
  };
  TempDir dir;
  WString path = dir.Path("a.fod");
  ASSERT_TRUE(CreateHashArchive(path, 64, 1));
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string("step ") + std::to_string(++n) + " " + s.op + " " + s.item);
    WString key = FromUtf8(KeyOf(s.item));
    {
      Open o;
      ASSERT_TRUE(o.archive.Open(path, true));
      if (s.op == 'w') {
        std::string data = Content(n, s.chunk - 16);
        ASSERT_TRUE(o.archive.WriteItem(key, data.data(), _dword(data.size()), Noon()));
        ItemRecord r;
        ASSERT_TRUE(o.archive.GetItemRecord(key, r));
        EXPECT_EQ(r.mChunkOffset, kTable64 + s.at);
        EXPECT_EQ(r.mChunkLength, s.chunk);
      } else {
        ASSERT_TRUE(o.archive.DeleteItem(key));
        EXPECT_FALSE(o.archive.HasItem(key));
      }
    }
    // Checked after a reopen: the layout lives in the file.
    Open o;
    ASSERT_TRUE(o.archive.Open(path, true));
    Array<HashArchive::FreeChunk> free = o.archive.FreeChunks();
    ASSERT_EQ(free.Length(), s.free.size());
    for (_dword i = 0; i < free.Length(); ++i) {
      EXPECT_EQ(free[i].mOffset, kTable64 + s.free[i].offset);
      EXPECT_EQ(free[i].mLength, s.free[i].length);
    }
    EXPECT_EQ(o.archive.FileSize(), _qword(kTable64 + s.size));
    EXPECT_EQ(FileBytes(path).size(), size_t(kTable64 + s.size));
  }
}
