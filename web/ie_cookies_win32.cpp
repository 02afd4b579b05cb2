// WinINet's cookies: asked once for the size, then with room for it.
// wininet.dll is loaded from the system folder on first use, so a start
// that never asks does not pay for it.
#include <windows.h>
#include <wininet.h>

#include "core/win32_text.h"
#include "ie_cookies.h"

namespace Zarvo {

namespace {

typedef BOOL(WINAPI* GetCookieRoutine)(LPCWSTR, LPCWSTR, LPWSTR, LPDWORD, DWORD, LPVOID);

GetCookieRoutine CookieRoutine() {
  static GetCookieRoutine routine = [] {
    wchar_t path[MAX_PATH + 32] = {};
    UINT n = GetSystemDirectoryW(path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return GetCookieRoutine(_null);
    lstrcatW(path, L"\\wininet.dll");
    HMODULE module = LoadLibraryW(path);  // kept to the end of the process
    if (!module) return GetCookieRoutine(_null);
    return reinterpret_cast<GetCookieRoutine>(
        reinterpret_cast<void*>(GetProcAddress(module, "InternetGetCookieExW")));
  }();
  return routine;
}

}  // namespace

WString IeCookies(const WString& url) {
  GetCookieRoutine get = CookieRoutine();
  if (!get) return WString();
  const wchar_t* address = W(url.Str());
  wchar_t probe[1] = {};
  DWORD size = 1;  // in characters, the terminator included
  if (get(address, _null, probe, &size, INTERNET_COOKIE_HTTPONLY, _null)) return WString();
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size <= 1) return WString();
  WString text;
  _char* buffer = text.GetBuffer(_dword(size));
  if (!buffer) return WString();
  buffer[0] = 0;
  if (!get(address, _null, reinterpret_cast<wchar_t*>(buffer), &size, INTERNET_COOKIE_HTTPONLY, _null)) buffer[0] = 0;
  text.ReleaseBuffer();
  return text;
}

}  // namespace Zarvo
