// printf-style formatting of wide text. Arguments are type-checked at run
// time: "%ls" takes a wide string (const _char* or WString), "%s" a narrow
// one, "%d %u %x %X %c %f %p" numbers and pointers. Results are cut at 8191
// characters.
#pragma once

#include <string>
#include <type_traits>

#include "wstring.h"

namespace Zarvo {

const _dword kFormatBufferChars = 8192;

struct FormatArg {
  enum Kind : _byte { kInt, kUInt, kDouble, kNarrow, kWide, kPointer };
  Kind kind;
  union {
    int64_t i;
    uint64_t u;
    double d;
    const char* narrow;
    const _char* wide;
    const void* pointer;
  };
  FormatArg(bool v) : kind(kInt), i(v) {}
  FormatArg(char v) : kind(kInt), i(v) {}
  FormatArg(signed char v) : kind(kInt), i(v) {}
  FormatArg(unsigned char v) : kind(kUInt), u(v) {}
  FormatArg(short v) : kind(kInt), i(v) {}
  FormatArg(unsigned short v) : kind(kUInt), u(v) {}
  FormatArg(char16_t v) : kind(kUInt), u(v) {}
  FormatArg(wchar_t v) : kind(kUInt), u(_dword(v)) {}
  FormatArg(int v) : kind(kInt), i(v) {}
  FormatArg(unsigned v) : kind(kUInt), u(v) {}
  FormatArg(long v) : kind(kInt), i(v) {}
  FormatArg(unsigned long v) : kind(kUInt), u(v) {}
  FormatArg(long long v) : kind(kInt), i(v) {}
  FormatArg(unsigned long long v) : kind(kUInt), u(v) {}
  FormatArg(float v) : kind(kDouble), d(v) {}
  FormatArg(double v) : kind(kDouble), d(v) {}
  FormatArg(const char* v) : kind(kNarrow), narrow(v) {}
  FormatArg(const std::string& v) : kind(kNarrow), narrow(v.c_str()) {}
  FormatArg(const _char* v) : kind(kWide), wide(v) {}
  FormatArg(_char* v) : kind(kWide), wide(v) {}
  FormatArg(const WString& v) : kind(kWide), wide(v.Str()) {}
  template <typename T, typename = std::enable_if_t<std::is_enum<T>::value>>
  FormatArg(T v) : kind(kInt), i(int64_t(v)) {}
  template <typename T>
  FormatArg(const T* v) : kind(kPointer), pointer(v) {}
  template <typename T>
  FormatArg(T* v) : kind(kPointer), pointer(v) {}
  FormatArg(std::nullptr_t) : kind(kPointer), pointer(nullptr) {}
};

// Formats into buffer (length characters including the terminator); always
// terminated. Returns the number of characters written.
_dword FormatArgs(_char* buffer, _dword length, const _char* format, const FormatArg* args, _dword count);
WString FormatArgs(const _char* format, const FormatArg* args, _dword count);

template <typename... Args>
WString Format(const _char* format, const Args&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
  return FormatArgs(format, list, sizeof...(Args));
}

template <typename... Args>
_dword FormatInto(_char* buffer, _dword length, const _char* format, const Args&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
  return FormatArgs(buffer, length, format, list, sizeof...(Args));
}

}  // namespace Zarvo
