// HashArchive: the engine's package file (".fod"). Many items in one file,
// found by the 128-bit key of their names, with in-place rewriting, reuse of
// freed space and deletion markers.
//
// Every change is ordered so that a process killed at any moment leaves a
// file that opens and holds each item that was live before, in its old or
// its new content: new data is written to space no record points at, then
// one record write switches the item over, and only then is the old chunk
// given back. Space a crash leaves unreferenced is merely unused.
#pragma once

#include <map>
#include <vector>

#include "archive_format.h"
#include "core/containers.h"
#include "data_archive.h"

namespace Zarvo {

struct NameKeyTraits {
  static _dword Hash(const NameKey& key) { return key.mHash1 ^ (key.mHash2 * 0x9E3779B1u) ^ key.mHash3; }
  static bool Equal(const NameKey& a, const NameKey& b) { return a == b; }
};

// Asked before every write and truncation an archive makes to its file
// (count 0 for a truncation to offset): the file as it is, or in the crash
// tests one that stops part-way. It may shorten count; false writes only
// count bytes and fails that write, as a process dying there would leave it.
class ArchiveWriteGate {
 public:
  virtual ~ArchiveWriteGate() = default;
  virtual bool BeforeWrite(_qword offset, _dword& count) = 0;
};

class HashArchive : public DataArchive {
 public:
  static const _dword kKind = 2;

  // registry: where the manager counts live streams (may be null); gate:
  // what every write asks first (null: nothing).
  explicit HashArchive(Lock* lock, StreamRegistry* registry = _null, ArchiveWriteGate* gate = _null);
  ~HashArchive() override;

  // A writable open makes this the file's one writer: it waits up to
  // lockWaitMs for another writer to close the file, then fails with the
  // problem "archive is in use".
  static const _dword kDefaultLockWaitMs = 5000;
  bool Open(const _char* path, bool writable, _dword lockWaitMs = kDefaultLockWaitMs);
  void Close();

  // Why the last open, write or delete failed, in words a user knows.
  const WString& Problem() const { return mProblem; }
  // Records the open refused as damaged, by what was wrong with them.
  struct Damage {
    _dword mOutsideFile = 0;   // the chunk lies past the end of the file or in the table
    _dword mOutsideChunk = 0;  // name or data lie outside the item's chunk
    _dword mOverlaps = 0;      // the chunk shares bytes with another
    _dword mUnknownState = 0;  // neither item, marker nor free space
    _dword Total() const { return mOutsideFile + mOutsideChunk + mOverlaps + mUnknownState; }
  };
  const Damage& DamageFound() const { return mDamage; }

  _dword Kind() const override { return kKind; }
  void SetVersion(_dword version) override;
  IDataStream* OpenItem(const _char* name) override;
  bool WriteItem(const _char* name, const void* data, _dword length, const SystemTime& time) override;
  bool DeleteItem(const _char* name) override;
  bool GetItemInfo(const _char* name, _dword& length, SystemTime& time) override;
  bool HasItem(const _char* name) override;
  _long Enumerate(EnumerateItemRoutine callback, void* user1, void* user2) override;
  bool ExportItems(FileData& buffer) override;

  // For the operator tool and the tests.
  struct FreeChunk {
    _dword mOffset, mLength;
  };
  bool IsOpen() const { return mFile.IsOpen(); }
  _dword MaxItems() const { return mMaxItems; }
  _dword ItemCount() const { return mIndex.Count(); }
  _qword FileSize() const { return mFileSize; }
  bool GetItemRecord(const _char* name, ArchiveFormat::ItemRecord& record);
  // The name the item was written under; empty for one written under its key form.
  bool ReadStoredName(const _char* name, WString& stored);
  Array<FreeChunk> FreeChunks() const;

  // A stream of this archive is being destroyed.
  void StreamGone(PackStream* stream);

 private:
  enum SpaceKind { kExact, kSplit, kAppend };
  struct Space {
    SpaceKind mKind;
    _dword mOffset;
    _dword mFreeRecord;  // kExact, kSplit: the free item used
  };

  void Reset();
  bool Load(bool writable);
  bool Fail(const WString& problem);  // keeps the first problem of an operation
  bool FailWithSystemError();
  std::vector<_dword> IndexRecords(bool writable);
  bool IsWritable() const { return mFile.IsOpen() && mOpenedForWriting; }
  bool Resolve(const _char* name, NameKey& key, WString* stored);

  bool ReadAt(_qword offset, void* buffer, _dword count);
  bool WriteAt(_qword offset, const void* buffer, _dword count);
  bool Truncate(_qword length);
  bool WriteRecord(_dword slot, const ArchiveFormat::ItemRecord& record);
  bool ClearRecord(_dword slot);

  bool FindEmptySlot(_dword& slot);
  bool ReclaimFreeRecord(_dword& slot);
  bool FindSpace(_qword length, Space& space);
  bool FreeRange(_dword offset, _dword length, _dword own);
  bool CleanDeadRecords(const NameKey& key);
  void DetachStreams(_dword offset, _dword length);

  StreamRegistry* mRegistry;
  File mFile;
  WString mPath;
  bool mOpenedForWriting = false;
  _dword mMaxItems = 0;
  _qword mFileSize = 0;
  _dword mCursor = 0;
  Array<ArchiveFormat::ItemRecord> mRecords;
  Hash<NameKey, _dword, NameKeyTraits> mIndex;
  std::map<_dword, _dword> mFree;  // chunk offset -> slot, in offset order
  // Writable archives: per key, records that no longer count (a "USE" hidden
  // by a later record of its key, and "DEL" markers). They are turned into
  // free space before the key is written or deleted, so nothing old comes
  // back and no marker hides the new item when the file is opened again.
  Hash<NameKey, Array<_dword>, NameKeyTraits> mDead;
  ArchiveWriteGate* mWriteGate;
  Link<PackStream> mStreams;
  std::vector<_byte> mScratch;  // the chunk being written
  WString mProblem;
  Damage mDamage;
};

// Writes a new, empty archive: the header with the clean-close mark and M
// records "NOT" without chunks. Fails when the file exists or M is not in
// 64...65536.
bool CreateHashArchive(const _char* path, _dword maxItems, _dword version);


}  // namespace Zarvo
