// Deterministic item contents, shared by the tests and the crash helper.
#pragma once

#include <string>

#include "core/base.h"

namespace StorageTest {

_dword NextRandom(_dword& state);  // xorshift; state must not be 0
std::string Content(_dword seed, _dword length);

}  // namespace StorageTest
