#include "data_stream.h"

#include "core/compress.h"
#include "hash_archive.h"

namespace Zarvo {

// ---- DataStream --------------------------------------------------------------

void StreamRegistry::OrphanAll() {
  for (DataStream* s : mStreams) s->Orphan();
  mStreams.clear();
}

DataStream::DataStream(Lock* lock, StreamRegistry* registry, const WString& name, _dword length,
                       const SystemTime& time)
    : mLock(lock), mRegistry(registry), mName(name), mLength(length), mTime(time) {
  if (mRegistry) mRegistry->Add(this);
}

DataStream::~DataStream() {
  if (mRegistry) mRegistry->Remove(this);
}

void DataStream::SetName(const _char* name) { mName = name ? name : u""; }

bool DataStream::IsCompressed() {
  _byte header[kBlockHeaderSize];
  return Read(header, kBlockHeaderSize, 0) && IsCompressedBlock(header, kBlockHeaderSize);
}

bool DataStream::ReadAll(FileData& buffer, bool decompress) {
  _byte* bytes = _null;
  if (mLength) {
    bytes = static_cast<_byte*>(Alloc(mLength));
    if (!bytes) return false;
  }
  if (!Read(bytes, mLength, 0)) {
    Free(bytes);
    return false;
  }
  buffer.Take(bytes, mLength, bytes != _null);
  return !decompress || Decompress(buffer);
}

bool DataStream::WriteAll(FileData& buffer, bool compress) {
  if (compress && !Compress(buffer, false)) return false;
  return Write(buffer.Bytes(), buffer.Length(), 0);
}

// ---- PackStream --------------------------------------------------------------

PackStream::PackStream(HashArchive* archive, Lock* lock, StreamRegistry* registry, const WString& name, File* file,
                       _dword dataOffset, _dword length, const SystemTime& time)
    : DataStream(lock, registry, name, length, time), mArchive(archive), mFile(file), mDataOffset(dataOffset) {}

PackStream::~PackStream() {
  if (mArchive) mArchive->StreamGone(this);
}

void PackStream::Detach() {
  mArchive = _null;
  mFile = _null;
}

bool PackStream::Read(void* destination, _dword count, _dword position) {
  if (!mLock || !InBounds(count, position)) return false;
  LockOwner owner(*mLock);
  if (!mFile) return false;
  return mFile->Seek(_qword(mDataOffset) + position) && mFile->Read(destination, count);
}

bool PackStream::Write(const void* source, _dword count, _dword position) {
  if (!mLock || !InBounds(count, position)) return false;
  LockOwner owner(*mLock);
  if (!mFile) return false;
  return mFile->Seek(_qword(mDataOffset) + position) && mFile->Write(source, count);
}

}  // namespace Zarvo
