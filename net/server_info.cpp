#include "server_info.h"

#include <memory>
#include <mutex>
#include <string>

#include <pcre2.h>
#include <rapidjson/document.h>

#include "core/digest.h"
#include "core/format.h"
#include "core/log.h"
#include "core/strings.h"

namespace Zarvo {

namespace {

const _dword kValueChars = 1023;
// Largest piece of JSON text parsed on its own; a longer list entry or inner object is passed
// over, not cut.
const size_t kEntryBytes = 1023;

// "<name>=\w+" with the name as a literal: every character but an ASCII
// letter or digit written as its code, so no name can change the pattern.
std::u16string IdPatternText(const _char* name) {
  static const char hex[] = "0123456789abcdef";
  std::u16string out;
  for (const _char* p = name; *p; ++p) {
    _char c = *p;
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) {
      out += c;
      continue;
    }
    out += u"\\x{";
    for (int shift = 12; shift >= 0; shift -= 4) out += _char(hex[(c >> shift) & 0xF]);
    out += u'}';
  }
  out += u"=\\w+";
  return out;
}

// One compiled "<name>=\w+" (16-bit code units, no UTF checks: an address is
// searched as the units it holds, as the names are).
class IdPattern {
 public:
  explicit IdPattern(const _char* name) : mName(name) {
    std::u16string text = IdPatternText(name);
    int error = 0;
    PCRE2_SIZE offset = 0;
    mCode = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, &error, &offset, _null);
    if (mCode) mMatch = pcre2_match_data_create_from_pattern(mCode, _null);
  }
  ~IdPattern() {
    if (mMatch) pcre2_match_data_free(mMatch);
    if (mCode) pcre2_code_free(mCode);
  }
  IdPattern(const IdPattern&) = delete;
  IdPattern& operator=(const IdPattern&) = delete;

  const WString& Name() const { return mName; }

  // The word characters after the first "<name>=" in text.
  WString Find(const _char* text) const {
    if (!mMatch || !text) return WString();
    int found = pcre2_match(mCode, reinterpret_cast<PCRE2_SPTR>(text), StrLen(text), 0, 0, mMatch, _null);
    if (found <= 0) return WString();
    const PCRE2_SIZE* range = pcre2_get_ovector_pointer(mMatch);
    PCRE2_SIZE from = range[0] + mName.Length() + 1;
    return WString(text + from, _dword(range[1] - from));
  }

 private:
  WString mName;
  pcre2_code* mCode = _null;
  pcre2_match_data* mMatch = _null;
};

// An edition names one parameter and its alternative: each pattern is
// compiled once and kept (the lookups come from one thread at a time, the
// lock only keeps two from sharing the match data).
WString FindId(const _char* text, const _char* name) {
  if (!name || !*name) return WString();
  static std::mutex sLock;
  static std::unique_ptr<IdPattern> sPatterns[2];
  static int sNext = 0;
  std::lock_guard<std::mutex> hold(sLock);
  for (const auto& pattern : sPatterns)
    if (pattern && pattern->Name() == name) return pattern->Find(text);
  std::unique_ptr<IdPattern>& slot = sPatterns[sNext];
  sNext = (sNext + 1) % 2;
  slot.reset(new IdPattern(name));
  return slot->Find(text);
}

// The string value of the object's direct member named field; empty when
// there is none (or the field name is empty, or it is not a string).
std::string Member(const rapidjson::Value& object, const WString& field) {
  if (field.Empty() || !object.IsObject()) return std::string();
  std::string key = ToUtf8(field);
  // The first member with the name decides, even if it is not a string and a later duplicate is.
  for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) {
    if (it->name.GetStringLength() == key.size() && key.compare(0, key.size(), it->name.GetString(), key.size()) == 0)
      return it->value.IsString() ? std::string(it->value.GetString(), it->value.GetStringLength()) : std::string();
  }
  return std::string();
}

// Whether arrays and objects nest at most limit deep (brackets inside
// strings do not count).
bool NestingWithin(const std::string& text, int limit) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      if (--depth < 0) return false;  // not JSON either
    }
  }
  return true;
}

// Parse errors leave an empty tree: every value reads as empty. An answer
// nested deeper than any server writes is an error before the parser, which
// recurses, could overflow the user-interface thread's stack.
const int kNestingLimit = 64;
void Parse(rapidjson::Document& document, const std::string& text) {
  if (!NestingWithin(text, kNestingLimit)) {
    Trace(u"[MC] Server data nested deeper than %d, not read", kNestingLimit);
    document.SetNull();
    return;
  }
  document.Parse(text.c_str(), text.size());
  if (document.HasParseError()) document.SetNull();
}

// Both parses begin alike: the status, and nothing more unless it is the
// success value.
bool StatusAccepted(const rapidjson::Value& root, const ServerInfoFields& fields, ServerData& data) {
  // Stored before the comparison, so the caller can read the status of a refused answer too.
  data.infoStatus = PlainValue(Member(root, fields.statusField));
  return data.infoStatus == fields.successValue;
}

// Compares ids only: addresses with different hosts but the same id count as one server.
bool SameServer(const _char* pageUrl, const _char* entryUrl, const ServerInfoFields& fields) {
  WString page = ExtractServerId(pageUrl, fields.idName, fields.idAltName);
  // A page without an id is on no listed server.
  return !page.Empty() && page == ExtractServerId(entryUrl, fields.idName, fields.idAltName);
}

void ReadServerList(const std::string& answer, const ServerInfoFields& fields, const _char* pageUrl,
                    ServerData& data) {
  // Works on the raw answer, from the first '[' to the first ']', and not on the parsed tree.
  size_t open = answer.find('[');
  size_t close = answer.find(']');
  std::string list;
  if (open != std::string::npos && close != std::string::npos && close > open)
    list = answer.substr(open + 1, close - open - 1);
  bool matched = false;
  // Starting at 1 with an empty list skips the loop; starting at 0 would run it once on an empty
  // entry.
  size_t from = list.empty() ? 1 : 0;
  for (bool first = true; from <= list.size(); first = false) {
    size_t at = list.find(",{", from);
    std::string entry = list.substr(from, at == std::string::npos ? std::string::npos : at - from);
    // Steps over both characters of ",{"; after the last entry, size + 1 ends the loop.
    from = at == std::string::npos ? list.size() + 1 : at + 2;
    // The loop's own step clears first, so skipping an entry here does not upset the brace repair
    // of the next one.
    if (entry.size() > kEntryBytes) continue;
    // The split takes the brace that opens every entry after the first.
    if (!first) entry.insert(0, "{");
    rapidjson::Document document;
    Parse(document, entry);
    WString name = TextValue(Member(document, fields.listNameField));
    WString url = PlainValue(Member(document, fields.listUrlField));
    if (name.Empty() || url.Empty()) continue;
    // Names and addresses are appended in pairs, since callers use one index for both arrays.
    data.serverNames.Append(name);
    data.serverUrls.Append(url);
    if (SameServer(pageUrl, url, fields)) data.serverName = name;
    if (name == data.serverName) matched = true;
  }
  // A known server name that the list lacks is added with the page's own address.
  if (!matched && !data.serverName.Empty()) {
    data.serverNames.Append(data.serverName);
    data.serverUrls.Append(WString(pageUrl));
  }
}

// Length of the valid UTF-8 sequence at p (at most n bytes), 0 when none.
size_t Utf8Sequence(const unsigned char* p, size_t n, _dword& code) {
  unsigned char c = p[0];
  size_t length;
  _dword min;
  if (c < 0x80) { code = c; return 1; }
  if ((c & 0xE0) == 0xC0) { length = 2; code = c & 0x1F; min = 0x80; }
  else if ((c & 0xF0) == 0xE0) { length = 3; code = c & 0x0F; min = 0x800; }
  else if ((c & 0xF8) == 0xF0) { length = 4; code = c & 0x07; min = 0x10000; }
  else return 0;
  // Must precede the loop below, which would otherwise read past the end of a truncated sequence.
  if (length > n) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    code = (code << 6) | (p[i] & 0x3F);
  }
  // Refuses overlong forms, surrogates and values beyond Unicode: C0 80 decodes to 0, below the
  // two-byte minimum of 0x80.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

WString ExtractServerId(const _char* text, const _char* name, const _char* alt) {
  WString id = FindId(text, name);
  return id.Empty() ? FindId(text, alt) : id;
}

WString ServerInfoRequestUrl(const _char* urlTemplate, const _char* name, const _char* alt,
                             const _char* pageUrl, const _char* signTemplate) {
  WString url = urlTemplate ? urlTemplate : u"";
  if (url.Empty() || !name || !*name) return url;
  bool signedRequest = signTemplate && *signTemplate;
  WString id = ExtractServerId(pageUrl, name, alt);
  // A signed request needs the prefix in both address and signature: "12" becomes "S12", while
  // "S12" stays.
  if (signedRequest && !id.StartsWith(u"S")) id = WString(u"S") + id;
  WString placeholder = Format(u"{%ls}", name);
  url = ReplaceAll(url, placeholder, id);
  if (signedRequest) {
    // Hashes the sign template with the same id already filled in, as UTF-8 bytes.
    std::string signText = ToUtf8(ReplaceAll(signTemplate, placeholder, id));
    url = ReplaceAll(url, u"{sign}", DigestToText(Md5(signText.data(), signText.size())));
  }
  return url;
}

// Returns the first non-blank part between slashes that does not begin with "http": "http:", "",
// "host", "x" gives "host". A port stays attached.
WString CookieHost(const _char* address) {
  Array<WString> parts = Split(address ? address : u"", u"/");
  for (_dword i = 0; i < parts.Length(); ++i) {
    WString part = parts[i];
    part.Trim(u" \t");
    if (!part.Empty() && !part.StartsWithNoCase(u"http")) return part;
  }
  return WString();
}

bool UsesFullParse(const ServerInfoFields& fields) {
  return fields.signTemplate.Empty() || !fields.userNameField.Empty();
}

bool FullParse(const std::string& answer, const ServerInfoFields& fields, const _char* pageUrl, ServerData& data) {
  rapidjson::Document root;
  Parse(root, answer);
  if (!StatusAccepted(root, fields, data)) return false;
  const rapidjson::Value* values = &root;
  // With a flag field configured, values come from the root. Without one, a "data" member supplies
  // them and its presence sets the flag to "1".
  if (!fields.imFlagField.Empty()) {
    data.imFlag = PlainValue(Member(root, fields.imFlagField));
  } else if (root.IsObject() && root.HasMember("data")) {
    values = &root["data"];
    data.imFlag = u"1";
  }
  data.imUrl = PlainValue(Member(*values, fields.imUrlField));
  data.userName = TextValue(Member(*values, fields.userNameField));
  // A name already present wins over the answer's, though a list match below can still replace it.
  if (data.serverName.Empty()) data.serverName = TextValue(Member(*values, fields.serverNameField));
  data.logoutUrl = PlainValue(Member(*values, fields.logoutField));
  if (data.serverNames.Length() == 0) {
    ReadServerList(answer, fields, pageUrl, data);
  } else {
    // A list from earlier is kept as it is; only the current name is chosen again, from the first
    // entry with the page's id.
    for (_dword i = 0; i < data.serverUrls.Length(); ++i) {
      if (SameServer(pageUrl, data.serverUrls[i], fields)) {
        data.serverName = data.serverNames[i];
        break;
      }
    }
  }
  return true;
}

bool ShortParse(const std::string& answer, const ServerInfoFields& fields, ServerData& data) {
  rapidjson::Document root;
  Parse(root, answer);
  if (!StatusAccepted(root, fields, data)) return false;
  // Searching from 1 passes the outer brace: in {"s":"1","d":{"u":"x"}} the inner object spans
  // positions 13 to 21.
  size_t open = answer.size() > 1 ? answer.find('{', 1) : std::string::npos;
  size_t close = open == std::string::npos ? open : answer.find('}', open);
  // Still a success, because the status was accepted; imUrl keeps its earlier value.
  if (close == std::string::npos || close - open + 1 > kEntryBytes) return true;
  rapidjson::Document inner;
  Parse(inner, answer.substr(open, close - open + 1));
  data.imUrl = PlainValue(Member(inner, fields.imUrlField));
  return true;
}

WString PlainValue(const std::string& bytes) {
  WString text = FromAnsi(bytes);
  return text.Length() > kValueChars ? text.Left(kValueChars) : text;
}

WString TextValue(const std::string& bytes) {
  WString out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    _dword code = 0;
    size_t length = Utf8Sequence(p + i, n - i, code);
    if (!length) {
      // A byte that starts no valid sequence becomes the character of the same value, and decoding
      // resumes at the next byte.
      out += _char(p[i]);
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      // Splits into a surrogate pair: 0x1F600 leaves 0xF600, giving 0xD83D and 0xDE00.
      code -= 0x10000;
      out += _char(0xD800 + (code >> 10));
      out += _char(0xDC00 + (code & 0x3FF));
    } else {
      out += _char(code);
    }
    i += length;
  }
  return out;
}

}  // namespace Zarvo
