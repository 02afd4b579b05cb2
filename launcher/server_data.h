// What the server-information answer told about the player's login. The
// updates part fills it; the title-bar items, the drop-down panel, the IM
// window and the change-server and log-off commands read it.
#pragma once

#include "core/array.h"
#include "core/wstring.h"

namespace Zarvo {

struct ServerData {
  WString infoStatus;  // the status field of the last answer
  WString userName;
  WString imFlag;      // "1" enables the IM window
  WString imUrl;
  WString serverName;  // the current game server
  WString logoutUrl;
  // The server list of the drop-down panel, the same length.
  Array<WString> serverNames, serverUrls;
};

}  // namespace Zarvo
