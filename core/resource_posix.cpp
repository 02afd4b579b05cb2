// Resources of the native build come from the generated tables.
#include <vector>

#include "file.h"
#include "resource_table.h"
#include "strings.h"

namespace Zarvo {

// Not declared in resource_table.h, so keep this in step with resource.cpp.
std::vector<std::pair<const ResourceEntry*, size_t>>& ResourceTables();

// The first entry matching in type and name wins, in registration order; module is not used.
bool LoadResourceData(void* module, const _char* name, FileData& data) {
  if (!name || !name[0]) return false;
  for (const auto& table : ResourceTables()) {
    for (size_t i = 0; i < table.second; ++i) {
      const ResourceEntry& e = table.first[i];
      if (StrCmpNoCase(FromUtf8(e.mType), u"ZARVORES") != 0) continue;
      if (StrCmpNoCase(FromUtf8(e.mName), name) != 0) continue;
      // An empty match ends the search and counts as missing.
      if (e.mLength == 0) return false;
      return data.Assign(e.mBytes, e.mLength);
    }
  }
  return false;
}

}  // namespace Zarvo
