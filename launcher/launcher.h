// Everything the _launcher binding and the application core need from the
// launcher's declaration logic, in one include:
//
//   launcher_config.h  LauncherConfig (the one record), McType, windowFlags
//                      bits, FindFrame, Config()
//   records.h          FrameWindow and its entries, MainWindow, TitleBarItem,
//                      MenuDeclaration, frameMessageHook, frameButtonHandler,
//                      SetButtonObjectRelease
//   declarations.h     newFrameWin ... addProgressBar, setMinSize,
//                      enable*Button, setIM*, addWebWindow (with the start
//                      page factory), the title-bar and menu methods
//   methods.h          abort ... download: flow, URLs, prompts, files, the
//                      hooks of later parts (LauncherHooks), DataFolder,
//                      CreateDesktopShortcut, CleanCacheFiles
//   properties.h       the properties that are more than a field
//   frames.h           showPanel, setProgress, the boss-key controls,
//                      DestroyFrame, RenderFrame
//   window_system.h    the window operations all of these go through
//
// Each script method is one call: convert the arguments as the method's
// comment says, call the function of the same name, return its result.
#pragma once

#include "declarations.h"
#include "frames.h"
#include "launcher_config.h"
#include "methods.h"
#include "properties.h"
#include "records.h"
#include "window_system.h"
