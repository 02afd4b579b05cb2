// What a message of a frame window or of the main window means to the core:
// the windows read their messages here and report the event. The system's
// numbers and the private ones scripts and programs send stay in ui/.
#pragma once

#include "launcher/window_events.h"

namespace Zarvo {

// The private messages of the main window and the frame windows. Scripts
// send the 1124 to 1129 ones through sendMsg (the built-in script writes
// them as 1024 + 100 and on); other programs send 1092; the game may send
// its window the IM item's news (1224, 1225 with the name, 1227), which the
// pages tell the core directly.
namespace WindowMessageId {
enum : _dword {
  NotifyClose = 1092,
  ChangeServer = 1124,
  LogOff = 1125,
  SetBossKey = 1126,
  Confirm = 1127,
  CloseFrame = 1128,
  SetupPlugin = 1129,
  NewMessage = 1224,
  ServerName = 1225,  // wParam the name, alive until answered
  ClearBlur = 1227,
};
}

FrameEvent ReadFrameMessage(_dword message, WParam wParam, LParam lParam);
// window: the main window or the game view (a window of its class).
MainEvent ReadMainWindowMessage(WindowHandle window, _dword message, WParam wParam, LParam lParam);
// Whether a notification of the tray icon (icon id, mouse message) is a
// press of the left button on it.
bool IsTrayIconPress(WParam icon, LParam mouseMessage);

}  // namespace Zarvo
