// The engine's linear congruential generator (the classic MSVC rand()).
#pragma once

#include "base.h"

namespace Zarvo {

void SeedRandom(_dword seed);
// seed = seed * 214013 + 2531011; returns (seed >> 16) & 0x7FFF.
_dword Random();

}  // namespace Zarvo
