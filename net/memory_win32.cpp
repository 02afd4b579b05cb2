#include "memory_platform.h"

namespace Zarvo {
namespace MemoryPlatform {

// Windows has no call that commits pages for writing without touching them.
bool PopulateForWriting(void*, size_t) { return false; }
bool CanPopulate() { return false; }
// Large pages need a privilege players do not have.
void PreferLargePages(void*, size_t) {}

}  // namespace MemoryPlatform
}  // namespace Zarvo
