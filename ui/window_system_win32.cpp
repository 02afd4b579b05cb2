// The window system of the launcher on Win32.
#include "win32_internal.h"

#include <commctrl.h>

#include "core/win32_text.h"

namespace Zarvo {

namespace {

HWND H(WindowHandle window) { return static_cast<HWND>(window); }

class Win32Windows : public WindowSystem {
 public:
  SkinImage* DecodeImage(const _byte* bytes, _dword length) override { return DecodeGdiImage(bytes, length); }

  bool CreateFrameWindow(FrameWindow& frame, const _char* title, _long x, _long y, _long width, _long height,
                         _dword type) override {
    return CreateFrameWindowFor(frame, title, x, y, width, height, type);
  }
  void RenderFrame(FrameWindow& frame) override { RenderFrameNow(frame); }
  void PrepareFrame(FrameWindow& frame) override { PrepareFrameNow(frame); }
  void DrawProgressBar(FrameWindow& frame, const FrameProgressBar& bar) override { DrawProgressBarNow(frame, bar); }
  bool SetWindowRegion(WindowHandle window, const _byte* data, _dword length) override {
    HRGN region = ExtCreateRegion(_null, length, reinterpret_cast<const RGNDATA*>(data));
    if (!region) return false;
    if (SetWindowRgn(H(window), region, TRUE)) return true;  // the window owns it now
    DeleteObject(region);
    return false;
  }

  void DestroyWindowHandle(WindowHandle window) override { DestroyWindow(H(window)); }
  void MoveAndSize(WindowHandle window, _long x, _long y, _long width, _long height) override {
    MoveWindow(H(window), x, y, width, height, TRUE);
  }
  void MoveTo(WindowHandle window, _long x, _long y) override {
    SetWindowPos(H(window), _null, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  bool WindowRect(WindowHandle window, Rect& rect) override {
    RECT rc;
    if (!window || !GetWindowRect(H(window), &rc)) return false;
    rect.left = rc.left;
    rect.top = rc.top;
    rect.right = rc.right;
    rect.bottom = rc.bottom;
    return true;
  }
  bool IsShown(WindowHandle window) override { return window && IsWindowVisible(H(window)); }
  void ShowAndUpdate(WindowHandle window) override {
    ShowWindow(H(window), SW_SHOW);
    UpdateWindow(H(window));
  }
  void HideWindow(WindowHandle window) override { ShowWindow(H(window), SW_HIDE); }
  void FocusWindow(WindowHandle window) override {
    SetForegroundWindow(H(window));
    SetFocus(H(window));
  }
  void RepaintWindow(WindowHandle window) override {
    if (FrameWindow* frame = FindFrameByWindow(window)) {
      RenderFrameNow(*frame);
      return;
    }
    RedrawWindow(H(window), _null, _null, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
  }
  LParam SendWindowMessage(WindowHandle window, _dword message, WParam wParam, LParam lParam) override {
    return SendMessageW(H(window), message, wParam, lParam);
  }
  void MinimiseWindow(WindowHandle window) override { ShowWindow(H(window), SW_MINIMIZE); }
  void SetWindowTitle(WindowHandle window, const _char* title) override {
    SetWindowTextW(H(window), W(title ? title : u""));
  }
  void SetProgramIcon(WindowHandle window) override {
    HICON icon = LoadIconW(GetModuleHandleW(_null), MAKEINTRESOURCEW(101));
    if (icon) SendMessageW(H(window), WM_SETICON, ICON_BIG, LPARAM(icon));
  }
  void PostQuit() override { PostQuitMessage(0); }
  bool AskYesNo(WindowHandle owner, const _char* text, const _char* caption) override {
    return MessageBoxW(H(owner), W(text ? text : u""), W(caption ? caption : u""), MB_YESNO | MB_ICONQUESTION) ==
           IDYES;
  }

  WindowHandle CreateCheckBox(WindowHandle parent, const Rect& rect, bool checked) override {
    return CreateCheckBoxControl(H(parent), rect, checked);
  }
  WindowHandle CreateComboBox(WindowHandle parent, const Rect& rect, const _char* font, _long fontHeight) override {
    return CreateComboBoxControl(H(parent), rect, font, fontHeight);
  }
  WindowHandle CreateHotkeyBox(WindowHandle parent, const Rect& rect, const _char* font, _long fontHeight,
                               _dword hotkey) override {
    return CreateHotkeyControl(H(parent), rect, font, fontHeight, hotkey);
  }
  bool GetCheck(WindowHandle control) override { return SendMessageW(H(control), BM_GETCHECK, 0, 0) == BST_CHECKED; }
  void SetCheck(WindowHandle control, bool checked) override {
    SendMessageW(H(control), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  _dword GetHotkeyValue(WindowHandle control) override {
    return _dword(SendMessageW(H(control), HKM_GETHOTKEY, 0, 0)) & 0xFFFF;
  }
  void SetHotkeyValue(WindowHandle control, _dword hotkey) override {
    SendMessageW(H(control), HKM_SETHOTKEY, WPARAM(hotkey & 0xFFFF), 0);
  }
  _long GetComboSelection(WindowHandle control) override {
    LRESULT index = SendMessageW(H(control), CB_GETCURSEL, 0, 0);
    return index == CB_ERR ? -1 : _long(index);
  }
  void ResetCombo(WindowHandle control) override { SendMessageW(H(control), CB_RESETCONTENT, 0, 0); }
  void AddComboItem(WindowHandle control, const _char* text) override {
    SendMessageW(H(control), CB_ADDSTRING, 0, LPARAM(W(text ? text : u"")));
  }
};

Win32Windows sWindows;

}  // namespace

WindowSystem& Win32WindowSystem() { return sWindows; }

void InstallWin32WindowSystem() {
  StartGdiplus();
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_HOTKEY_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  SetWindowSystem(&sWindows);
}

}  // namespace Zarvo
