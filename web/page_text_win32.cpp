// Charset conversion through the system's code pages.
#include <windows.h>

#include "page_text.h"

namespace Zarvo {
namespace PageTextPlatform {

namespace {
bool Recode(UINT from, UINT to, const std::string& in, std::string* out) {
  out->clear();
  if (in.empty()) return IsValidCodePage(from) && IsValidCodePage(to);
  if (in.size() > 0x7FFFFFFEu / 2) return false;
  int wide = MultiByteToWideChar(from, 0, in.data(), int(in.size()), _null, 0);
  if (wide <= 0) return false;
  std::wstring text(size_t(wide), L'\0');
  MultiByteToWideChar(from, 0, in.data(), int(in.size()), &text[0], wide);
  int narrow = WideCharToMultiByte(to, 0, text.data(), wide, _null, 0, _null, _null);
  if (narrow <= 0) return false;
  out->resize(size_t(narrow));
  WideCharToMultiByte(to, 0, text.data(), wide, &(*out)[0], narrow, _null, _null);
  return true;
}

const UINT kGb18030 = 54936;
const UINT kGbk = 936;

// Systems without the GB18030 code page (Wine among them) read it as GBK,
// its two-byte part, which covers what Chinese pages use.
UINT CodePageFor(const PageCharset& charset) {
  if (charset.mCodePage == kGb18030 && !IsValidCodePage(kGb18030)) return kGbk;
  return charset.mCodePage;
}
}  // namespace

bool Decode(const PageCharset& charset, const std::string& bytes, std::string* utf8) {
  return Recode(CodePageFor(charset), CP_UTF8, bytes, utf8);
}

bool Encode(const PageCharset& charset, const std::string& utf8, std::string* bytes) {
  return Recode(CP_UTF8, CodePageFor(charset), utf8, bytes);
}

// CharUpperBuffW / CharLowerBuffW: the system's Unicode case tables (on
// every Windows the client runs on, and Wine's), one UTF-16 unit for one.
std::string MapCase(const std::string& utf8, bool upper) {
  if (utf8.empty() || utf8.size() > 0x3FFFFFFFu) return utf8;
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), _null, 0);
  if (n <= 0) return utf8;
  std::wstring text(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &text[0], n);
  if (upper)
    CharUpperBuffW(&text[0], DWORD(n));
  else
    CharLowerBuffW(&text[0], DWORD(n));
  int back = WideCharToMultiByte(CP_UTF8, 0, text.data(), n, _null, 0, _null, _null);
  if (back <= 0) return utf8;
  std::string out(size_t(back), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), n, &out[0], back, _null, _null);
  return out;
}

}  // namespace PageTextPlatform
}  // namespace Zarvo
