// What a player would find on the screen of the client, as its windows say
// it: one line per top-level window of the client's classes and per combo
// box inside one, UTF-8, then "end".
//   "window main|frame|web <visible> <minimised> <l> <t> <r> <b> <caption>"
//   "combo <visible> <l> <t> <r> <b> <selected> <count>" and, for each item,
//   "item <text>"
// Rectangles are on the screen.
//
//   window_probe.exe
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

struct Kind {
  const wchar_t* className;
  const char* word;
};
const Kind kKinds[] = {{L"Zarvo Main Window", "main"}, {L"Zarvo Frame Window", "frame"}, {L"Zarvo Web Window", "web"}};

std::string Utf8(const wchar_t* text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return std::string();
  std::string out(size_t(n - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
  return out;
}

// Every message to the client's windows has a deadline: a busy client is
// reported as it is, never waited for.
bool Ask(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& answer) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 2000, &result)) return false;
  answer = LRESULT(result);
  return true;
}

void PrintRect(HWND window) {
  RECT r = {};
  GetWindowRect(window, &r);
  std::printf(" %ld %ld %ld %ld", r.left, r.top, r.right, r.bottom);
}

BOOL CALLBACK Combo(HWND child, LPARAM) {
  wchar_t name[64] = L"";
  GetClassNameW(child, name, 64);
  if (_wcsicmp(name, L"ComboBox") != 0) return TRUE;
  LRESULT count = 0, selected = -1;
  if (!Ask(child, CB_GETCOUNT, 0, 0, count)) count = -1;
  Ask(child, CB_GETCURSEL, 0, 0, selected);
  std::printf("combo %d", IsWindowVisible(child) ? 1 : 0);
  PrintRect(child);
  std::printf(" %ld %ld\n", long(selected), long(count));
  for (LRESULT i = 0; i < count; ++i) {
    LRESULT length = 0;
    if (!Ask(child, CB_GETLBTEXTLEN, WPARAM(i), 0, length) || length < 0 || length > 1000) break;
    wchar_t text[1024] = L"";
    LRESULT copied = 0;
    if (!Ask(child, CB_GETLBTEXT, WPARAM(i), LPARAM(text), copied)) break;
    text[1023] = 0;
    std::printf("item %s\n", Utf8(text).c_str());
  }
  return TRUE;
}

BOOL CALLBACK TopLevel(HWND window, LPARAM) {
  wchar_t name[64] = L"";
  GetClassNameW(window, name, 64);
  for (const Kind& kind : kKinds) {
    if (wcscmp(name, kind.className) != 0) continue;
    wchar_t caption[256] = L"";
    InternalGetWindowText(window, caption, 256);
    std::printf("window %s %d %d", kind.word, IsWindowVisible(window) ? 1 : 0, IsIconic(window) ? 1 : 0);
    PrintRect(window);
    std::printf(" %s\n", Utf8(caption).c_str());
    EnumChildWindows(window, Combo, 0);
  }
  return TRUE;
}

}  // namespace

int wmain() {
  EnumWindows(TopLevel, 0);
  std::printf("end\n");
  std::fflush(stdout);
  return 0;
}
