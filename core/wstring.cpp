/*
 * Implements a string that owns one heap buffer, or points at a shared terminator when it is
 * empty. mCapacity counts units including the terminator; at 0 the buffer is the shared one, which
 * must be neither freed nor written. The mutating methods keep a zero at mBuffer[mLength], and
 * when an allocation fails they leave the old text in place. GetBuffer and ReleaseBuffer form a
 * pair: the first gives room to write, the second sets the length.
 */
#include "wstring.h"

#include <cstring>

namespace Zarvo {

_char WString::sEmpty[1] = {0};

// Longest text the raw allocator can hold (0x7FFFFFFE bytes).
static const _dword kMaxLength = 0x3FFFFFFE;

size_t StrLen(const _char* text) {
  if (!text) return 0;
  const _char* p = text;
  while (*p) ++p;
  return size_t(p - text);
}

int StrCmp(const _char* a, const _char* b) {
  // Null compares equal to an empty string.
  if (!a) a = u"";
  if (!b) b = u"";
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (!*a) return 0;
  }
}

int StrCmpNoCase(const _char* a, const _char* b, size_t count) {
  if (!a) a = u"";
  if (!b) b = u"";
  for (size_t i = 0; i < count; ++i, ++a, ++b) {
    _char x = AsciiLower(*a), y = AsciiLower(*b);
    if (x != y) return x < y ? -1 : 1;
    // Both texts end here, so the count may be larger than either.
    if (!x) return 0;
  }
  return 0;
}

// The huge count is never reached; the terminator ends the comparison.
int StrCmpNoCase(const _char* a, const _char* b) { return StrCmpNoCase(a, b, size_t(-1)); }

WString::WString(const _char* text) { Assign(text, _dword(StrLen(text))); }
WString::WString(const _char* text, _dword length) { Assign(text, length); }
WString::WString(const WString& other) { Assign(other.mBuffer, other.mLength); }
WString::WString(WString&& other) noexcept
    : mBuffer(other.mBuffer), mLength(other.mLength), mCapacity(other.mCapacity) {
  // The source goes back to the shared terminator, so its destructor frees nothing and the buffer
  // keeps a single owner.
  other.mBuffer = sEmpty;
  other.mLength = other.mCapacity = 0;
}
WString::~WString() {
  if (mCapacity) Free(mBuffer);
}

WString& WString::operator=(const WString& other) {
  if (this != &other) Assign(other.mBuffer, other.mLength);
  return *this;
}

WString& WString::operator=(WString&& other) noexcept {
  // Without this test, moving a string onto itself would free the buffer it goes on using.
  if (this != &other) {
    if (mCapacity) Free(mBuffer);
    mBuffer = other.mBuffer;
    mLength = other.mLength;
    mCapacity = other.mCapacity;
    other.mBuffer = sEmpty;
    other.mLength = other.mCapacity = 0;
  }
  return *this;
}

WString& WString::operator=(const _char* text) {
  Assign(text, _dword(StrLen(text)));
  return *this;
}

void WString::Clear() {
  if (mCapacity) Free(mBuffer);
  mBuffer = sEmpty;
  mLength = mCapacity = 0;
}

void WString::Assign(const _char* text, _dword length) {
  if (!text || length == 0) {
    Clear();
    return;
  }
  // Text that is too long is refused and the old text stays.
  if (length > kMaxLength) return;
  // The 1 is for the terminator. A capacity of 0 always takes this branch, so the shared
  // terminator is not written.
  if (length + 1 > mCapacity) {
    // The source may live inside our own buffer: copy before freeing.
    _char* buffer = static_cast<_char*>(Alloc(sizeof(_char) * (size_t(length) + 1)));
    if (!buffer) return;
    std::memcpy(buffer, text, sizeof(_char) * length);
    if (mCapacity) Free(mBuffer);
    mBuffer = buffer;
    mCapacity = length + 1;
  } else {
    // memmove, because the source may be a part of this same buffer.
    std::memmove(mBuffer, text, sizeof(_char) * length);
  }
  mBuffer[length] = 0;
  mLength = length;
}

WString& WString::Insert(_dword position, const _char* text, _dword length) {
  if (!text || length == 0) return *this;
  // A position past the end appends.
  if (position > mLength) position = mLength;
  // Compared by subtraction, since adding the two lengths first could wrap.
  if (length > kMaxLength - mLength) return *this;
  _dword total = mLength + length;
  if (total + 1 > mCapacity) {
    _char* buffer = static_cast<_char*>(Alloc(sizeof(_char) * (size_t(total) + 1)));
    if (!buffer) return *this;
    // "XY" put at 1 into "abc" copies "a", "XY" and "bc". The old buffer is freed only afterwards,
    // so text may point into it.
    std::memcpy(buffer, mBuffer, sizeof(_char) * position);
    std::memcpy(buffer + position, text, sizeof(_char) * length);
    std::memcpy(buffer + position + length, mBuffer + position, sizeof(_char) * (mLength - position));
    if (mCapacity) Free(mBuffer);
    mBuffer = buffer;
    // There is no spare room, so the next insertion that adds text allocates again.
    mCapacity = total + 1;
  } else {
    // Enough room (text cannot alias the moving tail in the cases we use).
    std::memmove(mBuffer + position + length, mBuffer + position, sizeof(_char) * (mLength - position));
    std::memmove(mBuffer + position, text, sizeof(_char) * length);
  }
  mBuffer[total] = 0;
  mLength = total;
  return *this;
}

WString& WString::Append(const _char* text, _dword length) { return Insert(mLength, text, length); }

void WString::Remove(_dword position, _dword count) {
  if (position >= mLength || count == 0) return;
  // Clamped by subtraction, so a huge count such as npos removes everything from position on
  // without wrapping.
  if (count > mLength - position) count = mLength - position;
  if (count == mLength) {
    Clear();
    return;
  }
  std::memmove(mBuffer + position, mBuffer + position + count, sizeof(_char) * (mLength - position - count));
  mLength -= count;
  mBuffer[mLength] = 0;
}

bool WString::StartsWith(const _char* prefix) const {
  size_t n = StrLen(prefix);
  // The length test must come first; it keeps memcmp inside the text.
  return n <= mLength && std::memcmp(mBuffer, prefix, n * sizeof(_char)) == 0;
}
bool WString::StartsWithNoCase(const _char* prefix) const {
  size_t n = StrLen(prefix);
  return n <= mLength && StrCmpNoCase(mBuffer, prefix, n) == 0;
}
bool WString::EndsWith(const _char* suffix) const {
  size_t n = StrLen(suffix);
  return n <= mLength && std::memcmp(mBuffer + mLength - n, suffix, n * sizeof(_char)) == 0;
}
bool WString::EndsWithNoCase(const _char* suffix) const {
  size_t n = StrLen(suffix);
  return n <= mLength && StrCmpNoCase(mBuffer + mLength - n, suffix, n) == 0;
}

_dword WString::IndexOf(_char c, _dword from) const {
  for (_dword i = from; i < mLength; ++i)
    if (mBuffer[i] == c) return i;
  return npos;
}
_dword WString::IndexOf(const _char* text, _dword from) const {
  size_t n = StrLen(text);
  // An empty text is found at from itself, the end of the string included.
  if (n == 0) return from <= mLength ? from : npos;
  for (_dword i = from; i + n <= mLength; ++i)
    if (std::memcmp(mBuffer + i, text, n * sizeof(_char)) == 0) return i;
  return npos;
}
_dword WString::IndexOfNoCase(const _char* text, _dword from) const {
  size_t n = StrLen(text);
  if (n == 0) return from <= mLength ? from : npos;
  for (_dword i = from; i + n <= mLength; ++i)
    if (StrCmpNoCase(mBuffer + i, text, n) == 0) return i;
  return npos;
}
_dword WString::LastIndexOf(_char c) const {
  // i runs one above the index, so the unsigned counter can stop at 0. Looking for "." in "a.b.c"
  // gives 3.
  for (_dword i = mLength; i > 0; --i)
    if (mBuffer[i - 1] == c) return i - 1;
  return npos;
}

WString WString::SubString(_dword start, _dword count) const {
  if (start >= mLength) return WString();
  // A count that is too large means the rest of the string.
  if (count > mLength - start) count = mLength - start;
  return WString(mBuffer + start, count);
}

static bool IsOneOf(_char c, const _char* set) {
  for (; set && *set; ++set)
    if (*set == c) return true;
  return false;
}

WString& WString::TrimRight(const _char* characters) {
  _dword n = mLength;
  while (n > 0 && IsOneOf(mBuffer[n - 1], characters)) --n;
  if (n != mLength) {
    // Clear also frees the buffer, so an emptied string is back on the shared terminator.
    if (n == 0) Clear();
    else { mLength = n; mBuffer[n] = 0; }
  }
  return *this;
}

WString& WString::TrimLeft(const _char* characters) {
  _dword n = 0;
  while (n < mLength && IsOneOf(mBuffer[n], characters)) ++n;
  // Remove does nothing for n == 0 and clears the string when every character matched.
  Remove(0, n);
  return *this;
}

WString& WString::ToLower() {
  // An empty string skips the loop, which keeps the shared terminator unwritten.
  for (_dword i = 0; i < mLength; ++i) mBuffer[i] = AsciiLower(mBuffer[i]);
  return *this;
}
WString& WString::ToUpper() {
  for (_dword i = 0; i < mLength; ++i) mBuffer[i] = AsciiUpper(mBuffer[i]);
  return *this;
}
void WString::Replace(_char from, _char to) {
  for (_dword i = 0; i < mLength; ++i)
    if (mBuffer[i] == from) mBuffer[i] = to;
}

_char* WString::GetBuffer(_dword length) {
  if (length + 1 > mCapacity) {
    _char* buffer = static_cast<_char*>(Alloc(sizeof(_char) * (size_t(length) + 1)));
    if (!buffer) return _null;
    // The old text fits: mLength does not exceed the old capacity, and the new one is larger.
    // mLength itself is unchanged until ReleaseBuffer.
    std::memcpy(buffer, mBuffer, sizeof(_char) * mLength);
    if (mCapacity) Free(mBuffer);
    mBuffer = buffer;
    mCapacity = length + 1;
  }
  // Ends the text even if the caller fills all length units, so ReleaseBuffer(npos) can measure
  // it.
  mBuffer[length] = 0;
  return mBuffer;
}

void WString::ReleaseBuffer(_dword length) {
  // Without an owned buffer, the writes below would hit the shared terminator.
  if (mCapacity == 0) return;
  if (length == npos) length = _dword(StrLen(mBuffer));
  // Leaves the last unit for the terminator.
  if (length >= mCapacity) length = mCapacity - 1;
  if (length == 0) {
    Clear();
    return;
  }
  mLength = length;
  mBuffer[length] = 0;
}

WString operator+(const WString& a, const WString& b) { WString r(a); r += b; return r; }
WString operator+(const WString& a, const _char* b) { WString r(a); r += b; return r; }
WString operator+(const _char* a, const WString& b) { WString r(a); r += b; return r; }

}  // namespace Zarvo
