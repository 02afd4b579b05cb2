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
#include "ie_host_rules.h"

namespace Zarvo {

// The group of the document host's commands (CGID_DocHostCommandHandler).
extern const GUID kDocHostCommandGroup;

// Null when the control cannot be created in window. The first one made in
// the process writes documentMode for the program (WriteBrowserEmulation)
// before the control exists.
BrowserPtr CreateIeBrowser(IBrowserEvents& events, HWND window, _dword documentMode = kDefaultDocumentMode);

// The control's document mode for the running program: the value named
// after the executable's file name under the user's FEATURE_BROWSER_EMULATION
// key (so a copied or upgraded program sets its own name when it runs).
bool WriteBrowserEmulation(_dword mode);

// The host's faces towards the control, for tests that ask them directly.
// Null unless browser is an Internet Explorer browser.
IDocHostUIHandler* IeUiHandler(IBrowser& browser);
IOleCommandTarget* IeCommandTarget(IBrowser& browser);
IDispatch* IeExternal(IBrowser& browser);
IOleClientSite* IeClientSite(IBrowser& browser);
IDispatch* IeEventSink(IBrowser& browser);
// Whether the control shows no dialogs of its own.
bool IeSilent(IBrowser& browser);

}  // namespace Zarvo
