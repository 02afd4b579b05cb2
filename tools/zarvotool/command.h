// zarvotool's command table. Each command file registers its commands with
// ZARVOTOOL_COMMAND; main() dispatches on the first word.
#pragma once

#include <string>

#include "core/wstring.h"

namespace ZarvoTool {

// Arguments after the command word, as UTF-8. Returns the exit status.
typedef int (*CommandRun)(int argc, char** argv);

struct Command {
  const char* mName;
  const char* mUsage;
  CommandRun mRun;
  Command(const char* name, const char* usage, CommandRun run);
};

#define ZARVOTOOL_COMMAND(id, name, usage, run) static const ::ZarvoTool::Command id(name, usage, run)

// Prints "zarvotool: <reason>" on stderr and returns 1.
int Fail(const std::string& reason);
int Usage(const char* command);
Zarvo::WString Path(const char* argument);
std::string Text(const _char* text);
void Out(const std::string& line);  // one line on stdout

}  // namespace ZarvoTool
