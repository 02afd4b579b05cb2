// The child of the kill test: runs the operations of a plan on a folder's
// target archive. With a stop number it halts before that write to the file,
// says "STOP" and waits to be killed; without one it runs slowly.
//   storage_crash_helper DIR SEED STOP   (STOP 0: never halt)
#include <cstdio>
#include <cstdlib>

#include "core/log.h"
#include "core/strings.h"
#include "core/system.h"
#include "crash_plan.h"
#include "storage/hash_archive.h"

using namespace Zarvo;

namespace {

unsigned long sWrites = 0, sStopAt = 0;

void Say(const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Counts the writes to the target and halts before the one asked for.
struct CountingGate : ArchiveWriteGate {
  bool BeforeWrite(_qword, _dword&) override;
};

bool CountingGate::BeforeWrite(_qword, _dword&) {
  ++sWrites;
  // Without a stop the parent kills us at a moment of its choosing: pause
  // now and then so the run lasts long enough to be hit in the middle.
  if (sStopAt == 0 && sWrites % 8 == 0) SleepMs(1);
  if (sWrites == sStopAt) {
    Say("STOP");
    // The parent kills us here; never outlive a parent that did not.
    for (int i = 0; i < 600; ++i) SleepMs(100);
    std::_Exit(3);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: storage_crash_helper DIR SEED STOP\n", stderr);
    return 2;
  }
  Log().mEnabled = false;
  WString dir = FromUtf8(argv[1]);
  _dword seed = _dword(std::strtoul(argv[2], _null, 10));
  sStopAt = std::strtoul(argv[3], _null, 10);
  CountingGate gate;
  std::vector<CrashPlan::Op> ops = CrashPlan::MakeOps(seed);
  Say("READY");
  for (size_t i = 0; i < ops.size(); ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "B %u", unsigned(i));
    Say(line);
    CrashPlan::RunOp(dir, ops[i], &gate);
  }
  Say("DONE");
  return 0;
}
