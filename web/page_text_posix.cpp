// Charset conversion through iconv.
#include <errno.h>
#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include "page_text.h"

#include <cctype>

namespace Zarvo {
namespace PageTextPlatform {

namespace {
// Converts with iconv; a byte that cannot be converted becomes the
// replacement text and is skipped.
bool Convert(const char* to, const char* from, const std::string& in, const char* replacement, std::string* out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == iconv_t(-1)) return false;
  out->clear();
  char buffer[4096];
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  while (srcLeft) {
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out->append(buffer, size_t(dst - buffer));
    if (r == size_t(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or an incomplete sequence at the end.
      *out += replacement;
      ++src;
      --srcLeft;
      iconv(cd, _null, _null, _null, _null);
    }
  }
  char* dst = buffer;
  size_t dstLeft = sizeof buffer;
  iconv(cd, _null, _null, &dst, &dstLeft);
  out->append(buffer, size_t(dst - buffer));
  iconv_close(cd);
  return true;
}
}  // namespace

bool Decode(const PageCharset& charset, const std::string& bytes, std::string* utf8) {
  return Convert("UTF-8", charset.mIconvName, bytes, "\xEF\xBF\xBD", utf8);
}

bool Encode(const PageCharset& charset, const std::string& utf8, std::string* bytes) {
  return Convert(charset.mIconvName, "UTF-8", utf8, "?", bytes);
}

// towupper_l / towlower_l in C.UTF-8 (the C library's Unicode tables,
// whatever locale the process runs in); ASCII only where the C library has
// no such locale.
std::string MapCase(const std::string& utf8, bool upper) {
  static locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  std::string wide;
  if (!Convert("UTF-32LE", "UTF-8", utf8, "", &wide)) return utf8;
  std::string mapped;
  mapped.reserve(wide.size());
  for (size_t i = 0; i + 4 <= wide.size(); i += 4) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(wide.data() + i);
    wint_t c = wint_t(b[0] | (b[1] << 8) | (b[2] << 16) | (unsigned(b[3]) << 24));
    if (unicode)
      c = upper ? towupper_l(c, unicode) : towlower_l(c, unicode);
    else if (c < 0x80)
      c = upper ? wint_t(std::toupper(int(c))) : wint_t(std::tolower(int(c)));
    for (int k = 0; k < 4; ++k) mapped += char((c >> (8 * k)) & 0xFF);
  }
  std::string out;
  if (!Convert("UTF-8", "UTF-32LE", mapped, "", &out)) return utf8;
  return out;
}

}  // namespace PageTextPlatform
}  // namespace Zarvo
