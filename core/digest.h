// MD5 digests with the engine's text form, and the case-insensitive name
// hashes used by hash tables and archives.
#pragma once

#include "wstring.h"

namespace Zarvo {

struct Digest {
  _dword mA = 0, mB = 0, mC = 0, mD = 0;
  bool IsZero() const { return (mA | mB | mC | mD) == 0; }
  bool operator==(const Digest& o) const { return mA == o.mA && mB == o.mB && mC == o.mC && mD == o.mD; }
  bool operator!=(const Digest& o) const { return !(*this == o); }
};

Digest Md5(const void* bytes, size_t length);
// One more chunk of a message of totalLength bytes. Pass a zero digest and
// processed 0 for the first chunk; every chunk but the last is a multiple of
// 64 bytes. The result is final once processed reaches totalLength.
Digest Md5Continue(const Digest& sofar, const void* bytes, size_t length, _qword processed, _qword totalLength);
Digest FileMd5(const _char* path);

// "%.8x%.8x%.8x%.8x" of D, C, B, A.
WString DigestToText(const Digest& digest);
Digest TextToDigest(const _char* text);
WString WordToText(_dword value);

struct NameKey {
  _dword mHash1 = 0, mHash2 = 0, mHash3 = 0;
  bool operator==(const NameKey& o) const { return mHash1 == o.mHash1 && mHash2 == o.mHash2 && mHash3 == o.mHash3; }
};

_dword NameHash(const _char* name);        // main hash
_dword NameHash2(const _char* name);       // secondary hash
_dword NameLaneSum(const _char* name);     // lane sum
NameKey MakeNameKey(const _char* name);

}  // namespace Zarvo
