/*
 * Gives the log its POSIX outputs, converting text to UTF-8 for stderr or stdout, and detects a
 * debugger through procfs.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "log.h"
#include "strings.h"

namespace Zarvo {

// There is no debugger output channel here; ZARVO_DEBUG_OUTPUT=stderr shows it.
void PlatformDebugOutput(const _char* text) {
  // The environment is read once, at the first output; later changes have no effect.
  static const bool show = [] {
    const char* v = std::getenv("ZARVO_DEBUG_OUTPUT");
    return v && std::strcmp(v, "stderr") == 0;
  }();
  if (show) std::fputs(ToUtf8(text).c_str(), stderr);
}

void ConsoleWrite(const _char* text, bool newline) {
  std::fputs(ToUtf8(text).c_str(), stdout);
  if (newline) std::fputs("\n", stdout);
  std::fflush(_null);
}

bool IsDebuggerAttached() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return false;
  char line[256];
  bool attached = false;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "TracerPid:", 10) == 0) {
      // The prefix is 10 characters long; "TracerPid:" followed by 0 means no tracer.
      attached = std::atoi(line + 10) != 0;
      break;
    }
  }
  std::fclose(f);
  return attached;
}

}  // namespace Zarvo
