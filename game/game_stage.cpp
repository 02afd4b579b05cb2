/*
 * Empty game hooks for the stages; WaitForGameParameters returns true, so the loop calling it
 * keeps waiting.
 */
#include "game_stage.h"

namespace Zarvo {

void MigrateFromVirtualStore(LauncherConfig&) {}
bool WaitForGameParameters(_dword, void*) { return true; }
void PrepareDirectGame(LauncherConfig&) {}
void RunGameWindow(LauncherConfig&) {}
void ReleaseLoader() {}
void DestroyGameWindow() {}

}  // namespace Zarvo
