// The decisions start-up makes, as plain functions: the command-line text,
// the executable's name, the data folder with its "install.inf" marker and
// the "data" rule, and the logging choice. Relative paths are relative to the
// current directory.
#pragma once

#include "launcher/launcher_config.h"

namespace Zarvo {

// The command-line text scripts see as "cmd": at most 1023 characters.
WString CommandLineText(const _char* commandLine);
// The file name of a module path: the text after the last "\", else after
// the last "/", else after the last ":".
WString ExeFileName(const _char* path);

// Where the data folder goes and what entering it does.
struct DataFolderPlan {
  WString folder;      // created (with its parents) and made the current directory
  bool hidden = false;  // the "data" folder of useCurrentPath: made hidden
  // Write folder into markerPath (UTF-16LE, no mark, no terminator).
  bool writeMarker = false;
  WString markerPath;
};

// The marker file "<profile>\zarvo\<appName>\install.inf".
WString InstallMarkerPath(const LauncherConfig& config);
// True when the path names neither a "windows" nor a "program" folder
// (case-insensitive substrings): a "data" folder there is not ours to use.
bool MayUseStartDataFolder(const _char* directory);
// The plan for the data folder, from the configuration, the current
// directory and what is on disk.
DataFolderPlan PlanDataFolder(const LauncherConfig& config, const _char* currentDirectory);
// Carries out the plan. When the folder cannot be made the current directory
// stays where it was. Returns whether the folder was entered.
bool EnterDataFolder(const DataFolderPlan& plan);

enum class LogChoice { Default, Console, Files };
// File or console logging only when "mc.cfg" asks for it ("mclog") and no
// debugger is attached; the console when "[ZARVO-DEBUG]" is exactly "YES".
LogChoice ChooseLogging(bool mcLogSwitch, bool debuggerAttached, bool haveDebugVariable,
                        const _char* debugVariable);

// How long the progress window keeps its full bar up before it goes.
const _dword kProgressPauseMs = 50;
// What is left of a pause of pauseMs after spentMs of other work in it,
// rounded up: 0 once the pause is over.
_dword PauseLeftMs(_dword pauseMs, double spentMs);

}  // namespace Zarvo
