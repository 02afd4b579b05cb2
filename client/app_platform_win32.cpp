#include <windows.h>

#include "app_platform.h"
#include "core/win32_text.h"

namespace Zarvo {

bool AddHiddenAttribute(const _char* path) {
  DWORD attributes = GetFileAttributesW(W(path));
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  return SetFileAttributesW(W(path), attributes | FILE_ATTRIBUTE_HIDDEN) != FALSE;
}

namespace {
// Queued only to end an alertable wait.
void CALLBACK NoWork(ULONG_PTR) {}
}  // namespace

ThreadWaker::ThreadWaker() : mThread(OpenThread(THREAD_SET_CONTEXT, FALSE, GetCurrentThreadId())) {}

ThreadWaker::~ThreadWaker() {
  if (mThread) CloseHandle(mThread);
}

void ThreadWaker::Wake() const {
  if (mThread) QueueUserAPC(&NoWork, mThread, 0);
}

}  // namespace Zarvo
