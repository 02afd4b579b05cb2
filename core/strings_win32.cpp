/*
 * Converts between the engine's text and the system's narrow code page, measuring with one call
 * and filling an exactly sized result with a second; empty input or a failed measurement gives an
 * empty result.
 */
#include <windows.h>

#include "strings.h"

namespace Zarvo {

std::string ToAnsi(const _char* text) {
  std::string out;
  int length = int(StrLen(text));
  if (!length) return out;
  const wchar_t* w = reinterpret_cast<const wchar_t*>(text);
  // The explicit length keeps the terminator out of n.
  int n = WideCharToMultiByte(CP_ACP, 0, w, length, _null, 0, _null, _null);
  if (n <= 0) return out;
  out.resize(size_t(n));
  WideCharToMultiByte(CP_ACP, 0, w, length, &out[0], n, _null, _null);
  return out;
}

WString FromAnsi(const char* bytes, _dword length) {
  WString out;
  if (!bytes || !length) return out;
  int n = MultiByteToWideChar(CP_ACP, 0, bytes, int(length), _null, 0);
  if (n <= 0) return out;
  _char* p = out.GetBuffer(_dword(n));
  if (!p) return out;
  MultiByteToWideChar(CP_ACP, 0, bytes, int(length), reinterpret_cast<wchar_t*>(p), n);
  out.ReleaseBuffer(_dword(n));
  return out;
}

}  // namespace Zarvo
