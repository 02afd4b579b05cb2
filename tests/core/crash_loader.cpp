// A substitute game loader whose entry point faults.
#include <windows.h>

extern "C" __declspec(dllexport) int _ZarvoCreate() {
  volatile int* nowhere = nullptr;
  return *nowhere;
}
