// What the frame windows ask of the client: the pre-filter that sees every
// frame-window message first, the button handler, the quit request, the
// accepted confirmation and the title-bar commands. The windows of ui/ reach
// the first two through the client's events.
#pragma once

#include "client.h"

namespace Zarvo {

// Custom window messages.
namespace AppMessage {
enum : _dword {
  Close = 16,  // the system's close message
  ChangeServer = 1124,
  LogOff = 1125,
  SetBossKey = 1126,
  Confirm = 1127,
  CloseFrame = 1128,
  SetupPlugin = 1129,
};
}

// True when the message is consumed (the window procedure then answers 0).
bool FrameMessagePreFilter(Client& client, _dword message, WParam wParam, LParam lParam, FrameWindow& frame);
// A close, minimise or user button of a frame window was clicked.
void FrameButtonClicked(Client& client, ButtonKind kind, ZarvoLauncherButton* object, FrameWindow& frame);

// Whether the client may leave now (the quit question, or the exit page
// instead of quitting when exitUrl is not empty). window owns the question.
bool ConfirmLeave(Client& client, WindowHandle window, const _char* exitUrl);
// The confirmation shown in frame window slot was accepted: acts on
// pendingConfirm (quit, clean the cache, refresh) and clears it.
void ConfirmationAccepted(Client& client, _dword slot);

// What a title-bar item or menu command (CommandId) does.
void RunTitleBarCommand(Client& client, _long command, const _char* text, const _char* url);

}  // namespace Zarvo
