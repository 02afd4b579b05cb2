#include "worker_thread.h"

#include "thread_platform.h"

namespace Zarvo {

using namespace ThreadPlatform;

static bool TakeFront(WorkerThread* thread, WorkerTask& task) {
  LockOwner hold(thread->mLock);
  if (thread->mQueue.Count() == 0) return false;
  return thread->mQueue.Dequeue(&task);
}

static void ThreadProcedure(void* parameter) {
  WorkerThread* thread = static_cast<WorkerThread*>(parameter);
  SignalEvent(thread->mStartedEvent);
  for (;;) {
    _dword count;
    {
      LockOwner hold(thread->mLock);
      count = thread->mQueue.Count();
    }
    thread->mIdle.exchange(count == 0 ? 1 : 0);
    for (_dword i = 0; i < count; ++i) {
      WorkerTask task;
      if (!TakeFront(thread, task)) break;
      if (task.mRoutine(thread, task.mData, task.mValue)) {
        LockOwner hold(thread->mLock);
        thread->mQueue.Enqueue(task);
      }
      if (IsStopping(thread)) break;
    }
    int interval = thread->mPollInterval.load();
    if (interval < 0) break;
    AlertableSleep(_dword(count == 0 ? interval * 10 : interval));
    if (IsStopping(thread)) break;
  }
  // Last touch of the record: the owner may free it once this is set.
  SignalEvent(thread->mStoppedEvent);
}

static void FreeThreadRecord(WorkerThread* thread) {
  StopWorkerThread(thread);
  CloseEvent(thread->mStartedEvent);
  CloseEvent(thread->mStoppedEvent);
  thread->mStartedEvent = thread->mStoppedEvent = _null;
  delete thread;
}

WorkerThreadPtr CreateWorkerThread(TaskRoutine task, void* data) {
  WorkerThread* thread = new WorkerThread;
  thread->mLock.Enable(true);
  {
    LockOwner hold(thread->mLock);
    thread->mQueue.Enqueue(WorkerTask{task, data, 0});
  }
  thread->mStartedEvent = NewEvent(false);
  thread->mStoppedEvent = NewEvent(true);
  if (thread->mStartedEvent && thread->mStoppedEvent)
    thread->mThread = NewSuspendedThread(ThreadProcedure, thread, &thread->mThreadId);
  if (!thread->mThread) {
    FreeThreadRecord(thread);
    return WorkerThreadPtr();
  }
  thread->mPollInterval.exchange(kDefaultPollInterval);
  ResumeThread(thread->mThread);
  return WorkerThreadPtr(thread);
}

void EnqueueTask(WorkerThread* thread, TaskRoutine task, void* data, _dword value) {
  if (!thread || IsStopping(thread)) return;
  LockOwner hold(thread->mLock);
  thread->mQueue.Enqueue(WorkerTask{task, data, value});
}

bool IsStopping(const WorkerThread* thread) { return thread->mPollInterval.load() == kStopRequested; }

void StopWorkerThread(WorkerThread* thread) {
  if (!thread || !thread->mThread) return;
  thread->mPollInterval.exchange(kStopRequested);
  WakeThread(thread->mThread);
  WaitEvent(thread->mStoppedEvent);
  JoinThread(thread->mThread);
  thread->mThread = _null;
  LockOwner hold(thread->mLock);
  thread->mQueue.Clear();
}

void DestroyWorkerThread(WorkerThread* thread) {
  if (thread) FreeThreadRecord(thread);
}

void WorkerSleep(_dword ms) { AlertableSleep(ms); }

}  // namespace Zarvo
