// The core's rows for the game: the refresh command, page command 1281 to
// the platform helper, and the messages the core leaves to the game.
#pragma once

#include "client.h"

namespace Zarvo {

const _dword kPlatformEventMessage = 1281;
const _dword kGameRefreshNotice = 1091;
const _dword kDestroyMessage = 2;

// Title-bar refresh (1001) while the game runs: a game started by the
// script is loaded again in its window; after "logindone" the game is
// asked to refresh itself; otherwise the start page is reloaded and the
// stage ends. False when no game is running (the page refresh is not the
// game's).
bool RefreshGame(Client& client);
// 1281 (wParam: a PlatformMessageRecord) and every message nobody else
// handled, which goes to the game; true when handled. The game window's
// own end releases the loader first.
bool GameMessage(Client& client, WindowHandle window, _dword message, WParam wParam, LParam lParam,
                 LParam& result);

}  // namespace Zarvo
