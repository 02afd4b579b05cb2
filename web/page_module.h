// The scripted page engine as the client reaches it. On Windows it lives in
// "zarvopage.dll" beside the program and is loaded on first use, since
// linking it in would push the program past its size goal; elsewhere it is
// linked in. Same operations and events as the engine itself.
#pragma once

#include "browser.h"
#include "page_limits.h"

namespace Zarvo {

// Null (with a "[MC]" log line) when the engine's module cannot be loaded.
BrowserPtr CreateScriptedBrowser(IBrowserEvents& events, void* window, const PageLimits& limits = PageLimits());
// PumpPageEngine of the engine's module; -1 when it is not loaded. On
// Windows the module's own wake timer pumps from the message loop.
int PumpScriptedBrowsers();
// PageCookies of the engine's module; empty when it is not loaded.
WString ScriptedPageCookies(const WString& url);

const _char kPageModuleName[] = u"zarvopage.dll";

// Whether the engine can be had (on Windows: its module loads and is whole).
bool ScriptedEngineAvailable();

}  // namespace Zarvo
