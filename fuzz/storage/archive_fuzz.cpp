// Arbitrary bytes as a hash archive. The input holds the item table in plain
// form (it is scrambled on the way to the file, so mutations reach the record
// fields). Every item is enumerated and read; then the archive is opened for
// writing, one item is added, one rewritten and one deleted, and the result
// must hold exactly what it should: nothing else may change.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/compress.h"
#include "core/format.h"
#include "core/log.h"
#include "core/strings.h"
#include "core/system.h"
#include "storage/hash_archive.h"
#include "storage/item_name.h"

using namespace Zarvo;
using namespace Zarvo::ArchiveFormat;

namespace {

typedef std::map<std::string, std::string> Items;

WString FuzzFile() {
  static WString path;
  if (path.Empty()) {
    const char* dir = std::getenv("TMPDIR");
    path = Format(u"%ls/zarvo-fuzz-archive-%x.fod", FromUtf8(dir && dir[0] ? dir : "/tmp"), GetProcessId());
  }
  return path;
}

bool Collect(const _char* name, void* user, void*) {
  static_cast<std::vector<WString>*>(user)->push_back(name);
  return true;
}

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "archive property broken: %s\n", what);
  std::abort();
}

// Opens read-only and reads every item; false when it does not open.
bool ReadAll(const WString& path, Items& items, std::vector<WString>* order) {
  Lock lock;
  StreamRegistry streams;
  HashArchive archive(&lock, &streams);
  if (!archive.Open(path, false)) return false;
  std::vector<WString> names;
  _long count = archive.Enumerate(Collect, &names, _null);
  Check(count == _long(names.size()), "enumerate counts what it reports");
  for (const WString& name : names) {
    _dword length = 0;
    SystemTime time;
    Check(archive.GetItemInfo(name, length, time), "enumerated item has info");
    IDataStream* s = archive.OpenItem(name);
    Check(s != _null, "enumerated item opens");
    Check(s->Length() == length, "stream length matches");
    FileData data;
    Check(s->ReadAll(data, false), "item reads");
    if (s->IsCompressed() && data.Length() >= kBlockHeaderSize) {
      // Unpacks only blocks that claim a modest size.
      if (ReadLe32(data.Bytes() + 16) <= (1u << 20)) {
        FileData copy;
        copy.Assign(data.Bytes(), data.Length());
        Decompress(copy);
      }
    }
    items[ToUtf8(name)] = std::string(reinterpret_cast<const char*>(data.Bytes()), data.Length());
    delete s;
  }
  Check(streams.Live() == 0, "no stream left");
  if (order) *order = names;
  return true;
}

SystemTime Now() {
  SystemTime t = {2024, 1, 1, 1, 0, 0, 0, 0};
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Log().mEnabled = false;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string image(reinterpret_cast<const char*>(data), size);
  if (size >= kHeaderSize) {
    _dword m = ReadLe32(data + 36);
    if (m >= kMinItems && m <= kMaxItems) {
      for (_dword i = 0; i < m && TableOffset(i) + kRecordSize <= size; ++i) {
        _byte x = RecordScrambleByte(i);
        for (_dword b = 0; b < kRecordSize; ++b) image[TableOffset(i) + b] = char(_byte(image[TableOffset(i) + b]) ^ x);
      }
    }
  }
  const WString path = FuzzFile();
  if (!ReplaceFileAtomic(image.data(), path, _dword(image.size()))) return 0;

  Items before;
  std::vector<WString> names;
  bool opens = ReadAll(path, before, &names);
  {
    Lock lock;
    HashArchive archive(&lock);
    Check(archive.Open(path, true) == opens, "read-only and writable opens agree");
    if (!opens) return 0;
    Items expected = before;
    const std::string added(100, 'n'), rewritten(37, 'r');
    if (archive.WriteItem(u"fuzz/added", added.data(), _dword(added.size()), Now()))
      expected[ToUtf8(KeyName(MakeNameKey(u"fuzz/added")))] = added;
    if (!names.empty() && archive.WriteItem(names[0], rewritten.data(), _dword(rewritten.size()), Now()))
      expected[ToUtf8(names[0])] = rewritten;
    if (names.size() > 1 && archive.DeleteItem(names[1])) expected.erase(ToUtf8(names[1]));
    archive.Close();
    Items after;
    Check(ReadAll(path, after, _null), "still opens after writing");
    if (after != expected) {
      for (const auto& e : expected) std::fprintf(stderr, "expected %s %zu\n", e.first.c_str(), e.second.size());
      for (const auto& e : after) std::fprintf(stderr, "found    %s %zu\n", e.first.c_str(), e.second.size());
    }
    Check(after == expected, "exactly the changed items changed");
  }
  return 0;
}
