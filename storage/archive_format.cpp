/*
 * Converts item-table records between memory and their 72-byte disk form. Encoding lays the fields
 * out at fixed offsets, then XORs the whole record with one byte derived from its slot index;
 * decoding undoes the XOR first and reads the same offsets. Both directions must agree on field
 * order and index, so a record moved to another slot has to be encoded again.
 */
#include "archive_format.h"

namespace Zarvo {
namespace ArchiveFormat {

_byte RecordScrambleByte(_dword index) {
  _dword position = kRecordSize * index;
  // With the default addend 0x5C, index 4 gives position 288 (0x120), the sum 0x20 + 0x01 = 0x21,
  // and the byte 0x7D.
  _dword sum = (position & 0xFF) + ((position >> 8) & 0xFF) + ((position >> 16) & 0xFF) + (position >> 24);
  return _byte(sum + kScrambleAddend);
}

static void WriteWord16(_byte* p, _word v) {
  p[0] = _byte(v);
  p[1] = _byte(v >> 8);
}
static _word ReadWord16(const _byte* p) { return _word(p[0] | (p[1] << 8)); }

void EncodeRecord(const ItemRecord& r, _dword index, _byte out[kRecordSize]) {
  const _dword words[14] = {r.mState,      r.mChunkOffset, r.mChunkLength, r.mDataOffset, r.mDataLength,
                            r.mCompressed, r.mNameOffset,  r.mNameLength,  r.mNameScramble, r.mKey.mHash1,
                            r.mKey.mHash2, r.mKey.mHash3,  r.mReserved1,   r.mReserved2};
  for (int i = 0; i < 14; ++i) WriteLe32(out + 4 * i, words[i]);
  const _word time[8] = {r.mTime.mYear, r.mTime.mMonth,  r.mTime.mDayOfWeek, r.mTime.mDay,
                         r.mTime.mHour, r.mTime.mMinute, r.mTime.mSecond,    r.mTime.mMilliseconds};
  // The 14 words above fill bytes 0 to 55; these eight 16-bit fields fill 56 to 71, which
  // completes kRecordSize.
  for (int i = 0; i < 8; ++i) WriteWord16(out + 56 + 2 * i, time[i]);
  _byte x = RecordScrambleByte(index);
  for (_dword i = 0; i < kRecordSize; ++i) out[i] ^= x;
}

ItemRecord DecodeRecord(const _byte in[kRecordSize], _dword index) {
  _byte plain[kRecordSize];
  _byte x = RecordScrambleByte(index);
  // Works on a copy, so the caller's buffer stays scrambled.
  for (_dword i = 0; i < kRecordSize; ++i) plain[i] = in[i] ^ x;
  ItemRecord r;
  r.mState = ReadLe32(plain);
  r.mChunkOffset = ReadLe32(plain + 4);
  r.mChunkLength = ReadLe32(plain + 8);
  r.mDataOffset = ReadLe32(plain + 12);
  r.mDataLength = ReadLe32(plain + 16);
  r.mCompressed = ReadLe32(plain + 20);
  r.mNameOffset = ReadLe32(plain + 24);
  r.mNameLength = ReadLe32(plain + 28);
  r.mNameScramble = ReadLe32(plain + 32);
  r.mKey.mHash1 = ReadLe32(plain + 36);
  r.mKey.mHash2 = ReadLe32(plain + 40);
  r.mKey.mHash3 = ReadLe32(plain + 44);
  r.mReserved1 = ReadLe32(plain + 48);
  r.mReserved2 = ReadLe32(plain + 52);
  r.mTime.mYear = ReadWord16(plain + 56);
  r.mTime.mMonth = ReadWord16(plain + 58);
  r.mTime.mDayOfWeek = ReadWord16(plain + 60);
  r.mTime.mDay = ReadWord16(plain + 62);
  r.mTime.mHour = ReadWord16(plain + 64);
  r.mTime.mMinute = ReadWord16(plain + 66);
  r.mTime.mSecond = ReadWord16(plain + 68);
  r.mTime.mMilliseconds = ReadWord16(plain + 70);
  return r;
}

}  // namespace ArchiveFormat
}  // namespace Zarvo
