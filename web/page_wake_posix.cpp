// Without a message loop of its own the owner pumps the engine, and may
// wait for a transfer's end between its pumps.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "page_engine.h"

namespace Zarvo {
namespace PageWake {

namespace {
std::mutex sMutex;
std::condition_variable sEnded;
bool sPending = false;
}  // namespace

void Schedule(int) {}

void TransferEnded() {
  {
    std::lock_guard<std::mutex> lock(sMutex);
    sPending = true;
  }
  sEnded.notify_all();
}

bool WaitForTransfer(int ms) {
  std::unique_lock<std::mutex> lock(sMutex);
  bool ended = sEnded.wait_for(lock, std::chrono::milliseconds(ms < 0 ? 0 : ms), [] { return sPending; });
  sPending = false;
  return ended;
}

}  // namespace PageWake
}  // namespace Zarvo
