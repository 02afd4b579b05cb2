// run-script: runs a Lua file in the client's script host, as the client runs
// its scripts, so edition authors can try them without starting the client.
#include <cstdio>

#include "command.h"
#include "core/compress.h"
#include "core/file.h"
#include "core/log.h"
#include "core/strings.h"
#include "script/lua_script_manager.h"
#include "script/script_globals.h"

using namespace Zarvo;

namespace ZarvoTool {
namespace {

// The trace log (print, _info, script errors) goes to stdout, the error log
// to stderr, one line per message and without time stamps.
void WriteTo(const _char* text, void* user, bool newline) {
  std::string s = Text(text);
  FILE* stream = static_cast<FILE*>(user);
  std::fwrite(s.data(), 1, s.size(), stream);
  if (newline) std::fputc('\n', stream);
  std::fflush(stream);
}

int RunScript(int argc, char** argv) {
  if (argc != 1) return Usage("run-script");
  FileData data;
  if (!ReadFileData(data, Path(argv[0]))) return Fail(std::string("cannot read ") + argv[0]);
  LogState& log = Log();
  log.mTrace.mWrite = WriteTo;
  log.mTrace.mUser = stdout;
  log.mError.mWrite = WriteTo;
  log.mError.mUser = stderr;
  log.mTimestamp = false;
  // A packed script runs as its payload, as the client runs a packed launcher.lua.
  Decompress(data);
  bool ok;
  {
    LuaScriptManager manager;
    RegisterPrintFunctions(&manager);
    manager.Initialize();
    WString name = FromUtf8(argv[0]);
    ScriptStream stream = {data.Bytes(), data.Length(), name};
    manager.RunBuffer(stream, kResultDiscard);
    ok = manager.LastRunSucceeded();
    manager.Finalize();
  }
  return ok ? 0 : 1;
}

}  // namespace

ZARVOTOOL_COMMAND(kRunScript, "run-script", "run-script FILE", RunScript);

}  // namespace ZarvoTool
