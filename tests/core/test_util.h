// Shared helpers for the foundation tests: scratch folders and log capture.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/log.h"
#include "core/strings.h"

namespace ZarvoTest {

// A folder named by the environment as a client-style path ("Z:\..." under
// Wine).
inline Zarvo::WString EnvDir(const char* variable) {
  const char* dir = std::getenv(variable);
  if (!dir) return Zarvo::GetCurrentDir();
  Zarvo::WString p = Zarvo::FromUtf8(dir);
#ifdef _WIN32
  if (p.StartsWith(u"/")) p = Zarvo::WString(u"Z:") + p;
#endif
  p.Replace(u'/', u'\\');
  return p;
}
inline Zarvo::WString BuildDir() { return EnvDir("ZARVO_BINARY_DIR"); }
inline Zarvo::WString SourceDir() { return EnvDir("ZARVO_SOURCE_DIR"); }

// A fresh, empty folder for one test.
inline Zarvo::WString ScratchDir() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  Zarvo::WString name = Zarvo::FromUtf8(std::string(info->test_suite_name()) + "." + info->name());
  name.Replace(u'/', u'_');
  name.ToLower();
  Zarvo::WString dir = BuildDir() + u"\\tmp\\" + name;
  Zarvo::DeleteDirectoryTree(dir);
  Zarvo::CreateDirectoryTree(dir);
  return dir;
}

inline std::string ReadAllBytes(const _char* path) {
  Zarvo::FileData data;
  if (!Zarvo::ReadFileData(data, path)) return std::string("<unreadable>");
  return std::string(reinterpret_cast<const char*>(data.Bytes()), data.Length());
}

inline bool WriteBytes(const _char* path, const std::string& bytes) {
  Zarvo::File f;
  return f.Create(path) && f.Write(bytes.data(), _dword(bytes.size()));
}

inline std::string U8(const _char* text) { return Zarvo::ToUtf8(text); }

// Captures both log outputs as separate pieces while alive.
class LogCapture {
 public:
  struct Piece {
    std::string mText;
    bool mNewline;
  };
  // Time stamps are switched off while capturing, so texts compare exactly.
  LogCapture() : mSaved(Zarvo::Log().mTrace), mSavedError(Zarvo::Log().mError) {
    Zarvo::Log().mTrace = {Write, &mTrace};
    Zarvo::Log().mError = {Write, &mError};
    Zarvo::Log().mTimestamp = false;
  }
  ~LogCapture() {
    Zarvo::Log().mTrace = mSaved;
    Zarvo::Log().mError = mSavedError;
    Zarvo::Log().mTimestamp = true;
  }
  std::string Trace() const { return Join(mTrace); }
  std::string Error() const { return Join(mError); }
  const std::vector<Piece>& TracePieces() const { return mTrace; }

 private:
  static void Write(const _char* text, void* user, bool newline) {
    static_cast<std::vector<Piece>*>(user)->push_back({Zarvo::ToUtf8(text), newline});
  }
  static std::string Join(const std::vector<Piece>& pieces) {
    std::string s;
    for (const Piece& p : pieces) s += p.mText + (p.mNewline ? "\n" : "");
    return s;
  }
  Zarvo::LogTarget mSaved, mSavedError;
  std::vector<Piece> mTrace, mError;
};

}  // namespace ZarvoTest

namespace ZarvoTest {

// In a case table's row of disk faults: read-only rather than full.
const _qword kNoDiskLimit = ~_qword(0);

// A disk that is full after bytesLeft more bytes, or read-only.
class FaultyVolume : public Zarvo::Volume {
 public:
  FaultyVolume(_qword bytesLeft, bool readOnly) : mLeft(bytesLeft), mReadOnly(readOnly) {}
  bool Writable() override { return !mReadOnly; }
  _qword Room(_qword count) override {
    _qword left = mLeft.load(std::memory_order_relaxed);
    if (left == kNoDiskLimit) return count;
    for (;;) {
      _qword take = count < left ? count : left;
      if (mLeft.compare_exchange_weak(left, left - take)) return take;
    }
  }

 private:
  std::atomic<_qword> mLeft;
  bool mReadOnly;
};

// A full or read-only disk for the life of the scope.
class DiskFault {
 public:
  static DiskFault Full(_qword bytesLeft) { return DiskFault(bytesLeft, false); }
  static DiskFault ReadOnly() { return DiskFault(kNoDiskLimit, true); }
  // The fault of a case table's row: kNoDiskLimit stands for read-only.
  static DiskFault Of(_qword bytesLeft) { return bytesLeft == kNoDiskLimit ? ReadOnly() : Full(bytesLeft); }
  DiskFault(DiskFault&& other) noexcept : mVolume(std::move(other.mVolume)), mBefore(other.mBefore) {}
  DiskFault(const DiskFault&) = delete;
  ~DiskFault() {
    if (mVolume) Zarvo::UseVolume(mBefore);
  }

 private:
  DiskFault(_qword bytesLeft, bool readOnly)
      : mVolume(new FaultyVolume(bytesLeft, readOnly)), mBefore(Zarvo::UseVolume(mVolume.get())) {}
  std::unique_ptr<FaultyVolume> mVolume;
  Zarvo::Volume* mBefore;
};

// The names in a folder, sorted, joined by blanks.
inline std::string FolderListing(const Zarvo::WString& dir) {
  std::vector<std::string> names;
  Zarvo::ListFiles(&names, dir, dir, true, [](const _char* name, const _char*, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back(Zarvo::ToUtf8(name));
  });
  std::sort(names.begin(), names.end());
  std::string all;
  for (const std::string& n : names) all += (all.empty() ? "" : " ") + n;
  return all;
}

}  // namespace ZarvoTest
