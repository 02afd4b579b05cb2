// check-script: compiles Lua files in the client's script host without running
// them, so an edition build can refuse a script that would not even load.
#include <lua.hpp>

#include "command.h"
#include "core/compress.h"
#include "core/file.h"
#include "files.h"
#include "script/lua_script_manager.h"

using namespace Zarvo;

namespace ZarvoTool {
namespace {

int CheckScript(const Args& a) {
  int status = 0;
  LuaScriptManager manager;
  manager.Initialize();
  lua_State* L = manager.GetLuaState();
  for (const std::string& file : a.mNames) {
    FileData data;
    if (!ReadInput(file, data, status)) continue;
    Decompress(data);  // a packed script is checked as its payload
    std::string chunk = "@" + file;
    const char* bytes = data.Bytes() ? reinterpret_cast<const char*>(data.Bytes()) : "";
    if (luaL_loadbuffer(L, bytes, data.Length(), chunk.c_str()) != 0) {
      const char* message = lua_tostring(L, -1);
      status = Fail(message ? message : file + " does not compile");
    }
    lua_settop(L, 0);
  }
  manager.Finalize();
  return status;
}

}  // namespace

ZARVOTOOL_COMMAND(kCheckScript, "check-script", "FILE...",
                  "compiles Lua files in the client's script host without running them (exit 1 and "
                  "FILE:LINE: reason for one that does not compile)",
                  "FILE...", {}, CheckScript);

}  // namespace ZarvoTool
