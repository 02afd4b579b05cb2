// Boxed configuration files ("LUC1"): a serialised table tree whose strings
// live in a side interpreter. Only the container layout is fixed here; what
// the node type codes and value cells mean belongs to the script library
// "__luaconf" that turns a tree into tables. All integers are little-endian:
//
//   "LUC1", name length n (u32), n bytes of name,
//   strings: { length (u32), bytes }... ended by length 0xFFFFFFFF,
//   root node.
//
// A node is a 24-byte header (array count a, entry count h, 16 bytes kept as
// they are), a array entries (a type byte, then a nested node for type 4,
// else an 8-byte value) and h entries of 24 bytes, each followed by a nested
// node when its byte 21 is 4. Reading stops quietly where the data ends.
#pragma once

#include <string>

#include "core/array.h"
#include "core/base.h"

struct lua_State;

namespace Zarvo {

struct ConfigNode {
  struct ArrayEntry {
    _byte mType = 0;
    _byte mValue[8] = {};
    ConfigNode* mChild = _null;
  };
  struct HashEntry {
    _byte mRaw[24] = {};
    ConfigNode* mChild = _null;
  };

  ConfigNode() = default;
  ConfigNode(const ConfigNode&) = delete;
  ConfigNode& operator=(const ConfigNode&) = delete;
  ~ConfigNode();

  // The first two words always hold the counts of the entries below.
  _byte mHeader[24] = {};
  Array<ArrayEntry> mArray;
  Array<HashEntry> mHash;
};

struct ConfigTree {
  ConfigTree() = default;
  ConfigTree(const ConfigTree&) = delete;
  ConfigTree& operator=(const ConfigTree&) = delete;
  ~ConfigTree();

  std::string mName;       // as stored in the file
  lua_State* mSide = _null;  // stack slot 1: a userdata; slots 2..: the strings
  ConfigNode mRoot;
};

const _byte kConfigMagic[4] = {'L', 'U', 'C', '1'};
// Nesting deeper than this is refused rather than followed.
const _dword kConfigMaxDepth = 200;

bool IsConfigBox(const void* bytes, _dword length);
// Reads a box; null when it is not one, its name does not fit, a side
// interpreter cannot be made, or the strings or nodes cannot be held.
ConfigTree* ReadConfigBox(const void* bytes, _dword length);
// The file image of tree under name (the first "_G." of name is dropped).
std::string WriteConfigBox(const ConfigTree& tree, const char* name);
// Strings of the side interpreter, in slot order.
_dword ConfigStringCount(const ConfigTree& tree);
std::string ConfigString(const ConfigTree& tree, _dword index);
bool SameConfigNodes(const ConfigNode& a, const ConfigNode& b);

}  // namespace Zarvo
