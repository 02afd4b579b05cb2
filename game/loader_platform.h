// What the loader needs from the system: modules, the signer of a signed
// file and the calling thread's id. loader_platform_win32.cpp has the real
// ones; the POSIX build loads nothing (its modules never open).
#pragma once

#include "core/wstring.h"

namespace Zarvo {

void* LoadModuleFile(const _char* path);
void* FindModuleExport(void* module, const char* name);
void FreeModuleFile(void* module);
// The simple display name of the signer of the file's embedded signature;
// empty (with a "[FG]" log line) when it cannot be read.
WString ReadSignerName(const _char* path);
_dword CurrentThreadWord();
// Opens the file so that nobody can change, replace or delete it while the
// handle is held (reading stays open to everyone); null when that cannot be
// had, for example while someone holds it open for writing.
void* HoldFileUnchanged(const _char* path);
void ReleaseHeldFile(void* handle);

}  // namespace Zarvo
