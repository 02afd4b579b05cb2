// soak_probe NAME: one line of figures of the running process NAME (an
// executable name such as zarvomc.exe), for the soak command to sample:
//   pid=1234 private=52428800 handles=210 gdi=95 user=14 handles_from=handle-list gdi_from=gdi-table user_from=windows
// (the *_from words say how each count was taken; see process_figures.h).
// Each figure is the least of a few readings a little apart, so what a game
// frame holds only while it draws (its off-screen bitmap, brushes and DC) is
// not counted; what stays, a leak among it, is.
// Exit code 1 with the reason on standard error when it cannot be read.
#include <algorithm>
#include <cstdio>

#include "process_figures.h"

using namespace Zarvo;

namespace {

const int kReadings = 10;
const DWORD kReadingGapMs = 25;

void KeepLeast(ProcessFigures& least, const ProcessFigures& f) {
  least.privateBytes = std::min(least.privateBytes, f.privateBytes);
  least.handles = std::min(least.handles, f.handles);
  least.gdiObjects = std::min(least.gdiObjects, f.gdiObjects);
  least.userObjects = std::min(least.userObjects, f.userObjects);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: soak_probe NAME.exe\n");
    return 2;
  }
  std::string error;
  DWORD id = FindProcessByName(argv[1], error);
  ProcessFigures f;
  for (int i = 0; id && i < kReadings; ++i) {
    ProcessFigures reading;
    if (i > 0) Sleep(kReadingGapMs);
    if (!ReadProcessFigures(id, reading, error)) {
      id = 0;
      break;
    }
    if (i == 0) f = reading;
    KeepLeast(f, reading);
  }
  if (!id) {
    std::fprintf(stderr, "soak_probe: %ls: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::printf("pid=%lu private=%llu handles=%lu gdi=%lu user=%lu handles_from=%s gdi_from=%s user_from=%s\n",
              static_cast<unsigned long>(id), static_cast<unsigned long long>(f.privateBytes),
              static_cast<unsigned long>(f.handles), static_cast<unsigned long>(f.gdiObjects),
              static_cast<unsigned long>(f.userObjects), CountedName(f.handlesFrom), CountedName(f.gdiFrom),
              CountedName(f.userFrom));
  return 0;
}
