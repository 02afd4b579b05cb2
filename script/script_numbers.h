// How Lua numbers become native integers, shared by the argument getters,
// the Variable reader and the typed adapters.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/base.h"

namespace Zarvo {

// The nearest integer (ties to even), then its low 32 bits.
inline _dword NumberToBits32(double n) {
  if (!std::isfinite(n)) return 0;
  double r = std::nearbyint(n);
  double m = std::fmod(r, 4294967296.0);
  if (m < 0) m += 4294967296.0;
  return _dword(m);
}

// Truncation toward zero, saturating; NaN gives 0.
inline _large NumberToInt64(double n) {
  if (n != n) return 0;
  if (n >= 9223372036854775807.0) return INT64_MAX;
  if (n <= -9223372036854775808.0) return INT64_MIN;
  return _large(n);
}

inline _qword NumberToUInt64(double n) {
  if (n != n) return 0;
  if (n < 0) return _qword(NumberToInt64(n));
  if (n >= 18446744073709551615.0) return UINT64_MAX;
  return _qword(n);
}

// Integers handed to Lua: 32-bit values and the low 32 bits of 64-bit ones
// arrive as signed 32-bit numbers.
inline int32_t PushedLow32(_qword value) { return int32_t(_dword(value)); }

}  // namespace Zarvo
