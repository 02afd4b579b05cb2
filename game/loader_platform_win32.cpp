#include <windows.h>

#include "core/win32_text.h"
#include "loader_platform.h"

namespace Zarvo {

void* LoadModuleFile(const _char* path) { return LoadLibraryW(W(path)); }

void* FindModuleExport(void* module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void FreeModuleFile(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }

_dword CurrentThreadWord() { return GetCurrentThreadId(); }

}  // namespace Zarvo
