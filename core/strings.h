// Path helpers, splitting and text encodings.
#pragma once

#include <string>

#include "array.h"
#include "wstring.h"

namespace Zarvo {

// Text before the last (or first) "\", else "/", else ":"; empty when none.
WString GetDirectory(const _char* path, bool last = true);
WString GetFileName(const _char* path, bool keepDirectory = false, bool keepExtension = true);
WString StripExtension(const _char* path);
WString GetExtension(const _char* path);
// directory + "\" + name, lower-cased (A-Z) and normalised; name alone when
// it is absolute or directory is empty or ".".
WString JoinPath(const _char* directory, const _char* name);
WString NormalisePath(const _char* path);
WString CleanPath(const _char* path);
bool IsAbsolutePath(const _char* path);

// Words of a command line: blanks and tabs separate words outside double
// quotes, the quotes are removed, empty words are dropped.
Array<WString> SplitCommandLine(const _char* text);
Array<WString> Split(const _char* text, const _char* separators, const _char* trim = u"");
// text with every what (left to right, not overlapping) replaced by with;
// text as it is for an empty what.
WString ReplaceAll(const WString& text, const _char* what, const _char* with);

// The engine's own UTF-8 codec: 1-3 byte sequences; other bytes are skipped,
// an incomplete sequence at the end is dropped. With a buffer the result is cut
// to size - 1 units and *truncated is set.
_dword ToUtf8(const _char* text, _dword length, char* buffer, _dword size, bool* truncated = _null);
_dword FromUtf8(const char* bytes, _dword length, _char* buffer, _dword size, bool* truncated = _null);
std::string ToUtf8(const _char* text);
std::string ToUtf8(const _char* text, _dword length);
WString FromUtf8(const char* bytes);
WString FromUtf8(const char* bytes, _dword length);
inline WString FromUtf8(const std::string& s) { return FromUtf8(s.data(), _dword(s.size())); }

// The system's narrow code page (UTF-8 on POSIX).
std::string ToAnsi(const _char* text);
WString FromAnsi(const char* bytes, _dword length);
inline WString FromAnsi(const std::string& s) { return FromAnsi(s.data(), _dword(s.size())); }

// Parses hexadecimal digits until the first other character.
_dword ParseHex(const _char* text, bool* any = _null);
long ParseInt(const _char* text);

}  // namespace Zarvo
