// zarvotool: the operator's command-line companion of the client.
#include <cstdio>
#include <cstring>
#include <vector>

#include "command.h"
#include "core/strings.h"

namespace ZarvoTool {

static std::vector<const Command*>& Commands() {
  static std::vector<const Command*> commands;
  return commands;
}

Command::Command(const char* name, const char* usage, CommandRun run) : mName(name), mUsage(usage), mRun(run) {
  Commands().push_back(this);
}

int Fail(const std::string& reason) {
  std::fprintf(stderr, "zarvotool: %s\n", reason.c_str());
  return 1;
}

int Usage(const char* command) {
  for (const Command* c : Commands())
    if (std::strcmp(c->mName, command) == 0) return Fail(std::string("usage: zarvotool ") + c->mUsage);
  return Fail("unknown command");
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

static int Main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "help") == 0) {
    std::fprintf(argc < 2 ? stderr : stdout, "usage:\n");
    for (const Command* c : Commands()) std::fprintf(argc < 2 ? stderr : stdout, "  zarvotool %s\n", c->mUsage);
    return argc < 2 ? 1 : 0;
  }
  for (const Command* c : Commands())
    if (std::strcmp(c->mName, argv[1]) == 0) return c->mRun(argc - 2, argv + 2);
  return Fail(std::string("unknown command '") + argv[1] + "'");
}

}  // namespace ZarvoTool

#ifdef _WIN32
int wmain(int argc, wchar_t** wargv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(Zarvo::ToUtf8(reinterpret_cast<const _char*>(wargv[i])));
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  int status = ZarvoTool::Main(argc, argv.data());
  std::fflush(stdout);
  return status;
}
#else
int main(int argc, char** argv) { return ZarvoTool::Main(argc, argv); }
#endif
