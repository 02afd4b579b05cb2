// The smallest Win32 program that shows one window: a borderless window of
// one colour over the whole primary screen, until it is closed. The start-up
// benchmark compares the client against it, and the screen tests of the
// client use it as a backdrop of known colour.
// With /front it also takes the foreground, as a program the player turned
// to does (the idle benchmark's backdrop; Wine without a window manager
// activates no window of a new program by itself).
//     bare_window.exe [RRGGBB] [/front]
#include <windows.h>

#include <cwchar>
#include <cwctype>

namespace {

COLORREF gColour = RGB(32, 96, 192);

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(window, &r);
      HBRUSH brush = CreateSolidBrush(gColour);
      FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
      DeleteObject(brush);
      return 1;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
  bool front = false;
  if (commandLine && *commandLine) {
    front = wcsstr(commandLine, L"/front") != nullptr;
    if (iswxdigit(*commandLine)) {
      unsigned long rgb = wcstoul(commandLine, nullptr, 16);
      gColour = RGB((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255);
    }
  }
  WNDCLASSW wc = {};
  wc.lpfnWndProc = Procedure;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  wc.lpszClassName = L"ZarvoBareWindow";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"Zarvo Bare Window", WS_POPUP, 0, 0,
                                GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                                instance, nullptr);
  if (!window) return 1;
  ShowWindow(window, SW_SHOWNOACTIVATE);
  UpdateWindow(window);
  if (front) SetForegroundWindow(window);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
