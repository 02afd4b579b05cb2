/*
 * Each byte is the top eight bits of one xorshift step started from the seed, so equal seeds
 * always give equal contents.
 */
#include "item_content.h"

namespace StorageTest {

_dword NextRandom(_dword& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

std::string Content(_dword seed, _dword length) {
  std::string s(length, '\0');
  _dword state = seed * 2654435761u + 1;
  if (!state) state = 1;
  for (_dword i = 0; i < length; ++i) s[i] = char(NextRandom(state) >> 24);
  return s;
}

}  // namespace StorageTest
