// What the frame windows ask of the client: the pre-filter that sees every
// frame-window message first, the button handler, the quit request and the
// accepted confirmation. The window procedures of ui/ call the first two
// through their handler slots.
#pragma once

#include "launcher_config.h"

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
bool FrameMessagePreFilter(_dword message, WParam wParam, LParam lParam, FrameWindow& frame);
// A close, minimise or user button of a frame window was clicked.
void FrameButtonClicked(ButtonKind kind, ZarvoLauncherButton* object, FrameWindow& frame);

// Whether the client may leave now (the quit question, or the exit page
// instead of quitting when exitUrl is not empty). window owns the question.
bool ConfirmLeave(LauncherConfig& config, WindowHandle window, const _char* exitUrl);
// The confirmation shown in frame window slot was accepted: acts on
// pendingConfirm (1 quit, 2 clean the cache, 3 refresh) and clears it.
void ConfirmationAccepted(LauncherConfig& config, _dword slot);

}  // namespace Zarvo
