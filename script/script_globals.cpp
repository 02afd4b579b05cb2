#include "script/script_globals.h"

#include <lua.hpp>

#include <string>

#include "core/log.h"
#include "core/strings.h"
#include "script/application.h"
#include "script/script_manager.h"

namespace Zarvo {

namespace {

void WriteArguments(IScriptManager* m) {
  WString line;
  _dword count = m->GetArgCount();
  for (_dword i = 0; i < count; ++i) {
    if (i) line += u", ";
    line += m->GetStringArg(i);
  }
  Trace(u"%ls", line);
}

int PrintAdapter(lua_State* L) {
  IScriptManager* m = GetScriptManager();
  if (!m) return 0;
  m->ProfileEnter(m->BeginCall(L, nullptr));
  WriteArguments(m);
  return m->ReturnNone();
}

// Not called by the adapter: it gives the closure a non-null function, since an empty one raises
// an error, and its bytes are what ProfileEnter receives.
void PrintMarker() {}

// Nothing of C++ is alive here when the error is raised.
int RefuseAssignment(lua_State* L) { return luaL_error(L, "the edition's settings are read-only"); }

}  // namespace

void RegisterPrintFunctions(IScriptManager* manager) {
  // Both names are bound to the same routine.
  manager->RegisterFunction("_info", NativeFunction::From(&PrintMarker), PrintAdapter, false);
  manager->RegisterFunction("print", NativeFunction::From(&PrintMarker), PrintAdapter, false);
}

void SetReadOnlyGlobalTable(IScriptManager* manager, const char* name, const Array<WString>& keys,
                            const Array<WString>& values) {
  lua_State* L = manager ? manager->GetLuaState() : nullptr;
  if (!L) return;
  lua_newtable(L);  // the proxy scripts see
  lua_newtable(L);  // its metatable
  lua_newtable(L);  // the values
  for (_dword i = 0; i < keys.Length() && i < values.Length(); ++i) {
    const std::string key = ToUtf8(keys[i]), value = ToUtf8(values[i]);
    lua_pushlstring(L, value.data(), value.size());
    lua_setfield(L, -2, key.c_str());
  }
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, RefuseAssignment);
  lua_setfield(L, -2, "__newindex");
  lua_pushboolean(L, 0);  // getmetatable gives false, setmetatable fails
  lua_setfield(L, -2, "__metatable");
  lua_setmetatable(L, -2);
  lua_setglobal(L, name);
}

}  // namespace Zarvo
