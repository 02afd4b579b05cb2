// Reads a loaded byte buffer as text: UTF-16 (with or without a mark), UTF-8
// with a mark, otherwise the system narrow code page.
#pragma once

#include "file.h"

namespace Zarvo {

class TextReader {
 public:
  enum Encoding { kAnsi, kUtf8, kUtf16 };

  TextReader(const _byte* bytes, _dword length);
  explicit TextReader(const FileData& data) : TextReader(data.Bytes(), data.Length()) {}

  Encoding GetEncoding() const { return mEncoding; }
  void SetSeparators(const _char* separators) { mSeparators = separators; }
  // When set, skipping stops after one line feed (empty lines are kept).
  void SetStopAfterLineFeed(bool stop) { mStopAfterLineFeed = stop; }

  bool ReadLine(WString& line);
  bool ReadToken(WString& token);
  WString ReadRest();
  bool AtEnd();

 private:
  bool Peek(_char& c) const;
  void Advance();
  // Passes line ends and separators.
  void Skip();
  // Up to the line end, or also up to a separator.
  bool ReadUntil(WString& text, bool atSeparators);
  WString Decode(_dword from, _dword to) const;

  const _byte* mBytes;
  _dword mLength;
  _dword mPos = 0;
  Encoding mEncoding = kAnsi;
  WString mSeparators = u",;|\t ";
  bool mStopAfterLineFeed = false;
};

}  // namespace Zarvo
