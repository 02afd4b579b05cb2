/*
 * Collects tables in a function-local static, so generated initialisers can register before this
 * file's own have run.
 */
#include "resource_table.h"

#include <vector>

namespace Zarvo {

std::vector<std::pair<const ResourceEntry*, size_t>>& ResourceTables() {
  static std::vector<std::pair<const ResourceEntry*, size_t>> tables;
  return tables;
}

void RegisterResourceTable(const ResourceEntry* entries, size_t count) { ResourceTables().emplace_back(entries, count); }

}  // namespace Zarvo
