// Start-up decisions.
#include "startup_rules.h"

#include "app_platform.h"
#include "core/file.h"
#include "core/format.h"
#include "core/system.h"
#include "launcher/methods.h"
#include "launcher/properties.h"

namespace Zarvo {

WString CommandLineText(const _char* commandLine) {
  WString text(commandLine);
  if (text.Length() > kCommandLineChars) text = text.Left(kCommandLineChars);
  return text;
}

WString ExeFileName(const _char* path) {
  WString p(path);
  // The separators are tried in this order and the first kind found decides, even if another kind
  // stands further right: "a\b/c" gives "b/c".
  for (_char separator : {u'\\', u'/', u':'}) {
    _dword at = p.LastIndexOf(separator);
    if (at != WString::npos) return p.SubString(at + 1);
  }
  return p;
}

WString InstallMarkerPath(const LauncherConfig& config) {
  return Format(u"%ls\\zarvo\\%ls\\install.inf", GetUserProfileDir(), config.appName);
}

bool MayUseStartDataFolder(const _char* directory) {
  WString d(directory);
  // These are substring tests on the whole path, so "D:\Programs\Game" is refused because it
  // contains "program".
  return d.IndexOfNoCase(u"windows") == WString::npos && d.IndexOfNoCase(u"program") == WString::npos;
}

DataFolderPlan PlanDataFolder(const LauncherConfig& config, const _char* currentDirectory) {
  DataFolderPlan plan;
  WString current(currentDirectory);
  if (config.useCurrentPath) {
    plan.folder = Format(u"%ls\\data", current);
    plan.hidden = true;
    return plan;
  }
  plan.markerPath = InstallMarkerPath(config);
  plan.folder = DataFolder(config);
  WString startData = Format(u"%ls\\data", current);
  // Once EnterDataFolder has written the marker, this test fails on later starts and the folder
  // comes from DataFolder instead.
  if (!FileExists(plan.markerPath) && DirectoryExists(startData) && MayUseStartDataFolder(current)) {
    plan.folder = startData;
    plan.writeMarker = true;
  }
  return plan;
}

bool EnterDataFolder(const DataFolderPlan& plan) {
  if (plan.hidden) {
    if (!DirectoryExists(plan.folder)) CreateOwnFolder(plan.folder);
    AddHiddenAttribute(plan.folder);
    if (!DirectoryExists(plan.folder)) CreateOwnFolder(plan.folder);
    return SetCurrentDir(plan.folder);
  }
  if (plan.writeMarker) {
    // The path's own code units, nothing else: the marker is read back as
    // UTF-16LE without a mark. A marker that cannot be written does not
    // stop the folder from being used.
    WriteWholeFile(plan.folder.Str(), plan.markerPath, plan.folder.Length() * sizeof(_char));
  }
  CreateOwnFolder(plan.folder);
  return SetCurrentDir(plan.folder);
}

_dword PauseLeftMs(_dword pauseMs, double spentMs) {
  // Written as a negated comparison so that a NaN also gives the full pause.
  if (!(spentMs > 0)) return pauseMs;  // also a clock that went back
  if (spentMs >= double(pauseMs)) return 0;
  double left = double(pauseMs) - spentMs;
  // The cast drops the fraction and the next line rounds up: 50 less 12.3 leaves 37.7, cut to 37,
  // returned as 38.
  _dword whole = _dword(left);
  return double(whole) < left ? whole + 1 : whole;
}

LogChoice ChooseLogging(bool mcLogSwitch, bool debuggerAttached, bool haveDebugVariable,
                        const _char* debugVariable) {
  if (!mcLogSwitch || debuggerAttached) return LogChoice::Default;
  // A missing, null or different value falls through to file logging.
  if (haveDebugVariable && debugVariable && WString(debugVariable) == u"YES") return LogChoice::Console;
  return LogChoice::Files;
}

}  // namespace Zarvo
