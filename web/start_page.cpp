/*
 * Empty bodies that read no argument and change no state, so call order and null urls don't
 * matter.
 */
#include "start_page.h"

namespace Zarvo {

void NavigateStartPage(LauncherConfig&, const _char*) {}
// The caller's mcType keeps its value across this call.
void SwitchLocation(LauncherConfig&, const _char*, bool) {}
void ClearPageAddress() {}
void FreeStagePages() {}
void ReturnStartPageToFrame(LauncherConfig&) {}
void DestroyAllPages(LauncherConfig&) {}

}  // namespace Zarvo
