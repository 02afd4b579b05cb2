// Prints one BENCH line: the time from the start page's first navigation to
// "[MC] Found game url" through the demo operator site's login (its form
// sent at once), server list and game pages with the scripted page engine
// under the page manager, against `curl -s URL1 URL2 URL3` fetching the same
// three addresses; best of a few alternating rounds.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "core/log.h"
#include "core/strings.h"
#include "web/page_engine.h"
#include "web/page_manager.h"

using namespace Zarvo;

namespace {

// A child process serves the demo site while main alternates client and curl runs and keeps the
// fastest of each. In a client run the page manager asks HeadlessPlatform for a page window, and
// the platform attaches a scripted browser whose events Bridge passes back to the manager.
// OneClientRun keeps pumping the engine until the manager reports the game page through
// FoundEvents or the time limit passes.
const int kRounds = 7;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Page windows without windows: each page gets a scripted-engine browser
// that reports to the page manager, as in the client.
class HeadlessPlatform : public PagePlatform {
 public:
  PageManager* manager = nullptr;
  bool CreatePageWindow(WebPage& page) override {
    page.window = reinterpret_cast<WindowHandle>(uintptr_t(0x1000));
    page.browser = CreatePageEngineBrowser(*manager, nullptr);
    return true;
  }
  void DestroyPageWindow(WebPage& page) override { page.browser.reset(); }
  void Show(WebPage&) override {}
  void Hide(WebPage&) override {}
  bool IsVisible(WindowHandle) override { return false; }
  bool IsMinimised(WindowHandle) override { return false; }
  bool IsMaximised(WindowHandle) override { return false; }
  bool WindowRect(WindowHandle, Rect&) override { return false; }
  bool ClientSize(WindowHandle, _long&, _long&) override { return false; }
  void MoveAndSize(WindowHandle, _long, _long, _long, _long) override {}
  void FocusDeepestChild(WindowHandle) override {}
  void Focus(WindowHandle) override {}
  void RestoreAndForeground(WindowHandle) override {}
  void SetTopmost(WindowHandle, bool) override {}
  void SetCaption(WindowHandle, const _char*) override {}
  void MakeChild(WebPage&, WindowHandle) override {}
  WindowHandle Parent(WindowHandle) override { return nullptr; }
  _long ScreenWidth() override { return 1280; }
  void Later(WebPage& page, PageReport report) override { manager->Act(page, report); }
};

// The moment the core hears of the game page is what is timed (the loop
// below notices it only after its next wait).
class FoundEvents : public NoClientEvents {
 public:
  void GamePageFound(WebPage*, const _char*) override {
    if (!found) at = std::chrono::steady_clock::now();
    found = true;
  }
  bool found = false;
  std::chrono::steady_clock::time_point at;
};

// The demo site on a free port; 0 when it did not come up.
int StartSite(pid_t* process) {
  std::string ready = "/tmp/zarvo-pages-bench-" + std::to_string(getpid());
  // A leftover file from an earlier process with the same id would be taken for the new site's
  // port.
  std::remove(ready.c_str());
  pid_t child = fork();
  if (child == 0) {
    const char* top = std::getenv("ZARVO_SOURCE_DIR");
    std::string site = std::string(top ? top : ".") + "/tools/demo/site.py";
    execlp("python3", "python3", site.c_str(), "--port", "0", "--pause", "0", "--ready", ready.c_str(),
           "--watch-pid", std::to_string(getppid()).c_str(), (char*)nullptr);
    // Reached only if python3 could not be executed. _exit leaves without running the exit
    // handlers or flushing the stdio buffers copied from the parent.
    _exit(127);
  }
  *process = child;
  for (int i = 0; i < 200; ++i) {
    std::ifstream in(ready);
    int port = 0;
    // A file that is still missing, empty or holding 0 counts as not ready yet.
    if (in >> port && port) {
      std::remove(ready.c_str());
      return port;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return 0;
}

double OneClientRun(const std::string& base) {
  LauncherHost host;
  LauncherConfig& config = host.config;
  auto* frame = new FrameWindow;
  frame->window = reinterpret_cast<WindowHandle>(uintptr_t(0x2000));
  config.frameWindows[0].reset(frame);
  config.mcType = McType::Frame;
  config.quietUrls.Append(FromUtf8(base + "/game/"));
  config.frameUrls.Append(FromUtf8(base + "/login"));
  config.frameUrls.Append(FromUtf8(base + "/servers"));
  HeadlessPlatform platform;
  FoundEvents events;
  PageManager pages(platform, config, *host.parts.images);
  platform.manager = &pages;
  pages.Connect(events);
  host.parts.pages = &pages;
  pages.CreateStartPage(*frame, 0, 0, 680, 370, u"", 2, true);
  auto start = std::chrono::steady_clock::now();
  pages.NavigateStartPage(FromUtf8(base + "/login?_t=1"));
  while (!events.found && Seconds(start) < 30) {
    // As the client's wake does: again when the engine asks, at most its
    // poll period while transfers are in flight, at once when a page's
    // transfer ends.
    int wait = PumpPageEngine();
    if (wait < 0 || wait > kPagePollMs) wait = kPagePollMs;
    PageWake::WaitForTransfer(wait ? wait : 1);
  }
  double seconds = events.found ? std::chrono::duration<double>(events.at - start).count() : -1;
  pages.DestroyAll();
  host.parts = ClientParts();
  return seconds;
}

// One curl process fetches the addresses in order. The time includes starting the shell and curl,
// and a non-zero exit status gives -1.
double OneCurlRun(const std::string& base) {
  std::string command = "curl -s " + base + "/login?_t=1 " + base + "/servers " + base + "/game/?sid=s1 >/dev/null";
  auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return Seconds(start);
}

}  // namespace

int main() {
  Log().mEnabled = false;
  pid_t site = 0;
  int port = StartSite(&site);
  if (!port) {
    std::fprintf(stderr, "bench_pages: the demo site did not start\n");
    return 1;
  }
  std::string base = "http://127.0.0.1:" + std::to_string(port);
  double ours = 1e9, peer = 1e9;
  bool ok = true;
  for (int round = 0; round < kRounds && ok; ++round) {
    double a = OneClientRun(base), b = OneCurlRun(base);
    // A failed run on either side ends the loop, and no result is printed.
    ok = a > 0 && b > 0;
    if (a > 0 && a < ours) ours = a;
    if (b > 0 && b < peer) peer = b;
  }
  // The site is stopped before the outcome is looked at, so a failed run doesn't leave it running;
  // waitpid then reaps the child.
  kill(site, SIGTERM);
  waitpid(site, nullptr, 0);
  if (!ok) {
    std::fprintf(stderr, "bench_pages: a run did not reach the game page\n");
    return 1;
  }
  // Times are in seconds and printed in milliseconds: 0.030 against 0.020 gives 30.0ms, 20.0ms and
  // a ratio of 1.50, so lower is better for the client.
  std::printf("BENCH pages_to_game_url ours=%.1fms peer=%.1fms ratio=%.2f goal=<=2.0\n", ours * 1000,
              peer * 1000, ours / peer);
  return 0;
}
