// The resource manager, item streams and the pack merge.
#include <gtest/gtest.h>

#include <cstring>

#include "core/compress.h"
#include "core/strings.h"
#include "storage/hash_archive.h"
#include "storage/item_name.h"
#include "storage/pack_merge.h"
#include "storage/resource_manager.h"
#include "test_support.h"
#include "tests/core/test_util.h"

using namespace Zarvo;
using namespace StorageTest;

namespace {

// Drives the resource manager, the archives and streams it hands out, and the merge of one archive
// into another, on real files in a temporary directory. A typical test builds an archive, opens it
// through the manager, opens streams by item name, then checks the bytes, the return values and
// the log lines. The manager is one registered instance shared by the whole process, so a test
// that leaves it behind would disturb the next. The struct below ties it to a scope; declared
// after the TempDir, it is destroyed first. Merge tests mostly start with no manager, because the
// merge then sets up and removes its own.
struct Manager {
  Manager() { manager = CreateResourceManager(); }
  ~Manager() { DestroyResourceManager(); }
  IResourceManager* manager;
};

}  // namespace

TEST(ResourceManager, OneRegisteredManagerAtATime) {
  LogCapture log;
  EXPECT_EQ(GetResourceManager(), nullptr);
  IResourceManager* m = CreateResourceManager();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(CreateResourceManager(), m);
  EXPECT_EQ(GetResourceManager(), m);
  // Comparing the whole trace, not searching it, shows that the second create call logged nothing
  // and only returned the existing instance.
  EXPECT_EQ(log.mTrace, std::vector<std::string>{"[KL] ResourceManager Created"});
  DestroyResourceManager();
  EXPECT_EQ(GetResourceManager(), nullptr);
  EXPECT_TRUE(log.TraceHas("[RD] Congratulations! No data stream leaks!"));
  EXPECT_TRUE(log.mError.empty());
}

// Slashes become backslashes, and separators and blanks at the ends are dropped. A lone "." counts
// as empty, but the dot in "./x" stays. A stream's name is the archive name, a backslash and the
// item name, all in lower case; an empty archive name adds no leading backslash, and the slash
// inside the item name is kept.
TEST(ResourceManager, ArchiveNamesAreNormalised) {
  TempDir dir;
  WString path = dir.Path("a.fod");
  MakeArchive(path, {{"Item/One", "1"}});
  struct Case {
    const _char* given;
    const _char* name;
    const _char* stream;  // name of a stream over "Item/One"
  } cases[] = {
      {u"/packs/base/", u"packs\\base", u"packs\\base\\item/one"},
      {u".", u"", u"item/one"},
      {u"", u"", u"item/one"},
      {u" \\Data/Sub\\ ", u"Data\\Sub", u"data\\sub\\item/one"},
      {u"./x", u".\\x", u".\\x\\item/one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.given));
    LogCapture log;
    Manager m;
    IDataArchive* a = m.manager->OpenHashArchive(c.given, path, false);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Name(), WString(c.name));
    // The log shows the name as the caller gave it, so for the first case it ends in
    // "/packs/base/", not "packs\base".
    EXPECT_TRUE(log.TraceHas("[RM] Open hash archive successful : " + ToUtf8(path) + " => " + ToUtf8(c.given)));
    IDataStream* s = a->OpenItem(u"Item/One");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Name(), WString(c.stream));
    EXPECT_TRUE(m.manager->ReleaseStream(s));
    // The pointer is passed by reference and comes back null, which the next line relies on.
    m.manager->CloseArchive(a);
    EXPECT_EQ(a, nullptr);
  }
}

TEST(ResourceManager, FailedOpenIsLoggedAndLeavesNoArchive) {
  TempDir dir;
  LogCapture log;
  Manager m;
  WString path = dir.Path("missing.fod");
  EXPECT_EQ(m.manager->OpenHashArchive(u"n", path, true), nullptr);
  std::string line = "[RM] Open hash archive failed : " + ToUtf8(path) + " => n";
  EXPECT_TRUE(log.TraceHas(line));
  // A failed open goes to the error log as well as the trace; a successful one is only looked for
  // in the trace.
  EXPECT_TRUE(log.ErrorHas(line));
  EXPECT_EQ(static_cast<ResourceManager*>(m.manager)->ArchiveCount(), 0u);
}

TEST(ResourceManager, CloseArchiveNullsEvenAForeignPointer) {
  TempDir dir;
  MakeArchive(dir.Path("a.fod"), {});
  Manager m;
  IDataArchive* mine = m.manager->OpenHashArchive(u"", dir.Path("a.fod"), false);
  ASSERT_NE(mine, nullptr);
  Lock lock;
  // Lives on the stack and is unknown to the manager, so CloseArchive may null the caller's
  // pointer but must not delete the object or drop an archive of its own.
  HashArchive other(&lock);
  IDataArchive* foreign = &other;
  m.manager->CloseArchive(foreign);
  EXPECT_EQ(foreign, nullptr);
  EXPECT_EQ(static_cast<ResourceManager*>(m.manager)->ArchiveCount(), 1u);
  m.manager->CloseArchive(mine);
  EXPECT_EQ(static_cast<ResourceManager*>(m.manager)->ArchiveCount(), 0u);
}

TEST(ResourceManager, StreamReferencesAndLeakReport) {
  TempDir dir;
  MakeArchive(dir.Path("a.fod"), {{"a", "alpha"}, {"b", "beta"}});
  LogCapture log;
  IResourceManager* m = CreateResourceManager();
  ResourceManager* rm = static_cast<ResourceManager*>(m);
  IDataArchive* a = m->OpenHashArchive(u"", dir.Path("a.fod"), false);
  ASSERT_NE(a, nullptr);
  IDataStream* s = a->OpenItem(u"a");
  ASSERT_NE(s, nullptr);
  // LiveStreams counts stream objects, not references: it stays at 1 while the reference count
  // goes from 1 to 2 and back.
  EXPECT_EQ(rm->LiveStreams(), 1);
  EXPECT_EQ(m->AddStreamReference(s), s);
  EXPECT_EQ(m->AddStreamReference(_null), nullptr);
  // ReleaseStream nulls the pointer it is given, so each release gets its own copy and s keeps the
  // address for the second one.
  IDataStream* first = s;
  // False means that references remain; true, as in the next release, means that this call dropped
  // the last one.
  EXPECT_FALSE(m->ReleaseStream(first));
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(rm->LiveStreams(), 1);
  IDataStream* second = s;
  EXPECT_TRUE(m->ReleaseStream(second));
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(rm->LiveStreams(), 0);
  IDataStream* none = _null;
  EXPECT_FALSE(m->ReleaseStream(none));

  IDataStream* leaked = a->OpenItem(u"b");
  ASSERT_NE(leaked, nullptr);
  // Drops the earlier lines so that the trace can be compared with the leak report alone.
  log.Clear();
  DestroyResourceManager();
  const std::string dashes(76, '-');
  const std::vector<std::string> report = {dashes, "[RD] Caution! DataStream leaks : 1", dashes};
  EXPECT_EQ(log.mTrace, report);
  EXPECT_EQ(log.mError, report);
  // The archive went with the manager: the leaked stream reads nothing.
  char c;
  EXPECT_FALSE(leaked->Read(&c, 1, 0));
  // Destroying the manager reports a leaked stream but does not free it, so the test still owns
  // the object.
  delete leaked;
}

TEST(PackStream, ReadsWithinTheItemOnly) {
  TempDir dir;
  const std::string data = Content(5, 100);
  MakeArchive(dir.Path("a.fod"), {{"x", data}, {"y", "after"}});
  Manager m;
  IDataArchive* a = m.manager->OpenHashArchive(u"", dir.Path("a.fod"), false);
  // The item was stored as "x"; lookup ignores case.
  IDataStream* s = a->OpenItem(u"X");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Length(), 100u);
  EXPECT_EQ(s->Memory(), nullptr);
  EXPECT_EQ(s->Time().mYear, 2020);
  EXPECT_EQ(s->Time().mMilliseconds, 0);
  char buffer[16];
  std::memset(buffer, '#', sizeof buffer);
  // 95 + 10 is 105, past the 100 bytes of the item. The read is refused as a whole: the 5 bytes
  // that exist are not copied either, as the untouched buffer shows.
  EXPECT_FALSE(s->Read(buffer, 10, 95));
  EXPECT_EQ(std::string(buffer, 16), std::string(16, '#'));
  // In 32 bits 0xFFFFFFFF + 1 wraps to 0, so a range check on the plain sum would let this read
  // through.
  EXPECT_FALSE(s->Read(buffer, 1, 0xFFFFFFFFu));
  ASSERT_TRUE(s->Read(buffer, 5, 95));
  EXPECT_EQ(std::string(buffer, 5), data.substr(95));
  // An empty read exactly at the end is valid, since 100 + 0 does not exceed the length.
  ASSERT_TRUE(s->Read(buffer, 0, 100));
  EXPECT_FALSE(s->Write("z", 1, 0));  // read-only archive
  EXPECT_FALSE(s->IsCompressed());
  m.manager->ReleaseStream(s);
}

TEST(PackStream, WholeBufferReadAndWriteWithCompression) {
  TempDir dir;
  const std::string plain(3000, 'a');
  FileData block;
  ASSERT_TRUE(block.Assign(plain.data(), _dword(plain.size())));
  ASSERT_TRUE(Compress(block, true));
  const std::string packed(reinterpret_cast<const char*>(block.Bytes()), block.Length());
  MakeArchive(dir.Path("a.fod"), {{"packed", packed}, {"slot", std::string(200, '.')}});
  Manager m;
  IDataArchive* a = m.manager->OpenHashArchive(u"", dir.Path("a.fod"), true);
  IDataStream* s = a->OpenItem(u"packed");
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->IsCompressed());
  FileData out;
  // With false the stored block comes back as it is; with true, below, it is unpacked to the 3000
  // plain bytes.
  ASSERT_TRUE(s->ReadAll(out, false));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.Bytes()), out.Length()), packed);
  ASSERT_TRUE(s->ReadAll(out, true));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.Bytes()), out.Length()), plain);
  m.manager->ReleaseStream(s);

  // WriteAll packs with zlib in place, then writes at position 0.
  IDataStream* w = a->OpenItem(u"slot");
  FileData text;
  const std::string line(150, 'b');
  ASSERT_TRUE(text.Assign(line.data(), _dword(line.size())));
  ASSERT_TRUE(w->WriteAll(text, true));
  // WriteAll changed the caller's buffer: text now holds the packed block, whose byte 15 names the
  // method, 0xC2 for zlib.
  EXPECT_EQ(_byte(text.Bytes()[15]), 0xC2);
  EXPECT_TRUE(w->IsCompressed());
  ASSERT_TRUE(w->ReadAll(out, true));
  // The packed block is shorter than the 200-byte slot, and only the first 150 bytes are compared,
  // so nothing is claimed about the length of the result.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.Bytes()), out.Length()).substr(0, 150), line);
  FileData big;
  // One byte more than the slot holds. A stream writes inside its item and cannot make it grow.
  const std::string tooLong = Content(1, 201);
  ASSERT_TRUE(big.Assign(tooLong.data(), 201));
  EXPECT_FALSE(w->WriteAll(big, false));
  m.manager->ReleaseStream(w);
}

TEST(PackStream, StreamOfARewrittenOrClosedItemStopsReading) {
  TempDir dir;
  MakeArchive(dir.Path("a.fod"), {{"x", "old!"}, {"z", "keep"}});
  Manager m;
  IDataArchive* a = m.manager->OpenHashArchive(u"", dir.Path("a.fod"), true);
  IDataStream* old = a->OpenItem(u"x");
  IDataStream* kept = a->OpenItem(u"z");
  ASSERT_TRUE(a->WriteItem(u"x", "new!", 4, MakeTime(2021, 1, 1, 0)));
  ASSERT_TRUE(a->WriteItem(u"y", "over", 4, MakeTime(2021, 1, 1, 0)));  // may reuse the old chunk
  char buffer[4];
  // The stream belongs to the item as it was when opened. It must fail here, not return "new!" or
  // the bytes of "y"; the stream on "z" is unaffected.
  EXPECT_FALSE(old->Read(buffer, 4, 0));
  ASSERT_TRUE(kept->Read(buffer, 4, 0));
  EXPECT_EQ(std::string(buffer, 4), "keep");
  m.manager->CloseArchive(a);
  // Closing the archive stops its streams from reading, but the objects live on and still have to
  // be released.
  EXPECT_FALSE(kept->Read(buffer, 4, 0));
  m.manager->ReleaseStream(old);
  m.manager->ReleaseStream(kept);
  EXPECT_EQ(static_cast<ResourceManager*>(m.manager)->LiveStreams(), 0);
}

TEST(HashArchiveExport, PacksEveryItemIntoOneLzmaBlock) {
  TempDir dir;
  MakeArchive(dir.Path("a.fod"), {{"a", "12345"}, {"b", ""}});
  Manager m;
  IDataArchive* a = m.manager->OpenHashArchive(u"", dir.Path("a.fod"), false);
  FileData out;
  ASSERT_TRUE(a->ExportItems(out));
  ASSERT_TRUE(IsCompressedBlock(out.Bytes(), out.Length()));
  EXPECT_EQ(out.Bytes()[15], 0);  // LZMA
  ASSERT_TRUE(Decompress(out));
  std::string bytes(reinterpret_cast<const char*>(out.Bytes()), out.Length());
  // Each item takes 4 + 66 + 4 = 74 bytes before its data, even the empty one, so two items with 5
  // data bytes make 2 * 74 + 5 = 153.
  ASSERT_EQ(bytes.size(), size_t(2 * (4 + 66 + 4) + 5));
  EXPECT_EQ(bytes[0], 33);
  EXPECT_EQ(bytes[4], '<');
  // The data length, little-endian. The explicit size 4 is needed because the literal contains
  // zero bytes, where a plain C string would end.
  EXPECT_EQ(bytes.substr(4 + 66, 4), std::string("\x05\0\0\0", 4));
  EXPECT_EQ(bytes.substr(4 + 66 + 4, 5), "12345");
}

// ---- the preload merge ---------------------------------------------------------

TEST(PackMerge, TenThousandIntoTenThousandKeepsEveryItem) {
  TempDir dir;
  WString pack = dir.Path("pack.fod"), into = dir.Path("into.fod");
  const _dword kItems = 10000;
  // The target holds t0..t9999; the pack rewrites t5000..t9999 and adds
  // p0..p4999, half of its items as compressed blocks, which land unpacked.
  std::map<std::string, Digest> expected;
  _dword state = 77;
  {
    ASSERT_TRUE(CreateHashArchive(into, 32768, 1));
    ASSERT_TRUE(CreateHashArchive(pack, 16384, 1));
    Lock lock;
    // Both archives go out of scope with this block, before the merge opens the same files.
    HashArchive t(&lock), p(&lock);
    ASSERT_TRUE(t.Open(into, true));
    ASSERT_TRUE(p.Open(pack, true));
    for (_dword i = 0; i < kItems; ++i) {
      std::string name = "t" + std::to_string(i);
      // Lengths run from 1 to 300, so no item is empty.
      std::string data = Content(i, 1 + NextRandom(state) % 300);
      ASSERT_TRUE(t.WriteItem(FromUtf8(name), data.data(), _dword(data.size()), MakeTime(2019, 1, 1, 0)));
      expected[KeyOf(name.c_str())] = Md5(data.data(), data.size());
    }
    for (_dword i = 0; i < kItems; ++i) {
      std::string name = i < 5000 ? "p" + std::to_string(i) : "t" + std::to_string(i);
      // The offset gives rewritten items another seed: t5000 was made from 5000 and is now made
      // from 105000, so stale content shows up in the digest.
      std::string data = Content(100000 + i, 1 + NextRandom(state) % 300);
      // The digest is taken before compression, because the merge stores items unpacked. For t5000
      // and up it replaces the target's entry.
      expected[KeyOf(name.c_str())] = Md5(data.data(), data.size());
      // Odd items are compressed, 5000 in all; of these, i = 1, 201, up to 9801 use LZMA, which
      // makes 50.
      FileData stored;
      ASSERT_TRUE(stored.Assign(data.data(), _dword(data.size())));
      // LZMA's 16 MiB dictionary makes it slow: only a few items use it.
      if (i % 2 && !Compress(stored, i % 200 == 1)) FAIL();
      ASSERT_TRUE(p.WriteItem(FromUtf8(name), stored.Bytes(), stored.Length(), MakeTime(2023, 1, 1, _word(i % 1000))));
    }
  }
  LogCapture log;
  MergeCounts counts;
  ASSERT_TRUE(MergeHashArchive(pack, into, &counts));
  EXPECT_EQ(counts.mItems, kItems);
  // Replaced items count as written too: 5000 new and 5000 rewritten.
  EXPECT_EQ(counts.mWritten, kItems);
  EXPECT_EQ(counts.mSkipped + counts.mFailed, 0u);
  EXPECT_EQ(GetResourceManager(), nullptr);
  EXPECT_TRUE(log.TraceHas("[RD] Congratulations! No data stream leaks!"));
  EXPECT_TRUE(log.mError.empty());

  Items items;
  ASSERT_TRUE(ReadItems(into, items));
  // 10000 target items and 5000 new ones make 15000; the rewritten ones add none.
  ASSERT_EQ(items.size(), expected.size());
  _dword wrong = 0;
  for (const auto& e : expected) {
    auto it = items.find(e.first);
    // A missing item counts as wrong, just like one with other bytes.
    if (it == items.end() || Md5(it->second.data(), it->second.size()) != e.second) ++wrong;
  }
  EXPECT_EQ(wrong, 0u);
  Lock lock;
  HashArchive t(&lock);
  ASSERT_TRUE(t.Open(into, false));
  _dword length;
  SystemTime time;
  // Merged items take the pack's time: 9999 % 1000 gives 999 milliseconds. t1 is not in the pack
  // and keeps 2019.
  ASSERT_TRUE(t.GetItemInfo(u"t9999", length, time));
  EXPECT_EQ(time.mYear, 2023);
  EXPECT_EQ(time.mMilliseconds, 999);
  ASSERT_TRUE(t.GetItemInfo(u"t1", length, time));
  EXPECT_EQ(time.mYear, 2019);
}

TEST(PackMerge, FailsOnlyWhenAnArchiveCannotBeOpened) {
  TempDir dir;
  WString good = dir.Path("good.fod"), bad = dir.Path("bad.fod"), missing = dir.Path("missing.fod");
  MakeArchive(good, {{"a", "1"}});
  SetFileBytes(bad, "not an archive at all");
  const std::string goodBytes = FileBytes(good);
  for (auto pair : {std::make_pair(missing, good), std::make_pair(good, missing), std::make_pair(bad, good),
                    std::make_pair(good, bad)}) {
    LogCapture log;
    EXPECT_FALSE(MergeHashArchive(pair.first, pair.second));
    EXPECT_EQ(GetResourceManager(), nullptr);
    EXPECT_TRUE(log.TraceHas("[RM] Open hash archive failed : "));
    EXPECT_TRUE(log.TraceHas("[RD] Congratulations! No data stream leaks!"));
    // The good archive must stay byte for byte the same, also when it is the target and the pack
    // fails to open.
    EXPECT_EQ(FileBytes(good), goodBytes);
  }
  // An item that does not unpack is skipped; the rest goes in.
  WString pack = dir.Path("pack.fod");
  std::string broken = Content(3, 64);
  // These eight bytes and the method byte at 15 make the random content pass for a zlib block, so
  // the merge tries to unpack it and fails.
  std::memcpy(&broken[0], "\xF7\xF4\xE4\xC8\xCA\xD7\xD5\xC2", 8);
  broken[15] = char(0xC2);
  MakeArchive(pack, {{"broken", broken}, {"fine", "ok"}});
  LogCapture log;
  MergeCounts counts;
  // A skipped item does not make the merge fail; it shows only in the counts.
  EXPECT_TRUE(MergeHashArchive(pack, good, &counts));
  EXPECT_EQ(counts.mItems, 2u);
  EXPECT_EQ(counts.mSkipped, 1u);
  EXPECT_EQ(counts.mWritten, 1u);
  Items items;
  ASSERT_TRUE(ReadItems(good, items));
  EXPECT_EQ(items.size(), 2u);
  EXPECT_EQ(items[KeyOf("fine")], "ok");
  EXPECT_EQ(items.count(KeyOf("broken")), 0u);
}

TEST(PackMerge, FullDiskKeepsWhatTheArchiveHeldAndSaysSo) {
  // Each pack item has 10000 bytes, so 3000 bytes of space hold none of them and 15000 hold one
  // but not a second.
  struct Case {
    const char* what;
    _qword bytesLeft;
    _dword written;
  } cases[] = {{"room for part of one item", 3000, 0}, {"room for one and a half", 15000, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WString pack = dir.Path("pack.fod"), into = dir.Path("into.fod");
    const std::string one = Content(1, 10000), two = Content(2, 10000), fresh = Content(3, 10000);
    MakeArchive(pack, {{"one", one}, {"two", two}, {"old", fresh}});
    MakeArchive(into, {{"old", "previous"}, {"keep", "kept"}});
    const size_t before = FileBytes(into).size();
    LogCapture log;
    MergeCounts counts;
    {
      // The fault ends with this block, so the checks below read the files normally.
      ZarvoTest::DiskFault full = ZarvoTest::DiskFault::Full(c.bytesLeft);
      // Failed writes still return true; a caller learns of them from mFailed and the error log.
      EXPECT_TRUE(MergeHashArchive(pack, into, &counts));
    }
    EXPECT_EQ(counts.mWritten, c.written);
    EXPECT_EQ(counts.mFailed, 3 - c.written);
    EXPECT_TRUE(log.ErrorHas("[RM] Merge into " + ToUtf8(into) + ": " + std::to_string(3 - c.written) +
                             " of 3 items not written"));
    // Every item is the old or the new one, whole; a failed write left no tail.
    Items items;
    ASSERT_TRUE(ReadItems(into, items));
    EXPECT_EQ(items[KeyOf("keep")], "kept");
    // The test does not fix which item gets the space, so "old" may hold either version, but never
    // a mixture.
    EXPECT_TRUE(items[KeyOf("old")] == "previous" || items[KeyOf("old")] == fresh);
    _dword arrived = items[KeyOf("old")] == fresh ? 1 : 0;
    for (auto item : {std::make_pair("one", one), std::make_pair("two", two)}) {
      if (!items.count(KeyOf(item.first))) continue;
      EXPECT_EQ(items[KeyOf(item.first)], item.second);
      ++arrived;
    }
    // The number of new items found in the file has to match what the merge reported.
    EXPECT_EQ(arrived, c.written);
    if (c.written == 0) {
      // With nothing written the file must have its former size, so the part that did fit was
      // taken back.
      EXPECT_EQ(FileBytes(into).size(), before);
    }
  }
}

TEST(PackMerge, LeavesAManagerItDidNotMake) {
  TempDir dir;
  MakeArchive(dir.Path("a.fod"), {{"a", "1"}});
  MakeArchive(dir.Path("b.fod"), {});
  IResourceManager* m = CreateResourceManager();
  EXPECT_TRUE(MergeHashArchive(dir.Path("a.fod"), dir.Path("b.fod")));
  // The merge works with a manager that is already registered and must leave it in place for its
  // owner to destroy.
  EXPECT_EQ(GetResourceManager(), m);
  DestroyResourceManager();
}
