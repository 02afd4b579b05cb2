/*
 * Answers false to both questions and ignores both requests; nothing is fetched.
 */
#include "upgrade.h"

namespace Zarvo {

bool CheckForUpgrade(const _char*, const _char*, const _char*) { return false; }
void StartHallDownload(const _char*) {}
bool HallDownloadArrived() { return false; }
void StopPendingDownload() {}

}  // namespace Zarvo
