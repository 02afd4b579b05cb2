#include "item_name.h"

#include "core/format.h"

namespace Zarvo {

WString KeyName(const NameKey& key) {
  return Format(u"<%.8x%.8x%.8x%.8x", key.mHash1, key.mHash2, key.mHash3, 0u);
}

static int HexValue(_char c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The four words of a key-form name; false when it is not one.
static bool ParseKeyName(const _char* name, _dword words[4]) {
  if (!name || name[0] != u'<') return false;
  for (int w = 0; w < 4; ++w) {
    _dword value = 0;
    for (int i = 0; i < 8; ++i) {
      int digit = HexValue(name[1 + w * 8 + i]);
      if (digit < 0) return false;  // also stops at the terminator
      value = (value << 4) | _dword(digit);
    }
    words[w] = value;
  }
  return name[kKeyNameLength] == 0;
}

bool ResolveItemName(const _char* name, NameKey& key, WString* storedName) {
  if (!name) return false;
  if (name[0] == u'<') {
    // Keys have three words; a fourth that is not 0 names nothing.
    _dword words[4];
    if (!ParseKeyName(name, words) || words[3] != 0) return false;
    key.mHash1 = words[0];
    key.mHash2 = words[1];
    key.mHash3 = words[2];
    if (storedName) storedName->Clear();
    return true;
  }
  key = MakeNameKey(name);
  if (storedName) *storedName = name;
  return true;
}

}  // namespace Zarvo
