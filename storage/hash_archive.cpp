#include "hash_archive.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/compress.h"
#include "core/format.h"
#include "core/log.h"
#include "core/random.h"
#include "item_name.h"

namespace Zarvo {

using namespace ArchiveFormat;

static const _dword kNone = 0xFFFFFFFFu;
static const _dword kLargestOffset = 0xFFFFFFFFu;

HashArchive::HashArchive(Lock* lock, StreamRegistry* registry, ArchiveWriteGate* gate)
    : DataArchive(lock), mRegistry(registry), mIndex(8191), mDead(397), mWriteGate(gate) {}

HashArchive::~HashArchive() { Close(); }

void HashArchive::Reset() {
  mOpenedForWriting = false;
  mMaxItems = 0;
  mFileSize = 0;
  mCursor = 0;
  mRecords.Clear();
  mIndex.Clear();
  mFree.clear();
  mDead.Clear();
  mDamage = Damage();
  mReadOnly = 1;
}

bool HashArchive::Fail(const WString& problem) {
  if (mProblem.Empty()) mProblem = problem;
  return false;
}

bool HashArchive::FailWithSystemError() { return Fail(LastSystemErrorText()); }

// ---- file access -------------------------------------------------------------

bool HashArchive::ReadAt(_qword offset, void* buffer, _dword count) {
  return mFile.Seek(offset) && mFile.Read(buffer, count);
}

bool HashArchive::WriteAt(_qword offset, const void* buffer, _dword count) {
  _dword allowed = count;
  bool go = !mWriteGate || mWriteGate->BeforeWrite(offset, allowed);
  if (allowed > count) allowed = count;
  if (!go) {
    if (allowed && mFile.Seek(offset)) mFile.Write(buffer, allowed);
    return Fail(u"the write was stopped");
  }
  return (mFile.Seek(offset) && mFile.Write(buffer, count)) || FailWithSystemError();
}

bool HashArchive::Truncate(_qword length) {
  _dword none = 0;
  if (mWriteGate && !mWriteGate->BeforeWrite(length, none)) return Fail(u"the write was stopped");
  if (!mFile.SetLength(length)) return FailWithSystemError();
  mFileSize = length;
  return true;
}

bool HashArchive::WriteRecord(_dword slot, const ItemRecord& record) {
  _byte bytes[kRecordSize];
  EncodeRecord(record, slot, bytes);
  if (!WriteAt(TableOffset(slot), bytes, kRecordSize)) return false;
  mRecords[slot] = record;
  return true;
}

bool HashArchive::ClearRecord(_dword slot) { return WriteRecord(slot, ItemRecord()); }

// ---- open and close ----------------------------------------------------------

bool HashArchive::Open(const _char* path, bool writable, _dword lockWaitMs) {
  LockOwner owner(*mLock);
  Close();
  mProblem.Clear();
  mPath = path ? path : u"";
  bool inUse = false;
  bool opened = writable ? mFile.OpenUpdateExclusive(mPath, lockWaitMs, inUse) : mFile.OpenRead(mPath);
  if (!opened) {
    mProblem = inUse ? WString(u"archive is in use") : LastSystemErrorText();
    TraceAndError(u"[RM] Open archive file failed: %ls", mPath);
    return false;
  }
  if (!Load(writable)) {
    mFile.Close();
    Reset();
    return false;
  }
  return true;
}

bool HashArchive::Load(bool writable) {
  _byte token[8];
  const WString tooShort = u"the file is too short to be a hash archive";
  if (!ReadAt(0, token, 8)) {
    TraceAndError(u"[RM] Can't read file token: %ls", mPath);
    return Fail(tooShort);
  }
  _dword magic = ReadLe32(token), one = ReadLe32(token + 4);
  if (magic != kMagic || one != kFormatOne) {
    TraceAndError(u"[RM] Magic error: %ls 0x%x 0x%x", mPath, magic, one);
    return Fail(u"not a hash archive (it does not start with the archive mark \"PSH\")");
  }
  _byte word[4];
  if (!mFile.Read(word, 4)) {
    TraceAndError(u"[RM] Read version failed: %ls", mPath);
    return Fail(tooShort);
  }
  _dword version = ReadLe32(word);
  _byte mark[kMarkSize];
  if (!mFile.Read(mark, kMarkSize)) {
    TraceAndError(u"[RM] Read reserved failed: %ls", mPath);
    return Fail(tooShort);
  }
  if (!mFile.Read(word, 4)) {
    TraceAndError(u"[RM] Read max file item count failed: %ls", mPath);
    return Fail(tooShort);
  }
  _dword maxItems = ReadLe32(word);
  if (maxItems < kMinItems || maxItems > kMaxItems) {
    TraceAndError(u"[RM] Max file item count error: %ls 0x%x", mPath, maxItems);
    return Fail(Format(u"its header is damaged: the item count %u is outside 64...65536", maxItems));
  }
  std::vector<_byte> table(size_t(maxItems) * kRecordSize);
  if (!mFile.Read(table.data(), _dword(table.size()))) {
    TraceAndError(u"[RM] Read file items failed: %ls", mPath);
    return Fail(Format(u"the file is cut short: it ends inside its table of %u items", maxItems));
  }
  mVersion = version;
  mMaxItems = maxItems;
  mFileSize = mFile.GetSize();
  mRecords.Reserve(maxItems);
  for (_dword i = 0; i < maxItems; ++i) mRecords.Append(DecodeRecord(&table[size_t(i) * kRecordSize], i));
  const std::vector<_dword> refused = IndexRecords(writable);
  if (writable) {
    // The mark says "closed cleanly"; it stays clear while we may write.
    static const _byte zeros[kMarkSize] = {0};
    if (!WriteAt(kMarkOffset, zeros, kMarkSize)) {
      TraceAndError(u"[RM] Clear package flag failed: %ls", mPath);
      return Fail(u"cannot write to the file");
    }
    // A refused record must not come to life once the file grows over the
    // bytes it names or the chunk it overlaps moves away.
    for (_dword slot : refused) {
      if (!ClearRecord(slot)) {
        TraceAndError(u"[RM] Clear bad item failed: %ls 0x%x", mPath, kRecordSize * slot);
        return Fail(u"cannot write to the file");
      }
    }
    mOpenedForWriting = true;
    mReadOnly = 0;
  }
  return true;
}

// Checks every record against the file before anything is trusted: a chunk
// must lie after the table and inside the file, a live item's name and data
// inside its chunk, and no two chunks may share a byte. A record that fails
// is refused: it is neither read nor reused. Returns the refused slots.
std::vector<_dword> HashArchive::IndexRecords(bool writable) {
  const _qword tableEnd = TableEnd(mMaxItems);
  struct Candidate {
    _dword mSlot;
    int mRank;  // live items claim their bytes first, free space last
  };
  std::vector<Candidate> candidates;
  std::vector<_dword> refused;
  for (_dword i = 0; i < mMaxItems; ++i) {
    const ItemRecord& r = mRecords[i];
    if (!r.HasChunk()) continue;  // an empty slot, whatever its state
    int rank;
    if (r.mState == kStateUse) rank = 0;
    else if (r.mState == kStateDel) rank = 1;
    else if (r.mState == kStateFree) rank = 2;
    else {
      Trace(u"[RM] Invalid magic code 0x%x, offset 0x%x", r.mState, kRecordSize * i);
      ++mDamage.mUnknownState;
      continue;
    }
    // Items and markers carry a chunk header; free space is any run of bytes.
    _dword smallest = rank == 2 ? 1 : kChunkHeaderSize;
    if (r.mChunkOffset < tableEnd || r.mChunkLength < smallest || r.ChunkEnd() > mFileSize) {
      TraceAndError(u"[RM] Item outside file: %ls 0x%x", mPath, kRecordSize * i);
      ++mDamage.mOutsideFile;
      refused.push_back(i);
      continue;
    }
    if (rank == 0 && (r.mNameLength > r.mChunkLength - kChunkHeaderSize ||
                      r.mDataOffset < _qword(r.mChunkOffset) + kChunkHeaderSize + r.mNameLength ||
                      _qword(r.mDataOffset) + r.mDataLength > r.ChunkEnd())) {
      TraceAndError(u"[RM] Item outside its chunk: %ls 0x%x", mPath, kRecordSize * i);
      ++mDamage.mOutsideChunk;
      refused.push_back(i);
      continue;
    }
    candidates.push_back({i, rank});
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.mRank < b.mRank; });
  std::vector<bool> accepted(mMaxItems, false);
  std::map<_qword, _qword> taken;  // start -> end
  for (const Candidate& c : candidates) {
    const ItemRecord& r = mRecords[c.mSlot];
    _qword start = r.mChunkOffset, end = r.ChunkEnd();
    auto next = taken.lower_bound(start);
    bool overlaps = (next != taken.end() && next->first < end) ||
                    (next != taken.begin() && std::prev(next)->second > start);
    if (overlaps) {
      TraceAndError(u"[RM] Item overlaps another: %ls 0x%x", mPath, kRecordSize * c.mSlot);
      ++mDamage.mOverlaps;
      refused.push_back(c.mSlot);
      continue;
    }
    taken[start] = end;
    accepted[c.mSlot] = true;
  }
  for (_dword i = 0; i < mMaxItems; ++i) {
    if (!accepted[i]) continue;
    const ItemRecord& r = mRecords[i];
    if (r.mState == kStateUse) mIndex.Set(r.mKey, i);
    else if (r.mState == kStateDel) mIndex.Remove(r.mKey);
    else if (writable) mFree[r.mChunkOffset] = i;
  }
  if (!writable) return refused;
  for (_dword i = 0; i < mMaxItems; ++i) {
    if (!accepted[i]) continue;
    const ItemRecord& r = mRecords[i];
    if (r.mState == kStateFree) continue;
    const _dword* live = mIndex.Find(r.mKey);
    if (r.mState == kStateDel || !live || *live != i) {
      Array<_dword>* dead = mDead.Find(r.mKey);
      if (!dead) dead = &mDead.Set(r.mKey, Array<_dword>(4));
      dead->Append(i);
    }
  }
  return refused;
}

void HashArchive::Close() {
  LockOwner owner(*mLock);
  while (PackStream* s = mStreams.First()) {
    mStreams.Remove(s);
    s->Detach();
  }
  if (mFile.IsOpen() && mOpenedForWriting) {
    _byte mark[kMarkSize] = {0};
    WriteLe32(mark, kMagic);
    WriteAt(kMarkOffset, mark, kMarkSize);
  }
  mFile.Close();
  Reset();
}

// ---- names and lookups -------------------------------------------------------

bool HashArchive::Resolve(const _char* name, NameKey& key, WString* stored) {
  if (ResolveItemName(name, key, stored)) return true;
  TraceAndError(u"[RM] Invalid item name: %ls", WString(name ? name : u""));
  return false;
}

bool HashArchive::GetItemRecord(const _char* name, ItemRecord& record) {
  LockOwner owner(*mLock);
  NameKey key;
  if (!Resolve(name, key, _null)) return false;
  const _dword* found = mIndex.Find(key);
  if (!found) return false;
  record = mRecords[*found];
  return true;
}

bool HashArchive::ReadStoredName(const _char* name, WString& stored) {
  LockOwner owner(*mLock);
  ItemRecord r;
  if (!GetItemRecord(name, r)) return false;
  stored.Clear();
  if (r.mNameLength == 0) return true;
  std::vector<_byte> bytes(r.mNameLength);
  if (!ReadAt(r.mNameOffset, bytes.data(), r.mNameLength)) return false;
  const _byte scramble = _byte(r.mNameScramble);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    stored += _char(_byte(bytes[i] ^ scramble) | (_byte(bytes[i + 1] ^ scramble) << 8));
  return true;
}

bool HashArchive::GetItemInfo(const _char* name, _dword& length, SystemTime& time) {
  ItemRecord r;
  if (!GetItemRecord(name, r)) return false;
  length = r.mDataLength;
  time = r.mTime;
  return true;
}

bool HashArchive::HasItem(const _char* name) {
  ItemRecord r;
  return GetItemRecord(name, r);
}

Array<HashArchive::FreeChunk> HashArchive::FreeChunks() const {
  Array<FreeChunk> list;
  for (const auto& f : mFree) list.Append(FreeChunk{f.first, mRecords[f.second].mChunkLength});
  return list;
}

_long HashArchive::Enumerate(EnumerateItemRoutine callback, void* user1, void* user2) {
  LockOwner owner(*mLock);
  // The walk runs over a copy of the names, so a callback may change the
  // archive it walks.
  Array<WString> names(mIndex.Count() ? mIndex.Count() : 16);
  for (auto* n = mIndex.First(); n; n = decltype(mIndex)::Next(n)) names.Append(KeyName(n->mKey));
  if (callback)
    for (const WString& name : names)
      if (!callback(name, user1, user2)) return -1;
  return _long(names.Length());
}

IDataStream* HashArchive::OpenItem(const _char* name) {
  LockOwner owner(*mLock);
  ItemRecord r;
  if (!mFile.IsOpen() || !GetItemRecord(name, r)) return _null;
  WString streamName = mName.Empty() ? WString(name) : mName + u"\\" + name;
  streamName.ToLower();
  PackStream* stream = new PackStream(this, mLock, mRegistry, streamName, &mFile, r.mDataOffset, r.mDataLength, r.mTime);
  mStreams.InsertTail(stream);
  return stream;
}

void HashArchive::StreamGone(PackStream* stream) {
  LockOwner owner(*mLock);
  mStreams.Remove(stream);
}

void HashArchive::DetachStreams(_dword offset, _dword length) {
  for (PackStream* s = mStreams.First(); s;) {
    PackStream* next = s->mNext;
    if (s->DataOffset() >= offset && _qword(s->DataOffset()) < _qword(offset) + length) {
      mStreams.Remove(s);
      s->Detach();
    }
    s = next;
  }
}

void HashArchive::SetVersion(_dword version) {
  LockOwner owner(*mLock);
  mVersion = version;
  if (!IsWritable()) return;
  _byte word[4];
  WriteLe32(word, version);
  WriteAt(kVersionOffset, word, 4);
}

// ---- space -------------------------------------------------------------------

bool HashArchive::FindEmptySlot(_dword& slot) {
  for (_dword tries = 0; tries < mMaxItems; ++tries) {
    if (!mRecords[mCursor].HasChunk()) {
      slot = mCursor;
      return true;
    }
    mCursor = (mCursor + 1) % mMaxItems;
  }
  return false;
}

// Every slot is taken and some by free space: a free chunk gives its slot to
// a new item. Its bytes join the chunk of the item or marker that ends where
// it starts (given back with that one), so the space is not lost; after the
// table they stay unused.
bool HashArchive::ReclaimFreeRecord(_dword& slot) {
  if (mFree.empty()) return false;
  const _dword freeSlot = mFree.begin()->second;
  const ItemRecord f = mRecords[freeSlot];
  for (_dword i = 0; i < mMaxItems; ++i) {
    const ItemRecord& r = mRecords[i];
    if (!r.HasChunk() || r.mState == kStateFree || r.ChunkEnd() != f.mChunkOffset) continue;
    ItemRecord grown = r;
    grown.mChunkLength += f.mChunkLength;
    _byte word[4];
    WriteLe32(word, grown.mChunkLength);
    if (!WriteAt(_qword(r.mChunkOffset) + 4, word, 4) || !WriteRecord(i, grown)) return false;
    break;
  }
  if (!ClearRecord(freeSlot)) return false;
  mFree.erase(f.mChunkOffset);
  slot = freeSlot;
  return true;
}

// First fit in offset order: a free item of exactly the length is taken
// whole, a larger one gives its first bytes; else the end of the file.
bool HashArchive::FindSpace(_qword length, Space& space) {
  for (const auto& f : mFree) {
    _dword chunkLength = mRecords[f.second].mChunkLength;
    if (chunkLength < length) continue;
    space.mKind = chunkLength == length ? kExact : kSplit;
    space.mOffset = f.first;
    space.mFreeRecord = f.second;
    return true;
  }
  if (mFileSize + length > kLargestOffset) return false;
  space.mKind = kAppend;
  space.mOffset = _dword(mFileSize);
  space.mFreeRecord = kNone;
  return true;
}

// Gives [offset, offset + length) back: it merges with the free chunks that
// touch it, and a free tail of the file is cut off. own is the record that
// describes the range (it becomes free or empty) or an empty slot the range
// may use, or kNone. Records stop pointing at bytes before other records
// start to, so a crash in between leaves only unused space.
bool HashArchive::FreeRange(_dword offset, _dword length, _dword own) {
  DetachStreams(offset, length);
  _qword start = offset, end = _qword(offset) + length;
  _dword prev = kNone, next = kNone;
  auto it = mFree.lower_bound(offset);
  if (it != mFree.end() && it->first == end) next = it->second;
  if (it != mFree.begin() && mRecords[std::prev(it)->second].ChunkEnd() == offset) prev = std::prev(it)->second;
  if (prev != kNone) start = mRecords[prev].mChunkOffset;
  if (next != kNone) end = mRecords[next].ChunkEnd();

  auto release = [this](_dword slot) {
    if (slot == kNone || !mRecords[slot].HasChunk()) return true;
    _dword chunkOffset = mRecords[slot].mChunkOffset;
    bool isFree = mRecords[slot].mState == kStateFree;
    if (!ClearRecord(slot)) return false;
    if (isFree) mFree.erase(chunkOffset);
    return true;
  };

  if (end == mFileSize) {
    if (!release(own) || !release(next) || !release(prev) || !Truncate(start)) return false;
    // Free chunks written by others need not be merged: keep cutting.
    while (!mFree.empty()) {
      auto last = std::prev(mFree.end());
      const ItemRecord& r = mRecords[last->second];
      if (r.ChunkEnd() != mFileSize) break;
      _dword cut = r.mChunkOffset;
      if (!release(last->second) || !Truncate(cut)) return false;
    }
    return true;
  }

  _dword holder = prev != kNone ? prev : own != kNone ? own : next;
  if (holder == kNone && !FindEmptySlot(holder)) return true;  // no slot left: the bytes stay unused
  if (holder != own && !release(own)) return false;
  if (holder != next && !release(next)) return false;
  ItemRecord r;
  r.mState = kStateFree;
  r.mChunkOffset = _dword(start);
  r.mChunkLength = _dword(end - start);
  const ItemRecord before = mRecords[holder];
  if (!WriteRecord(holder, r)) return false;
  if (before.HasChunk() && before.mState == kStateFree) mFree.erase(before.mChunkOffset);
  mFree[r.mChunkOffset] = holder;
  return true;
}

// Hidden "USE" records of the key become free first, its markers after: as
// long as a marker stays it still hides what lies before it.
bool HashArchive::CleanDeadRecords(const NameKey& key) {
  Array<_dword>* dead = mDead.Find(key);
  if (!dead) return true;
  for (_dword state : {kStateUse, kStateDel}) {
    for (_dword slot : *dead) {
      const ItemRecord& r = mRecords[slot];
      if (r.HasChunk() && r.mState == state && !FreeRange(r.mChunkOffset, r.mChunkLength, slot)) return false;
    }
  }
  mDead.Remove(key);
  return true;
}

// ---- writing -----------------------------------------------------------------

bool HashArchive::WriteItem(const _char* name, const void* data, _dword length, const SystemTime& time) {
  LockOwner owner(*mLock);
  mProblem.Clear();
  if (!IsWritable()) return Fail(u"the archive is open for reading only");
  NameKey key;
  WString stored;
  if (!Resolve(name, key, &stored)) return Fail(u"invalid item name");
  if (length && !data) return false;
  if (!CleanDeadRecords(key)) return false;

  const _dword nameBytes = stored.Length() * 2;
  const _qword chunkLength = _qword(kChunkHeaderSize) + nameBytes + length;
  Space space;
  if (chunkLength > kLargestOffset || !FindSpace(chunkLength, space))
    return Fail(u"the item does not fit: a hash archive holds at most 4 GiB");
  const _dword* live = mIndex.Find(key);
  const bool overwrite = live != _null;
  // An item keeps its record: rewriting that one record is the switch from
  // the old chunk to the new.
  _dword slot = overwrite ? *live : kNone;
  // The chunk as its record and header give it: longer than the item's bytes
  // when the item takes a whole free chunk for its record (the rest is given
  // back with it).
  _qword recordLength = chunkLength;
  if (!overwrite) {
    if (space.mKind == kExact) {
      slot = space.mFreeRecord;
    } else if (!FindEmptySlot(slot)) {
      if (space.mKind == kSplit) {
        // The free chunk's record goes to the item, with the whole chunk.
        space.mKind = kExact;
        slot = space.mFreeRecord;
        recordLength = mRecords[slot].mChunkLength;
      } else if (!ReclaimFreeRecord(slot)) {
        return Fail(Format(u"the archive is full: all its %u records are taken", mMaxItems));
      }
    }
  }
  const ItemRecord old = overwrite ? mRecords[slot] : ItemRecord();

  // 1. Make the space ours before writing into it.
  if (space.mKind == kExact) {
    mFree.erase(space.mOffset);
  } else if (space.mKind == kSplit) {
    ItemRecord rest = mRecords[space.mFreeRecord];
    rest.mChunkOffset += _dword(chunkLength);
    rest.mChunkLength -= _dword(chunkLength);
    if (!WriteRecord(space.mFreeRecord, rest)) return false;
    mFree.erase(space.mOffset);
    mFree[rest.mChunkOffset] = space.mFreeRecord;
  }
  auto giveBack = [&] {
    if (space.mKind == kExact && mRecords[space.mFreeRecord].mState == kStateFree &&
        mRecords[space.mFreeRecord].mChunkOffset == space.mOffset)
      mFree[space.mOffset] = space.mFreeRecord;
  };

  // 2. The chunk: header, scrambled name, data.
  const _byte scramble = _byte(Random() % 255 + 1);
  std::vector<_byte>& chunk = mScratch;
  chunk.resize(static_cast<size_t>(chunkLength));
  WriteLe32(&chunk[0], kStateUse);
  WriteLe32(&chunk[4], _dword(recordLength));
  WriteLe32(&chunk[8], 0);
  WriteLe32(&chunk[12], nameBytes);
  for (_dword i = 0; i < stored.Length(); ++i) {
    chunk[kChunkHeaderSize + 2 * i] = _byte(stored[i]) ^ scramble;
    chunk[kChunkHeaderSize + 2 * i + 1] = _byte(stored[i] >> 8) ^ scramble;
  }
  if (length) std::memcpy(&chunk[kChunkHeaderSize + nameBytes], data, length);
  bool written = WriteAt(space.mOffset, chunk.data(), _dword(chunkLength));
  if (chunk.size() > 0x100000) std::vector<_byte>().swap(chunk);  // keep no huge buffer around
  if (!written) {
    if (space.mKind == kAppend) Truncate(mFileSize);  // drop a partial tail
    giveBack();
    return false;
  }
  if (space.mKind == kAppend) mFileSize = _qword(space.mOffset) + chunkLength;

  // 3. The record.
  ItemRecord r;
  r.mState = kStateUse;
  r.mChunkOffset = space.mOffset;
  r.mChunkLength = _dword(recordLength);
  r.mDataOffset = space.mOffset + kChunkHeaderSize + nameBytes;
  r.mDataLength = length;
  r.mCompressed = IsCompressedBlock(data, length) ? 1 : 0;
  r.mNameOffset = space.mOffset + kChunkHeaderSize;
  r.mNameLength = nameBytes;
  r.mNameScramble = scramble;
  r.mKey = key;
  r.mTime = time;
  if (overwrite && space.mKind == kExact) {
    // The free item's record must not point at the chunk once the item does.
    if (!ClearRecord(space.mFreeRecord)) {
      giveBack();
      return false;
    }
  }
  if (!WriteRecord(slot, r)) {
    giveBack();
    return false;
  }
  if (!overwrite) mIndex.Set(key, slot);

  // 4. The old chunk becomes free space. The item is written whatever
  // happens here; at worst the old bytes stay unused.
  if (overwrite) FreeRange(old.mChunkOffset, old.mChunkLength, space.mKind == kExact ? space.mFreeRecord : kNone);
  return true;
}

bool HashArchive::DeleteItem(const _char* name) {
  LockOwner owner(*mLock);
  mProblem.Clear();
  if (!IsWritable()) return Fail(u"the archive is open for reading only");
  NameKey key;
  if (!Resolve(name, key, _null)) return Fail(u"invalid item name");
  const _dword* found = mIndex.Find(key);
  if (!found) return Fail(u"no such item");
  const _dword slot = *found;
  // Older records of the key go first, or they would come back.
  if (!CleanDeadRecords(key)) return false;
  mIndex.Remove(key);
  const ItemRecord r = mRecords[slot];
  if (!FreeRange(r.mChunkOffset, r.mChunkLength, slot)) {
    if (mRecords[slot].mState == kStateUse) mIndex.Set(key, slot);  // still live on disk
    return false;
  }
  return true;
}

// ---- export ------------------------------------------------------------------

// Layout before compression, per item in enumeration order: the key-form
// name's length in characters, the name (UTF-16LE), the data length, the data.
bool HashArchive::ExportItems(FileData& buffer) {
  LockOwner owner(*mLock);
  if (!mFile.IsOpen()) return false;
  std::vector<_byte> out;
  for (auto* n = mIndex.First(); n; n = decltype(mIndex)::Next(n)) {
    const ItemRecord& r = mRecords[n->mValue];
    WString name = KeyName(n->mKey);
    size_t at = out.size();
    out.resize(at + 4 + name.Length() * 2 + 4 + r.mDataLength);
    WriteLe32(&out[at], name.Length());
    for (_dword i = 0; i < name.Length(); ++i) {
      out[at + 4 + 2 * i] = _byte(name[i]);
      out[at + 5 + 2 * i] = _byte(name[i] >> 8);
    }
    at += 4 + name.Length() * 2;
    WriteLe32(&out[at], r.mDataLength);
    if (r.mDataLength && !ReadAt(r.mDataOffset, &out[at + 4], r.mDataLength)) return false;
  }
  if (out.size() > 0x7FFFFFFEu) return false;
  FileData packed;
  if (!packed.Assign(out.data(), _dword(out.size()))) return false;
  if (!Compress(packed, true)) return false;
  buffer = std::move(packed);
  return true;
}

// ---- creation ----------------------------------------------------------------

bool CreateHashArchive(const _char* path, _dword maxItems, _dword version) {
  WString p(path ? path : u"");
  if (maxItems < kMinItems || maxItems > kMaxItems) {
    TraceAndError(u"[RM] Max file item count error: %ls 0x%x", p, maxItems);
    return false;
  }
  if (FileExists(p) || DirectoryExists(p)) {
    TraceAndError(u"[RM] Archive file exists: %ls", p);
    return false;
  }
  std::vector<_byte> image(size_t(TableEnd(maxItems)), 0);
  WriteLe32(&image[0], kMagic);
  WriteLe32(&image[4], kFormatOne);
  WriteLe32(&image[kVersionOffset], version);
  WriteLe32(&image[kMarkOffset], kMagic);  // a closed archive carries the clean-close mark
  WriteLe32(&image[36], maxItems);
  ItemRecord never;
  never.mState = kStateNot;
  for (_dword i = 0; i < maxItems; ++i) EncodeRecord(never, i, &image[TableOffset(i)]);
  if (!ReplaceFileAtomic(image.data(), p, _dword(image.size()))) {
    TraceAndError(u"[RM] Create archive file failed: %ls", p);
    return false;
  }
  return true;
}

}  // namespace Zarvo
