/*
 * Routes the launcher's window calls through one pointer and supplies the object it points to at
 * first. Windows() reads the pointer on each call, so a newly set system serves the next call, and
 * a reference kept from before still means the old one. The base class bodies are also the
 * defaults for an installed system that does not override a method. The one default with real work
 * is image decoding, which reads a PNG's size from its header.
 */
#include "window_system.h"

namespace Zarvo {

namespace {
WindowSystem sStandIn;
// Never null, so callers of Windows() need no test. It is a plain pointer without a lock: set it
// before other threads use it.
WindowSystem* sInstalled = &sStandIn;

// PNG stores numbers high byte first: 00 00 01 00 gives 256. Widening before the shift keeps a
// high byte of 0x80 or more out of an int's sign bit.
_dword BigEndian32(const _byte* p) { return (_dword(p[0]) << 24) | (_dword(p[1]) << 16) | (_dword(p[2]) << 8) | p[3]; }
}  // namespace

WindowSystem& Windows() { return *sInstalled; }
void SetWindowSystem(WindowSystem* system) { sInstalled = system ? system : &sStandIn; }

SkinImage* DecodePngHeader(const _byte* bytes, _dword length) {
  static const _byte kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // 33 is the 8-byte signature plus the 25-byte header chunk, so the reads below, which end at
  // byte 23, stay inside the data.
  if (!bytes || length < 33) return _null;
  for (int i = 0; i < 8; ++i)
    if (bytes[i] != kSignature[i]) return _null;
  if (BigEndian32(bytes + 8) != 13 || bytes[12] != 'I' || bytes[13] != 'H' || bytes[14] != 'D' || bytes[15] != 'R')
    return _null;
  _dword width = BigEndian32(bytes + 16), height = BigEndian32(bytes + 20);
  if (width == 0 || height == 0) return _null;
  // The caller owns the new image.
  return new PlainImage(width, height);
}

// The stand-in: no windows at all.
SkinImage* WindowSystem::DecodeImage(const _byte* bytes, _dword length) { return DecodePngHeader(bytes, length); }
// Headless frames: the record is made and kept, without a system window.
bool WindowSystem::CreateFrameWindow(FrameWindow&, const _char*, _long, _long, _long, _long, _dword) { return true; }
void WindowSystem::RenderFrame(FrameWindow&) {}
void WindowSystem::PrepareFrame(FrameWindow&) {}
void WindowSystem::DrawProgressBar(FrameWindow&, const FrameProgressBar&) {}
bool WindowSystem::SetWindowRegion(WindowHandle, const _byte*, _dword) { return false; }
void WindowSystem::DestroyWindowHandle(WindowHandle) {}
void WindowSystem::MoveAndSize(WindowHandle, _long, _long, _long, _long) {}
void WindowSystem::MoveTo(WindowHandle, _long, _long) {}
bool WindowSystem::WindowRect(WindowHandle, Rect&) { return false; }
bool WindowSystem::IsShown(WindowHandle) { return false; }
void WindowSystem::ShowAndUpdate(WindowHandle) {}
void WindowSystem::HideWindow(WindowHandle) {}
void WindowSystem::FocusWindow(WindowHandle) {}
void WindowSystem::RepaintWindow(WindowHandle) {}
LParam WindowSystem::SendWindowMessage(WindowHandle, _dword, WParam, LParam) { return 0; }
void WindowSystem::MinimiseWindow(WindowHandle) {}
void WindowSystem::SetWindowTitle(WindowHandle, const _char*) {}
void WindowSystem::SetProgramIcon(WindowHandle) {}
void WindowSystem::PostQuit() {}
bool WindowSystem::AskYesNo(WindowHandle, const _char*, const _char*) { return false; }
WindowHandle WindowSystem::CreateCheckBox(WindowHandle, const Rect&, bool) { return _null; }
WindowHandle WindowSystem::CreateComboBox(WindowHandle, const Rect&, const _char*, _long) { return _null; }
WindowHandle WindowSystem::CreateHotkeyBox(WindowHandle, const Rect&, const _char*, _long, _dword) { return _null; }
bool WindowSystem::GetCheck(WindowHandle) { return false; }
void WindowSystem::SetCheck(WindowHandle, bool) {}
_dword WindowSystem::GetHotkeyValue(WindowHandle) { return 0; }
void WindowSystem::SetHotkeyValue(WindowHandle, _dword) {}
_long WindowSystem::GetComboSelection(WindowHandle) { return -1; }
void WindowSystem::ResetCombo(WindowHandle) {}
void WindowSystem::AddComboItem(WindowHandle, const _char*) {}

}  // namespace Zarvo
