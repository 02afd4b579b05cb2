// archive: make, inspect and change hash archives (".fod" packs).
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "core/file.h"
#include "core/format.h"
#include "core/log.h"
#include "core/strings.h"
#include "core/system.h"
#include "storage/hash_archive.h"
#include "storage/item_name.h"
#include "storage/pack_merge.h"
#include "storage/resource_manager.h"

using namespace Zarvo;

namespace ZarvoTool {
namespace {

// The archive code logs why an open failed; a failing command repeats the
// first such line in its one-line reason.
std::vector<std::string>& LogLines() {
  static std::vector<std::string> lines;
  return lines;
}
void CollectLog(const _char* text, void*, bool) { LogLines().push_back(Text(text)); }
void CollectLogs() {
  Log().mTrace.mWrite = CollectLog;
  Log().mError.mWrite = CollectLog;
  Log().mTimestamp = false;
}
std::string Why() {
  for (const std::string& line : LogLines())
    if (line.compare(0, 5, "[RM] ") == 0) return " (" + line + ")";
  return std::string();
}

bool ParseNumber(const char* text, _dword& value) {
  char* end = _null;
  unsigned long long v = std::strtoull(text, &end, 0);
  if (!text[0] || *end || text[0] == '-' || v > 0xFFFFFFFFull) return false;
  value = _dword(v);
  return true;
}

std::string TimeText(const SystemTime& t) {
  return Text(Format(u"%.4d-%.2d-%.2d %.2d:%.2d:%.2d.%.3d", t.mYear, t.mMonth, t.mDay, t.mHour, t.mMinute, t.mSecond,
                     t.mMilliseconds));
}

// Opens FILE through the resource manager; null with the failure printed.
HashArchive* OpenArchive(const char* file, bool writable, int& status) {
  IDataArchive* archive = createResourceManager()->openHashArchive(u"", Path(file), writable);
  if (!archive) status = Fail(std::string("cannot open archive ") + file + Why());
  return static_cast<HashArchive*>(archive);
}

bool CheckName(const char* name, WString& item, int& status) {
  item = FromUtf8(name);  // an item name, not a path: "/" stays
  NameKey key;
  if (ResolveItemName(item, key, _null)) return true;
  status = Fail(std::string("invalid item name ") + name + ": a name starting with < must be < and 32 hex digits");
  return false;
}

int Create(int argc, char** argv) {
  if (argc < 1) return Usage("archive");
  _dword maxItems = 4096, version = 0;
  for (int i = 1; i < argc; ++i) {
    bool isMax = std::strcmp(argv[i], "--max-items") == 0, isVersion = std::strcmp(argv[i], "--version") == 0;
    if ((!isMax && !isVersion) || i + 1 >= argc) return Fail("usage: zarvotool archive create FILE [--max-items M] [--version V]");
    if (!ParseNumber(argv[++i], isMax ? maxItems : version))
      return Fail(std::string("not a number: ") + argv[i]);
  }
  if (maxItems < ArchiveFormat::kMinItems || maxItems > ArchiveFormat::kMaxItems)
    return Fail("--max-items must be 64...65536");
  if (FileExists(Path(argv[0])) || DirectoryExists(Path(argv[0])))
    return Fail(std::string(argv[0]) + " already exists");
  if (!CreateHashArchive(Path(argv[0]), maxItems, version)) return Fail(std::string("cannot create ") + argv[0] + Why());
  return 0;
}

bool CollectName(const _char* name, void* user, void*) {
  static_cast<std::vector<WString>*>(user)->push_back(name);
  return true;
}

int List(int argc, char** argv) {
  if (argc != 1) return Fail("usage: zarvotool archive list FILE");
  int status = 0;
  HashArchive* archive = OpenArchive(argv[0], false, status);
  if (!archive) return status;
  std::vector<WString> names;
  archive->enumerate(CollectName, &names, _null);
  for (const WString& name : names) {
    ArchiveFormat::ItemRecord r;
    if (!archive->getItemRecord(name, r)) continue;
    Out(Text(name) + " " + std::to_string(r.mDataLength) + " " + (r.mCompressed ? "1" : "0") + " " + TimeText(r.mTime));
  }
  return 0;
}

int Info(int argc, char** argv) {
  if (argc != 1) return Fail("usage: zarvotool archive info FILE");
  int status = 0;
  HashArchive* archive = OpenArchive(argv[0], false, status);
  if (!archive) return status;
  Out("version " + std::to_string(archive->version()));
  Out("max items " + std::to_string(archive->maxItems()));
  Out("items " + std::to_string(archive->itemCount()));
  Out("file size " + std::to_string(archive->fileSize()));
  return 0;
}

int Add(int argc, char** argv) {
  if (argc != 3) return Fail("usage: zarvotool archive add FILE NAME SRC");
  int status = 0;
  WString name;
  if (!CheckName(argv[1], name, status)) return status;
  FileData data;
  if (!ReadFileData(data, Path(argv[2]))) return Fail(std::string("cannot read ") + argv[2]);
  HashArchive* archive = OpenArchive(argv[0], true, status);
  if (!archive) return status;
  if (!archive->writeItem(name, data.Bytes(), data.Length(), GetLocalSystemTime()))
    return Fail(std::string("cannot write ") + argv[1] + " into " + argv[0]);
  return 0;
}

int Extract(int argc, char** argv) {
  bool decompress = argc == 4 && std::strcmp(argv[3], "--decompress") == 0;
  if (argc != 3 && !decompress) return Fail("usage: zarvotool archive extract FILE NAME DEST [--decompress]");
  int status = 0;
  WString name;
  if (!CheckName(argv[1], name, status)) return status;
  HashArchive* archive = OpenArchive(argv[0], false, status);
  if (!archive) return status;
  IResourceManager* manager = getResourceManager();
  IDataStream* stream = archive->openItem(name);
  if (!stream) return Fail(std::string("no item ") + argv[1] + " in " + argv[0]);
  FileData data;
  bool read = stream->readAll(data, decompress);
  manager->releaseStream(stream);
  if (!read) return Fail(std::string("cannot read item ") + argv[1] + (decompress ? ": not a valid compressed block" : ""));
  if (!ReplaceFileAtomic(data.Bytes(), Path(argv[2]), data.Length())) return Fail(std::string("cannot write ") + argv[2]);
  return 0;
}

int Delete(int argc, char** argv) {
  if (argc != 2) return Fail("usage: zarvotool archive delete FILE NAME");
  int status = 0;
  WString name;
  if (!CheckName(argv[1], name, status)) return status;
  HashArchive* archive = OpenArchive(argv[0], true, status);
  if (!archive) return status;
  if (!archive->hasItem(name)) return Fail(std::string("no item ") + argv[1] + " in " + argv[0]);
  if (!archive->deleteItem(name)) return Fail(std::string("cannot delete ") + argv[1] + " from " + argv[0]);
  return 0;
}

int Merge(int argc, char** argv) {
  if (argc != 2) return Fail("usage: zarvotool archive merge FROM INTO");
  MergeCounts counts;
  if (!MergeHashArchive(Path(argv[0]), Path(argv[1]), &counts))
    return Fail(std::string("cannot open ") + argv[0] + " or " + argv[1] + Why());
  if (counts.mSkipped || counts.mFailed)
    return Fail(std::to_string(counts.mSkipped + counts.mFailed) + " of " + std::to_string(counts.mItems) +
                " items could not be merged (" + std::to_string(counts.mSkipped) + " unreadable, " +
                std::to_string(counts.mFailed) + " not written)");
  Out("merged " + std::to_string(counts.mWritten) + " items");
  return 0;
}

struct Sub {
  const char* mName;
  int (*mRun)(int, char**);
};
const Sub kSubs[] = {{"create", Create}, {"info", Info},     {"list", List},  {"add", Add},
                     {"extract", Extract}, {"delete", Delete}, {"merge", Merge}};

int Archive(int argc, char** argv) {
  if (argc < 1) return Usage("archive");
  for (const Sub& s : kSubs) {
    if (std::strcmp(s.mName, argv[0]) != 0) continue;
    CollectLogs();
    int status = s.mRun(argc - 1, argv + 1);
    destroyResourceManager();
    return status;
  }
  return Usage("archive");
}

}  // namespace

ZARVOTOOL_COMMAND(kArchive, "archive",
                  "archive create FILE [--max-items M] [--version V] | info FILE | list FILE | add FILE NAME SRC"
                  " | extract FILE NAME DEST [--decompress] | delete FILE NAME | merge FROM INTO",
                  Archive);

}  // namespace ZarvoTool
