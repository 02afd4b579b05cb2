// The messages a page window sends the window it belongs to (the main
// window, or the launcher frame a page sits in): web/ sends them, ui/ reads
// them. Nothing else uses their numbers.
#pragma once

#include "core/base.h"

namespace Zarvo {

namespace PageMessage {
enum : _dword {
  NewMessage = 1224,  // window.external.getNewMsg()
  ServerName = 1225,  // getGsName(text): wParam the name, alive until answered
  ClearBlur = 1227,   // the IM window was restored or closed
};
}

}  // namespace Zarvo
