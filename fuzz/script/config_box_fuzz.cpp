// The boxed configuration reader on arbitrary bytes: it must never read past
// the buffer, and what it reads must write back to a box that reads the same.
#include <cstdlib>
#include <string>

#include "script/config_box.h"

using namespace Zarvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  ConfigTree* tree = ReadConfigBox(data, _dword(size));
  if (!tree) return 0;
  std::string image = WriteConfigBox(*tree, "box");
  ConfigTree* again = ReadConfigBox(image.data(), _dword(image.size()));
  if (!again || again->mName != "box" || !SameConfigNodes(tree->mRoot, again->mRoot)) std::abort();
  _dword count = ConfigStringCount(*tree);
  if (ConfigStringCount(*again) != count) std::abort();
  for (_dword i = 0; i < count; ++i)
    if (ConfigString(*tree, i) != ConfigString(*again, i)) std::abort();
  delete again;
  delete tree;
  return 0;
}
