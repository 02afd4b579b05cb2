// zarvotool's command table. Each command file registers its commands with
// ZARVOTOOL_COMMAND; main() finds the command by its first word (and its
// second for the archive commands), reads the options and names of the
// command line and runs it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/wstring.h"

namespace ZarvoTool {

struct Option {
  const char* mLong;   // "--max-items"
  char mShort;         // 'f', or 0
  const char* mValue;  // the value's placeholder ("M"), null for a switch
  const char* mHelp;
};

// A command line read against a command's options: every word that starts
// with "-" before a "--" is an option, wherever it stands; the rest are names.
struct Args {
  std::vector<std::string> mNames;
  std::map<std::string, std::string> mValues;  // by long name; switches hold ""

  bool Has(const char* option) const { return mValues.count(option) != 0; }
  // The option's decimal value (def when absent); false with the failure printed.
  bool Number(const char* option, _dword def, _dword& value, int& status) const;
};

// The exit status of a command.
typedef int (*CommandRun)(const Args& args);

struct Command {
  const char* mName;     // "pack", "archive create"
  const char* mSyntax;   // what follows the name in the usage line
  const char* mSummary;  // what it does, in one line
  const char* mNames;    // the names it takes: "IN OUT", "FILE..." (one or more)
  std::vector<Option> mOptions;
  CommandRun mRun;
  Command(const char* name, const char* syntax, const char* summary, const char* names,
          std::vector<Option> options, CommandRun run);
};

#define ZARVOTOOL_COMMAND(id, ...) static const ::ZarvoTool::Command id(__VA_ARGS__)

// Prints "zarvotool: <reason>" on stderr and returns 1.
int Fail(const std::string& reason);
// "usage: zarvotool <name> <syntax>"
std::string UsageLine(const Command& command);
Zarvo::WString Path(const char* argument);
inline Zarvo::WString Path(const std::string& argument) { return Path(argument.c_str()); }
std::string Text(const _char* text);
void Out(const std::string& line);  // one line on stdout
// Decimal digits only (leading zeros allowed, no sign, at most 2^32 - 1).
bool ParseDecimal(const std::string& text, _dword& value);

}  // namespace ZarvoTool
