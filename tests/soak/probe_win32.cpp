// soak_probe NAME: one line of figures of the running process NAME (an
// executable name such as zarvomc.exe), for the soak command to sample:
//   pid=1234 private=52428800 handles=210 gdi=95 user=14 handles_from="..." gdi_from="..." user_from="..."
// (the *_from words say how each count was taken; see process_figures.h).
// Exit code 1 with the reason on standard error when it cannot be read.
#include <cstdio>

#include "process_figures.h"

using namespace Zarvo;

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: soak_probe NAME.exe\n");
    return 2;
  }
  std::string error;
  DWORD id = FindProcessByName(argv[1], error);
  ProcessFigures f;
  if (!id || !ReadProcessFigures(id, f, error)) {
    std::fprintf(stderr, "soak_probe: %ls: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::printf("pid=%lu private=%llu handles=%lu gdi=%lu user=%lu handles_from=\"%s\" gdi_from=\"%s\" "
              "user_from=\"%s\"\n",
              static_cast<unsigned long>(id), static_cast<unsigned long long>(f.privateBytes),
              static_cast<unsigned long>(f.handles), static_cast<unsigned long>(f.gdiObjects),
              static_cast<unsigned long>(f.userObjects), CountedName(f.handlesFrom), CountedName(f.gdiFrom),
              CountedName(f.userFrom));
  return 0;
}
