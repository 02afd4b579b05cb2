// The services of start-up that core/ does not offer.
// app_platform_win32.cpp and app_platform_posix.cpp provide them.
#pragma once

#include "core/wstring.h"

namespace Zarvo {

// Adds the hidden attribute to the file or folder, keeping its others.
// The POSIX build has no such attribute and answers false.
bool AddHiddenAttribute(const _char* path);

// Wakes the thread that made it from an alertable sleep, from any thread: a
// worker that finishes ends the wait of the loop waiting for it at once
// instead of at the loop's next turn. On POSIX nothing sleeps that way and
// Wake does nothing.
class ThreadWaker {
 public:
  ThreadWaker();
  ~ThreadWaker();
  ThreadWaker(const ThreadWaker&) = delete;
  ThreadWaker& operator=(const ThreadWaker&) = delete;
  void Wake() const;

 private:
  void* mThread = nullptr;
};

}  // namespace Zarvo
