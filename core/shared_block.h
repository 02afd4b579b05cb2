// Reference-counted byte block with a hidden 8-byte header (tag, count).
#pragma once

#include "base.h"

namespace Zarvo {

// Returns the bytes the caller sees; count starts at 1. Null on failure.
_byte* SharedBlockCreate(_dword bytes);
void SharedBlockAddRef(_byte* block);
// Frees the block when its count reaches 0; true when it did.
bool SharedBlockRelease(_byte* block);

}  // namespace Zarvo
