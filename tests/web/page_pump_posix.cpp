/*
 * Pumps the page engine once, then sleeps for five milliseconds.
 */
#include <chrono>
#include <thread>

#include "page_fixture.h"

namespace ZarvoTest {
void PumpPageEvents() {
  Zarvo::PumpPageEngine();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
}
}  // namespace ZarvoTest
