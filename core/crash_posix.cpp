#include "crash.h"

namespace Zarvo {

// Native builds are for tests under sanitizers, which report crashes
// themselves.
void InstallCrashHandler() {}

}  // namespace Zarvo
