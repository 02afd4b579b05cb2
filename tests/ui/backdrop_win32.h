// A window of one known colour over the whole screen, behind the demo
// programs' windows, so the screen tests know what shows through their
// transparent pixels.
#pragma once

#include <windows.h>

namespace ZarvoTest {

const COLORREF kBackdrop = RGB(32, 96, 192);

inline LRESULT CALLBACK BackdropProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) {
    RECT rc;
    GetClientRect(window, &rc);
    HBRUSH brush = CreateSolidBrush(kBackdrop);
    FillRect(reinterpret_cast<HDC>(wParam), &rc, brush);
    DeleteObject(brush);
    return 1;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Shown without taking the activation.
inline HWND MakeBackdrop() {
  WNDCLASSW wc;
  ZeroMemory(&wc, sizeof wc);
  wc.lpfnWndProc = BackdropProcedure;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"ZarvoBackdrop";
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(WS_EX_TOOLWINDOW, L"ZarvoBackdrop", L"Zarvo Backdrop", WS_POPUP, 0, 0,
                           GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                           wc.hInstance, nullptr);
  ShowWindow(w, SW_SHOWNOACTIVATE);
  UpdateWindow(w);
  return w;
}

}  // namespace ZarvoTest
