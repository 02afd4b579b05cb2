// A script host with the real _launcher over a fresh LauncherConfig, the
// recording window system of the launcher tests and frame window 0 made the
// way start-up makes it.
#pragma once

#include <string>

#include "core/strings.h"
#include "launcher/declarations.h"
#include "launcher/launcher_script.h"
#include "script/lua_script_manager.h"
#include "script/script_globals.h"
#include "tests/launcher/fake_windows.h"

namespace ZarvoTest {

class ScriptTest : public LauncherTest {
 protected:
  ScriptTest() : scripts(new Zarvo::LuaScriptManager()) {
    Zarvo::RegisterLauncherClasses(scripts, config);
    scripts->CreateGlobalObject("_launcher", "_Launcher");
    Zarvo::RegisterPrintFunctions(scripts);
    Zarvo::NewFrameWin(config, 0, u"", 0, 0, 800, 600, 0);
  }
  ~ScriptTest() override {
    // Frames first, so their button objects are released while the host
    // lives; the other order is what an aborted start-up does.
    if (framesFirst)
      for (auto& frame : config.frameWindows) frame.reset();
    delete scripts;
  }

  // Runs the chunk; false (with the error in the test output) when it fails.
  bool Exec(const std::string& code) {
    scripts->RunString(Zarvo::FromUtf8(code), u"test", Zarvo::kResultDiscard);
    EXPECT_TRUE(scripts->LastRunSucceeded()) << code << "\n" << Zarvo::ToUtf8(scripts->GetLastError());
    return scripts->LastRunSucceeded();
  }
  // tostring of the expression.
  std::string Eval(const std::string& expression) {
    Zarvo::Variable v =
        scripts->RunString(Zarvo::FromUtf8("return tostring(" + expression + ")"), u"test", Zarvo::kResultVariable);
    EXPECT_TRUE(scripts->LastRunSucceeded()) << expression << "\n" << Zarvo::ToUtf8(scripts->GetLastError());
    return Zarvo::ToUtf8(v.AsString());
  }

  Zarvo::LuaScriptManager* scripts;
  bool framesFirst = true;
};

}  // namespace ZarvoTest
