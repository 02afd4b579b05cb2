#include "upgrade_rules.h"

#include "core/format.h"
#include "core/shell.h"
#include "core/text_reader.h"

namespace Zarvo {

bool UpgradeDisabledByConfig(const _byte* bytes, _dword length) {
  if (!bytes || !length) return false;
  TextReader reader(bytes, length);
  WString text = reader.ReadRest();
  _dword end = text.IndexOf(u'\n');
  _dword cr = text.IndexOf(u'\r');
  // Ends the line at whichever break comes first. With "a", CR, LF, end goes from 2 to 1, leaving
  // "a". With no break, the whole text is searched.
  if (cr < end) end = cr;
  return text.Left(end).IndexOf(u"noautoupgrade") != WString::npos;
}

bool IsDigestText(const _char* text) {
  if (!text) return false;
  _dword n = 0;
  for (; text[n]; ++n) {
    _char c = text[n];
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    // Stops at the 33rd digit, so an overlong text is not read to its end.
    if (!hex || n >= 32) return false;
  }
  return n == 32;
}

WString NewExecutablePath(const _char* profile, const _char* appName, const _char* digest) {
  return Format(u"%ls\\zarvo\\%ls\\%ls[%ls].exe", profile, appName, appName, digest);
}

WString CopyRelayCommand(const _char* newPath, const _char* passArgs, const _char* oldPath) {
  WString line = QuotedPath(newPath);
  if (passArgs && *passArgs) line += Format(u" %ls", passArgs);
  line += Format(u" /copy %ls", oldPath);
  return line;
}

bool StallEnded(float progress, _dword& stallStart, _dword nowMs) {
  if (progress != 0.0f && progress != 0.5f) {
    stallStart = 0;
    return false;
  }
  // 0 means "no stall"; a tick that happens to be 0 counts as 1.
  if (stallStart == 0) stallStart = nowMs ? nowMs : 1;
  // Unsigned subtraction survives the counter's wrap: a start of 4294967000 and a now of 4705 give
  // 5001, which is over the limit.
  return _dword(nowMs - stallStart) > kStallLimitMs;
}

}  // namespace Zarvo
