/*
 * Maps events and threads onto Windows handles. NewSuspendedThread passes the routine and its
 * parameter to Trampoline in a heap block, and sleeps are woken by queueing an empty procedure
 * call to the thread.
 */
#include <windows.h>
#include <process.h>

#include "thread_platform.h"

namespace Zarvo {
namespace ThreadPlatform {

void* NewEvent(bool manualReset) { return CreateEventW(_null, manualReset ? TRUE : FALSE, FALSE, _null); }
void SignalEvent(void* event) { SetEvent(event); }
void WaitEvent(void* event) { WaitForSingleObject(event, INFINITE); }
void CloseEvent(void* event) {
  if (event) CloseHandle(event);
}

namespace {
struct Start {
  ThreadRoutine mRoutine;
  void* mParameter;
};

unsigned __stdcall Trampoline(void* parameter) {
  // Copied and freed before the routine runs, so nothing is left to release when it ends.
  Start start = *static_cast<Start*>(parameter);
  delete static_cast<Start*>(parameter);
  start.mRoutine(start.mParameter);
  return 0;
}

// Does nothing itself; its delivery is what makes SleepEx return early.
void __stdcall NoWork(ULONG_PTR) {}
}  // namespace

void* NewSuspendedThread(ThreadRoutine routine, void* parameter, _dword* id) {
  Start* start = new Start{routine, parameter};
  unsigned threadId = 0;
  uintptr_t handle = _beginthreadex(_null, 0, Trampoline, start, CREATE_SUSPENDED, &threadId);
  if (!handle) {
    // Trampoline never ran, so the block is still owned here.
    delete start;
    return _null;
  }
  if (id) *id = threadId;
  return reinterpret_cast<void*>(handle);
}

// The leading :: selects the system function; without it this would call itself.
void ResumeThread(void* thread) { ::ResumeThread(thread); }

void JoinThread(void* thread) {
  if (!thread) return;
  // Returns only once the thread has ended, so it must have been resumed before.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

// An alertable sleep ends when an asynchronous procedure call is queued.
void AlertableSleep(_dword ms) { SleepEx(ms, TRUE); }
void WakeThread(void* thread) {
  if (thread) QueueUserAPC(NoWork, thread, 0);
}

_dword CurrentThreadId() { return GetCurrentThreadId(); }

}  // namespace ThreadPlatform
}  // namespace Zarvo
