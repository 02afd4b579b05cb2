// Arbitrary text as a page's param elements ("name\tvalue" lines) and as
// the "cdnip" host list: the split, the scan and the attempt address hold
// together for any text.
#include <cstdlib>
#include <string>

#include "core/strings.h"
#include "game/loader_rules.h"

using namespace Zarvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  WString text = FromUtf8(reinterpret_cast<const char*>(data), _dword(size));
  // Page texts reach the rules as C strings: no NUL inside.
  text.Replace(u'\0', u' ');
  Array<GameParameter> pairs;
  Array<WString> hosts;
  _dword start = 0;
  while (start <= text.Length()) {
    _dword end = text.IndexOf(u'\n', start);
    if (end == WString::npos) end = text.Length();
    WString line = text.SubString(start, end - start);
    _dword tab = line.IndexOf(u'\t');
    WString name = tab == WString::npos ? line : line.Left(tab);
    WString value = tab == WString::npos ? WString() : line.SubString(tab + 1);
    GameParameter p = SplitGameParameter(name, value, &hosts);
    if (value.IndexOf(u'=') != WString::npos && p.name.IndexOf(u'=') != WString::npos) std::abort();
    pairs.Append(p);
    start = end + 1;
  }
  ParameterScan scan = ScanGameParameters(pairs);
  if (scan.complete && (scan.digest.Empty() || scan.url.Empty())) std::abort();
  WString host = UrlHost(text);
  for (_dword i = 0; i < 3; ++i) {
    WString url = AttemptUrl(text, host, i, hosts);
    if (!url.EndsWith(u"?pv=10004")) std::abort();
  }
  WithPluginVersion(text);
  return 0;
}
