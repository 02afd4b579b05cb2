// Waiting for what a worker thread does, without a time goal.
#pragma once

#include <chrono>
#include <thread>

namespace ZarvoTest {

// Polls until the condition holds; false after 60 s.
template <typename Condition>
bool WaitUntil(Condition condition) {
  for (int i = 0; i < 6000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

}  // namespace ZarvoTest
