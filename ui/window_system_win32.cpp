// The desktop parts on Win32.
#include "win32_internal.h"

#include <commctrl.h>

#include "core/shell.h"
#include "core/win32_text.h"

namespace Zarvo {

namespace {
// Only changes the pointer's type; whether the window still exists is left to the system call that
// uses it.
HWND H(WindowHandle window) { return static_cast<HWND>(window); }
}  // namespace

// GDI+ has to be running before its first call, so this object must exist before images are
// decoded or frames drawn.
Win32Desktop::Win32Desktop() { StartGdiplus(); }

// One object fills all five roles and hands out plain pointers to itself, so it has to outlive the
// parts.
void Win32Desktop::Fill(ClientParts& parts) {
  parts.images = this;
  parts.windows = this;
  parts.controls = this;
  parts.dialogs = this;
  parts.loop = this;
}

ImagePtr Win32Desktop::DecodeImage(const _byte* bytes, _dword length) { return DecodeGdiImage(bytes, length); }

bool Win32Desktop::CreateFrameWindow(FrameWindow& frame, const _char* title, _long x, _long y, _long width,
                                     _long height, _dword type) {
  return CreateFrameWindowFor(frame, *this, title, x, y, width, height, type);
}
void Win32Desktop::RenderFrame(FrameWindow& frame) { RenderFrameNow(frame); }
void Win32Desktop::PrepareFrame(FrameWindow& frame) { PrepareFrameNow(frame); }
void Win32Desktop::DecodeAhead(FrameWindow& frame) { DecodeFrameImagesAhead(frame); }
void Win32Desktop::DrawProgressBar(FrameWindow& frame, const FrameProgressBar& bar) {
  DrawProgressBarNow(frame, bar);
}
// data is a whole RGNDATA block, header and rectangles, and length its size in bytes. False means
// that either the block was refused or the window did not take the region.
bool Win32Desktop::SetWindowRegion(WindowHandle window, const _byte* data, _dword length) {
  HRGN region = ExtCreateRegion(_null, length, reinterpret_cast<const RGNDATA*>(data));
  if (!region) return false;
  if (SetWindowRgn(H(window), region, TRUE)) return true;  // the window owns it now
  // A refused region still belongs to us and would leak if it were not deleted here.
  DeleteObject(region);
  return false;
}

void Win32Desktop::DestroyWindowHandle(WindowHandle window) {
  // A frame's record is going: its procedure must not find it any more.
  if (FrameOfWindow(window)) ForgetFrame(window);
  // DestroyWindow sends the window its last messages before it returns, which is why the record is
  // detached first. It works only on the thread that created the window.
  DestroyWindow(H(window));
}
void Win32Desktop::MoveAndSize(WindowHandle window, _long x, _long y, _long width, _long height) {
  MoveWindow(H(window), x, y, width, height, TRUE);
}
void Win32Desktop::MoveTo(WindowHandle window, _long x, _long y) {
  // The two zeros are not a size: SWP_NOSIZE makes the call ignore them. The window also keeps its
  // place in the stacking order and is not activated.
  SetWindowPos(H(window), _null, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
bool Win32Desktop::WindowRect(WindowHandle window, Rect& rect) {
  RECT rc;
  // On failure rect is left as the caller had it. The coordinates are those of the screen.
  if (!window || !GetWindowRect(H(window), &rc)) return false;
  rect.left = rc.left;
  rect.top = rc.top;
  rect.right = rc.right;
  rect.bottom = rc.bottom;
  return true;
}
bool Win32Desktop::IsShown(WindowHandle window) { return window && IsWindowVisible(H(window)); }
void Win32Desktop::ShowAndUpdate(WindowHandle window) {
  // Showing only marks the window for painting; UpdateWindow has it painted before this returns
  // instead of when the queue runs empty.
  ShowWindow(H(window), SW_SHOW);
  UpdateWindow(H(window));
}
void Win32Desktop::HideWindow(WindowHandle window) { ShowWindow(H(window), SW_HIDE); }
void Win32Desktop::FocusWindow(WindowHandle window) {
  // The foreground comes first, since the keyboard focus is of use only in the active window.
  // Windows may refuse to bring a window of a background process to the front.
  SetForegroundWindow(H(window));
  SetFocus(H(window));
}
void Win32Desktop::RepaintWindow(WindowHandle window) {
  // A frame is drawn from its record. Any other window is invalidated with its border and
  // repainted before the call returns.
  if (FrameWindow* frame = FrameOfWindow(window)) {
    RenderFrameNow(*frame);
    return;
  }
  RedrawWindow(H(window), _null, _null, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
}
LParam Win32Desktop::SendWindowMessage(WindowHandle window, _dword message, WParam wParam, LParam lParam) {
  // Sent, not posted: the call waits for the answer, so pointers in the parameters need to live
  // only that long.
  return SendMessageW(H(window), message, wParam, lParam);
}
// The window's own procedure decides what closing means, so the window may or may not be gone on
// return.
void Win32Desktop::CloseWindow(WindowHandle window) { SendMessageW(H(window), WM_CLOSE, 0, 0); }
void Win32Desktop::MinimiseWindow(WindowHandle window) { ShowWindow(H(window), SW_MINIMIZE); }
void Win32Desktop::MaximiseWindow(WindowHandle window) { ShowWindow(H(window), SW_MAXIMIZE); }
void Win32Desktop::RestoreIfMinimised(WindowHandle window) {
  // The test matters because SW_RESTORE would also shrink a maximised window to its normal size.
  if (IsIconic(H(window))) ShowWindow(H(window), SW_RESTORE);
}
void Win32Desktop::SetWindowTitle(WindowHandle window, const _char* title) { SetWindowTextW(H(window), W(WString(title))); }
void Win32Desktop::SetProgramIcon(WindowHandle window) {
  HICON icon = LoadIconW(GetModuleHandleW(_null), MAKEINTRESOURCEW(kProgramIconId));
  // An icon from LoadIconW is shared and is not destroyed by us. Without the resource the window
  // keeps the icon it has.
  if (icon) SendMessageW(H(window), WM_SETICON, ICON_BIG, LPARAM(icon));
}

WindowHandle Win32Desktop::CreateCheckBox(WindowHandle parent, const Rect& rect, bool checked) {
  return CreateCheckBoxControl(H(parent), rect, checked);
}
WindowHandle Win32Desktop::CreateComboBox(WindowHandle parent, const Rect& rect, const _char* font,
                                          _long fontHeight) {
  return CreateComboBoxControl(H(parent), rect, font, fontHeight);
}
WindowHandle Win32Desktop::CreateHotkeyBox(WindowHandle parent, const Rect& rect, const _char* font,
                                           _long fontHeight, _dword hotkey) {
  return CreateHotkeyControl(H(parent), rect, font, fontHeight, hotkey);
}
bool Win32Desktop::GetCheck(WindowHandle control) {
  // Only the checked state counts; a box in the indeterminate state reads as not checked.
  return SendMessageW(H(control), BM_GETCHECK, 0, 0) == BST_CHECKED;
}
void Win32Desktop::SetCheck(WindowHandle control, bool checked) {
  SendMessageW(H(control), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}
_dword Win32Desktop::GetHotkeyValue(WindowHandle control) {
  // The low byte is the virtual key and the high byte the modifier flags: 0x0241 is Ctrl+A, with
  // 0x02 for Ctrl and 0x41 for A.
  return _dword(SendMessageW(H(control), HKM_GETHOTKEY, 0, 0)) & 0xFFFF;
}
void Win32Desktop::SetHotkeyValue(WindowHandle control, _dword hotkey) {
  SendMessageW(H(control), HKM_SETHOTKEY, WPARAM(hotkey & 0xFFFF), 0);
}
_long Win32Desktop::GetComboSelection(WindowHandle control) {
  LRESULT index = SendMessageW(H(control), CB_GETCURSEL, 0, 0);
  // Without a selection the result is -1, and SelectComboItem given -1 clears the selection, so a
  // value read here can be put back.
  return index == CB_ERR ? -1 : _long(index);
}
void Win32Desktop::ResetCombo(WindowHandle control) { SendMessageW(H(control), CB_RESETCONTENT, 0, 0); }
void Win32Desktop::SelectComboItem(WindowHandle control, _long index) {
  SendMessageW(H(control), CB_SETCURSEL, WPARAM(index), 0);
}
void Win32Desktop::AddComboItem(WindowHandle control, const _char* text) {
  SendMessageW(H(control), CB_ADDSTRING, 0, LPARAM(W(WString(text))));
}

bool Win32Desktop::AskYesNo(WindowHandle owner, const _char* text, const _char* caption) {
  static const wchar_t* const kLabels[] = {L"&Yes", L"&No"};
  // Yes is index 0 and No, index 1, is also the cancel answer. Escape, the close button and a box
  // that could not be made therefore all count as No.
  return ShowBox(H(owner), text, caption, kLabels, 2, 1) == 0;
}

bool Win32Desktop::AskOkCancel(WindowHandle owner, const _char* text, const _char* caption) {
  static const wchar_t* const kLabels[] = {L"&OK", L"Cancel"};
  // As in AskYesNo, whatever is not a press of OK, a failure to show the box included, gives
  // false.
  return ShowBox(H(owner), text, caption, kLabels, 2, 1) == 0;
}

void Win32Desktop::ShowError(WindowHandle owner, const _char* text, const _char* caption) {
  static const wchar_t* const kLabels[] = {L"&OK"};
  // With a single button the answer carries nothing, so it is dropped.
  ShowBox(H(owner), text, caption, kLabels, 1, 0);
}

bool Win32Desktop::Run(WindowHandle window, IdleRoutine idle, void* user, bool shortSleep, IdlePending pending) {
  // Returns when the loop has ended, so the result is true in every case. mEvents is dereferenced
  // here and must be set before.
  RunMessageLoop(window, idle, user, shortSleep, *mEvents, pending);
  return true;
}
void Win32Desktop::PumpOne() {
  MSG msg;
  // Takes at most one message and does not wait when there is none. The null window means any
  // window of this thread.
  if (PeekMessageW(&msg, _null, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}
// Only puts the quit request in this thread's queue and returns; the loop ends when it comes to
// it.
void Win32Desktop::PostQuit() { PostQuitMessage(0); }

}  // namespace Zarvo
