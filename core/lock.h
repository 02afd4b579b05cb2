// A critical section with an enabled flag, so one piece of code serves both
// locked and unlocked use.
#pragma once

#include <mutex>

namespace Zarvo {

class Lock {
 public:
  explicit Lock(bool enabled = true) : mEnabled(enabled) {}
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  void Enable(bool enabled) { mEnabled = enabled; }
  bool Enabled() const { return mEnabled; }
  void Enter() { if (mEnabled) mMutex.lock(); }
  void Leave() { if (mEnabled) mMutex.unlock(); }

 private:
  std::recursive_mutex mMutex;
  bool mEnabled;
};

class LockOwner {
 public:
  explicit LockOwner(Lock& lock) : mLock(lock) { mLock.Enter(); }
  ~LockOwner() { mLock.Leave(); }
  LockOwner(const LockOwner&) = delete;
  LockOwner& operator=(const LockOwner&) = delete;

 private:
  Lock& mLock;
};

}  // namespace Zarvo
