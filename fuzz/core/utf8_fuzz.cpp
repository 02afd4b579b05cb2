// The UTF-8 codec: decoding never overruns, and what it decodes encodes back
// to bytes that decode to the same text.
#include <cstring>
#include <vector>

#include "core/log.h"
#include "core/strings.h"

using namespace Zarvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Log().mEnabled = false;
  const char* bytes = reinterpret_cast<const char*>(data);
  WString text = FromUtf8(bytes, _dword(size));
  std::string back = ToUtf8(text, text.Length());
  WString again = FromUtf8(back.data(), _dword(back.size()));
  if (!(again == text)) __builtin_trap();
  // Bounded buffers: always terminated, never longer than size - 1.
  for (_dword cap : {1u, 2u, 7u}) {
    std::vector<_char> w(cap);
    bool cut = false;
    _dword n = FromUtf8(bytes, _dword(size), w.data(), cap, &cut);
    if (n >= cap || w[n] != 0) __builtin_trap();
    std::vector<char> b(cap);
    n = ToUtf8(text, text.Length(), b.data(), cap, &cut);
    if (n >= cap || b[n] != 0) __builtin_trap();
  }
  return 0;
}
