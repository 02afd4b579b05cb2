// Loads zarvopage.dll from the program's own folder on first use (never
// through the search path, so no other copy of the name is picked up).
#include <windows.h>

#include "core/log.h"
#include "core/strings.h"
#include "page_module.h"
#include "page_module_abi.h"

namespace Zarvo {

namespace {

const _dword kCookieChars = 8192;

struct PageModule {
  HMODULE mModule = _null;
  ZarvoPageCreateRoutine mCreate = _null;
  ZarvoPagePumpRoutine mPump = _null;
  ZarvoPageCookiesRoutine mCookies = _null;
  bool mTried = false;
};

void HostTrace(const _char* text, void*, bool) { Trace(u"%ls", text); }
void HostError(const _char* text, void*, bool) { Error(u"%ls", text); }

// GetProcAddress gives every entry one type; the real one is ours to name.
template <typename Routine>
Routine Entry(HMODULE module, const char* name) {
  return reinterpret_cast<Routine>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

WString ModulePath() {
  _char path[MAX_PATH + 1] = {};
  DWORD n = GetModuleFileNameW(_null, reinterpret_cast<wchar_t*>(path), MAX_PATH);
  WString text(path, n);
  _dword slash = text.LastIndexOf(u'\\');
  return (slash == WString::npos ? WString() : text.Left(slash + 1)) + kPageModuleName;
}

PageModule& Module() {
  static PageModule module;
  if (module.mTried) return module;
  module.mTried = true;
  WString path = ModulePath();
  HMODULE handle = LoadLibraryExW(reinterpret_cast<const wchar_t*>(path.Str()), _null, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!handle) {
    Trace(u"[MC] Page engine module not loaded (%d): %ls", int(GetLastError()), path);
    return module;
  }
  auto attach = Entry<ZarvoPageAttachRoutine>(handle, "ZarvoPageAttach");
  module.mCreate = Entry<ZarvoPageCreateRoutine>(handle, "ZarvoPageCreate");
  module.mPump = Entry<ZarvoPagePumpRoutine>(handle, "ZarvoPagePump");
  module.mCookies = Entry<ZarvoPageCookiesRoutine>(handle, "ZarvoPageCookies");
  if (!attach || !module.mCreate || !module.mPump || !module.mCookies) {
    Trace(u"[MC] Page engine module incomplete: %ls", path);
    FreeLibrary(handle);
    module = PageModule();
    module.mTried = true;
    return module;
  }
  attach(HostTrace, HostError);
  // Kept to the end of the process: its browsers and threads may outlive
  // any one caller.
  module.mModule = handle;
  return module;
}

}  // namespace

BrowserPtr CreateScriptedBrowser(IBrowserEvents& events, void* window, const PageLimits& limits) {
  PageModule& module = Module();
  if (!module.mCreate) return BrowserPtr();
  return BrowserPtr(module.mCreate(&events, window, &limits));
}

bool ScriptedEngineAvailable() { return Module().mCreate != _null; }

int PumpScriptedBrowsers() {
  PageModule& module = Module();
  return module.mPump ? module.mPump() : -1;
}

WString ScriptedPageCookies(const WString& url) {
  PageModule& module = Module();
  if (!module.mCookies) return WString();
  WString text;
  _char* buffer = text.GetBuffer(kCookieChars);
  if (!buffer) return WString();
  buffer[0] = 0;
  module.mCookies(url, buffer, kCookieChars);
  text.ReleaseBuffer();
  return text;
}

}  // namespace Zarvo
