#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "memory_platform.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace Zarvo {
namespace MemoryPlatform {

bool PopulateForWriting(void* bytes, size_t length) {
  static const uintptr_t kPage = uintptr_t(sysconf(_SC_PAGESIZE));
  uintptr_t start = (uintptr_t(bytes) + kPage - 1) & ~(kPage - 1);
  uintptr_t end = (uintptr_t(bytes) + length) & ~(kPage - 1);
  if (end <= start) return true;
  return madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE) == 0;
}

bool CanPopulate() { return true; }

void PreferLargePages(void* bytes, size_t length) {
  // Transparent huge pages are 2 MiB on the systems we run on; only whole
  // aligned ones inside the block can be backed by them.
  const uintptr_t kLarge = uintptr_t(2) << 20;
  uintptr_t start = (uintptr_t(bytes) + kLarge - 1) & ~(kLarge - 1);
  uintptr_t end = (uintptr_t(bytes) + length) & ~(kLarge - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace MemoryPlatform
}  // namespace Zarvo
