// Item names and keys. An item is found by the three name hashes of its name;
// "<" and 32 hex digits (the four key words, the last one 0) name a key
// directly. Enumeration reports every item in that key form.
#pragma once

#include "core/digest.h"

namespace Zarvo {

const _dword kKeyNameLength = 33;

// "<%.8x%.8x%.8x%.8x" of the three hashes and 0.
WString KeyName(const NameKey& key);
// The key of a plain or key-form name and the name stored with the item
// (empty for key-form names). False for a name that starts with "<" but is
// no valid key form.
bool ResolveItemName(const _char* name, NameKey& key, WString* storedName);

}  // namespace Zarvo
