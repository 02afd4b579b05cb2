// One background thread with a locked task queue. A task returns true to be
// queued again at the back, false when it is finished. Stopping waits for the
// thread to end, so long tasks check IsStopping.
#pragma once

#include <atomic>
#include <memory>

#include "core/containers.h"
#include "core/lock.h"

namespace Zarvo {

struct WorkerThread;

// (thread, user data, value) -> true to run again on a later pass.
typedef bool (*TaskRoutine)(WorkerThread* thread, void* data, _dword value);

struct WorkerTask {
  TaskRoutine mRoutine = _null;
  void* mData = _null;
  _dword mValue = 0;
};

struct WorkerThread {
  void* mThread = _null;  // null when not running
  _dword mThreadId = 0;
  std::atomic<int> mPollInterval{100};  // ms between passes; -1: stop requested
  std::atomic<int> mIdle{0};            // 1: the last pass found the queue empty
  Lock mLock{true};                     // guards mQueue; always enabled here
  void* mStartedEvent = _null;          // auto-reset, set when the thread begins
  void* mStoppedEvent = _null;          // manual-reset, set when the thread ends
  Queue<WorkerTask> mQueue;
};

const int kDefaultPollInterval = 100;
const int kStopRequested = -1;

void DestroyWorkerThread(WorkerThread* thread);

struct WorkerThreadDeleter {
  void operator()(WorkerThread* thread) const { DestroyWorkerThread(thread); }
};
// Owning pointer: resetting it stops the thread, waits for it and frees it.
typedef std::unique_ptr<WorkerThread, WorkerThreadDeleter> WorkerThreadPtr;

// The running thread with the task queued (value 0), or null on failure.
WorkerThreadPtr CreateWorkerThread(TaskRoutine task, void* data);
// Ignored once a stop is requested.
void EnqueueTask(WorkerThread* thread, TaskRoutine task, void* data, _dword value);
bool IsStopping(const WorkerThread* thread);
// Requests the stop and waits without time limit until the thread has ended;
// tasks still queued are dropped.
void StopWorkerThread(WorkerThread* thread);

// Sleeps up to ms on a worker; a stop request for that worker ends it early.
void WorkerSleep(_dword ms);

}  // namespace Zarvo
