/*
 * Converts between a boxed byte image and a ConfigTree. ReadConfigBox checks the magic and name,
 * pushes the strings onto the side interpreter's stack, then lets Reader build the nodes
 * recursively; WriteConfigBox emits the same parts in the same order. The strings exist only as
 * stack slots from 2 up, so code that leaves other values on that stack upsets ConfigStringCount
 * and ConfigString. Input that ends after the name yields a shorter tree, while excess nesting
 * yields none.
 */
#include "script/config_box.h"

#include <cstring>

#include <lua.hpp>

namespace Zarvo {

ConfigNode::~ConfigNode() {
  for (ArrayEntry& e : mArray) delete e.mChild;
  for (HashEntry& e : mHash) delete e.mChild;
}

ConfigTree::~ConfigTree() {
  if (mSide) lua_close(mSide);
}

bool IsConfigBox(const void* bytes, _dword length) {
  return bytes && length >= 4 && std::memcmp(bytes, kConfigMagic, 4) == 0;
}

namespace {

// Assembled byte by byte, so host byte order and alignment do not matter: 2C 01 00 00 gives 44 +
// 256 = 300.
_dword ReadWord(const _byte* p) { return _dword(p[0]) | _dword(p[1]) << 8 | _dword(p[2]) << 16 | _dword(p[3]) << 24; }
void PutWord(_byte* p, _dword v) {
  p[0] = _byte(v);
  p[1] = _byte(v >> 8);
  p[2] = _byte(v >> 16);
  p[3] = _byte(v >> 24);
}

struct Reader {
  const _byte* mBytes;
  _dword mLength;
  _dword mPos;
  bool mEnded = false;  // the data ran out: everything stops, without error

  bool Has(_dword count) {
    // mPos stays at or below mLength, so the subtraction cannot wrap, as mPos + count could for a
    // huge count. With 100 bytes and mPos 90, Has(24) compares 24 with 10 and ends the reading for
    // good.
    if (mEnded || count > mLength - mPos) {
      mEnded = true;
      return false;
    }
    return true;
  }

  // False only for nesting beyond the limit.
  bool Node(ConfigNode& node, _dword depth) {
    if (depth > kConfigMaxDepth) return false;
    if (!Has(24)) return true;
    std::memcpy(node.mHeader, mBytes + mPos, 24);
    mPos += 24;
    _dword a = ReadWord(node.mHeader), h = ReadWord(node.mHeader + 4);
    // The counts come from the data; entries are appended one at a time, so an exaggerated count
    // runs into the end of the data instead of reserving memory up front.
    for (_dword i = 0; i < a && !mEnded; ++i) {
      if (!Has(1)) break;
      ConfigNode::ArrayEntry entry;
      entry.mType = mBytes[mPos++];
      if (entry.mType == 4) {
        if (!Has(24)) break;
        entry.mChild = new ConfigNode;
        // Appended before the recursion so that the tree owns the child and deletes it if the
        // nesting limit is hit.
        node.mArray.Append(entry);
        if (!Node(*entry.mChild, depth + 1)) return false;
      } else {
        if (!Has(8)) break;
        std::memcpy(entry.mValue, mBytes + mPos, 8);
        mPos += 8;
        node.mArray.Append(entry);
      }
    }
    for (_dword i = 0; i < h && !mEnded; ++i) {
      if (!Has(24)) break;
      ConfigNode::HashEntry entry;
      std::memcpy(entry.mRaw, mBytes + mPos, 24);
      mPos += 24;
      if (entry.mRaw[21] == 4) {
        if (!Has(24)) break;
        entry.mChild = new ConfigNode;
        node.mHash.Append(entry);
        if (!Node(*entry.mChild, depth + 1)) return false;
      } else {
        node.mHash.Append(entry);
      }
    }
    // Corrects the counts to what was read: a header claiming 5 array entries whose data ends
    // after 3 is stored with 3 and 0.
    PutWord(node.mHeader, node.mArray.Length());
    PutWord(node.mHeader + 4, node.mHash.Length());
    return true;
  }
};

// Pushes the string unless an equal one already has a slot. False when the
// side interpreter's stack cannot take another slot.
bool AddString(lua_State* side, int seen, const char* bytes, size_t length) {
  lua_pushlstring(side, bytes, length);
  lua_pushvalue(side, -1);
  lua_rawget(side, seen);
  bool known = !lua_isnil(side, -1);
  lua_pop(side, 1);
  if (known) {
    lua_pop(side, 1);
    return true;
  }
  // Covers the two temporary pushes below and, once they are gone, the two at the start of the
  // next call.
  if (!lua_checkstack(side, 4)) {
    lua_pop(side, 1);
    return false;
  }
  // The string stays where it is: its slot is the current top (below seen's copy).
  lua_pushvalue(side, -1);
  lua_pushboolean(side, 1);
  lua_rawset(side, seen);
  return true;
}

void WriteNode(std::string& out, const ConfigNode& node) {
  _byte header[24];
  std::memcpy(header, node.mHeader, 24);
  PutWord(header, node.mArray.Length());
  PutWord(header + 4, node.mHash.Length());
  out.append(reinterpret_cast<const char*>(header), 24);
  for (const ConfigNode::ArrayEntry& e : node.mArray) {
    // Type 4 announces a nested node to the reader, so an entry without a child is written as type
    // 0 with its 8 value bytes.
    out.push_back(char(e.mChild ? 4 : (e.mType == 4 ? 0 : e.mType)));
    if (e.mChild) WriteNode(out, *e.mChild);
    else out.append(reinterpret_cast<const char*>(e.mValue), 8);
  }
  for (const ConfigNode::HashEntry& e : node.mHash) {
    _byte raw[24];
    std::memcpy(raw, e.mRaw, 24);
    // The same rule for byte 21, applied to a copy so that the tree stays unchanged.
    if (!e.mChild && raw[21] == 4) raw[21] = 0;
    if (e.mChild) raw[21] = 4;
    out.append(reinterpret_cast<const char*>(raw), 24);
    if (e.mChild) WriteNode(out, *e.mChild);
  }
}

void AppendWord(std::string& out, _dword v) {
  _byte b[4];
  PutWord(b, v);
  out.append(reinterpret_cast<const char*>(b), 4);
}

}  // namespace

ConfigTree* ReadConfigBox(const void* data, _dword length) {
  if (!IsConfigBox(data, length) || length < 8) return _null;
  const _byte* bytes = static_cast<const _byte*>(data);
  _dword nameLength = ReadWord(bytes + 4);
  if (nameLength > length - 8) return _null;
  ConfigTree* tree = new ConfigTree;
  tree->mName.assign(reinterpret_cast<const char*>(bytes + 8), nameLength);
  tree->mSide = luaL_newstate();
  if (!tree->mSide) {
    delete tree;
    return _null;
  }
  lua_State* side = tree->mSide;
  void* holder = lua_newuserdata(side, 12);  // slot 1: carries the tree
  std::memset(holder, 0, 12);
  std::memcpy(holder, &tree, sizeof(tree) <= 12 ? sizeof(tree) : 12);
  lua_newtable(side);  // strings seen so far, removed below
  int seen = lua_gettop(side);
  Reader reader{bytes, length, 8 + nameLength};
  bool ok = true;
  for (;;) {
    if (!reader.Has(4)) break;
    _dword n = ReadWord(bytes + reader.mPos);
    reader.mPos += 4;
    // Tested before Has, which would take the end mark for a length and stop the reading before
    // the root node.
    if (n == 0xFFFFFFFFu) break;
    if (!reader.Has(n)) break;
    if (!AddString(side, seen, reinterpret_cast<const char*>(bytes + reader.mPos), n)) {
      ok = false;
      break;
    }
    reader.mPos += n;
  }
  // The table sat in slot 2 and the strings from 3 up; removing it moves them to 2 and up, where
  // ConfigStringCount looks.
  lua_remove(side, seen);
  // If the data ended among the strings, the root stays empty and the tree is still returned.
  if (ok && !reader.mEnded) ok = reader.Node(tree->mRoot, 0);
  if (!ok) {
    delete tree;
    return _null;
  }
  lua_gc(side, LUA_GCCOLLECT, 0);
  return tree;
}

std::string WriteConfigBox(const ConfigTree& tree, const char* name) {
  std::string out(reinterpret_cast<const char*>(kConfigMagic), 4);
  std::string stored = name ? name : "";
  size_t g = stored.find("_G.");
  if (g != std::string::npos) stored.erase(g, 3);
  AppendWord(out, _dword(stored.size()));
  out += stored;
  _dword count = ConfigStringCount(tree);
  for (_dword i = 0; i < count; ++i) {
    std::string s = ConfigString(tree, i);
    AppendWord(out, _dword(s.size()));
    out += s;
  }
  AppendWord(out, 0xFFFFFFFFu);
  WriteNode(out, tree.mRoot);
  return out;
}

_dword ConfigStringCount(const ConfigTree& tree) {
  if (!tree.mSide) return 0;
  int top = lua_gettop(tree.mSide);
  _dword n = 0;
  for (int slot = 2; slot <= top && lua_type(tree.mSide, slot) == LUA_TSTRING; ++slot) ++n;
  return n;
}

std::string ConfigString(const ConfigTree& tree, _dword index) {
  if (!tree.mSide || index >= ConfigStringCount(tree)) return std::string();
  size_t length = 0;
  const char* s = lua_tolstring(tree.mSide, int(index) + 2, &length);
  return std::string(s, length);
}

bool SameConfigNodes(const ConfigNode& a, const ConfigNode& b) {
  if (std::memcmp(a.mHeader, b.mHeader, 24) != 0) return false;
  if (a.mArray.Length() != b.mArray.Length() || a.mHash.Length() != b.mHash.Length()) return false;
  // Entries are compared by position, so equal entries in another order count as different. An
  // array entry with a child ignores its value cell.
  for (_dword i = 0; i < a.mArray.Length(); ++i) {
    const ConfigNode::ArrayEntry &x = a.mArray[i], &y = b.mArray[i];
    if (x.mType != y.mType || (!x.mChild) != (!y.mChild)) return false;
    if (x.mChild ? !SameConfigNodes(*x.mChild, *y.mChild) : std::memcmp(x.mValue, y.mValue, 8) != 0) return false;
  }
  for (_dword i = 0; i < a.mHash.Length(); ++i) {
    const ConfigNode::HashEntry &x = a.mHash[i], &y = b.mHash[i];
    if (std::memcmp(x.mRaw, y.mRaw, 24) != 0 || (!x.mChild) != (!y.mChild)) return false;
    if (x.mChild && !SameConfigNodes(*x.mChild, *y.mChild)) return false;
  }
  return true;
}

}  // namespace Zarvo
