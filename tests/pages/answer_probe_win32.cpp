// Asks the client's windows whether they still answer: every 200 ms it
// sends WM_NULL to the main window (or, before there is one, the launcher
// frame) and prints how long the answer took, one line per message:
//   "answered <ms> <class> <sent>" or "unanswered <ms> <class> <sent>"
// (no answer in 1 s), <sent> being when it was sent in Unix milliseconds,
// until the stop file exists.
//
//   answer_probe.exe STOP_FILE
#include <windows.h>

#include <cstdio>

namespace {

const wchar_t* const kClasses[] = {L"Zarvo Main Window", L"Zarvo Frame Window"};
const UINT kAnswerMs = 1000;
const DWORD kEveryMs = 200;

double Milliseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to, const LARGE_INTEGER& frequency) {
  return double(to.QuadPart - from.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

// The Unix time in milliseconds, as the test's own clock reads it.
double UnixMilliseconds() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER ticks;
  ticks.LowPart = now.dwLowDateTime;
  ticks.HighPart = now.dwHighDateTime;
  return double(ticks.QuadPart - 116444736000000000ULL) / 10000.0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: answer_probe STOP_FILE\n");
    return 2;
  }
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  while (GetFileAttributesW(argv[1]) == INVALID_FILE_ATTRIBUTES) {
    for (const wchar_t* name : kClasses) {
      HWND window = FindWindowW(name, nullptr);
      if (!window) continue;
      LARGE_INTEGER start, end;
      DWORD_PTR result = 0;
      double sent = UnixMilliseconds();
      QueryPerformanceCounter(&start);
      LRESULT answered = SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, kAnswerMs, &result);
      QueryPerformanceCounter(&end);
      // A window destroyed meanwhile is no hang.
      if (!answered && !IsWindow(window)) break;
      std::printf("%s %.0f %ls %.0f\n", answered ? "answered" : "unanswered", Milliseconds(start, end, frequency),
                  name, sent);
      std::fflush(stdout);
      break;
    }
    Sleep(kEveryMs);
  }
  return 0;
}
