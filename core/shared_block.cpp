/*
 * Hands out pointers 8 bytes into each allocation; AddRef and Release step back 8 to check the tag
 * and change the count. The count is a plain integer, so threads sharing a block must serialise
 * these calls.
 */
#include "shared_block.h"

#include "log.h"

namespace Zarvo {

static const _dword kTag = 0x4642544E;

_byte* SharedBlockCreate(_dword bytes) {
  _byte* realbuffer = static_cast<_byte*>(Alloc(size_t(bytes) + 8));
  if (!realbuffer) return _null;
  reinterpret_cast<_dword*>(realbuffer)[0] = kTag;
  reinterpret_cast<_dword*>(realbuffer)[1] = 1;
  return realbuffer + 8;
}

void SharedBlockAddRef(_byte* block) {
  if (!block) return;
  _byte* realbuffer = block - 8;
  if (!ZASSERT(( (_dword*) realbuffer )[0] == 0x4642544E)) return;
  if (!ZASSERT(( (_dword*) realbuffer )[1] >= 1)) return;
  ++reinterpret_cast<_dword*>(realbuffer)[1];
}

bool SharedBlockRelease(_byte* block) {
  if (!block) return false;
  _byte* realbuffer = block - 8;
  if (!ZASSERT(( (_dword*) realbuffer )[0] == 0x4642544E)) return false;
  if (!ZASSERT(( (_dword*) realbuffer )[1] >= 1)) return false;
  // A count of 2 drops to 1 and gives false; 1 drops to 0 and frees.
  if (--reinterpret_cast<_dword*>(realbuffer)[1] > 0) return false;
  reinterpret_cast<_dword*>(realbuffer)[0] = 0;
  Free(realbuffer);
  return true;
}

}  // namespace Zarvo
