// The demo loader: a stand-in game module with the seven exports. It draws
// an animated scene into the game window with GDI and writes every call
// with its arguments to the file named by ZARVO_LOADER_LOG (when set), so
// tests can see what the client called, in which order, and that a refused
// loader was never even loaded. Built in variants (LOADER_VARIANT changes
// the bytes, LOADER_NO_RENDER drops a required export) for the trust tests.
//
// With ZARVO_LOADER_COMMANDS set ("logindone,helper,openvideo=URL,
// refresh=URL", any of them in any order) it sends those page commands to
// its own window as a game does, one every kCommandFrames frames once it
// renders: "_WM_INVOKE" (1086) with the command's argument list in the
// client's value form, and the platform helper's record (1281) for "helper".
// Groups separated by ";" belong to the games of one client in turn: the
// first game sends the first group, the next game (after a server change, a
// log-off, a refresh) the second, and so on; a game past the last group
// sends none.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "script/variable.h"

#ifndef LOADER_VARIANT
#define LOADER_VARIANT "demo"
#endif

namespace {

const int kLoggedFrames = 3;
const int kCommandFrames = 30;
const UINT kInvokeMessage = 1086, kPlatformMessage = 1281;
int sUpdates = 0, sRenders = 0;
size_t sNextCommand = 0;  // offset into the command list
unsigned sGameTime = 0;
wchar_t sServer[256] = L"";

void Log(const char* format, ...) {
  char path[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("ZARVO_LOADER_LOG", path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  FILE* file = std::fopen(path, "ab");
  if (!file) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(file, format, args);
  va_end(args);
  std::fputc('\n', file);
  std::fclose(file);
}

// UTF-8 for the log.
const char* Utf8(const wchar_t* text, char* buffer, int size) {
  buffer[0] = 0;
  if (text) WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, size, nullptr, nullptr);
  return buffer;
}

[[maybe_unused]] void Draw(HWND window) {
  RECT client;
  if (!GetClientRect(window, &client)) return;
  int w = client.right, h = client.bottom;
  if (w <= 0 || h <= 0) return;
  HDC target = GetDC(window);
  HDC dc = CreateCompatibleDC(target);
  HBITMAP bitmap = CreateCompatibleBitmap(target, w, h);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // Sky over ground, a sun that travels, and the title.
  HBRUSH sky = CreateSolidBrush(RGB(40, 90, 160)), ground = CreateSolidBrush(RGB(40, 140, 60));
  RECT top = {0, 0, w, h * 2 / 3}, bottom = {0, h * 2 / 3, w, h};
  FillRect(dc, &top, sky);
  FillRect(dc, &bottom, ground);
  HBRUSH sun = CreateSolidBrush(RGB(250, 210, 40));
  HGDIOBJ oldBrush = SelectObject(dc, sun);
  int x = int((sGameTime / 10) % unsigned(w > 80 ? w - 80 : 1));
  Ellipse(dc, x, h / 6, x + 80, h / 6 + 80);
  SelectObject(dc, oldBrush);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  wchar_t text[400];
  swprintf(text, 400, L"Zarvo demo game  frame %d  %ls", sRenders, sServer);
  TextOutW(dc, 20, h - 40, text, int(wcslen(text)));
  BitBlt(target, 0, 0, w, h, dc, 0, 0, SRCCOPY);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteObject(sky);
  DeleteObject(ground);
  DeleteObject(sun);
  DeleteDC(dc);
  ReleaseDC(window, target);
}

// The platform helper's record as the client reads it (the sender keeps it
// alive while the message is handled).
struct PlatformRecord {
  intptr_t first, second;
  const wchar_t* text1;
  const wchar_t* text2;
};

// Which game of this client the current one is (1 for the first). Kept in
// the process's environment: the client may unload the module between games.
const wchar_t kGameCount[] = L"ZARVO_LOADER_GAME";

unsigned GameNumber() {
  wchar_t text[16];
  DWORD n = GetEnvironmentVariableW(kGameCount, text, 16);
  return n > 0 && n < 16 ? unsigned(wcstoul(text, nullptr, 10)) : 0;
}

void CountGame() {
  wchar_t text[16];
  swprintf(text, 16, L"%u", GameNumber() + 1);
  SetEnvironmentVariableW(kGameCount, text);
}

// The current game's group of the command list.
std::wstring CommandList() {
  wchar_t text[2048];
  DWORD n = GetEnvironmentVariableW(L"ZARVO_LOADER_COMMANDS", text, 2048);
  std::wstring all = n > 0 && n < 2048 ? std::wstring(text, n) : std::wstring();
  size_t start = 0;
  for (unsigned game = 1; game < GameNumber(); ++game) {
    start = all.find(L';', start);
    if (start == std::wstring::npos) return std::wstring();
    ++start;
  }
  return all.substr(start, all.find(L';', start) - start);
}

const _char* Z(const std::wstring& text) { return reinterpret_cast<const _char*>(text.c_str()); }

// The next command of the list to the game window; false when none is left.
bool SendNextCommand(HWND window) {
  std::wstring list = CommandList();
  if (sNextCommand >= list.size()) return false;
  size_t end = list.find(L',', sNextCommand);
  if (end == std::wstring::npos) end = list.size();
  std::wstring item = list.substr(sNextCommand, end - sNextCommand);
  sNextCommand = end + 1;
  size_t equals = item.find(L'=');
  std::wstring name = item.substr(0, equals), argument = equals == std::wstring::npos ? L"" : item.substr(equals + 1);
  char utf8[512];
  LRESULT result = 0;
  if (name == L"helper") {
    PlatformRecord record = {1, 2, L"demo", L"helper"};
    result = SendMessageW(window, kPlatformMessage, WPARAM(&record), 0);
  } else if (name == L"openvideo") {
    Zarvo::Variable arguments = Zarvo::Variable::NewArray();
    for (int value : {40, 60, 320, 240}) arguments.AddChild(Zarvo::Variable(value));
    arguments.AddChild(Zarvo::Variable(u"video"));
    arguments.AddChild(Zarvo::Variable(Z(argument)));
    result = SendMessageW(window, kInvokeMessage, WPARAM(name.c_str()), LPARAM(&arguments));
    // The client appends the command's result after the arguments.
    if (arguments.ChildCount() == 7) result = arguments.Child(6).AsInteger() ? 2 : 3;
  } else if (name == L"refresh") {
    Zarvo::Variable arguments = Zarvo::Variable::NewArray();
    arguments.AddChild(Zarvo::Variable(Z(argument)));
    result = SendMessageW(window, kInvokeMessage, WPARAM(name.c_str()), LPARAM(&arguments));
  } else {
    result = SendMessageW(window, kInvokeMessage, WPARAM(name.c_str()), 0);
  }
  Log("sent %s %ld", Utf8(name.c_str(), utf8, 512), long(result));
  return true;
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) Log("attach %s", LOADER_VARIANT);
  if (reason == DLL_PROCESS_DETACH) Log("detach");
  return TRUE;
}

__declspec(dllexport) int _ZarvoCreate(HWND window, const wchar_t* a, const wchar_t* b, const wchar_t* c, int n) {
  char ua[256], ub[256], uc[256];
  Log("create %d [%s] [%s] [%s] %d", window != nullptr, Utf8(a, ua, 256), Utf8(b, ub, 256), Utf8(c, uc, 256), n);
  sUpdates = sRenders = 0;
  sGameTime = 0;
  sNextCommand = 0;
  CountGame();
  return 1;
}

__declspec(dllexport) void _ZarvoDelete(HWND) { Log("delete %d %d", sUpdates, sRenders); }

__declspec(dllexport) void _ZarvoSetup(const wchar_t* name, const wchar_t* value) {
  char un[512], uv[2048];
  Log("setup [%s] [%s]", Utf8(name, un, 512), Utf8(value, uv, 2048));
  if (name && wcscmp(name, L"server") == 0 && value) wcsncpy(sServer, value, 255);
}

__declspec(dllexport) int _ZarvoUpdate(HWND window, unsigned elapsed) {
  if (++sUpdates <= kLoggedFrames) Log("update");
  sGameTime += elapsed;
  if (sUpdates % kCommandFrames == 0) SendNextCommand(window);
  return 1;
}

#ifndef LOADER_NO_RENDER
__declspec(dllexport) void _ZarvoRender(HWND window) {
  if (++sRenders <= kLoggedFrames) Log("render");
  Draw(window);
}
#endif

// The game window's own traffic (painting, the pointer, timers) is left to
// its default handling: only the focus, the close and the client's own
// messages are the game's, answered with the code plus one.
__declspec(dllexport) intptr_t _ZarvoMessage(HWND, unsigned code, uintptr_t a1, uintptr_t a2) {
  if (code != WM_ACTIVATE && code != WM_CLOSE && code < WM_USER) return 0;
  Log("message %u %lu %lu", code, (unsigned long)a1, (unsigned long)a2);
  return intptr_t(code) + 1;
}

__declspec(dllexport) float _ZarvoProgress() { return 1.0f; }

}  // extern "C"
