// What the pages and the game ask of the client through the main window:
// the pages follow its size and position, "_WM_INVOKE" commands, logging
// off and changing server, and the title-bar commands that act on pages
// (the game page, refresh, the IM window and the pages of menu items).
#pragma once

#include "client.h"

namespace Zarvo {

// The size message's word for a minimised window.
const WParam kSizeMinimised = 1;

namespace PageMessage {
enum : _dword {
  Size = 5,
  Activate = 6,
  PositionChanged = 71,
  // "_WM_INVOKE": wParam the command name, lParam its argument list (a
  // Variable array; a result is appended after the arguments).
  Invoke = 1086,
  ChangeServer = 1124,
  LogOff = 1125,
};
}

// The rows of the main window's handler that belong to pages; true when the
// message is handled (result is then its answer).
bool PageWindowMessage(Client& client, WindowHandle window, _dword message, WParam wParam, LParam lParam,
                       LParam& result);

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
bool RunPageCommand(Client& client, _long command, const _char* text, const _char* url);

}  // namespace Zarvo
