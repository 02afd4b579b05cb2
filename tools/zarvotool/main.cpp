// zarvotool: the operator's command-line companion of the client.
#include <cstdio>
#include <cstring>
#include <vector>

#include "command.h"
#include "core/strings.h"

namespace ZarvoTool {

// The table is built on first use, so Command constructors that run during static initialisation
// in other files find it ready in whatever order they run.
static std::vector<const Command*>& Commands() {
  static std::vector<const Command*> commands;
  return commands;
}

Command::Command(const char* name, const char* syntax, const char* summary, const char* names,
                 std::vector<Option> options, CommandRun run)
    : mName(name), mSyntax(syntax), mSummary(summary), mNames(names), mOptions(std::move(options)), mRun(run) {
  // The table keeps the address, so a Command must live as long as the program; ZARVOTOOL_COMMAND
  // ensures this by making it static.
  Commands().push_back(this);
}

// The constant result lets callers write "return Fail(...)" or "status = Fail(...)".
int Fail(const std::string& reason) {
  std::fprintf(stderr, "zarvotool: %s\n", reason.c_str());
  return 1;
}

std::string UsageLine(const Command& command) {
  return std::string("usage: zarvotool ") + command.mName + (command.mSyntax[0] ? " " : "") + command.mSyntax;
}

Zarvo::WString Path(const char* argument) {
  Zarvo::WString p = Zarvo::FromUtf8(argument);
#ifdef _WIN32
  p.Replace(u'/', u'\\');
#endif
  return p;
}

std::string Text(const _char* text) { return Zarvo::ToUtf8(text); }

void Out(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

bool ParseDecimal(const std::string& text, _dword& value) {
  if (text.empty()) return false;
  unsigned long long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + unsigned(c - '0');
    // Tested after each digit, so v is at most 4294967295 before the next step and cannot overflow
    // 64 bits. "4294967296" is refused at its last digit, and value is left untouched.
    if (v > 0xFFFFFFFFull) return false;
  }
  value = _dword(v);
  return true;
}

// An option given with an empty value, as in "--timeout=", is not absent: it skips def and fails
// in ParseDecimal.
bool Args::Number(const char* option, _dword def, _dword& value, int& status) const {
  auto it = mValues.find(option);
  if (it == mValues.end()) {
    value = def;
    return true;
  }
  if (ParseDecimal(it->second, value)) return true;
  status = Fail(std::string(option) + " takes a decimal number, not '" + it->second + "'");
  return false;
}

namespace {

std::vector<std::string> Words(const char* text) {
  std::vector<std::string> words;
  std::string word;
  for (const char* p = text;; ++p) {
    // The terminating zero counts as a separator, so the last word is stored before the loop ends.
    // Runs of spaces give no empty words.
    if (*p == ' ' || *p == 0) {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (*p == 0) break;
    } else {
      word += *p;
    }
  }
  return words;
}

void PrintHelp(const Command& c) {
  Out(UsageLine(c));
  Out(std::string("  ") + c.mSummary);
  for (const Option& o : c.mOptions) {
    std::string left = std::string("  ") + (o.mShort ? std::string("-") + o.mShort + ", " : "") + o.mLong;
    if (o.mValue) left += std::string(" ") + o.mValue;
    // Help texts line up at column 24: "  -f, --force" has 13 characters and gets 11 spaces. A
    // longer left side is followed by two spaces instead.
    if (left.size() < 24) left.resize(24, ' ');
    else left += "  ";
    Out(left + o.mHelp);
  }
}

// Reads words against the command's options. Returns -1 to run the command,
// otherwise the exit status.
int ReadArgs(const Command& c, int argc, char** argv, Args& args) {
  // Only the first error is kept and reading goes on, so a --help later on the line still wins
  // over it.
  std::string error;
  bool help = false, namesOnly = false;
  for (int i = 0; i < argc; ++i) {
    std::string w = argv[i];
    // A lone "-" and an empty word count as names; after "--" every word does.
    if (namesOnly || w == "-" || w.empty() || w[0] != '-') {
      args.mNames.push_back(w);
      continue;
    }
    if (w == "--") {
      namesOnly = true;
      continue;
    }
    if (w == "--help" || w == "-h") {
      help = true;
      continue;
    }
    std::string name = w, inlineValue;
    bool hasInline = false;
    size_t equals = w.find('=');
    // Only long options split at the first "=": "--memory=64" gives "--memory" and "64", while
    // "-f=1" stays whole and matches no option.
    if (w.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      name = w.substr(0, equals);
      inlineValue = w.substr(equals + 1);
      hasInline = true;
    }
    const Option* found = nullptr;
    for (const Option& o : c.mOptions)
      if (name == o.mLong || (o.mShort && name.size() == 2 && name[1] == o.mShort)) found = &o;
    if (!found) {
      if (error.empty()) error = "unknown option '" + w + "'; a name that starts with - goes after --";
      continue;
    }
    std::string value;
    // Without an inline value the next word is consumed, even if it starts with "-".
    if (found->mValue) {
      if (hasInline) value = inlineValue;
      else if (i + 1 < argc) value = argv[++i];
      else if (error.empty()) error = std::string(found->mLong) + " needs a value " + found->mValue;
    } else if (hasInline && error.empty()) {
      error = std::string(found->mLong) + " takes no value";
    }
    // Stored under the long name however it was typed, so Has("--force") also sees -f. A repeated
    // option keeps its last value.
    args.mValues[found->mLong] = value;
  }
  if (help) {
    PrintHelp(c);
    return 0;
  }
  const std::vector<std::string> wanted = Words(c.mNames);
  const bool many = !wanted.empty() && wanted.back().size() > 3 &&
                    wanted.back().compare(wanted.back().size() - 3, 3, "...") == 0;
  // The first name not supplied is reported: pack with one name says "missing OUT". For "FILE..."
  // the dots are cut, giving "missing FILE".
  if (error.empty() && args.mNames.size() < wanted.size()) {
    std::string missing = wanted[args.mNames.size()];
    if (many && args.mNames.size() + 1 == wanted.size()) missing.resize(missing.size() - 3);
    error = "missing " + missing;
  }
  if (error.empty() && !many && args.mNames.size() > wanted.size())
    error = "unexpected argument '" + args.mNames[wanted.size()] + "'";
  if (!error.empty()) return Fail(std::string(c.mName) + ": " + error + " (" + UsageLine(c) + ")");
  return -1;
}

void PrintCommands(FILE* stream, const std::string& group) {
  std::fprintf(stream, "usage:\n");
  for (const Command* c : Commands()) {
    // Comparing with the space included keeps to whole words: group "archive" takes "archive
    // create" but would not take "archiver".
    if (!group.empty() && std::string(c->mName).compare(0, group.size() + 1, group + " ") != 0) continue;
    // Skips the 7 characters of "usage: " that UsageLine puts in front.
    std::fprintf(stream, "  %s\n", UsageLine(*c).c_str() + 7);
  }
  std::fprintf(stream, "zarvotool COMMAND --help describes one command and its options.\n");
}

// Looks for a command named by the first word alone; failing that, the first word must be a group
// and the second completes the name. Both routes go through ReadArgs before the command runs.
int Main(int argc, char** argv) {
  if (argc < 2) {
    PrintCommands(stderr, "");
    return 1;
  }
  std::string first = argv[1];
  if (first == "--help" || first == "-h" || first == "help") {
    PrintCommands(stdout, "");
    return 0;
  }
  bool group = false;
  for (const Command* c : Commands()) {
    if (first == c->mName) {
      Args args;
      int status = ReadArgs(*c, argc - 2, argv + 2, args);
      // Only -1 leads to the run; 0 after help and 1 after an error are returned as the exit
      // status.
      return status >= 0 ? status : c->mRun(args);
    }
    // Notes that some command starts with this word and a space, but the search goes on because an
    // exact match may still follow.
    if (std::string(c->mName).compare(0, first.size() + 1, first + " ") == 0) group = true;
  }
  if (!group) return Fail("unknown command '" + first + "' (zarvotool --help lists the commands)");
  if (argc < 3) return Fail(first + " needs a command (zarvotool " + first + " --help lists them)");
  std::string second = argv[2];
  if (second == "--help" || second == "-h" || second == "help") {
    PrintCommands(stdout, first);
    return 0;
  }
  for (const Command* c : Commands()) {
    if (first + " " + second == c->mName) {
      Args args;
      int status = ReadArgs(*c, argc - 3, argv + 3, args);
      return status >= 0 ? status : c->mRun(args);
    }
  }
  return Fail("unknown " + first + " command '" + second + "' (zarvotool " + first + " --help lists them)");
}

}  // namespace
}  // namespace ZarvoTool

#ifdef _WIN32
int wmain(int argc, wchar_t** wargv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(Zarvo::ToUtf8(reinterpret_cast<const _char*>(wargv[i])));
  std::vector<char*> argv;
  // Pointers are taken only after args is complete, since a growing vector may move its strings.
  // They stay valid while args lives, which covers the call to Main.
  for (std::string& a : args) argv.push_back(&a[0]);
  // Ends the array with a null pointer, as a standard argv does.
  argv.push_back(nullptr);
  int status = ZarvoTool::Main(argc, argv.data());
  std::fflush(stdout);
  return status;
}
#else
int main(int argc, char** argv) { return ZarvoTool::Main(argc, argv); }
#endif
