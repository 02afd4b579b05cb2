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
  virtual _dword kind() const = 0;
  virtual const WString& name() const = 0;
  virtual const WString& label() const = 0;
  virtual _dword version() const = 0;
  virtual void setVersion(_dword version) = 0;
  virtual bool isReadOnly() const = 0;
  // A stream over the item's data (count 1), or null.
  virtual IDataStream* openItem(const _char* name) = 0;
  virtual bool writeItem(const _char* name, const void* data, _dword length, const SystemTime& time) = 0;
  virtual bool deleteItem(const _char* name) = 0;
  virtual bool getItemInfo(const _char* name, _dword& length, SystemTime& time) = 0;
  virtual bool hasItem(const _char* name) = 0;
  // The number of live items, or -1 when the callback stopped the walk.
  virtual _long enumerate(EnumerateItemRoutine callback, void* user1, void* user2) = 0;
  // Every item (name and data) in one buffer, compressed with LZMA.
  virtual bool exportItems(FileData& buffer) = 0;
  virtual ~IDataArchive() = default;
};

// State common to archives.
class DataArchive : public IDataArchive {
 public:
  explicit DataArchive(Lock* lock) : mLock(lock) {}

  const WString& name() const override { return mName; }
  const WString& label() const override { return mLabel; }
  _dword version() const override { return mVersion; }
  bool isReadOnly() const override { return mReadOnly != 0; }

  // Trims "\", "/" and blanks from both ends and turns "/" into "\"; "."
  // becomes empty.
  void setArchiveName(const _char* name);
  static WString NormaliseArchiveName(const _char* name);

 protected:
  Lock* mLock;  // the manager's; not owned
  WString mName;
  WString mLabel;
  _dword mVersion = 0;
  _byte mReadOnly = 1;
};

}  // namespace Zarvo
