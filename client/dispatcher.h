// What the frame windows ask of the client: the pre-filter that sees every
// frame-window event first, the button handler, the quit request, the
// accepted confirmation and the title-bar commands. The windows of ui/ reach
// the first two through the client's events.
#pragma once

#include "client.h"

namespace Zarvo {

// True when the event is consumed (the window procedure then answers 0).
bool FrameEventPreFilter(Client& client, const FrameEvent& event, FrameWindow& frame);
// A close, minimise or user button of a frame window was clicked.
void FrameButtonClicked(Client& client, ButtonKind kind, ZarvoLauncherButton* object, FrameWindow& frame);

// Whether the client may leave now (the quit question, or the exit page
// instead of quitting when exitUrl is not empty). window owns the question.
bool ConfirmLeave(Client& client, WindowHandle window, const _char* exitUrl);
// The confirmation shown in frame window slot was accepted: acts on
// pendingConfirm (quit, clean the cache, refresh) and clears it.
void ConfirmationAccepted(Client& client, _dword slot);

// What a title-bar item or menu command (CommandId) does.
void RunTitleBarCommand(Client& client, CommandId command, const _char* text, const _char* url);

}  // namespace Zarvo
