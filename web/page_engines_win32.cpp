// Which browser engine a page window gets.
#include <windows.h>

#include "core/log.h"
#include "ie_browser_win32.h"
#include "page_module.h"
#include "page_windows_win32.h"

namespace Zarvo {

// Wine's ntdll exports wine_get_version and Windows' own does not, so finding the symbol tells
// them apart.
bool RunningUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

PageEngineKind ChoosePageEngine() {
  wchar_t value[32] = {};
  DWORD length = GetEnvironmentVariableW(L"ZARVO_PAGE_ENGINE", value, 32);
  // The length is 0 when the variable is unset and at least 32 when the value does not fit; both,
  // like an unknown value, fall through to the default.
  if (length > 0 && length < 32) {
    if (_wcsicmp(value, L"scripted") == 0) return PageEngineKind::Scripted;
    if (_wcsicmp(value, L"ie") == 0) return PageEngineKind::InternetExplorer;
  }
  return RunningUnderWine() ? PageEngineKind::Scripted : PageEngineKind::InternetExplorer;
}

BrowserPtr CreatePageBrowser(PageEngineKind kind, IBrowserEvents& events, HWND window, _dword documentMode) {
  if (kind == PageEngineKind::InternetExplorer) {
    // A null browser falls through to the scripted engine, which takes no document mode.
    if (BrowserPtr browser = CreateIeBrowser(events, window, documentMode)) return browser;
    Trace(u"[MC] No browser control, pages use the scripted engine");
  }
  return CreateScriptedBrowser(events, window);
}

}  // namespace Zarvo
