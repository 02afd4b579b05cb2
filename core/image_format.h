// Recognising image formats by their first bytes.
#pragma once

#include <cstring>

#include "base.h"

namespace Zarvo {

// Whether the bytes begin with the PNG signature.
inline bool HasPngSignature(const _byte* bytes, _dword length) {
  static const _byte kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return bytes && length >= 8 && std::memcmp(bytes, kSignature, 8) == 0;
}

}  // namespace Zarvo
