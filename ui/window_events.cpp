// Window messages read as the core's events.
#include "window_events.h"

#include "core/base.h"

namespace Zarvo {

namespace {

// The system's numbers (this file builds without the system's headers too).
enum : _dword {
  // From here to kRightUp these are the values Windows itself gives its WM_ messages, so they are
  // fixed. The two private numbers after them have to match what their senders use.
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
// The wParam of a size message when the window went to the taskbar; other values leave minimised
// false.
const WParam kSizeMinimised = 1;

// A window id in a word too wide for one stays out of range.
_dword Slot(uintptr_t value) { return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : _dword(value); }

}  // namespace

// The raw message is stored before the switch, so a message without a case still reaches the core
// with its parameters and the default kind.
FrameEvent ReadFrameMessage(_dword message, WParam wParam, LParam lParam) {
  FrameEvent event;
  event.message = {message, wParam, lParam};
  switch (message) {
    case kClose:
      event.kind = FrameEventKind::CloseRequested;
      break;
    case WindowMessageId::Confirm:
      event.kind = FrameEventKind::ConfirmAccepted;
      // An id too wide for 32 bits becomes 0xFFFFFFFF instead of being cut: 0x100000002 would
      // otherwise pass as slot 2.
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

namespace {

// What each message of the main window is; its values are read below.
const struct {
  // One row per message. Rows may share a kind, as the two button releases do, when the core need
  // not tell them apart.
  _dword message;
  MainEventKind kind;
} kMainWindowMessages[] = {
    {kSize, MainEventKind::Resized},
    {kActivate, MainEventKind::ActivationChanged},
    {kPositionChanged, MainEventKind::Moved},
    {kClose, MainEventKind::CloseRequested},
    {kNcLeftDown, MainEventKind::CaptionPressed},
    {kLeftDown, MainEventKind::LeftPressed},
    {kRightDown, MainEventKind::RightPressed},
    {kLeftUp, MainEventKind::ButtonReleased},
    {kRightUp, MainEventKind::ButtonReleased},
    {kDestroy, MainEventKind::Destroyed},
    {kInvoke, MainEventKind::PageCommand},
    {kPlatformEvent, MainEventKind::PlatformMessage},
    {WindowMessageId::NotifyClose, MainEventKind::CloseNotified},
    {WindowMessageId::ChangeServer, MainEventKind::ChangeServerRequested},
    {WindowMessageId::LogOff, MainEventKind::LogOffRequested},
    {WindowMessageId::SetBossKey, MainEventKind::BossKeyApplyRequested},
    {WindowMessageId::Confirm, MainEventKind::ConfirmAccepted},
    {WindowMessageId::CloseFrame, MainEventKind::FrameCloseRequested},
    {WindowMessageId::NewMessage, MainEventKind::NewMessageArrived},
    {WindowMessageId::ServerName, MainEventKind::ServerNameChanged},
    {WindowMessageId::ClearBlur, MainEventKind::BlurCleared},
};

const _char* Text(WParam wParam) { return wParam ? reinterpret_cast<const _char*>(wParam) : u""; }

}  // namespace

// Works in two steps: the table turns the message into a kind, then the switch reads the
// parameters that kind uses. A new message with values of its own needs a row above and, unless
// its kind is read already, a case below.
MainEvent ReadMainWindowMessage(WindowHandle window, _dword message, WParam wParam, LParam lParam) {
  MainEvent event;
  event.window = window;
  event.message = {message, wParam, lParam};
  for (const auto& row : kMainWindowMessages) {
    if (row.message != message) continue;
    event.kind = row.kind;
    break;
  }
  switch (event.kind) {
    case MainEventKind::Resized:
      // Width is the low word and height the high word of lParam: 0x02580320 gives 800 by 600. The
      // mask keeps each within 0 to 65535.
      event.width = _long(lParam & 0xFFFF);
      event.height = _long((lParam >> 16) & 0xFFFF);
      event.minimised = wParam == kSizeMinimised;
      break;
    case MainEventKind::ActivationChanged:
      event.active = wParam != 0;
      break;
    case MainEventKind::PageCommand:
      // A zero wParam is read as the empty text, so readers of the event need no null test for it.
      // The argument list is passed on as a bare pointer and is null when lParam is 0.
      event.text = Text(wParam);
      event.arguments = reinterpret_cast<Variable*>(lParam);
      break;
    case MainEventKind::ServerNameChanged:
      event.text = Text(wParam);
      break;
    case MainEventKind::PlatformMessage:
      event.record = reinterpret_cast<const PlatformMessageRecord*>(wParam);
      break;
    case MainEventKind::ChangeServerRequested:
    case MainEventKind::BossKeyApplyRequested:
      // The slot is clamped as in ReadFrameMessage, while the control number keeps just the low 32
      // bits of lParam.
      event.slot = Slot(wParam);
      event.control = _dword(lParam);
      break;
    case MainEventKind::ConfirmAccepted:
    case MainEventKind::FrameCloseRequested:
      event.slot = Slot(wParam);
      break;
    default:
      break;
  }
  return event;
}

// The press counts on button down, not on release, and for icon id 0 alone; a right press (0x0204)
// gives false.
bool IsTrayIconPress(WParam icon, LParam mouseMessage) { return icon == 0 && mouseMessage == LParam(kLeftDown); }

}  // namespace Zarvo
