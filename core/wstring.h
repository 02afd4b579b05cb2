// UTF-16 string with exact-size storage. Capacity 0 means the pointer refers
// to the one shared empty string and nothing is owned.
#pragma once

#include "base.h"

namespace Zarvo {

size_t StrLen(const _char* text);
int StrCmp(const _char* a, const _char* b);
// Only A-Z / a-z are folded.
int StrCmpNoCase(const _char* a, const _char* b);
int StrCmpNoCase(const _char* a, const _char* b, size_t count);
inline _char AsciiLower(_char c) { return (c >= u'A' && c <= u'Z') ? _char(c + 32) : c; }
inline _char AsciiUpper(_char c) { return (c >= u'a' && c <= u'z') ? _char(c - 32) : c; }

class WString {
 public:
  static const _dword npos = 0xFFFFFFFFu;

  WString() = default;
  WString(const _char* text);  // NOLINT: implicit on purpose, like a literal
  WString(const _char* text, _dword length);
  WString(const WString& other);
  WString(WString&& other) noexcept;
  ~WString();

  WString& operator=(const WString& other);
  WString& operator=(WString&& other) noexcept;
  WString& operator=(const _char* text);
  void Assign(const _char* text, _dword length);

  WString& operator+=(const WString& other) { return Append(other.mBuffer, other.mLength); }
  WString& operator+=(const _char* text) { return Append(text, _dword(StrLen(text))); }
  WString& operator+=(_char c) { return Append(&c, 1); }
  WString& Append(const _char* text, _dword length);
  WString& Insert(_dword position, const _char* text, _dword length);
  void Remove(_dword position, _dword count);
  void Clear();

  const _char* Str() const { return mBuffer; }
  operator const _char*() const { return mBuffer; }  // NOLINT
  _dword Length() const { return mLength; }
  _dword Capacity() const { return mCapacity; }
  bool Empty() const { return mLength == 0; }
  _char operator[](_dword index) const { return mBuffer[index]; }
  // An int index would otherwise be ambiguous with the built-in subscript of
  // the pointer conversion.
  _char operator[](int index) const { return mBuffer[index]; }
  _char Last() const { return mLength ? mBuffer[mLength - 1] : 0; }

  bool Equals(const _char* text) const { return StrCmp(mBuffer, text) == 0; }
  bool EqualsNoCase(const _char* text) const { return StrCmpNoCase(mBuffer, text) == 0; }
  int Compare(const _char* text) const { return StrCmp(mBuffer, text); }
  int CompareNoCase(const _char* text) const { return StrCmpNoCase(mBuffer, text); }
  bool StartsWith(const _char* prefix) const;
  bool StartsWithNoCase(const _char* prefix) const;
  bool EndsWith(const _char* suffix) const;
  bool EndsWithNoCase(const _char* suffix) const;

  _dword IndexOf(_char c, _dword from = 0) const;
  _dword IndexOf(const _char* text, _dword from = 0) const;
  _dword IndexOfNoCase(const _char* text, _dword from = 0) const;
  _dword LastIndexOf(_char c) const;
  WString SubString(_dword start, _dword count = npos) const;
  WString Left(_dword count) const { return SubString(0, count); }

  // Removes a trailing run of any of the characters.
  WString& TrimRight(const _char* characters);
  WString& TrimLeft(const _char* characters);
  WString& Trim(const _char* characters) { return TrimRight(characters).TrimLeft(characters); }
  WString& ToLower();  // A-Z only
  WString& ToUpper();  // a-z only
  void Replace(_char from, _char to);

  // Hands out the buffer for a caller that fills it; Length is then fixed by
  // ReleaseBuffer (up to the terminator when length is npos).
  _char* GetBuffer(_dword length);
  void ReleaseBuffer(_dword length = npos);

 private:
  static _char sEmpty[1];
  _char* mBuffer = sEmpty;
  _dword mLength = 0;
  _dword mCapacity = 0;
};

inline bool operator==(const WString& a, const WString& b) { return a.Length() == b.Length() && StrCmp(a, b) == 0; }
inline bool operator==(const WString& a, const _char* b) { return StrCmp(a, b) == 0; }
inline bool operator!=(const WString& a, const WString& b) { return !(a == b); }
inline bool operator!=(const WString& a, const _char* b) { return !(a == b); }
inline bool operator<(const WString& a, const WString& b) { return StrCmp(a, b) < 0; }
WString operator+(const WString& a, const WString& b);
WString operator+(const WString& a, const _char* b);
WString operator+(const _char* a, const WString& b);

}  // namespace Zarvo
