// The scripted page engine: a browser for systems whose browser control has
// no document engine. Pages are fetched with libcurl on a worker thread,
// parsed with libxml2's HTML parser and their scripts run in Duktape with a
// small DOM, location, timers, click events and window.external. Given a
// page window, it lays the page out and draws it with litehtml in a child
// window of its own (page_surface.h), with real controls for form fields;
// without one it draws nothing.
//
// Transfers finish and timers fall due on the user-interface thread only
// when the engine is pumped: on Windows a message-only window's timer does
// that from the thread's message loop; elsewhere the owner calls
// PumpPageEngine (the tests do).
#pragma once

#include <functional>

#include "browser.h"
#include "page_script.h"
#include "page_surface.h"

namespace Zarvo {

// window: the page window (may be null); events outlives the browser.
BrowserPtr CreatePageEngineBrowser(IBrowserEvents& events, void* window, const PageLimits& limits = PageLimits());

// The engine showing its pages on a surface of the caller's making (the
// tests' own, over a fixed-width container).
typedef std::function<std::unique_ptr<PageSurface>(IPageSurfaceHost& host)> PageSurfaceMaker;
BrowserPtr CreatePageEngineBrowser(IBrowserEvents& events, const PageSurfaceMaker& makeSurface,
                                   const PageLimits& limits = PageLimits());

// Shows bytes as the page at url, as if a transfer had brought them with
// this Content-Type (BeforeNavigate first, then the usual events). For the
// fuzz target and the benchmark; browser must come from
// CreatePageEngineBrowser.
void LoadPageBytes(IBrowser& browser, const std::string& url, const std::string& bytes,
                   const std::string& contentType);

// Takes up finished transfers, due timers and refreshes of every page-engine
// browser on this thread. Returns the milliseconds until it has something
// to do again, 0 while transfers are in flight, -1 when nothing is pending.
int PumpPageEngine();

// The cookies page requests would send to url ("a=1; b=2"), HttpOnly ones
// included, for the client's own requests to the operator's servers.
WString PageCookies(const WString& url);

// How often the engine looks at transfers in flight.
const int kPagePollMs = 10;

namespace PageWake {
// Asks for a PumpPageEngine in ms (-1: none needed); a no-op where the
// owner pumps by hand.
void Schedule(int ms);
// From the transfer worker: a page, frame or script transfer ended, so the
// engine is pumped at once rather than at its next poll (pictures and style
// sheets wait for the poll, so that many of them are taken together).
void TransferEnded();
// Where the owner pumps by hand: waits up to ms for a TransferEnded since
// the last wait; true when one came.
bool WaitForTransfer(int ms);
}  // namespace PageWake

}  // namespace Zarvo
