// run-script: runs a Lua file in the client's script host, as the client runs
// its scripts, so edition authors can try them without starting the client.
// A time limit and a memory cap stop a script that would hang the terminal
// or fill the machine.
#include <lua.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "command.h"
#include "core/compress.h"
#include "core/file.h"
#include "core/log.h"
#include "core/strings.h"
#include "files.h"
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

// A script past a limit is stopped with the process: a Lua error could be
// caught by the script's own pcall, and a long call into the library never
// returns to a hook.
[[noreturn]] void Stop(const std::string& why) {
  std::fflush(stdout);
  Fail(why);
  std::fflush(stderr);
  std::_Exit(1);
}

std::string sScriptName;
size_t sMemoryCapKiB = 0;

// Every 1000 instructions: the script state's memory against the cap.
void CheckMemory(lua_State* L, lua_Debug*) {
  if (size_t(lua_gc(L, LUA_GCCOUNT, 0)) > sMemoryCapKiB)
    Stop(sScriptName + " stopped: it used more than " + std::to_string(sMemoryCapKiB / 1024) +
         " MiB (--memory MIB allows more)");
}

// Stops the process when the script runs longer than its time limit.
class Watchdog {
 public:
  explicit Watchdog(_dword seconds) {
    if (!seconds) return;
    mThread = std::thread([this, seconds] {
      std::unique_lock<std::mutex> lock(mMutex);
      if (!mDone.wait_for(lock, std::chrono::seconds(seconds), [this] { return mFinished; }))
        Stop(sScriptName + " stopped: it ran longer than " + std::to_string(seconds) +
             " s (--timeout SECONDS allows longer)");
    });
  }
  ~Watchdog() {
    if (!mThread.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mFinished = true;
    }
    mDone.notify_one();
    mThread.join();
  }

 private:
  std::mutex mMutex;
  std::condition_variable mDone;
  bool mFinished = false;
  std::thread mThread;
};

int RunScript(const Args& a) {
  int status = 0;
  _dword seconds = 0, mib = 0;
  if (!a.Number("--timeout", 10, seconds, status) || !a.Number("--memory", 512, mib, status)) return status;
  if (mib > 1024 * 1024) return Fail("--memory takes at most 1048576 MiB");
  const std::string& file = a.mNames[0];
  FileData data;
  if (!ReadInput(file, data, status)) return status;
  LogState& log = Log();
  log.mTrace.mWrite = WriteTo;
  log.mTrace.mUser = stdout;
  log.mError.mWrite = WriteTo;
  log.mError.mUser = stderr;
  log.mTimestamp = false;
  // A packed script runs as its payload, as the client runs a packed launcher.lua.
  Decompress(data);
  sScriptName = file;
  sMemoryCapKiB = size_t(mib) * 1024;
  bool ok;
  {
    LuaScriptManager manager;
    RegisterPrintFunctions(&manager);
    manager.Initialize();
    if (mib && manager.GetLuaState()) lua_sethook(manager.GetLuaState(), CheckMemory, LUA_MASKCOUNT, 1000);
    WString name = FromUtf8(file);
    ScriptStream stream = {data.Bytes(), data.Length(), name};
    {
      Watchdog watchdog(seconds);
      manager.RunBuffer(stream, kResultDiscard);
    }
    ok = manager.LastRunSucceeded();
    manager.Finalize();
  }
  return ok ? 0 : 1;
}

}  // namespace

ZARVOTOOL_COMMAND(kRunScript, "run-script", "[--timeout SECONDS] [--memory MIB] FILE",
                  "runs a Lua file in the client's script host (print and _info to stdout; exit 1 on a compile or "
                  "run error or past a limit)",
                  "FILE",
                  {{"--timeout", 0, "SECONDS", "stop the script after this long (default 10, 0: no limit)"},
                   {"--memory", 0, "MIB", "stop the script above this much memory (default 512, 0: no cap)"}},
                  RunScript);

}  // namespace ZarvoTool
