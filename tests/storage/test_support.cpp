#include "test_support.h"

#include <gtest/gtest.h>

#include "core/format.h"
#include "core/strings.h"
#include "core/system.h"
#include "storage/data_stream.h"
#include "storage/hash_archive.h"
#include "storage/item_name.h"

using namespace Zarvo;

namespace StorageTest {

TempDir::TempDir() {
  // The counter separates folders within one process, the process id those of test programs
  // running side by side.
  static int sCount = 0;
  mRoot = Format(u"%ls\\storage-tmp-%x-%d", GetCurrentDir(), GetProcessId(), ++sCount);
  // A killed run leaves its folder behind and process ids come round again, so the name may
  // already be taken by old files.
  DeleteDirectoryTree(mRoot);
  EXPECT_TRUE(CreateDirectoryTree(mRoot));
}

TempDir::~TempDir() { DeleteDirectoryTree(mRoot); }

WString TempDir::Path(const char* name) const { return mRoot + u"\\" + FromUtf8(name); }

static void CaptureTrace(const _char* text, void* user, bool) {
  static_cast<LogCapture*>(user)->mTrace.push_back(ToUtf8(text));
}
static void CaptureError(const _char* text, void* user, bool) {
  static_cast<LogCapture*>(user)->mError.push_back(ToUtf8(text));
}

LogCapture::LogCapture() {
  LogState& log = Log();
  // The old outputs have to be saved before they are replaced below, since the destructor restores
  // from mSaved. The log then holds this object's address, so the object must stay where it is
  // while it captures.
  mSaved.mTrace = log.mTrace;
  mSaved.mError = log.mError;
  mSaved.mTimestamp = log.mTimestamp;
  log.mTrace.mWrite = CaptureTrace;
  log.mTrace.mUser = this;
  log.mError.mWrite = CaptureError;
  log.mError.mUser = this;
  log.mTimestamp = false;
}

LogCapture::~LogCapture() {
  LogState& log = Log();
  log.mTrace = mSaved.mTrace;
  log.mError = mSaved.mError;
  log.mTimestamp = mSaved.mTimestamp;
}

static bool Has(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& l : lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}
bool LogCapture::TraceHas(const std::string& text) const { return Has(mTrace, text); }
bool LogCapture::ErrorHas(const std::string& text) const { return Has(mError, text); }

SystemTime MakeTime(_word year, _word month, _word day, _word ms) {
  SystemTime t = {year, month, 0, day, 12, 34, 56, ms};
  return t;
}

void MakeArchive(const WString& path, const std::vector<std::pair<std::string, std::string>>& items,
                 _dword maxItems) {
  ASSERT_TRUE(CreateHashArchive(path, maxItems, 1));
  Lock lock;
  HashArchive a(&lock);
  ASSERT_TRUE(a.Open(path, true));
  _word ms = 0;
  for (const auto& item : items)
    ASSERT_TRUE(a.WriteItem(FromUtf8(item.first), item.second.data(), _dword(item.second.size()),
                            MakeTime(2020, 1, 2, ms++)));
}

namespace {
bool Collect(const _char* name, void* user, void*) {
  static_cast<std::vector<WString>*>(user)->push_back(name);
  return true;
}
}  // namespace

bool ReadItems(const WString& path, Items& items) {
  items.clear();
  Lock lock;
  HashArchive archive(&lock);
  if (!archive.Open(path, false)) return false;
  std::vector<WString> names;
  archive.Enumerate(Collect, &names, _null);
  for (const WString& name : names) {
    IDataStream* stream = archive.OpenItem(name);
    EXPECT_NE(stream, nullptr) << ToUtf8(name);
    if (!stream) continue;
    FileData data;
    EXPECT_TRUE(stream->ReadAll(data, false)) << ToUtf8(name);
    items[ToUtf8(name)] = std::string(reinterpret_cast<const char*>(data.Bytes()), data.Length());
    delete stream;
  }
  return true;
}

std::string KeyOf(const char* plainName) { return ToUtf8(KeyName(MakeNameKey(FromUtf8(plainName)))); }

ArchiveFormat::ItemRecord ReadRecord(const WString& path, _dword slot) {
  File f;
  // Zeroed, so that a failed read decodes zeros and not indeterminate memory.
  _byte bytes[ArchiveFormat::kRecordSize] = {0};
  EXPECT_TRUE(f.OpenRead(path) && f.Seek(ArchiveFormat::TableOffset(slot)) && f.Read(bytes, sizeof bytes));
  return ArchiveFormat::DecodeRecord(bytes, slot);
}

void WriteRecord(const WString& path, _dword slot, const ArchiveFormat::ItemRecord& record) {
  _byte bytes[ArchiveFormat::kRecordSize];
  // The slot goes into the encoding as well as into the file offset, so both have to name the same
  // one.
  ArchiveFormat::EncodeRecord(record, slot, bytes);
  File f;
  EXPECT_TRUE(f.OpenUpdate(path) && f.Seek(ArchiveFormat::TableOffset(slot)) && f.Write(bytes, sizeof bytes));
}

std::string FileBytes(const WString& path) {
  FileData data;
  // An unreadable file gives the same empty string as an empty one.
  if (!ReadFileData(data, path)) return std::string();
  return std::string(reinterpret_cast<const char*>(data.Bytes()), data.Length());
}

void SetFileBytes(const WString& path, const std::string& bytes) {
  EXPECT_TRUE(ReplaceFileAtomic(bytes.data(), path, _dword(bytes.size())));
}

}  // namespace StorageTest
