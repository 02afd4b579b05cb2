// Archives: named collections of items. The resource manager owns them;
// every operation takes the manager's lock.
#pragma once

#include "core/file.h"
#include "core/lock.h"
#include "core/system.h"
#include "data_stream.h"

namespace Zarvo {

// (item name in key form, user value 1, user value 2) -> go on
typedef bool (*EnumerateItemRoutine)(const _char* name, void* user1, void* user2);

class IDataArchive {
 public:
  virtual _dword Kind() const = 0;
  virtual const WString& Name() const = 0;
  virtual const WString& Label() const = 0;
  virtual _dword Version() const = 0;
  virtual void SetVersion(_dword version) = 0;
  virtual bool IsReadOnly() const = 0;
  // A stream over the item's data (count 1), or null.
  virtual IDataStream* OpenItem(const _char* name) = 0;
  virtual bool WriteItem(const _char* name, const void* data, _dword length, const SystemTime& time) = 0;
  virtual bool DeleteItem(const _char* name) = 0;
  virtual bool GetItemInfo(const _char* name, _dword& length, SystemTime& time) = 0;
  virtual bool HasItem(const _char* name) = 0;
  // The number of live items, or -1 when the callback stopped the walk.
  virtual _long Enumerate(EnumerateItemRoutine callback, void* user1, void* user2) = 0;
  // Every item (name and data) in one buffer, compressed with LZMA.
  virtual bool ExportItems(FileData& buffer) = 0;
  virtual ~IDataArchive() = default;
};

// State common to archives.
class DataArchive : public IDataArchive {
 public:
  explicit DataArchive(Lock* lock) : mLock(lock) {}

  const WString& Name() const override { return mName; }
  const WString& Label() const override { return mLabel; }
  _dword Version() const override { return mVersion; }
  bool IsReadOnly() const override { return mReadOnly != 0; }

  // Trims "\", "/" and blanks from both ends and turns "/" into "\"; "."
  // becomes empty.
  void SetArchiveName(const _char* name);
  static WString NormaliseArchiveName(const _char* name);

 protected:
  Lock* mLock;  // the manager's; not owned
  WString mName;
  WString mLabel;
  _dword mVersion = 0;
  _byte mReadOnly = 1;
};

}  // namespace Zarvo
