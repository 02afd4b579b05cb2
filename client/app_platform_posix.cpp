#include "app_platform.h"

namespace Zarvo {

bool AddHiddenAttribute(const _char*) { return false; }

ThreadWaker::ThreadWaker() = default;
ThreadWaker::~ThreadWaker() = default;
void ThreadWaker::Wake() const {}

}  // namespace Zarvo
