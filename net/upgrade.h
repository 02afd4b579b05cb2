// The downloads start-up asks for: the self-upgrade check and the helper
// program "hall.exe". The upgrade and auxiliary-download work fills these
// in; until then nothing is fetched and they do nothing.
#pragma once

#include "core/wstring.h"

namespace Zarvo {

// Compares the running executable with the published one (mcMd5Url) and
// hands over to a newer copy (mcUrl); reports the channel to reportUrl.
// True when a newer copy was started and this client must quit at once.
bool CheckForUpgrade(const _char* mcUrl, const _char* mcMd5Url, const _char* reportUrl);
// Starts fetching "hall.exe" from url into the current directory.
void StartHallDownload(const _char* url);
// True once, when that download has arrived.
bool HallDownloadArrived();
// Stops and frees the pending download job, if any.
void StopPendingDownload();

}  // namespace Zarvo
