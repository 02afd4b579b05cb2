// What a frame window or the main window tells the core, in the core's own
// terms. The windows of ui/ read their messages (ui/window_events.h) and say
// what happened; the core acts on that and never on a message number.
#pragma once

#include "records.h"

namespace Zarvo {

class Variable;
struct PlatformMessageRecord;  // roles.h

// The system's message an event came from. The core hands it on untouched
// to the game, whose loader takes window messages, and prints it in traces;
// it never decides by its number.
struct WindowMessage {
  _dword message = 0;
  WParam wParam = 0;
  LParam lParam = 0;
};

enum class FrameEventKind {
  Other,                 // anything else the window receives
  CloseRequested,        // the window is asked to close
  ConfirmAccepted,       // a confirmation panel's OK (slot: that panel)
  PluginSetupRequested,  // the plug-in prompt's OK
};

struct FrameEvent {
  FrameEventKind kind = FrameEventKind::Other;
  _dword slot = 0;
  WindowMessage message;
};

enum class MainEventKind {
  Other,                  // nothing the core knows: the game's
  Resized,                // width, height (of the client area), minimised
  ActivationChanged,      // active
  Moved,                  // its position changed
  CloseRequested,         // the window is asked to close
  CaptionPressed,         // the left button went down outside the client area
  LeftPressed,            // inside it
  RightPressed,
  ButtonReleased,         // the left or right button came up
  CloseNotified,          // another program asks the client to end at once
  ChangeServerRequested,  // slot: the panel, control: its server list
  LogOffRequested,
  BossKeyApplyRequested,  // slot: the boss-key panel, control: its boxes
  ConfirmAccepted,        // slot: the confirmation panel
  FrameCloseRequested,    // slot: the frame window to hide
  NewMessageArrived,      // a page has news for the player
  ServerNameChanged,      // text: the game server's name
  BlurCleared,            // the player looked at the IM window
  PageCommand,            // "_WM_INVOKE": text the command's name, arguments its list
  PlatformMessage,        // record: the platform helper's message
  Destroyed,              // the window is going
};

struct MainEvent {
  MainEventKind kind = MainEventKind::Other;
  WindowHandle window = _null;  // the main window, or the game view made of its class
  _long width = 0, height = 0;
  bool minimised = false;
  bool active = false;
  _dword slot = 0, control = 0;
  // Valid until the core returns (the sender keeps them alive).
  const _char* text = _null;
  Variable* arguments = _null;  // a result may be appended after the arguments
  const PlatformMessageRecord* record = _null;
  WindowMessage message;
};

}  // namespace Zarvo
