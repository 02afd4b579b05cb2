// The game as start-up, the stage loop and shutdown use it. The loader and
// game-session work fills these in; until then no game is found or loaded,
// so they do nothing and the stages never reach the game.
#pragma once

#include "launcher/launcher_config.h"

namespace Zarvo {

// Copies an earlier installation out of the browser's virtualised store into
// the data folder (start-up, on a worker thread of its own).
void MigrateFromVirtualStore(LauncherConfig& config);
// Idle routine of the stages that wait for the game page's parameters;
// false ends the loop (the parameters are complete).
bool WaitForGameParameters(_dword elapsedMs, void* user);
// Points the loader at loaderPath for a game started by the script.
void PrepareDirectGame(LauncherConfig& config);
// The game-window step once the main window shows: takes over the game
// page, makes or reuses the game window and runs the game.
void RunGameWindow(LauncherConfig& config);
void ReleaseLoader();
// Between stages: releases and destroys the game window when there is one.
void DestroyGameWindow();

}  // namespace Zarvo
