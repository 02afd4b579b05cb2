/*
 * Settles the encoding once, in the constructor, then hands out decoded pieces of a buffer it does
 * not own, which must outlive the reader. mPos is a byte offset: the read calls skip line ends and
 * separators, scan ahead with Peek and Advance, and decode the range they passed.
 */
#include "text_reader.h"

#include "strings.h"

namespace Zarvo {

TextReader::TextReader(const _byte* bytes, _dword length) : mBytes(bytes), mLength(bytes ? length : 0) {
  if (mLength >= 2 && mBytes[0] == 0xFF && mBytes[1] == 0xFE) {
    mEncoding = kUtf16;
    mPos = 2;
  } else if (mLength >= 3 && mBytes[0] == 0xEF && mBytes[1] == 0xBB && mBytes[2] == 0xBF) {
    mEncoding = kUtf8;
    mPos = 3;
  } else if (mLength >= 2 && mBytes[0] != 0 && mBytes[1] == 0) {
    // No mark, but a zero second byte, as in 41 00 for "A". mPos stays 0 because there is nothing
    // to pass over.
    mEncoding = kUtf16;
  }
}

bool TextReader::Peek(_char& c) const {
  if (mEncoding == kUtf16) {
    // An odd byte at the end is not a full unit and is ignored.
    if (mPos + 1 >= mLength) return false;
    c = _char(mBytes[mPos] | (mBytes[mPos + 1] << 8));
    return true;
  }
  if (mPos >= mLength) return false;
  // A raw byte is enough to find ASCII separators in UTF-8, where multi-byte sequences use only
  // bytes from 0x80 up.
  c = mBytes[mPos];
  return true;
}

void TextReader::Advance() { mPos += mEncoding == kUtf16 ? 2 : 1; }

void TextReader::Skip() {
  _char c;
  while (Peek(c)) {
    if (c != u'\r' && c != u'\n' && mSeparators.IndexOf(c) == WString::npos) break;
    Advance();
    // For "a\r\n\r\nb" this makes ReadLine return "a", "" and "b".
    if (c == u'\n' && mStopAfterLineFeed) break;
  }
}

WString TextReader::Decode(_dword from, _dword to) const {
  if (to <= from) return WString();
  if (mEncoding == kUtf16) {
    _dword count = (to - from) / 2;
    WString s;
    _char* p = s.GetBuffer(count);
    if (!p) return WString();
    for (_dword i = 0; i < count; ++i) p[i] = _char(mBytes[from + 2 * i] | (mBytes[from + 2 * i + 1] << 8));
    s.ReleaseBuffer(count);
    return s;
  }
  const char* bytes = reinterpret_cast<const char*>(mBytes + from);
  return mEncoding == kUtf8 ? FromUtf8(bytes, to - from) : FromAnsi(bytes, to - from);
}

bool TextReader::ReadUntil(WString& text, bool atSeparators) {
  Skip();
  _char c;
  if (!Peek(c)) {
    text.Clear();
    return false;
  }
  _dword start = mPos;
  while (Peek(c) && c != u'\r' && c != u'\n' && !(atSeparators && mSeparators.IndexOf(c) != WString::npos))
    Advance();
  text = Decode(start, mPos);
  return true;
}

bool TextReader::ReadLine(WString& line) { return ReadUntil(line, false); }
bool TextReader::ReadToken(WString& token) { return ReadUntil(token, true); }

WString TextReader::ReadRest() {
  _dword start = mPos;
  mPos = mLength;
  return Decode(start, mLength);
}

bool TextReader::AtEnd() {
  _dword saved = mPos;
  bool stop = mStopAfterLineFeed;
  // With the flag on, Skip would stop at the first of several line feeds and the end would be
  // missed.
  mStopAfterLineFeed = false;
  Skip();
  _char c;
  bool end = !Peek(c);
  mPos = saved;
  mStopAfterLineFeed = stop;
  return end;
}

}  // namespace Zarvo
