// The native build's stand-in for executable resources: a table generated at
// build time from the same resource list that feeds windres.
#pragma once

#include <cstddef>

namespace Zarvo {

struct ResourceEntry {
  const char* mName;   // as listed; looked up without regard to case
  const char* mType;   // "ZARVORES" unless the list says otherwise
  const unsigned char* mBytes;
  unsigned mLength;
};

// Called by the generated table's static initialiser.
void RegisterResourceTable(const ResourceEntry* entries, size_t count);

}  // namespace Zarvo
