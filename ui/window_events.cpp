// Window messages read as the core's events.
#include "window_events.h"

#include "core/base.h"
#include "launcher/page_messages.h"

namespace Zarvo {

namespace {

// The system's numbers (this file builds without the system's headers too).
enum : _dword {
  kDestroy = 0x0002,
  kSize = 0x0005,
  kActivate = 0x0006,
  kClose = 0x0010,
  kPositionChanged = 0x0047,
  kNcLeftDown = 0x00A1,
  kLeftDown = 0x0201,
  kLeftUp = 0x0202,
  kRightDown = 0x0204,
  kRightUp = 0x0205,
  kInvoke = 1086,  // "_WM_INVOKE" from the game: wParam the name, lParam the list
  kPlatformEvent = 1281,  // the platform helper: wParam its record
};
const WParam kSizeMinimised = 1;

// A window id in a word too wide for one stays out of range.
_dword Slot(uintptr_t value) { return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : _dword(value); }

}  // namespace

FrameEvent ReadFrameMessage(_dword message, WParam wParam, LParam lParam) {
  FrameEvent event;
  event.message = {message, wParam, lParam};
  switch (message) {
    case kClose:
      event.kind = FrameEventKind::CloseRequested;
      break;
    case WindowMessageId::Confirm:
      event.kind = FrameEventKind::ConfirmAccepted;
      event.slot = Slot(wParam);
      break;
    case WindowMessageId::SetupPlugin:
      event.kind = FrameEventKind::PluginSetupRequested;
      break;
    default:
      break;
  }
  return event;
}

MainEvent ReadMainWindowMessage(WindowHandle window, _dword message, WParam wParam, LParam lParam) {
  MainEvent event;
  event.window = window;
  event.message = {message, wParam, lParam};
  switch (message) {
    case kSize:
      event.kind = MainEventKind::Resized;
      event.width = _long(lParam & 0xFFFF);
      event.height = _long((lParam >> 16) & 0xFFFF);
      event.minimised = wParam == kSizeMinimised;
      break;
    case kActivate:
      event.kind = MainEventKind::ActivationChanged;
      event.active = wParam != 0;
      break;
    case kPositionChanged:
      event.kind = MainEventKind::Moved;
      break;
    case kClose:
      event.kind = MainEventKind::CloseRequested;
      break;
    case kNcLeftDown:
      event.kind = MainEventKind::CaptionPressed;
      break;
    case kLeftDown:
      event.kind = MainEventKind::LeftPressed;
      break;
    case kRightDown:
      event.kind = MainEventKind::RightPressed;
      break;
    case kLeftUp:
    case kRightUp:
      event.kind = MainEventKind::ButtonReleased;
      break;
    case kDestroy:
      event.kind = MainEventKind::Destroyed;
      break;
    case kInvoke:
      event.kind = MainEventKind::PageCommand;
      event.text = wParam ? reinterpret_cast<const _char*>(wParam) : u"";
      event.arguments = reinterpret_cast<Variable*>(lParam);
      break;
    case kPlatformEvent:
      event.kind = MainEventKind::PlatformMessage;
      event.record = reinterpret_cast<const PlatformMessageRecord*>(wParam);
      break;
    case WindowMessageId::NotifyClose:
      event.kind = MainEventKind::CloseNotified;
      break;
    case WindowMessageId::ChangeServer:
      event.kind = MainEventKind::ChangeServerRequested;
      event.slot = Slot(wParam);
      event.control = _dword(lParam);
      break;
    case WindowMessageId::LogOff:
      event.kind = MainEventKind::LogOffRequested;
      break;
    case WindowMessageId::SetBossKey:
      event.kind = MainEventKind::BossKeyApplyRequested;
      event.slot = Slot(wParam);
      event.control = _dword(lParam);
      break;
    case WindowMessageId::Confirm:
      event.kind = MainEventKind::ConfirmAccepted;
      event.slot = Slot(wParam);
      break;
    case WindowMessageId::CloseFrame:
      event.kind = MainEventKind::FrameCloseRequested;
      event.slot = Slot(wParam);
      break;
    case PageMessage::NewMessage:
      event.kind = MainEventKind::NewMessageArrived;
      break;
    case PageMessage::ServerName:
      event.kind = MainEventKind::ServerNameChanged;
      event.text = wParam ? reinterpret_cast<const _char*>(wParam) : u"";
      break;
    case PageMessage::ClearBlur:
      event.kind = MainEventKind::BlurCleared;
      break;
    default:
      break;
  }
  return event;
}

bool IsTrayIconPress(WParam icon, LParam mouseMessage) { return icon == 0 && mouseMessage == LParam(kLeftDown); }

}  // namespace Zarvo
