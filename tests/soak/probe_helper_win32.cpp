// A process for the probe test to watch. Each "grow K MB" line on standard
// input makes it create K brushes, K events and K hidden windows and touch
// MB more megabytes of heap, then answer "grown"; end of input ends it.
// It makes one of each first, so lazily made system objects are there
// before the test's first reading ("ready").
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const wchar_t kClass[] = L"Soak Probe Helper";

void Grow(int count, int megabytes, std::vector<HGDIOBJ>& brushes, std::vector<HANDLE>& events,
          std::vector<HWND>& windows, std::vector<std::vector<char>>& blocks) {
  for (int i = 0; i < count; ++i) {
    brushes.push_back(CreateSolidBrush(RGB(i, 0, 0)));
    events.push_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    windows.push_back(CreateWindowExW(0, kClass, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                      GetModuleHandleW(nullptr), nullptr));
  }
  if (megabytes > 0) blocks.emplace_back(size_t(megabytes) << 20, char(1));
}

}  // namespace

int main() {
  WNDCLASSW wc;
  ZeroMemory(&wc, sizeof wc);
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kClass;
  if (!RegisterClassW(&wc)) return 3;
  std::vector<HGDIOBJ> brushes;
  std::vector<HANDLE> events;
  std::vector<HWND> windows;
  std::vector<std::vector<char>> blocks;
  Grow(1, 0, brushes, events, windows, blocks);
  std::printf("ready\n");
  std::fflush(stdout);
  char line[128];
  while (std::fgets(line, sizeof line, stdin)) {
    int count = 0, megabytes = 0;
    if (std::sscanf(line, "grow %d %d", &count, &megabytes) != 2) return 4;
    Grow(count, megabytes, brushes, events, windows, blocks);
    std::printf("grown\n");
    std::fflush(stdout);
  }
  return 0;
}
