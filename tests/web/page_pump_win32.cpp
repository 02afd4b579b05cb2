#include <windows.h>

#include "page_fixture.h"

namespace ZarvoTest {
// The engine's own wake timer does the pumping from the message loop.
void PumpPageEvents() {
  MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}
}  // namespace ZarvoTest
