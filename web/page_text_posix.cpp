// Charset conversion through iconv.
#include <errno.h>
#include <iconv.h>

#include "page_text.h"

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

}  // namespace PageTextPlatform
}  // namespace Zarvo
