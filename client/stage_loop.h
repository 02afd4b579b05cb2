// The stage loop: the frame, web and game stages chosen by mcType, the
// game-window step after each, and the clean-up between passes.
#pragma once

#include "client.h"
#include "stage_rules.h"

namespace Zarvo {

// Runs stages until exitState is not Running.
void RunStageLoop(Client& client);
void RunFrameStage(Client& client);
void RunWebStage(Client& client);
void RunGamePreparation(Client& client);
void RunGameWindowStep(Client& client);
void CleanUpBetweenStages(Client& client);

// Makes the main window when it does not exist yet (centred, with the
// program's icon, menu bar, tray icon and boss key); false when that fails.
bool EnsureMainWindow(Client& client);
void HideMainWindow(Client& client);

// For every left and right title-bar item with the command: the text and
// the URL when the new ones are not empty, the mask always.
void UpdateTitleBarItems(MainWindow& window, CommandId command, const _char* url, const _char* text, _byte mask);

// A message loop on window; false when the client has none to run.
bool RunLoop(Client& client, WindowHandle window, IdleRoutine idle, bool shortSleep, IdlePending pending = _null);
// The idle routine of the stages that wait for the game page's parameters
// (user: the Client).
bool WaitForGameParameters(_dword elapsedMs, void* user);
// Whether WaitForGameParameters has work without a message (a game address
// to read, a title-bar item flashing); while it has none its loop sleeps
// until a message comes.
bool GameParametersPending(void* user);

}  // namespace Zarvo
