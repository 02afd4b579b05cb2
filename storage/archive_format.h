// The on-disk layout of a hash archive (".fod" packs). All integers are
// little-endian 32-bit values.
//
//   header (40 bytes): 0x00485350 "PSH", 1, version, 24-byte package mark,
//                      maximum item count M
//   item table:        M records of 72 bytes at offset 40, each scrambled
//   chunks:            16-byte chunk header, scrambled UTF-16LE name, data
#pragma once

#include "core/digest.h"
#include "core/system.h"

#ifndef ZARVO_ARCHIVE_SCRAMBLE_ADDEND
#define ZARVO_ARCHIVE_SCRAMBLE_ADDEND 0x5C
#endif

namespace Zarvo {
namespace ArchiveFormat {

const _dword kMagic = 0x00485350;       // "PSH"
const _dword kFormatOne = 1;
const _dword kHeaderSize = 40;
const _dword kMarkOffset = 12;
const _dword kMarkSize = 24;
const _dword kVersionOffset = 8;
const _dword kRecordSize = 72;
const _dword kChunkHeaderSize = 16;
const _dword kMinItems = 64;
const _dword kMaxItems = 65536;

const _dword kStateUse = 0x00455355;    // "USE": a live item
const _dword kStateDel = 0x004C4544;    // "DEL": a deletion marker
const _dword kStateNot = 0x00544F4E;    // "NOT": never used
const _dword kStateFree = 0;            // free chunk, or empty slot without one

// The addend of the item-table scramble: one constant of the build, the same
// for reading and writing (packs made by another build need the same value).
const _dword kScrambleAddend = ZARVO_ARCHIVE_SCRAMBLE_ADDEND;

struct ItemRecord {
  _dword mState = 0;
  _dword mChunkOffset = 0;  // 0: the slot holds no chunk
  _dword mChunkLength = 0;
  _dword mDataOffset = 0;
  _dword mDataLength = 0;
  _dword mCompressed = 0;
  _dword mNameOffset = 0;
  _dword mNameLength = 0;   // bytes
  _dword mNameScramble = 0;
  NameKey mKey;
  _dword mReserved1 = 0;
  _dword mReserved2 = 0;
  SystemTime mTime = {0, 0, 0, 0, 0, 0, 0, 0};

  bool HasChunk() const { return mChunkOffset != 0; }
  _qword ChunkEnd() const { return _qword(mChunkOffset) + mChunkLength; }
};

inline _dword TableOffset(_dword index) { return kHeaderSize + kRecordSize * index; }
inline _qword TableEnd(_dword maxItems) { return _qword(kHeaderSize) + _qword(kRecordSize) * maxItems; }

// Every byte of record i is XORed with the low byte of (sum of the four bytes
// of 72 * i) + the addend.
_byte RecordScrambleByte(_dword index);
void EncodeRecord(const ItemRecord& record, _dword index, _byte out[kRecordSize]);
ItemRecord DecodeRecord(const _byte in[kRecordSize], _dword index);

inline _dword ReadLe32(const _byte* p) {
  return _dword(p[0]) | (_dword(p[1]) << 8) | (_dword(p[2]) << 16) | (_dword(p[3]) << 24);
}
inline void WriteLe32(_byte* p, _dword v) {
  p[0] = _byte(v);
  p[1] = _byte(v >> 8);
  p[2] = _byte(v >> 16);
  p[3] = _byte(v >> 24);
}

}  // namespace ArchiveFormat
}  // namespace Zarvo
