// Running and saving boxed configuration files.
#include <cstring>

#include "core/file.h"
#include "core/format.h"
#include "core/log.h"
#include "core/strings.h"
#include "script/lua_internal.h"

namespace Zarvo {

namespace {

// The name ends up in generated script text, so only dotted identifiers pass.
bool IsPlainName(const std::string& name) {
  // `start` is true where a new part must begin, so "game.ui" and "_a1" pass, while "1a", "a..b"
  // and "a." fail.
  if (name.empty()) return false;
  bool start = true;
  for (char c : name) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    bool digit = c >= '0' && c <= '9';
    if (c == '.') {
      if (start) return false;
      start = true;
      continue;
    }
    if (!letter && !(digit && !start)) return false;
    start = false;
  }
  return !start;
}

// Checks for a function named box inside the __luaconf table and pops whatever it pushed, leaving
// the stack as it was.
bool HasConfigLibrary(lua_State* L) {
  lua_getfield(L, LUA_GLOBALSINDEX, "__luaconf");
  bool present = false;
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "box");
    present = lua_isfunction(L, -1);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return present;
}

}  // namespace

Variable LuaScriptManager::RunBoxedConfig(const ScriptStream& stream) {
  lua_State* L = ActiveState();
  if (!L) return Variable::Empty();
  const _char* streamName = stream.mName ? stream.mName : u"";
  // Tested before the box is read, so no tree has to be freed on this path.
  if (!HasConfigLibrary(L)) {
    TraceAndError(u"[LS] Can't load boxed config %ls: the __luaconf library is missing", streamName);
    return Variable::Empty();
  }
  ConfigTree* tree = ReadConfigBox(stream.mBytes, stream.mLength);
  if (!tree) {
    TraceAndError(u"[LS] Load config nodes failed");
    return Variable::Empty();
  }
  if (!IsPlainName(tree->mName)) {
    TraceAndError(u"[LS] Can't load boxed config %ls: bad name", streamName);
    // The tree is not yet in mConfigTrees, so it is still owned here and must be deleted.
    delete tree;
    return Variable::Empty();
  }
  std::string host = tree->mName + "_host";
  // For a tree named items the chunk is `_G.items = __luaconf.box(_G.items_host)`. The host global
  // has to be set before the chunk runs, since the chunk reads it.
  std::string chunk = "_G." + tree->mName + " = __luaconf.box(_G." + host + ")\n";
  lua_pushstring(L, host.c_str());
  lua_pushlightuserdata(L, tree);
  lua_rawset(L, LUA_GLOBALSINDEX);
  // Lua holds only a bare pointer and does not manage the tree's lifetime. The list keeps track of
  // it even if the chunk fails.
  mConfigTrees.Append(tree);
  return RunChunk(chunk.data(), chunk.size(), "", kResultDiscard, false);
}

bool LuaScriptManager::SaveConfig(const ConfigTree* tree, const _char* name, const _char* path) {
  if (!tree) {
    TraceAndError(u"[LS] Convert config needs a conf object");
    return false;
  }
  // The whole image is built in memory before the file is touched. A null name is written as an
  // empty one, while a null path fails with the same message as a failed write.
  std::string image = WriteConfigBox(*tree, ToAnsi(name ? name : u"").c_str());
  if (!path || !ReplaceFileAtomic(image.data(), path, _dword(image.size()))) {
    TraceAndError(u"[LS] Can't create file for saving config");
    return false;
  }
  return true;
}

}  // namespace Zarvo
