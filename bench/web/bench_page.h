// What the page engine's benchmarks share: the page they make, the events
// that end a load at its document's completion, a quiet log and the median
// of their rounds.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "core/log.h"
#include "web/browser.h"

namespace Zarvo {
namespace bench {

// A page of at least `bytes` (and `sections` sections): `head` in its head,
// `body` as the body's attributes, then section(0), section(1), ... and
// `tail` at the end of the body.
template <class Section>
std::string MakeBenchPage(const std::string& head, const std::string& body, size_t bytes, int sections,
                          Section section, const std::string& tail) {
  std::string page = "<html><head><meta charset=\"utf-8\"><title>Bench</title>" + head + "</head><body" + body + ">\n";
  for (int k = 0; page.size() < bytes || k < sections; ++k) page += section(k);
  return page + tail + "</body></html>\n";
}

class DocumentDone : public IBrowserEvents {
 public:
  bool OnBeforeNavigate(IBrowser&, const WString&, bool) override { return false; }
  void OnNavigateComplete(IBrowser&, const WString&, bool) override {}
  void OnDocumentComplete(IBrowser&, const WString&, bool frame) override { mDone = mDone || !frame; }
  void OnNavigateError(IBrowser&, const WString&, int, bool) override {}
  void OnBeforeScriptExecute(IBrowser&, bool) override {}
  void OnGetNewMsg(IBrowser&) override {}
  void OnGetGsName(IBrowser&, const WString&) override {}
  void OnConsoleMsg(IBrowser&, const WString&) override {}
  bool mDone = false;
};

inline double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The engine's trace lines are not what is measured.
inline void QuietLog() {
  Log().mTrace.mWrite = [](const _char*, void*, bool) {};
}

}  // namespace bench
}  // namespace Zarvo
