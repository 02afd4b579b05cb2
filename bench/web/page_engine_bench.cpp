// page_engine_load: the scripted page engine showing a 200 KB page with 50
// inline scripts (bytes handed over as a transfer would, parse, scripts,
// document completion) against, in the same run, libxml2 parsing the same
// bytes alone plus a fresh Duktape heap evaluating the same 50 scripts alone.
// Prints "BENCH page_engine_load ours=<ms> peer=<ms> ratio=<ours/peer> goal=<=1.3"
// with the median of the runs.
#include <cstdio>
#include <string>
#include <vector>

#include "bench_page.h"
#include "duktape.h"
#include "web/page_dom.h"
#include "web/page_engine.h"

using namespace Zarvo;
using bench::Median;
using bench::Ms;
using Clock = std::chrono::steady_clock;

namespace {

const int kRuns = 15;
const int kScripts = 50;
const size_t kPageBytes = 200 * 1024;

std::string ScriptText(int k) {
  return "var total" + std::to_string(k) + " = 0; for (var i = 0; i < 3000; i++) { total" + std::to_string(k) +
         " += (i * " + std::to_string(k + 1) + ") % 7; } var text" + std::to_string(k) +
         " = ['a', 'b', 'c'].join('-') + total" + std::to_string(k) + ";";
}

std::string MakePage(std::vector<std::string>* scripts) {
  std::string filler;
  for (int i = 0; i < 40; ++i) filler += "<p class=\"c\">Some text of the page, paragraph " + std::to_string(i) + ".</p>\n";
  return bench::MakeBenchPage("", "", kPageBytes, kScripts, [&](int k) {
    std::string section = "<div id=\"d" + std::to_string(k) + "\">" + filler + "</div>\n";
    if (k < kScripts) {
      scripts->push_back(ScriptText(k));
      section += "<script>" + scripts->back() + "</script>\n";
    }
    return section;
  }, "<param name=\"libmd5\" value=\"1\">");
}

double Engine(const std::string& page) {
  bench::DocumentDone events;
  Clock::time_point start = Clock::now();
  {
    BrowserPtr browser = CreatePageEngineBrowser(events, nullptr);
    LoadPageBytes(*browser, "http://127.0.0.1:1/bench.html", page, "text/html");
    while (!events.mDone) PumpPageEngine();
  }
  return Ms(Clock::now() - start);
}

double Peer(const std::string& page, const std::vector<std::string>& scripts) {
  Clock::time_point start = Clock::now();
  {
    XmlDocPtr doc = ParseHtml(page, "http://127.0.0.1:1/bench.html");
    duk_context* ctx = duk_create_heap_default();
    for (const std::string& script : scripts) {
      duk_push_lstring(ctx, script.data(), script.size());
      if (duk_peval(ctx) != 0) std::fprintf(stderr, "peer script failed\n");
      duk_pop(ctx);
    }
    duk_destroy_heap(ctx);
  }
  return Ms(Clock::now() - start);
}

}  // namespace

int main() {
  bench::QuietLog();
  std::vector<std::string> scripts;
  std::string page = MakePage(&scripts);
  std::vector<double> ours, peer;
  for (int i = 0; i < kRuns; ++i) {
    ours.push_back(Engine(page));
    peer.push_back(Peer(page, scripts));
  }
  double a = Median(ours), b = Median(peer);
  std::printf("BENCH page_engine_load ours=%.2fms peer=%.2fms ratio=%.2f goal=<=1.3 (page %zu bytes, %d scripts)\n", a,
              b, a / b, page.size(), kScripts);
  return 0;
}
