// Data streams: the bytes of one item, read and written by position. A
// stream is reference counted; the resource manager's ReleaseStream destroys
// it when the count reaches 0.
#pragma once

#include <set>

#include "core/containers.h"
#include "core/file.h"
#include "core/lock.h"
#include "core/system.h"

namespace Zarvo {

class IDataStream {
 public:
  virtual void SetName(const _char* name) = 0;
  virtual const WString& Name() const = 0;
  // The data in memory; null for streams over a file.
  virtual const _byte* Memory() const = 0;
  virtual _dword Length() const = 0;
  virtual const SystemTime& Time() const = 0;
  // Fail without touching anything when position + count passes the end.
  virtual bool Read(void* destination, _dword count, _dword position) = 0;
  virtual bool Write(const void* source, _dword count, _dword position) = 0;
  virtual bool IsCompressed() = 0;
  // The whole item into buffer, unpacked when decompress is set.
  virtual bool ReadAll(FileData& buffer, bool decompress) = 0;
  // The whole buffer at position 0, packed in place with zlib first when
  // compress is set.
  virtual bool WriteAll(FileData& buffer, bool compress) = 0;
  virtual ~IDataStream() = default;
};

class DataStream;

// The streams a resource manager made and has not yet seen destroyed. When
// the manager goes first, the streams left are cut loose from it.
class StreamRegistry {
 public:
  _long Live() const { return _long(mStreams.size()); }
  void Add(DataStream* stream) { mStreams.insert(stream); }
  void Remove(DataStream* stream) { mStreams.erase(stream); }
  void OrphanAll();

 private:
  std::set<DataStream*> mStreams;
};

// State common to all streams and the whole-buffer operations.
class DataStream : public IDataStream {
 public:
  DataStream(Lock* lock, StreamRegistry* registry, const WString& name, _dword length, const SystemTime& time);
  ~DataStream() override;

  void SetName(const _char* name) override;
  const WString& Name() const override { return mName; }
  const _byte* Memory() const override { return _null; }
  _dword Length() const override { return mLength; }
  const SystemTime& Time() const override { return mTime; }
  bool IsCompressed() override;
  bool ReadAll(FileData& buffer, bool decompress) override;
  bool WriteAll(FileData& buffer, bool compress) override;

  _long References() const { return mReferences; }
  void AddReference() { ++mReferences; }
  // Down by one unless already 0; the count left.
  _long DropReference() {
    if (mReferences > 0) --mReferences;
    return mReferences;
  }
  // The manager is gone: no lock, no registry.
  virtual void Orphan() {
    mLock = _null;
    mRegistry = _null;
  }

 protected:
  // True when [position, position + count) lies within the item.
  bool InBounds(_dword count, _dword position) const { return _qword(position) + count <= mLength; }

  _long mReferences = 1;
  Lock* mLock;           // the manager's; not owned
  StreamRegistry* mRegistry;  // the manager's; not owned, may be null
  WString mName;
  _dword mLength;
  SystemTime mTime;
};

class HashArchive;

// A stream over one item of an archive file.
class PackStream : public DataStream, public LinkNode<PackStream> {
 public:
  PackStream(HashArchive* archive, Lock* lock, StreamRegistry* registry, const WString& name, File* file,
             _dword dataOffset, _dword length, const SystemTime& time);
  ~PackStream() override;

  bool Read(void* destination, _dword count, _dword position) override;
  bool Write(const void* source, _dword count, _dword position) override;

  // The archive is closing or the item's bytes are going: later reads and
  // writes fail.
  void Detach();
  _dword DataOffset() const { return mDataOffset; }

 private:
  HashArchive* mArchive;  // not owned; null once detached
  File* mFile;            // the archive's handle; not owned
  _dword mDataOffset;
};

}  // namespace Zarvo
