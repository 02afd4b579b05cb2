#include "app_platform.h"

namespace Zarvo {

bool AddHiddenAttribute(const _char*) { return false; }

}  // namespace Zarvo
