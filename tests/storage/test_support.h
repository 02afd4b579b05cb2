// Shared helpers of the storage tests: scratch folders, captured log lines,
// item contents and raw access to archive records.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/digest.h"
#include "core/file.h"
#include "core/log.h"
#include "item_content.h"
#include "storage/archive_format.h"

namespace StorageTest {

using Zarvo::WString;

// A fresh folder below the current directory, removed again at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  WString Path(const char* name) const;
  const WString& Root() const { return mRoot; }

 private:
  WString mRoot;
};

// Collects what reaches the trace and the error output (separate targets,
// no time stamps) until destroyed.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::vector<std::string> mTrace;
  std::vector<std::string> mError;
  bool TraceHas(const std::string& text) const;
  bool ErrorHas(const std::string& text) const;
  void Clear() {
    mTrace.clear();
    mError.clear();
  }

 private:
  Zarvo::LogState mSaved;
};


Zarvo::SystemTime MakeTime(_word year, _word month, _word day, _word ms);

// A new archive at path holding the items name -> content, written in order
// with the times MakeTime(2020, 1, 2, 0), MakeTime(2020, 1, 2, 1), ...
void MakeArchive(const WString& path, const std::vector<std::pair<std::string, std::string>>& items,
                 _dword maxItems = 64);

// What an archive holds: key-form name -> data.
typedef std::map<std::string, std::string> Items;
// Opens the file read-only and reads every live item; false when it does not open.
bool ReadItems(const WString& path, Items& items);
std::string KeyOf(const char* plainName);

// Raw table access, bypassing the archive code.
Zarvo::ArchiveFormat::ItemRecord ReadRecord(const WString& path, _dword slot);
void WriteRecord(const WString& path, _dword slot, const Zarvo::ArchiveFormat::ItemRecord& record);
std::string FileBytes(const WString& path);
void SetFileBytes(const WString& path, const std::string& bytes);

}  // namespace StorageTest
