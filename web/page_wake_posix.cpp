// Without a message loop of its own the owner pumps the engine.
#include "page_engine.h"

namespace Zarvo {
namespace PageWake {
void Schedule(int) {}
}  // namespace PageWake
}  // namespace Zarvo
