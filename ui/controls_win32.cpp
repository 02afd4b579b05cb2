// The system child controls of frame panels: drop-down list, check box and
// hotkey field.
#include "win32_internal.h"

#include <commctrl.h>

#include "core/win32_text.h"

namespace Zarvo {

namespace {

// The control keeps using its font, so fonts live to the end of the process.
HFONT ControlFont(const _char* face, _long height) {
  LOGFONTW font;
  ZeroMemory(&font, sizeof font);
  font.lfHeight = height;
  lstrcpynW(font.lfFaceName, W(face ? face : u""), LF_FACESIZE);  // at most 31 characters
  return CreateFontIndirectW(&font);
}

HWND CreateChild(DWORD extended, const wchar_t* cls, const wchar_t* text, DWORD style, HWND parent, const Rect& rect) {
  return CreateWindowExW(extended, cls, text, WS_CHILD | WS_VISIBLE | style, rect.left, rect.top, rect.Width(),
                         rect.Height(), parent, _null, GetModuleHandleW(_null), _null);
}

}  // namespace

HWND CreateCheckBoxControl(HWND parent, const Rect& rect, bool checked) {
  HWND box = CreateChild(0, L"Button", L"ZARVOCHECKBOX", BS_FLAT | BS_AUTOCHECKBOX, parent, rect);
  if (box) SendMessageW(box, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  return box;
}

HWND CreateComboBoxControl(HWND parent, const Rect& rect, const _char* font, _long fontHeight) {
  HWND box = CreateChild(0, L"ComboBox", L"ZARVOCOMBOBOX", WS_VSCROLL | CBS_DROPDOWNLIST, parent, rect);
  if (!box) return _null;
  SendMessageW(box, WM_SETFONT, WPARAM(ControlFont(font, fontHeight)), FALSE);
  // The selection field (-1) and the list items (0) take the font height.
  SendMessageW(box, CB_SETITEMHEIGHT, WPARAM(-1), fontHeight);
  SendMessageW(box, CB_SETITEMHEIGHT, 0, fontHeight);
  return box;
}

HWND CreateHotkeyControl(HWND parent, const Rect& rect, const _char* font, _long fontHeight, _dword hotkey) {
  // The common controls load with the first field that needs them: a
  // start-up before that does not wait for them.
  static const bool registered = [] {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_HOTKEY_CLASS | ICC_STANDARD_CLASSES};
    return InitCommonControlsEx(&controls) != FALSE;
  }();
  (void)registered;  // a failure shows as no window below
  HWND box = CreateChild(WS_EX_CLIENTEDGE, HOTKEY_CLASSW, L"ZARVOHOTKEYBOX", 0, parent, rect);
  if (!box) return _null;
  SendMessageW(box, WM_SETFONT, WPARAM(ControlFont(font, fontHeight)), FALSE);
  SendMessageW(box, HKM_SETHOTKEY, WPARAM(hotkey & 0xFFFF), 0);
  return box;
}

}  // namespace Zarvo
