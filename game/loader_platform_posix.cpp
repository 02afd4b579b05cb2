#include "loader_platform.h"

#include <pthread.h>

namespace Zarvo {

void* LoadModuleFile(const _char*) { return _null; }
void* FindModuleExport(void*, const char*) { return _null; }
void FreeModuleFile(void*) {}
_dword CurrentThreadWord() { return _dword(uintptr_t(pthread_self())); }

}  // namespace Zarvo
