// The program's window classes and the object a window belongs to: one way
// to register a class and one way from a window to its record, for every
// Win32 part. Windows only (include it from *_win32.cpp files).
#pragma once

#include <windows.h>

namespace Zarvo {

// How a class is made: its name and procedure, its styles, whether it has
// the arrow cursor and the default icon, and the module it belongs to
// (null: the program).
struct WindowClassSpec {
  const wchar_t* name;
  WNDPROC procedure;
  UINT style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  bool arrowCursor = true;
  bool defaultIcon = true;
  HINSTANCE module = nullptr;
};

// The class's atom, registering the class the first time it is asked for
// (one the module registered before counts); 0 when it cannot be.
inline ATOM EnsureWindowClass(const WindowClassSpec& spec) {
  HINSTANCE module = spec.module ? spec.module : GetModuleHandleW(nullptr);
  WNDCLASSEXW type = {};
  type.cbSize = sizeof type;
  if (ATOM known = ATOM(GetClassInfoExW(module, spec.name, &type))) return known;
  type = WNDCLASSEXW{};
  type.cbSize = sizeof type;
  type.style = spec.style;
  type.lpfnWndProc = spec.procedure;
  type.hInstance = module;
  if (spec.arrowCursor) type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  if (spec.defaultIcon) type.hIcon = LoadIconW(nullptr, IDI_WINLOGO);
  type.lpszClassName = spec.name;
  return RegisterClassExW(&type);
}

// The record a window of ours keeps in its user data (null when none).
template <typename T>
T* WindowRecord(HWND window) {
  return reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}
inline void SetWindowRecord(HWND window, void* record) {
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record));
}

}  // namespace Zarvo
