// run-script: runs Lua files in the client's script host, one after the
// other in one state, as the client runs its scripts, so edition authors can
// try them without starting the client. With --launcher they run against
// _launcher itself (the client's own binding over the stand-ins of its
// windows, pages and game: nothing shows), with the edition's settings of
// --edition FILE, and what they declared is printed after them.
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
#include "launcher/declarations.h"
#include "launcher/edition_settings.h"
#include "launcher/frames.h"
#include "launcher/launcher_config.h"
#include "launcher/launcher_script.h"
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

const char* StageName(McType mcType) {
  switch (mcType) {
    case McType::Frame: return "frame";
    case McType::Game: return "game";
    default: return "web";
  }
}

// What the scripts left in the launcher's record, as lines "_launcher: ...".
void PrintDeclared(LauncherConfig& config) {
  Out("_launcher: appName " + Text(config.appName) + ", title " + Text(config.title));
  std::string stage = std::string("_launcher: stage ") + StageName(config.mcType);
  if (!config.startPageUrl.Empty()) stage += ", start page " + Text(config.startPageUrl);
  if (!config.gameUrl.Empty()) stage += ", game page " + Text(config.gameUrl);
  if (config.abortRequested) stage += ", abort";
  Out(stage);
  for (_dword slot = 0; slot < kFrameSlots; ++slot)
    if (FrameWindow* frame = FindFrame(config, slot))
      Out("_launcher: frame window " + std::to_string(slot) + " (made " + std::to_string(frame->width) + " x " +
          std::to_string(frame->height) + "), " + std::to_string(frame->buttons.Length()) + " buttons");
  Out("_launcher: " + std::to_string(config.menuItems.Length()) + " title-bar items, " +
      std::to_string(config.quietUrls.Length()) + " game addresses, " + std::to_string(config.frameUrls.Length()) +
      " frame addresses");
}

int RunScript(const Args& a) {
  int status = 0;
  _dword seconds = 0, mib = 0;
  if (!a.Number("--timeout", 10, seconds, status) || !a.Number("--memory", 512, mib, status)) return status;
  if (mib > 1024 * 1024) return Fail("--memory takes at most 1048576 MiB");
  const bool launcher = a.Has("--launcher");
  FileData editionText;
  if (a.Has("--edition")) {
    if (!launcher) return Fail("--edition goes with --launcher");
    if (!ReadInput(a.mValues.at("--edition"), editionText, status)) return status;
  }
  std::vector<FileData> scripts(a.mNames.size());
  for (size_t i = 0; i < a.mNames.size(); ++i) {
    if (!ReadInput(a.mNames[i], scripts[i], status)) return status;
    // A packed script runs as its payload, as the client runs a packed launcher.lua.
    Decompress(scripts[i]);
  }
  LogState& log = Log();
  log.mTrace.mWrite = WriteTo;
  log.mTrace.mUser = stdout;
  log.mError.mWrite = WriteTo;
  log.mError.mUser = stderr;
  log.mTimestamp = false;
  sMemoryCapKiB = size_t(mib) * 1024;
  bool ok = true;
  {
    // The record _launcher acts on; its parts are the stand-ins.
    std::unique_ptr<LauncherHost> config;
    if (launcher) config.reset(new LauncherHost());
    LuaScriptManager manager;
    if (launcher) {
      RegisterLauncherClasses(&manager, *config);
      manager.CreateGlobalObject("_launcher", "_Launcher");
    }
    RegisterPrintFunctions(&manager);
    if (launcher && editionText.Length())
      ApplyEditionSettings(config->config, &manager,
                           ParseEditionSettings(reinterpret_cast<const char*>(editionText.Bytes()),
                                                editionText.Length()));
    // Frame window 0, the launcher, exists before the scripts as in the client.
    if (launcher) NewFrameWin(*config, kLauncherFrame, config->config.title, 0, 0, 800, 600, 0);
    manager.Initialize();
    if (mib && manager.GetLuaState()) lua_sethook(manager.GetLuaState(), CheckMemory, LUA_MASKCOUNT, 1000);
    for (size_t i = 0; i < scripts.size() && ok; ++i) {
      sScriptName = a.mNames[i];
      WString name = FromUtf8(a.mNames[i]);
      ScriptStream stream = {scripts[i].Bytes(), scripts[i].Length(), name};
      {
        Watchdog watchdog(seconds);
        manager.RunBuffer(stream, kResultDiscard);
      }
      ok = manager.LastRunSucceeded();
      if (!ok && manager.GetLastError().Empty()) Fail(a.mNames[i] + ": a script error that is no text");
    }
    if (launcher && ok) PrintDeclared(config->config);
    manager.Finalize();
    if (config) {
      for (_dword slot = 0; slot < kFrameSlots; ++slot) DestroyFrame(config->config, slot);
    }
  }
  return ok ? 0 : 1;
}

}  // namespace

ZARVOTOOL_COMMAND(kRunScript, "run-script", "[--launcher [--edition FILE]] [--timeout SECONDS] [--memory MIB] FILE...",
                  "runs Lua files in one state of the client's script host (print and _info to stdout; exit 1 on a "
                  "compile or run error or past a limit)",
                  "FILE...",
                  {{"--launcher", 0, nullptr,
                    "with _launcher, as the client's start-up scripts (no windows); print what they declared"},
                   {"--edition", 0, "FILE", "the edition's settings (EDITION.TXT lines key=value) for --launcher"},
                   {"--timeout", 0, "SECONDS", "stop each file after this long (default 10, 0: no limit)"},
                   {"--memory", 0, "MIB", "stop the scripts above this much memory (default 512, 0: no cap)"}},
                  RunScript);

}  // namespace ZarvoTool
