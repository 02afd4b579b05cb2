#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "net/thread_platform.h"
#include "net/worker_thread.h"
#include "tests/net/wait_until.h"

using namespace Zarvo;
using ZarvoTest::WaitUntil;

namespace {

struct Journal {
  std::mutex mMutex;
  std::vector<_dword> mRuns;
  std::vector<int> mRunsLeft;  // per value: runs before the task is finished
  _dword mThreadId = 0;
  bool mSawStop = false;

  void Add(_dword value) {
    std::lock_guard<std::mutex> hold(mMutex);
    mRuns.push_back(value);
  }
  std::vector<_dword> Runs() {
    std::lock_guard<std::mutex> hold(mMutex);
    return mRuns;
  }
};

// Runs as often as mRunsLeft says for its value.
bool CountedTask(WorkerThread*, void* data, _dword value) {
  Journal* journal = static_cast<Journal*>(data);
  journal->Add(value);
  std::lock_guard<std::mutex> hold(journal->mMutex);
  return --journal->mRunsLeft[value] > 0;
}

// Value 0 on its first run queues the tasks 1 .. n-1 behind itself.
bool SeedingTask(WorkerThread* thread, void* data, _dword value) {
  Journal* journal = static_cast<Journal*>(data);
  bool first;
  {
    std::lock_guard<std::mutex> hold(journal->mMutex);
    first = journal->mRuns.empty();
    journal->mThreadId = ThreadPlatform::CurrentThreadId();
  }
  if (first)
    for (_dword v = 1; v < journal->mRunsLeft.size(); ++v) EnqueueTask(thread, CountedTask, data, v);
  return CountedTask(thread, data, value);
}

TEST(WorkerThread, RunsTasksInQueueOrderPassAfterPass) {
  Journal journal;
  journal.mRunsLeft = {3, 1, 2};  // task 0 runs three times, 1 once, 2 twice
  WorkerThreadPtr worker = CreateWorkerThread(SeedingTask, &journal);
  ASSERT_TRUE(worker);
  // A pass runs what was queued when it began; a task that wants more goes
  // to the back. Pass 1: 0 (queues 1, 2). Pass 2: 1, 2, 0. Pass 3: 2, 0.
  ASSERT_TRUE(WaitUntil([&] { return journal.Runs().size() == 6 && worker->mIdle.load() == 1; }));
  EXPECT_EQ(journal.Runs(), (std::vector<_dword>{0, 1, 2, 0, 2, 0}));
  EXPECT_EQ(worker->mThreadId, journal.mThreadId);
  EXPECT_FALSE(IsStopping(worker.get()));
}

TEST(WorkerThread, QueueGrowsAndWrapsKeepingOrder) {
  Journal journal;
  const _dword kTasks = 40;  // more than the first 16 slots
  journal.mRunsLeft.assign(kTasks, 2);
  journal.mRunsLeft[0] = 1;
  WorkerThreadPtr worker = CreateWorkerThread(SeedingTask, &journal);
  ASSERT_TRUE(worker);
  ASSERT_TRUE(WaitUntil([&] { return journal.Runs().size() == 2 * kTasks - 1; }));
  std::vector<_dword> expected = {0};
  for (int pass = 0; pass < 2; ++pass)
    for (_dword v = 1; v < kTasks; ++v) expected.push_back(v);
  EXPECT_EQ(journal.Runs(), expected);
}

// Sleeps "for ever" until its worker is stopped.
bool SleeperTask(WorkerThread* thread, void* data, _dword) {
  Journal* journal = static_cast<Journal*>(data);
  while (!IsStopping(thread)) WorkerSleep(600000);
  std::lock_guard<std::mutex> hold(journal->mMutex);
  journal->mSawStop = true;
  return true;  // would run again, but the stop ends the pass
}

TEST(WorkerThread, StopWakesASleepingTaskAndDropsTheQueue) {
  Journal journal;
  journal.mRunsLeft = {1, 1};
  WorkerThreadPtr worker = CreateWorkerThread(SleeperTask, &journal);
  ASSERT_TRUE(worker);
  EnqueueTask(worker.get(), CountedTask, &journal, 1);
  StopWorkerThread(worker.get());  // returns only once the thread has ended
  EXPECT_TRUE(journal.mSawStop);
  EXPECT_TRUE(IsStopping(worker.get()));
  EXPECT_EQ(worker->mThread, nullptr);
  EXPECT_EQ(worker->mQueue.Count(), 0u);
  // The task queued behind the sleeper never ran; new tasks are ignored.
  EXPECT_TRUE(journal.Runs().empty());
  EnqueueTask(worker.get(), CountedTask, &journal, 1);
  EXPECT_EQ(worker->mQueue.Count(), 0u);
  StopWorkerThread(worker.get());  // a second stop does nothing
  worker.reset();
}

TEST(WorkerThread, DestroyingAnIdleWorkerEndsIt) {
  Journal journal;
  journal.mRunsLeft = {1};
  WorkerThreadPtr worker = CreateWorkerThread(CountedTask, &journal);
  ASSERT_TRUE(worker);
  ASSERT_TRUE(WaitUntil([&] { return worker->mIdle.load() == 1; }));  // now sleeping 10 intervals
  worker.reset();
  EXPECT_EQ(journal.Runs(), (std::vector<_dword>{0}));
}

}  // namespace
