/*
 * Builds version codes, thread checks, tick durations and hexadecimal environment values on top of
 * the per-platform functions.
 */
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

}  // namespace Zarvo
