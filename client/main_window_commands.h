// What the core does for the main window: the rows of its event handler,
// the title-bar and menu commands, the boss-key toggle and the boss-key
// settings.
#pragma once

#include "client.h"

namespace Zarvo {

// True when the event is consumed (the window then answers 0).
bool HandleMainWindowEvent(Client& client, const MainEvent& event);

// The IM item's news, from the pages or from a window message of the game:
// a new message (the item blinks), the game server's name (shown on it),
// the IM window looked at (the blinking stops).
void NewMessageArrived(Client& client);
void ServerNameChanged(Client& client, const _char* name);
void BlurCleared(Client& client);

// The boss-key toggle: hides the main window, the IM window (remembering
// whether it was shown), the popup page and the panels (muting the audio;
// removing the tray icon when asked), or shows the main window again with
// the IM window if it was shown.
// Nothing while the launcher frame is on screen.
void ToggleAll(Client& client, bool removeTray);

// The title-bar commands of the window itself (open a URL, shortcut, clean,
// close, maximise, restore, minimise, tray, drop-down, boss-key panel);
// the others are the pages' and the game's.
void RunWindowCommand(Client& client, CommandId command, const _char* text, const _char* url);

// MSG_SETBOSS: the boss key from the check box and hot-key box with the
// control id in frame window slot.
void ApplyBossKey(Client& client, _dword slot, _dword controlId);

}  // namespace Zarvo
