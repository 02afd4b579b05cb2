/*
 * Builds events and suspended threads from mutexes and condition variables. A new thread runs
 * Trampoline, which publishes its system id, then waits for ResumeThread before it calls the
 * routine. The same Thread object carries the wake flag through which WakeThread cuts
 * AlertableSleep short, and JoinThread frees it.
 */
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/system.h"
#include "thread_platform.h"

namespace Zarvo {
namespace ThreadPlatform {

namespace {
struct Event {
  std::mutex mMutex;
  std::condition_variable mSignal;
  bool mManual;
  bool mSet = false;
  explicit Event(bool manual) : mManual(manual) {}
};

// One condition variable serves the id, resume and wake waits. Each waiter tests its own flag, and
// all flags are read and written under mMutex.
struct Thread {
  pthread_t mThread{};
  ThreadRoutine mRoutine = _null;
  void* mParameter = _null;
  std::mutex mMutex;
  std::condition_variable mChanged;
  bool mResumed = false;
  bool mHasId = false;
  bool mWoken = false;  // a wake waiting for the next sleep
  _dword mId = 0;
};

// Null on threads not created by NewSuspendedThread; these cannot be woken from AlertableSleep.
thread_local Thread* tCurrent = _null;

void* Trampoline(void* parameter) {
  Thread* thread = static_cast<Thread*>(parameter);
  tCurrent = thread;
  {
    std::unique_lock<std::mutex> hold(thread->mMutex);
    thread->mId = CurrentThreadId();
    thread->mHasId = true;
    thread->mChanged.notify_all();
    // The wait releases the mutex; a resume that came first is seen in mResumed.
    thread->mChanged.wait(hold, [thread] { return thread->mResumed; });
  }
  thread->mRoutine(thread->mParameter);
  return _null;
}
}  // namespace

void* NewEvent(bool manualReset) { return new Event(manualReset); }

void SignalEvent(void* event) {
  Event* e = static_cast<Event*>(event);
  std::lock_guard<std::mutex> hold(e->mMutex);
  e->mSet = true;
  if (e->mManual)
    e->mSignal.notify_all();
  else
    e->mSignal.notify_one();
}

void WaitEvent(void* event) {
  Event* e = static_cast<Event*>(event);
  std::unique_lock<std::mutex> hold(e->mMutex);
  e->mSignal.wait(hold, [e] { return e->mSet; });
  // Cleared under the lock that saw it set, so one signal releases a single waiter.
  if (!e->mManual) e->mSet = false;
}

void CloseEvent(void* event) { delete static_cast<Event*>(event); }

void* NewSuspendedThread(ThreadRoutine routine, void* parameter, _dword* id) {
  Thread* thread = new Thread;
  thread->mRoutine = routine;
  thread->mParameter = parameter;
  if (pthread_create(&thread->mThread, _null, Trampoline, thread) != 0) {
    delete thread;
    return _null;
  }
  std::unique_lock<std::mutex> hold(thread->mMutex);
  // Only the new thread can ask for its own system id, so creation waits until it is written.
  thread->mChanged.wait(hold, [thread] { return thread->mHasId; });
  if (id) *id = thread->mId;
  return thread;
}

void ResumeThread(void* handle) {
  Thread* thread = static_cast<Thread*>(handle);
  std::lock_guard<std::mutex> hold(thread->mMutex);
  thread->mResumed = true;
  thread->mChanged.notify_all();
}

void JoinThread(void* handle) {
  Thread* thread = static_cast<Thread*>(handle);
  if (!thread) return;
  // The thread uses this object until it ends, so it is deleted after the join. A thread that was
  // never resumed would block here.
  pthread_join(thread->mThread, _null);
  delete thread;
}

void AlertableSleep(_dword ms) {
  Thread* thread = tCurrent;
  if (!thread) {
    SleepMs(ms);
    return;
  }
  std::unique_lock<std::mutex> hold(thread->mMutex);
  thread->mChanged.wait_for(hold, std::chrono::milliseconds(ms), [thread] { return thread->mWoken; });
  // Several wakes before a sleep merge into one flag, so they end only one sleep.
  thread->mWoken = false;
}

void WakeThread(void* handle) {
  Thread* thread = static_cast<Thread*>(handle);
  if (!thread) return;
  std::lock_guard<std::mutex> hold(thread->mMutex);
  thread->mWoken = true;
  thread->mChanged.notify_all();
}

_dword CurrentThreadId() { return _dword(syscall(SYS_gettid)); }

}  // namespace ThreadPlatform
}  // namespace Zarvo
