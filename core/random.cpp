/*
 * Steps one shared seed, initially 0, whose first result is 38.
 */
#include "random.h"

namespace Zarvo {

static _dword sSeed = 0;

void SeedRandom(_dword seed) { sSeed = seed; }

_dword Random() {
  sSeed = sSeed * 214013u + 2531011u;
  return (sSeed >> 16) & 0x7FFF;
}

}  // namespace Zarvo
