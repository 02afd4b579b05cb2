// The pages as start-up, the stage loop and shutdown use them. The page
// manager fills these in; until then the client has no pages, so there is
// nothing to navigate, show, hide or destroy, and they do nothing.
#pragma once

#include "launcher/launcher_config.h"

namespace Zarvo {

// Start-up: navigates the start page (the first page with id -1) to url.
void NavigateStartPage(LauncherConfig& config, const _char* url);
// Navigates the start page to url (recreating it with restart) and chooses
// the next stage: mcType 1 for one of the frame addresses, else 0.
void SwitchLocation(LauncherConfig& config, const _char* url, bool restart);
// Between stages: the current page address becomes "".
void ClearPageAddress();
// Frees the page objects held for the game and popup stages.
void FreeStagePages();
// Between stages in the frame stage: hides the start page and puts it back
// into frame window 0.
void ReturnStartPageToFrame(LauncherConfig& config);
// Shutdown: the IM page, then every page.
void DestroyAllPages(LauncherConfig& config);

}  // namespace Zarvo
