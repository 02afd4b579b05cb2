// Page encodings: which charset a page is in (HTTP header, byte-order mark,
// <meta>), and its bytes as UTF-8 for the parser and the scripts. The
// conversions go through iconv natively and the system's code pages on
// Windows (page_text_posix.cpp / page_text_win32.cpp).
#pragma once

#include <string>

#include "core/base.h"

namespace Zarvo {

struct PageCharset {
  const char* mName = "";              // canonical name, e.g. "gbk"
  const char* mIconvName = "";         // for iconv
  unsigned mCodePage = 0;              // for the Windows code-page calls
};

// The charset for a label ("GB2312", "utf8", ...), or false when unknown.
bool FindCharset(const std::string& label, PageCharset* charset);
// "text/html; charset=gbk" -> "gbk"; empty when none.
std::string CharsetFromContentType(const std::string& contentType);
// The charset a <meta> near the start of the page declares; empty when none.
std::string CharsetFromMeta(const std::string& bytes);

struct DecodedPage {
  std::string mUtf8;
  std::string mCharset;  // canonical name used ("utf-8", "gbk", "latin-1", ...)
  bool mUnknown = false;  // declared in a charset we do not know: read as Latin-1
};
// headerCharset: the charset parameter of the answer's Content-Type.
DecodedPage DecodePage(const std::string& bytes, const std::string& headerCharset);

// UTF-8 text in the page's charset (for form data); UTF-8 when the charset
// is unknown or the text cannot be converted.
std::string EncodeForPage(const std::string& utf8, const std::string& charset);

// Invalid sequences become U+FFFD.
std::string SanitiseUtf8(const std::string& bytes);
std::string Latin1ToUtf8(const std::string& bytes);

// CSS text-transform of UTF-8 text, letters beyond ASCII included, by the
// system's case mapping. Capitalize upper-cases the first letter of each
// word.
enum class TextCase { Upper, Lower, Capitalize };
std::string ChangeCase(const std::string& utf8, TextCase how);

namespace PageTextPlatform {
// bytes in the charset -> UTF-8 (invalid bytes replaced); false when the
// system cannot convert this charset.
bool Decode(const PageCharset& charset, const std::string& bytes, std::string* utf8);
bool Encode(const PageCharset& charset, const std::string& utf8, std::string* bytes);
// Whole UTF-8 text in upper or lower case (same text when the system has no
// mapping).
std::string MapCase(const std::string& utf8, bool upper);
}  // namespace PageTextPlatform

}  // namespace Zarvo
