// The one file-system service of start-up that core/ does not offer.
// app_platform_win32.cpp and app_platform_posix.cpp provide it.
#pragma once

#include "core/wstring.h"

namespace Zarvo {

// Adds the hidden attribute to the file or folder, keeping its others.
// The POSIX build has no such attribute and answers false.
bool AddHiddenAttribute(const _char* path);

}  // namespace Zarvo
