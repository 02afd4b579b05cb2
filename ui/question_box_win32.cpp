// The client's question and error boxes: a window of its own in place of
// MessageBox, whose caption and close button it draws itself. Without a
// window manager Wine draws a MessageBox's caption with the Marlett font's
// glyphs, and where that font is missing the close button shows the letter
// "r". Here the close button is two drawn lines, the caption is drawn in the
// system's caption font, and the window text is the caption (what the task
// bar and the tests find). Return answers the default button, Escape, the
// close button and Alt+F4 the last one; Y, N and O pick Yes, No and OK.
#include "win32_internal.h"

#include <windowsx.h>

#include <algorithm>

#include "core/win32_text.h"
#include "core/win32_window.h"

namespace Zarvo {

namespace {

const wchar_t kBoxClass[] = L"Zarvo Question Box";
const int kCaptionHeight = 30;
const int kButtonWidth = 84, kButtonHeight = 28, kMargin = 16;
const int kFirstButtonId = 100;

struct BoxState {
  const wchar_t* caption = nullptr;
  const wchar_t* text = nullptr;
  int buttons = 0;
  int answer = -1;  // the index of the button, -1 while open
  int cancel = 0;   // the answer of Escape and the close button
  RECT textRect = {};
  bool closeHot = false;
  HFONT captionFont = nullptr, textFont = nullptr;
};

RECT CloseRect(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  return RECT{client.right - kCaptionHeight, 0, client.right, kCaptionHeight};
}

void Paint(HWND window, BoxState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  RECT client;
  GetClientRect(window, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  RECT bar = {0, 0, client.right, kCaptionHeight};
  FillRect(dc, &bar, GetSysColorBrush(COLOR_ACTIVECAPTION));
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(dc, s.captionFont);
  SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
  RECT title = {10, 0, client.right - kCaptionHeight - 4, kCaptionHeight};
  DrawTextW(dc, s.caption, -1, &title, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  // The close button: a cross of two lines, on red while the pointer is on it.
  RECT close = CloseRect(window);
  if (s.closeHot) {
    HBRUSH red = CreateSolidBrush(RGB(196, 43, 28));
    FillRect(dc, &close, red);
    DeleteObject(red);
  }
  HPEN pen = CreatePen(PS_SOLID, 2, s.closeHot ? RGB(255, 255, 255) : GetSysColor(COLOR_CAPTIONTEXT));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  const int c = (close.left + close.right) / 2, m = kCaptionHeight / 2, r = 5;
  MoveToEx(dc, c - r, m - r, nullptr);
  LineTo(dc, c + r + 1, m + r + 1);
  MoveToEx(dc, c + r, m - r, nullptr);
  LineTo(dc, c - r - 1, m + r + 1);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  SelectObject(dc, s.textFont);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  DrawTextW(dc, s.text, -1, &s.textRect, DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, oldFont);
  EndPaint(window, &ps);
}

LRESULT CALLBACK BoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  BoxState* s = reinterpret_cast<BoxState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE:
      SetWindowLongPtrW(window, GWLP_USERDATA,
                        LONG_PTR(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
      break;
    case WM_PAINT:
      if (s) {
        Paint(window, *s);
        return 0;
      }
      break;
    case WM_NCHITTEST: {
      POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ScreenToClient(window, &p);
      RECT close = CloseRect(window);
      if (p.y < kCaptionHeight && !PtInRect(&close, p)) return HTCAPTION;
      return HTCLIENT;
    }
    case WM_MOUSEMOVE:
      if (s) {
        POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT close = CloseRect(window);
        bool hot = PtInRect(&close, p) != FALSE;
        if (hot != s->closeHot) {
          s->closeHot = hot;
          InvalidateRect(window, &close, FALSE);
          TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, window, 0};
          TrackMouseEvent(&track);
        }
      }
      return 0;
    case WM_MOUSELEAVE:
      if (s && s->closeHot) {
        s->closeHot = false;
        RECT close = CloseRect(window);
        InvalidateRect(window, &close, FALSE);
      }
      return 0;
    case WM_LBUTTONUP:
      if (s) {
        POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT close = CloseRect(window);
        if (PtInRect(&close, p)) s->answer = s->cancel;
      }
      return 0;
    case WM_COMMAND:
      if (s && HIWORD(wParam) == BN_CLICKED) {
        int index = int(LOWORD(wParam)) - kFirstButtonId;
        if (index >= 0 && index < s->buttons) s->answer = index;
      }
      return 0;
    case WM_CLOSE:
      if (s) s->answer = s->cancel;
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HFONT SystemFont(bool caption) {
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof(metrics);
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) return nullptr;
  return CreateFontIndirectW(caption ? &metrics.lfCaptionFont : &metrics.lfMessageFont);
}

}  // namespace

int ShowBox(HWND owner, const _char* text, const _char* caption, const wchar_t* const* labels, int count,
            int cancel) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WindowClassSpec spec{kBoxClass, &BoxProc};
  spec.style = CS_DROPSHADOW;
  spec.defaultIcon = false;
  EnsureWindowClass(spec);
  const WString textW(text ? text : u""), captionW(caption ? caption : u"");
  BoxState s;
  s.caption = W(captionW);
  s.text = W(textW);
  s.buttons = count;
  s.cancel = cancel;
  s.captionFont = SystemFont(true);
  s.textFont = SystemFont(false);

  // The text's size decides the box's: at most 440 pixels of text a line.
  RECT measure = {0, 0, 440, 0};
  HDC screen = GetDC(nullptr);
  HGDIOBJ old = SelectObject(screen, s.textFont ? s.textFont : GetStockObject(DEFAULT_GUI_FONT));
  DrawTextW(screen, s.text, -1, &measure, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SIZE captionSize = {};
  SelectObject(screen, s.captionFont ? s.captionFont : GetStockObject(DEFAULT_GUI_FONT));
  GetTextExtentPoint32W(screen, s.caption, int(captionW.Length()), &captionSize);
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  int buttonsWidth = count * kButtonWidth + (count - 1) * 8;
  int width = std::max({int(measure.right) + 2 * kMargin, buttonsWidth + 2 * kMargin,
                        int(captionSize.cx) + kCaptionHeight + 24, 260});
  width = std::min(width, 560);
  int height = kCaptionHeight + kMargin + int(measure.bottom) + kMargin + kButtonHeight + kMargin;
  s.textRect = RECT{kMargin, kCaptionHeight + kMargin, width - kMargin, kCaptionHeight + kMargin + measure.bottom};

  // Centred over the owner, else over the screen's work area.
  RECT area;
  if (!owner || !IsWindowVisible(owner) || !GetWindowRect(owner, &area))
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  int x = (area.left + area.right - width) / 2, y = (area.top + area.bottom - height) / 2;
  HWND box = CreateWindowExW(WS_EX_TOPMOST | WS_EX_DLGMODALFRAME, kBoxClass, s.caption,
                             WS_POPUP | WS_BORDER | WS_CLIPCHILDREN, x, y, width, height, owner, nullptr, instance,
                             &s);
  if (!box) {
    if (s.captionFont) DeleteObject(s.captionFont);
    if (s.textFont) DeleteObject(s.textFont);
    return cancel;
  }
  HWND first = nullptr;
  int bx = width - kMargin - buttonsWidth;
  for (int i = 0; i < count; ++i) {
    HWND button = CreateWindowExW(0, L"BUTTON", labels[i],
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                                  bx + i * (kButtonWidth + 8), height - kMargin - kButtonHeight - 2, kButtonWidth,
                                  kButtonHeight, box, HMENU(INT_PTR(kFirstButtonId + i)), instance, nullptr);
    if (s.textFont) SendMessageW(button, WM_SETFONT, WPARAM(s.textFont), FALSE);
    if (!first) first = button;
  }
  const bool ownerEnabled = owner && IsWindowEnabled(owner);
  if (ownerEnabled) EnableWindow(owner, FALSE);
  ShowWindow(box, SW_SHOW);
  SetForegroundWindow(box);
  SetFocus(first ? first : box);

  // Its own loop until answered: keys reach whichever of its windows has
  // the focus, so they are read here before they are dispatched.
  MSG msg;
  while (s.answer < 0) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      if (got == 0) PostQuitMessage(int(msg.wParam));  // for the loop outside
      s.answer = cancel;
      break;
    }
    bool ours = msg.hwnd == box || IsChild(box, msg.hwnd);
    if (ours && msg.message == WM_KEYDOWN) {
      if (msg.wParam == VK_RETURN) {
        HWND focus = GetFocus();
        int id = focus && IsChild(box, focus) ? GetDlgCtrlID(focus) - kFirstButtonId : 0;
        s.answer = id >= 0 && id < count ? id : 0;
        continue;
      }
      if (msg.wParam == VK_ESCAPE) {
        s.answer = cancel;
        continue;
      }
      if (msg.wParam == VK_TAB || msg.wParam == VK_LEFT || msg.wParam == VK_RIGHT) {
        HWND next = GetNextDlgTabItem(box, GetFocus(), msg.wParam == VK_LEFT || GetKeyState(VK_SHIFT) < 0);
        if (next) SetFocus(next);
        continue;
      }
      for (int i = 0; i < count; ++i) {
        // The label's first letter after "&": Y, N, O.
        const wchar_t* amp = wcschr(labels[i], L'&');
        if (amp && amp[1] && towupper(amp[1]) == towupper(wchar_t(msg.wParam))) s.answer = i;
      }
      if (s.answer >= 0) continue;
    }
    if (ours && msg.message == WM_SYSKEYDOWN && msg.wParam == VK_F4) {
      s.answer = cancel;
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (ownerEnabled) EnableWindow(owner, TRUE);
  DestroyWindow(box);
  if (owner && IsWindowVisible(owner)) SetForegroundWindow(owner);
  if (s.captionFont) DeleteObject(s.captionFont);
  if (s.textFont) DeleteObject(s.textFont);
  return s.answer;
}

}  // namespace Zarvo
