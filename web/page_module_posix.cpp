// Linked in: the calls go straight to the engine.
#include "page_engine.h"
#include "page_module.h"

namespace Zarvo {

BrowserPtr CreateScriptedBrowser(IBrowserEvents& events, void* window, const PageLimits& limits) {
  return CreatePageEngineBrowser(events, window, limits);
}
bool ScriptedEngineAvailable() { return true; }
int PumpScriptedBrowsers() { return PumpPageEngine(); }
WString ScriptedPageCookies(const WString& url) { return PageCookies(url); }

}  // namespace Zarvo
