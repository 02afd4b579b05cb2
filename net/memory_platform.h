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

}  // namespace MemoryPlatform
}  // namespace Zarvo
