// The core's rows for the server-information answer.
#pragma once

#include "client.h"

namespace Zarvo {

// IM window, title-bar items 1015, 1014 and 1013, and the drop-down panel
// (frame window 1: label 0 and its combo box) from config.server.
void ApplyServerInfo(Client& client);

}  // namespace Zarvo
