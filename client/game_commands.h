// The core's rows for the game: the refresh command, the platform helper's
// messages, and what the core leaves to the game.
#pragma once

#include "client.h"

namespace Zarvo {

// Title-bar refresh (1001) while the game runs: a game started by the
// script is loaded again in its window; after "logindone" the game is
// asked to refresh itself; otherwise the start page is reloaded and the
// stage ends. False when no game is running (the page refresh is not the
// game's).
bool RefreshGame(Client& client);
// The platform helper's message and every event nobody else handled,
// which goes to the game; true when handled. The game window's own end
// releases the loader first.
bool GameWindowEvent(Client& client, const MainEvent& event, LParam& result);
// The window message an event came from, to the game's loader as it came;
// the loader's answer (0 without a game).
intptr_t ForwardToGame(Client& client, const WindowMessage& message);

}  // namespace Zarvo
