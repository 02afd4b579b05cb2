// The stage loop: the frame, web and game stages chosen by mcType, the
// game-window step after each, and the clean-up between passes.
#pragma once

#include "app_services.h"
#include "launcher_config.h"

namespace Zarvo {

// Runs stages until exitState is not 0.
void RunStageLoop(LauncherConfig& config);
// One pass's stage function for mcType (1 frame, 0 web, 2 game preparation).
void RunStage(LauncherConfig& config);
void RunFrameStage(LauncherConfig& config);
void RunWebStage(LauncherConfig& config);
void RunGamePreparation(LauncherConfig& config);
void RunGameWindowStep(LauncherConfig& config);
void CleanUpBetweenStages(LauncherConfig& config);

// Makes the main window when it does not exist yet (centred, with the
// program's icon, menu bar, tray icon and boss key); false when that fails.
bool EnsureMainWindow(LauncherConfig& config);
void HideMainWindow(LauncherConfig& config);

// For every left and right title-bar item with the command: the text and
// the URL when the new ones are not empty, the mask always.
void UpdateTitleBarItems(MainWindow& window, _long command, const _char* url, const _char* text, _byte mask);

// A message loop on window, when the program has one.
void RunLoop(WindowHandle window, IdleRoutine idle, bool shortSleep);

}  // namespace Zarvo
