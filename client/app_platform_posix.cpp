#include "app_platform.h"

namespace Zarvo {

bool AddHiddenAttribute(const _char*) { return false; }

ThreadWaker::ThreadWaker() = default;
ThreadWaker::~ThreadWaker() = default;
void ThreadWaker::Wake() const { static_cast<void>(mThread); }  // no thread handle to wake here

}  // namespace Zarvo
