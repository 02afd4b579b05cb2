// Runs one foundation operation on a file and reports its wall time and the
// process's peak memory, for bench.py to compare with other programs.
#include <cstdio>
#include <cstring>

#include "core/compress.h"
#include "core/digest.h"
#include "core/strings.h"
#include "core/system.h"

using namespace Zarvo;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_core_tool md5|inplace FILE\n");
    return 2;
  }
  WString path = FromUtf8(argv[2]);
  _qword start = GetTicks();
  bool ok = true;
  if (std::strcmp(argv[1], "md5") == 0) {
    std::printf("digest %s\n", ToUtf8(DigestToText(FileMd5(path))).c_str());
  } else {
    ok = DecompressFileInPlace(path);
  }
  double ms = TicksToMs(start, GetTicks());
  // VmHWM belongs to this program image (ru_maxrss would include the
  // parent's memory from before exec).
  long peak = 0;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char row[256];
    while (std::fgets(row, sizeof row, f))
      if (std::sscanf(row, "VmHWM: %ld kB", &peak) == 1) break;
    std::fclose(f);
  }
  std::printf("ms %.3f\npeak_kib %ld\n", ms, peak);
  return ok ? 0 : 1;
}
