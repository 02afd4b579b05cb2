// Threads and events for the download worker, one implementation per system.
// Events are unnamed; a thread starts suspended and runs once resumed.
#pragma once

#include "core/base.h"

namespace Zarvo {
namespace ThreadPlatform {

typedef void (*ThreadRoutine)(void* parameter);

// Initially not set. An auto-reset event wakes one waiter and clears itself.
void* NewEvent(bool manualReset);
void SignalEvent(void* event);
void WaitEvent(void* event);  // no time limit
void CloseEvent(void* event);

// Null on failure; *id receives the thread's system id.
void* NewSuspendedThread(ThreadRoutine routine, void* parameter, _dword* id);
void ResumeThread(void* thread);
// Waits until the thread has returned from its routine, then frees the handle.
void JoinThread(void* thread);

// Sleeps up to ms; a WakeThread aimed at the sleeping thread ends it early.
// A wake that arrives while the thread is not sleeping ends its next sleep.
void AlertableSleep(_dword ms);
void WakeThread(void* thread);

_dword CurrentThreadId();

}  // namespace ThreadPlatform
}  // namespace Zarvo
