#include "loader_platform.h"

#include <pthread.h>

namespace Zarvo {

void* LoadModuleFile(const _char*) { return _null; }
void* FindModuleExport(void*, const char*) { return _null; }
void FreeModuleFile(void*) {}
WString ReadSignerName(const _char*) { return WString(); }
_dword CurrentThreadWord() { return _dword(uintptr_t(pthread_self())); }
// Nothing is loaded here, so nothing needs holding.
void* HoldFileUnchanged(const _char*) { return reinterpret_cast<void*>(1); }
void ReleaseHeldFile(void*) {}

}  // namespace Zarvo
