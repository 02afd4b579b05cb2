// What the pages and the game ask of the client through the main window:
// the pages follow its size and position, "_WM_INVOKE" commands, logging
// off and changing server, and the title-bar commands that act on pages
// (the game page, refresh, the IM window and the pages of menu items).
#pragma once

#include "client.h"

namespace Zarvo {

// The main window's events that belong to pages; true when handled.
bool PageWindowEvent(Client& client, const MainEvent& event);

// What a "_WM_INVOKE" command name asks for.
enum class InvokeAction { Kick, Refresh, LoginDone, OpenVideo, Game };
InvokeAction ClassifyInvoke(const _char* name, const _char* kickFunc);

// The page's place after a kick: exitUrl, else the log-off address; empty
// when there is neither.
WString KickTarget(const _char* exitUrl, const _char* logoffUrl);

// Navigates the start page (recreated with restart) and chooses the next
// stage; a frame address also starts the game search afresh.
void SwitchLocation(Client& client, const _char* url, bool restart);
// The same without the reset: the start page moves and mcType follows it.
void MoveStartPage(Client& client, const _char* url, bool restart);

// The title-bar commands acting on pages; false for the others.
bool RunPageCommand(Client& client, CommandId command, const _char* text, const _char* url);

}  // namespace Zarvo
