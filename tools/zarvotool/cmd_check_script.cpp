// check-script: compiles Lua files in the client's script host without running
// them, so an edition build can refuse a script that would not even load.
#include <lua.hpp>

#include <cstdio>

#include "command.h"
#include "core/compress.h"
#include "core/file.h"
#include "script/lua_script_manager.h"

using namespace Zarvo;

namespace ZarvoTool {
namespace {

int CheckScript(int argc, char** argv) {
  if (argc < 1) return Usage("check-script");
  int status = 0;
  LuaScriptManager manager;
  manager.Initialize();
  lua_State* L = manager.GetLuaState();
  for (int i = 0; i < argc; ++i) {
    FileData data;
    if (!ReadFileData(data, Path(argv[i]))) {
      status = Fail(std::string("cannot read ") + argv[i]);
      continue;
    }
    Decompress(data);  // a packed script is checked as its payload
    std::string chunk = std::string("@") + argv[i];
    const char* bytes = data.Bytes() ? reinterpret_cast<const char*>(data.Bytes()) : "";
    if (luaL_loadbuffer(L, bytes, data.Length(), chunk.c_str()) != 0) {
      const char* message = lua_tostring(L, -1);
      status = Fail(message ? message : "does not compile");
    }
    lua_settop(L, 0);
  }
  manager.Finalize();
  return status;
}

}  // namespace

ZARVOTOOL_COMMAND(kCheckScript, "check-script", "check-script FILE...", CheckScript);

}  // namespace ZarvoTool
