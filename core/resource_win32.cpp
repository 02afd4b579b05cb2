/*
 * Finds a ZARVORES resource in the given module, then loads and locks it; a missing or empty one
 * gives false.
 */
#include <windows.h>

#include "file.h"
#include "win32_text.h"

namespace Zarvo {

bool LoadResourceData(void* module, const _char* name, FileData& data) {
  if (!name || !name[0]) return false;
  HMODULE m = static_cast<HMODULE>(module);
  HRSRC info = FindResourceW(m, W(name), L"ZARVORES");
  if (!info) return false;
  DWORD size = SizeofResource(m, info);
  // Size 0 skips loading, leaves bytes null and so fails below.
  HGLOBAL loaded = size ? LoadResource(m, info) : _null;
  const void* bytes = loaded ? LockResource(loaded) : _null;
  if (!bytes) return false;
  return data.Assign(bytes, size);
}

}  // namespace Zarvo
