// Preparing large blocks of fresh memory for writing.
#pragma once

#include <cstddef>

namespace Zarvo {
namespace MemoryPlatform {

// Maps the pages of the range for writing without changing their contents,
// so a writer on another thread meets no page faults. Safe while that
// writer runs. False when the system cannot do it.
bool PopulateForWriting(void* bytes, size_t length);
// False where PopulateForWriting never works.
bool CanPopulate();
// Asks for the range to be backed by large pages where the system offers
// them: a few hundred faults instead of one per 4 KiB page when the block is
// first written. Call before anything touches the range; a hint only.
void PreferLargePages(void* bytes, size_t length);

}  // namespace MemoryPlatform
}  // namespace Zarvo
