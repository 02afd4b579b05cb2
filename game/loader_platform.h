// What the loader needs from the system: modules and the calling thread's
// id (the trust check is core/trust.h's). loader_platform_win32.cpp has the real
// ones; the POSIX build loads nothing (its modules never open).
#pragma once

#include "core/wstring.h"

namespace Zarvo {

void* LoadModuleFile(const _char* path);
void* FindModuleExport(void* module, const char* name);
void FreeModuleFile(void* module);
_dword CurrentThreadWord();

}  // namespace Zarvo
