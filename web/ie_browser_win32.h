// The Internet Explorer WebBrowser control behind the browser interface: a
// BrowserSite embeds it into a page window with the host's answers (no 3-D
// border, optional scroll bars, no script-error boxes, optionally no alert
// boxes and no context menu, Backspace and the arrow keys kept from the
// page), window.external, and its events passed on to the page window.
#pragma once

#include <windows.h>

#include <docobj.h>
#include <mshtmhst.h>

#include "browser.h"

namespace Zarvo {

// Null when the control cannot be created in window.
BrowserPtr CreateIeBrowser(IBrowserEvents& events, HWND window);

// The host's faces towards the control, for tests that ask them directly.
// Null unless browser is an Internet Explorer browser.
IDocHostUIHandler* IeUiHandler(IBrowser& browser);
IOleCommandTarget* IeCommandTarget(IBrowser& browser);
IDispatch* IeExternal(IBrowser& browser);
IOleClientSite* IeClientSite(IBrowser& browser);

}  // namespace Zarvo
