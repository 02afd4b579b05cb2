// Arbitrary bytes read as text in every way the reader offers.
#include "core/log.h"
#include "core/text_reader.h"

using namespace Zarvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Log().mEnabled = false;
  for (int mode = 0; mode < 3; ++mode) {
    TextReader reader(data, _dword(size));
    reader.SetStopAfterLineFeed(mode == 1);
    WString s;
    for (int i = 0; i < 100000; ++i) {
      bool more = (mode == 2) ? reader.ReadToken(s) : reader.ReadLine(s);
      if (!more) break;
      reader.AtEnd();
    }
    reader.ReadRest();
  }
  return 0;
}
