#include "system.h"

#include <thread>

#include "format.h"
#include "strings.h"

namespace Zarvo {

_dword WindowsVersionCode(_dword major, _dword minor) {
  if (major == 5) return minor == 0 ? 1 : minor == 1 ? 2 : 3;
  if (major == 6) return minor == 0 ? 4 : 5;
  return 0;
}

static std::thread::id sMainThread;
void MarkMainThread() { sMainThread = std::this_thread::get_id(); }
bool IsMainThread() { return std::this_thread::get_id() == sMainThread; }

_qword TicksFrequency();  // per platform

double TicksToMs(_qword start, _qword end) {
  _qword frequency = TicksFrequency();
  if (frequency == 0) return 0;
  // The signed difference makes an end before the start come out negative.
  return double(_large(end - start)) / double(frequency) * 1000.0;
}

bool SetEnvWord(_dword value, const _char* name) { return SetEnv(name, Format(u"%.8x", value)); }

bool GetEnvHex(const _char* name, _dword& value) {
  WString text;
  if (!GetEnv(name, text)) return false;
  // A variable without leading hexadecimal digits gives 0; a missing one leaves value untouched.
  value = ParseHex(text);
  return true;
}

bool InUserProfile(const _char* path) {
  WString profile = GetUserProfileDir(), p(path ? path : u"");
  profile.Replace(u'/', u'\\');
  p.Replace(u'/', u'\\');
  profile.TrimRight(u"\\");
  return !profile.Empty() && (p.EqualsNoCase(profile) || p.StartsWithNoCase(profile + u"\\"));
}

WString QuoteArgument(const _char* argument) {
  WString a(argument ? argument : u"");
  bool plain = !a.Empty();
  for (_dword i = 0; i < a.Length() && plain; ++i)
    if (a[i] == u' ' || a[i] == u'\t' || a[i] == u'"' || a[i] == u'\n' || a[i] == u'\v') plain = false;
  if (plain) return a;
  WString quoted(u"\"");
  _dword backslashes = 0;
  for (_dword i = 0; i < a.Length(); ++i) {
    if (a[i] == u'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    _dword n = a[i] == u'"' ? backslashes * 2 + 1 : backslashes;
    for (_dword k = 0; k < n; ++k) quoted += u'\\';
    quoted += a[i];
    backslashes = 0;
  }
  for (_dword k = 0; k < backslashes * 2; ++k) quoted += u'\\';
  quoted += u'"';
  return quoted;
}

}  // namespace Zarvo
