#include "page_text.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace Zarvo {

namespace {

struct CharsetEntry {
  const char* mLabels;  // blank-separated, lower case
  PageCharset mCharset;
};

// Latin-1 and UTF-8 are read here; the rest go to the system.
const CharsetEntry kCharsets[] = {
    {"utf-8 utf8 unicode-1-1-utf-8", {"utf-8", "UTF-8", 65001}},
    {"gbk gb2312 gb_2312 gb_2312-80 x-gbk cp936 windows-936 chinese csgb2312 iso-ir-58 euc-cn", {"gbk", "GBK", 936}},
    {"gb18030", {"gb18030", "GB18030", 54936}},
    {"big5 big5-hkscs cn-big5 x-x-big5 csbig5", {"big5", "BIG5", 950}},
    {"shift_jis shift-jis sjis ms_kanji windows-31j x-sjis csshiftjis", {"shift_jis", "CP932", 932}},
    {"euc-jp x-euc-jp cseucpkdfmtjapanese", {"euc-jp", "EUC-JP", 20932}},
    {"euc-kr ks_c_5601-1987 windows-949 cseuckr korean", {"euc-kr", "CP949", 949}},
    {"iso-8859-1 latin1 l1 us-ascii ascii iso8859-1 windows-1252 cp1252 cp819 ibm819", {"latin-1", "", 28591}},
};

std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Trimmed(const std::string& text) {
  size_t a = 0, b = text.size();
  while (a < b && (std::isspace(static_cast<unsigned char>(text[a])) || text[a] == '"' || text[a] == '\'')) ++a;
  while (b > a && (std::isspace(static_cast<unsigned char>(text[b - 1])) || text[b - 1] == '"' || text[b - 1] == '\''))
    --b;
  return text.substr(a, b - a);
}

// Length of a valid UTF-8 sequence at p, 0 when invalid.
size_t Utf8Sequence(const unsigned char* p, size_t left) {
  unsigned char c = p[0];
  if (c < 0x80) return 1;
  size_t n;
  unsigned min;
  unsigned cp;
  if (c >= 0xC2 && c <= 0xDF) { n = 2; cp = c & 0x1F; min = 0x80; }
  else if (c >= 0xE0 && c <= 0xEF) { n = 3; cp = c & 0x0F; min = 0x800; }
  else if (c >= 0xF0 && c <= 0xF4) { n = 4; cp = c & 0x07; min = 0x10000; }
  else return 0;
  if (left < n) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

bool IsValidUtf8(const std::string& bytes) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t left = bytes.size();
  while (left) {
    size_t n = Utf8Sequence(p, left);
    if (!n) return false;
    p += n;
    left -= n;
  }
  return true;
}

// The value of name= inside a tag's attribute text; empty when absent.
std::string AttributeValue(const std::string& tag, const char* name) {
  std::string lower = Lower(tag);
  size_t len = std::strlen(name);
  size_t at = 0;
  while ((at = lower.find(name, at)) != std::string::npos) {
    bool starts = at == 0 || std::isspace(static_cast<unsigned char>(lower[at - 1])) || lower[at - 1] == '/' ||
                  lower[at - 1] == '"' || lower[at - 1] == '\'';
    size_t p = at + len;
    while (p < lower.size() && std::isspace(static_cast<unsigned char>(lower[p]))) ++p;
    if (!starts || p >= lower.size() || lower[p] != '=') {
      at += len;
      continue;
    }
    ++p;
    while (p < lower.size() && std::isspace(static_cast<unsigned char>(lower[p]))) ++p;
    if (p >= lower.size()) return "";
    if (lower[p] == '"' || lower[p] == '\'') {
      char q = lower[p];
      size_t end = lower.find(q, p + 1);
      return tag.substr(p + 1, end == std::string::npos ? std::string::npos : end - p - 1);
    }
    size_t end = p;
    while (end < lower.size() && !std::isspace(static_cast<unsigned char>(lower[end])) && lower[end] != '>' &&
           lower[end] != '/')
      ++end;
    return tag.substr(p, end - p);
  }
  return "";
}

const size_t kMetaScanBytes = 4096;

}  // namespace

bool FindCharset(const std::string& label, PageCharset* charset) {
  std::string want = Lower(Trimmed(label));
  if (want.empty()) return false;
  for (const CharsetEntry& entry : kCharsets) {
    const char* p = entry.mLabels;
    while (*p) {
      const char* end = std::strchr(p, ' ');
      size_t n = end ? size_t(end - p) : std::strlen(p);
      if (want.size() == n && want.compare(0, n, p, n) == 0) {
        *charset = entry.mCharset;
        return true;
      }
      p += n;
      while (*p == ' ') ++p;
    }
  }
  return false;
}

std::string CharsetFromContentType(const std::string& contentType) {
  std::string lower = Lower(contentType);
  size_t at = lower.find("charset");
  if (at == std::string::npos) return "";
  at = lower.find('=', at);
  if (at == std::string::npos) return "";
  size_t end = lower.find(';', at + 1);
  return Trimmed(contentType.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
}

std::string CharsetFromMeta(const std::string& bytes) {
  std::string head = bytes.substr(0, kMetaScanBytes);
  std::string lower = Lower(head);
  size_t at = 0;
  while ((at = lower.find("<meta", at)) != std::string::npos) {
    size_t end = lower.find('>', at);
    if (end == std::string::npos) break;
    std::string tag = head.substr(at + 5, end - at - 5);
    std::string charset = AttributeValue(tag, "charset");
    if (!charset.empty()) return Trimmed(charset);
    if (Lower(AttributeValue(tag, "http-equiv")) == "content-type") {
      std::string found = CharsetFromContentType(AttributeValue(tag, "content"));
      if (!found.empty()) return found;
    }
    at = end;
  }
  return "";
}

std::string SanitiseUtf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t left = bytes.size();
  while (left) {
    size_t n = Utf8Sequence(p, left);
    if (n) {
      out.append(reinterpret_cast<const char*>(p), n);
    } else {
      out += "\xEF\xBF\xBD";
      n = 1;
    }
    p += n;
    left -= n;
  }
  return out;
}

std::string ChangeCase(const std::string& utf8, TextCase how) {
  if (utf8.empty()) return utf8;
  if (how != TextCase::Capitalize) {
    // Plain ASCII, most of what pages transform, needs no system tables.
    bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) return PageTextPlatform::MapCase(utf8, how == TextCase::Upper);
    std::string out = utf8;
    for (char& c : out) c = char(how == TextCase::Upper ? std::toupper(c) : std::tolower(c));
    return out;
  }
  // The first letter of each word: after a blank, past any ASCII
  // punctuation ("(hello" -> "(Hello"); the rest stays as written.
  std::string out;
  out.reserve(utf8.size());
  const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8.data());
  size_t left = utf8.size();
  bool wordStart = true;
  while (left) {
    size_t n = Utf8Sequence(p, left);
    if (!n) n = 1;
    unsigned char c = *p;
    bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    std::string piece(reinterpret_cast<const char*>(p), n);
    if (blank) {
      wordStart = true;
      out += piece;
    } else if (wordStart && c < 0x80 && !std::isalnum(c)) {
      out += piece;
    } else {
      if (!wordStart)
        out += piece;
      else if (c < 0x80)
        out += char(std::toupper(c));
      else
        out += PageTextPlatform::MapCase(piece, true);
      wordStart = false;
    }
    p += n;
    left -= n;
  }
  return out;
}

std::string Latin1ToUtf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += char(c);
    } else {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

DecodedPage DecodePage(const std::string& bytes, const std::string& headerCharset) {
  DecodedPage page;
  std::string body = bytes;
  std::string label = headerCharset;
  if (body.size() >= 3 && body.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    body.erase(0, 3);
    label = "utf-8";
  }
  if (label.empty()) label = CharsetFromMeta(body);
  PageCharset charset;
  bool known = FindCharset(label, &charset);
  if (!known) {
    // Nothing declared: UTF-8 when the bytes are, else Latin-1.
    if (label.empty() && IsValidUtf8(body)) {
      page.mCharset = "utf-8";
      page.mUtf8 = std::move(body);
      return page;
    }
    page.mUnknown = true;
  } else if (std::strcmp(charset.mName, "utf-8") == 0) {
    page.mCharset = "utf-8";
    page.mUtf8 = SanitiseUtf8(body);
    return page;
  } else if (std::strcmp(charset.mName, "latin-1") != 0) {
    if (PageTextPlatform::Decode(charset, body, &page.mUtf8)) {
      page.mCharset = charset.mName;
      return page;
    }
    page.mUnknown = true;
  }
  page.mCharset = "latin-1";
  page.mUtf8 = Latin1ToUtf8(body);
  return page;
}

std::string EncodeForPage(const std::string& utf8, const std::string& charset) {
  PageCharset found;
  if (!FindCharset(charset, &found) || std::strcmp(found.mName, "utf-8") == 0) return utf8;
  std::string bytes;
  if (std::strcmp(found.mName, "latin-1") == 0) {
    // Characters beyond Latin-1 are sent as '?', as a Latin-1 form would.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t left = utf8.size();
    while (left) {
      size_t n = Utf8Sequence(p, left);
      if (!n) n = 1;
      unsigned cp = p[0];
      if (n == 2) cp = ((p[0] & 0x1F) << 6) | (p[1] & 0x3F);
      bytes += (n == 1 || (n == 2 && cp < 0x100)) ? char(cp) : '?';
      p += n;
      left -= n;
    }
    return bytes;
  }
  if (PageTextPlatform::Encode(found, utf8, &bytes)) return bytes;
  return utf8;
}

}  // namespace Zarvo
