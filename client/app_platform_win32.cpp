#include <windows.h>

#include "app_platform.h"
#include "core/win32_text.h"

namespace Zarvo {

bool AddHiddenAttribute(const _char* path) {
  DWORD attributes = GetFileAttributesW(W(path));
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  return SetFileAttributesW(W(path), attributes | FILE_ATTRIBUTE_HIDDEN) != FALSE;
}

}  // namespace Zarvo
