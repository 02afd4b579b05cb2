// Arbitrary bytes as a downloaded block list: every record is read within
// the bytes, and the verdict agrees with the records.
#include <cstdlib>

#include "game/loader_rules.h"

using namespace Zarvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  Array<BlockRecord> records = ParseBlockList(data, _dword(size));
  if (size >= 16 && records.Length() == 0) std::abort();
  size_t text = 0;
  for (const BlockRecord& r : records) text += r.message.Length() * 2;
  if (records.Length() * 16 + text > size) std::abort();
  if (records.Length() > 0) {
    WString message;
    if (!BlockListVerdict(data, _dword(size), records[0].digest, u"x", message)) std::abort();
  }
  return 0;
}
