#include "strings.h"

#include <cstring>

namespace Zarvo {

static _dword LastOf(const WString& s, _char c, bool last) {
  return last ? s.LastIndexOf(c) : s.IndexOf(c);
}

// "\", else "/", else ":".
static _dword SeparatorIndex(const WString& s, bool last) {
  // The kind of separator decides before its position does: with last set, "a\b/c" gives 1,
  // because "/" is tried only when there is no "\" at all.
  _dword i = LastOf(s, u'\\', last);
  if (i == WString::npos) i = LastOf(s, u'/', last);
  if (i == WString::npos) i = LastOf(s, u':', last);
  return i;
}

WString GetDirectory(const _char* path, bool last) {
  WString s(path);
  _dword i = SeparatorIndex(s, last);
  if (i == WString::npos) return WString();
  return s.Left(i);
}

WString GetFileName(const _char* path, bool keepDirectory, bool keepExtension) {
  WString s(path);
  if (!keepDirectory) {
    _dword i = SeparatorIndex(s, true);
    // For a path that ends in a separator, i + 1 equals the length and the name comes out empty.
    if (i != WString::npos) s = s.SubString(i + 1);
  }
  if (!keepExtension) {
    _dword dot = s.LastIndexOf(u'.');
    // Only the last dot counts: "archive.tar.gz" becomes "archive.tar".
    if (dot != WString::npos) s = s.Left(dot);
  }
  return s;
}

WString StripExtension(const _char* path) {
  WString s(path);
  _dword dot = s.LastIndexOf(u'.');
  return dot == WString::npos ? s : s.Left(dot);
}

WString GetExtension(const _char* path) {
  WString s(path);
  _dword dot = s.LastIndexOf(u'.');
  // The dot is left out and the case is kept: "a.TXT" gives "TXT". No dot and a trailing dot both
  // give an empty string.
  return dot == WString::npos ? WString() : s.SubString(dot + 1);
}

bool IsAbsolutePath(const _char* path) {
  if (!path || !path[0]) return false;
  // Reading path[1] needs path[0] to be non-zero, which the line above ensures. A drive letter and
  // colon are enough, so "c:file" counts as absolute, while one leading "\" does not.
  if (((path[0] >= u'a' && path[0] <= u'z') || (path[0] >= u'A' && path[0] <= u'Z')) && path[1] == u':') return true;
  return path[0] == u'\\' && path[1] == u'\\';
}

WString JoinPath(const _char* directory, const _char* name) {
  WString result;
  if (IsAbsolutePath(name) || !directory || !directory[0] || StrCmp(directory, u".") == 0) {
    result = name;
  } else {
    result = directory;
    result += u"\\";
    result += name;
  }
  // This applies to absolute names too. "Data" with "..\A.TXT" becomes "data\..\a.txt" and then
  // "a.txt".
  result.ToLower();
  return NormalisePath(result);
}

WString NormalisePath(const _char* path) {
  WString s(path);
  if (s.StartsWith(u"http://")) {
    s.Remove(0, 7);
    s.Replace(u'\\', u'#');
    s.Replace(u'/', u'#');
    s.Replace(u':', u'#');
    return s;
  }
  s.Replace(u'/', u'\\');
  // ".\" segments go; a "..\" segment takes the preceding name with it.
  Array<WString> out;
  _dword start = 0;
  // The extra round at i == Length() closes the last segment; the length test comes first, so s[i]
  // is not read there.
  for (_dword i = 0; i <= s.Length(); ++i) {
    if (i < s.Length() && s[i] != u'\\') continue;
    WString seg = s.SubString(start, i - start);
    // A last segment with no separator after it is kept even if it is "." or "..", so "a\.." stays
    // as it is.
    bool followed = i < s.Length();
    start = i + 1;
    if (followed && seg.Equals(u".")) continue;
    if (followed && seg.Equals(u"..") && out.Length() > 0) {
      const WString& prev = out[out.Length() - 1];
      // An empty segment (from a leading "\"), another ".." and a drive cannot be taken back:
      // "a\b\..\c" gives "a\c", but "c:\..\a" is unchanged.
      if (!prev.Empty() && !prev.Equals(u"..") && prev.Last() != u':') {
        out.RemoveAt(out.Length() - 1);
        continue;
      }
    }
    out.Append(seg);
  }
  WString result;
  for (_dword i = 0; i < out.Length(); ++i) {
    // Empty segments kept in out restore leading, doubled and trailing separators here.
    if (i) result += u'\\';
    result += out[i];
  }
  return result;
}

WString CleanPath(const _char* path) {
  WString s(path);
  s.ToLower();
  s.Replace(u'/', u'\\');
  // Trimming comes before the prefix test, so ".\" ends as "." and not as an empty string.
  s.TrimRight(u"\\");
  if (s.StartsWith(u".\\")) s.Remove(0, 2);
  return s;
}

Array<WString> SplitCommandLine(const _char* text) {
  Array<WString> words;
  WString word;
  bool quoted = false;
  for (const _char* p = text; p && *p; ++p) {
    if (*p == u'"') {
      // A quote does not end the word: a"b c"d gives the single word "ab cd". An unclosed quote
      // runs to the end of the text.
      quoted = !quoted;
    } else if (!quoted && (*p == u' ' || *p == u'\t')) {
      if (!word.Empty()) words.Append(word);
      word.Clear();
    } else {
      word += *p;
    }
  }
  if (!word.Empty()) words.Append(word);
  return words;
}

Array<WString> Split(const _char* text, const _char* separators, const _char* trim) {
  Array<WString> pieces;
  if (!ZASSERT_AS(separators != _null && separators[0] != 0, u"division != L\"\"")) return pieces;
  WString piece;
  auto isSeparator = [&](_char c) {
    for (const _char* s = separators; *s; ++s)
      if (*s == c) return true;
    return false;
  };
  for (const _char* p = text; p && *p; ++p) {
    if (isSeparator(*p)) {
      piece.Trim(trim);
      // Empty pieces between separators are kept: "a,,b" gives "a", "" and "b".
      pieces.Append(piece);
      piece.Clear();
    } else {
      piece += *p;
    }
  }
  piece.Trim(trim);
  // An empty last piece counts only when the text ends in a separator: "a," gives "a" and "", but
  // "a, " trimmed of blanks gives just "a".
  if (!piece.Empty()) pieces.Append(piece);
  else if (text && text[0] && isSeparator(text[StrLen(text) - 1])) pieces.Append(WString());
  return pieces;
}

// ---- UTF-8 ------------------------------------------------------------------

_dword ToUtf8(const _char* text, _dword length, char* buffer, _dword size, bool* truncated) {
  if (truncated) *truncated = false;
  _dword n = 0;
  // One unit is reserved for the terminator. Without a buffer the limit is out of the way, and n
  // becomes the size needed.
  _dword limit = buffer ? (size ? size - 1 : 0) : 0xFFFFFFFFu;
  for (_dword i = 0; i < length; ++i) {
    // Each unit is encoded alone, so the halves of a surrogate pair take three bytes each. 0xE9
    // gives 0xC3 0xA9.
    _dword c = text[i];
    _byte seq[3];
    _dword k;
    if (c < 0x80) { seq[0] = _byte(c); k = 1; }
    else if (c < 0x800) { seq[0] = _byte(0xC0 | (c >> 6)); seq[1] = _byte(0x80 | (c & 0x3F)); k = 2; }
    else { seq[0] = _byte(0xE0 | (c >> 12)); seq[1] = _byte(0x80 | ((c >> 6) & 0x3F)); seq[2] = _byte(0x80 | (c & 0x3F)); k = 3; }
    // The whole sequence must fit, so a cut result does not end inside a character.
    if (n + k > limit) {
      if (truncated) *truncated = true;
      break;
    }
    if (buffer) std::memcpy(buffer + n, seq, k);
    n += k;
  }
  if (buffer && size) buffer[n] = 0;
  return n;
}

_dword FromUtf8(const char* bytes, _dword length, _char* buffer, _dword size, bool* truncated) {
  if (truncated) *truncated = false;
  const _byte* b = reinterpret_cast<const _byte*>(bytes);
  _dword n = 0;
  _dword limit = buffer ? (size ? size - 1 : 0) : 0xFFFFFFFFu;
  _dword i = 0;
  while (i < length) {
    _byte c = b[i];
    _dword value;
    if (c < 0x80) {
      value = c;
      i += 1;
    } else if ((c & 0xE0) == 0xC0) {
      if (i + 1 >= length) break;  // incomplete at the end: dropped
      value = ((c & 0x1F) << 6) | (b[i + 1] & 0x3F);
      i += 2;
    } else if ((c & 0xF0) == 0xE0) {
      if (i + 2 >= length) break;
      value = ((c & 0x0F) << 12) | ((b[i + 1] & 0x3F) << 6) | (b[i + 2] & 0x3F);
      i += 3;
    } else {
      i += 1;  // continuation or 4-byte lead: skipped
      continue;
    }
    // Tested only once a character is decoded, so skipped bytes at the end do not count as
    // truncation.
    if (n >= limit) {
      if (truncated) *truncated = true;
      break;
    }
    if (buffer) buffer[n] = _char(value);
    ++n;
  }
  if (buffer && size) buffer[n] = 0;
  return n;
}

std::string ToUtf8(const _char* text, _dword length) {
  std::string out;
  _dword n = ToUtf8(text, length, _null, 0);
  out.resize(n);
  // The extra unit is for the terminator, which lands on the string's own.
  if (n) ToUtf8(text, length, &out[0], n + 1);
  return out;
}
std::string ToUtf8(const _char* text) { return ToUtf8(text, _dword(StrLen(text))); }

WString FromUtf8(const char* bytes, _dword length) {
  WString out;
  _dword n = FromUtf8(bytes, length, _null, 0);
  if (!n) return out;
  _char* p = out.GetBuffer(n);
  if (!p) return out;
  FromUtf8(bytes, length, p, n + 1);
  out.ReleaseBuffer(n);
  return out;
}
WString FromUtf8(const char* bytes) { return FromUtf8(bytes, bytes ? _dword(std::strlen(bytes)) : 0); }

_dword ParseHex(const _char* text, bool* any) {
  _dword v = 0;
  bool seen = false;
  for (const _char* p = text; p && *p; ++p) {
    _dword d;
    if (*p >= u'0' && *p <= u'9') d = *p - u'0';
    else if (*p >= u'a' && *p <= u'f') d = *p - u'a' + 10;
    else if (*p >= u'A' && *p <= u'F') d = *p - u'A' + 10;
    else break;
    // Beyond eight digits the top ones are shifted out: "123456789" gives 0x23456789.
    v = (v << 4) | d;
    seen = true;
  }
  if (any) *any = seen;
  return v;
}

long ParseInt(const _char* text) {
  if (!text) return 0;
  while (*text == u' ' || *text == u'\t') ++text;
  bool negative = false;
  if (*text == u'-' || *text == u'+') negative = *text++ == u'-';
  long long v = 0;
  for (; *text >= u'0' && *text <= u'9'; ++text) {
    v = v * 10 + (*text - u'0');
    // Holding v at one above the maximum stops long digit runs from overflowing, yet still lets
    // -2147483648 through.
    if (v > 0x7FFFFFFFLL + 1) v = 0x7FFFFFFFLL + 1;
  }
  if (negative) v = -v;
  // Capped after the sign is applied: "2147483648" becomes 2147483647.
  if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
  return long(v);
}

WString ReplaceAll(const WString& text, const _char* what, const _char* with) {
  WString out;
  _dword whatLength = StrLen(what);
  if (!whatLength) return text;
  _dword from = 0;
  for (;;) {
    _dword at = text.IndexOf(what, from);
    if (at == WString::npos) break;
    out += text.SubString(from, at - from);
    out += with;
    from = at + whatLength;
  }
  out += text.SubString(from);
  return out;
}

}  // namespace Zarvo
