// Arbitrary bytes as a page of the scripted page engine, without network:
// parsing, encodings, scripts with the small DOM, timers, forms, frames and
// refreshes, under tight bounds. The events must keep their order (every
// document completion follows its navigation) and collectPairs stays
// within its text bound.
#include <cstdlib>
#include <string>

#include "core/log.h"
#include "web/page_engine.h"

using namespace Zarvo;

namespace {

class Events : public IBrowserEvents {
 public:
  bool OnBeforeNavigate(IBrowser&, const WString&, bool) override {
    ++mBefore;
    return mBefore > 20;  // refresh chains end here
  }
  void OnNavigateComplete(IBrowser&, const WString&, bool) override { ++mNavigated; }
  void OnDocumentComplete(IBrowser&, const WString&, bool) override {
    if (++mCompleted > mNavigated) std::abort();
  }
  void OnNavigateError(IBrowser&, const WString&, int, bool) override {}
  void OnBeforeScriptExecute(IBrowser&, bool) override {}
  void OnGetNewMsg(IBrowser&) override {}
  void OnGetGsName(IBrowser&, const WString&) override {}
  void OnConsoleMsg(IBrowser&, const WString&) override {}
  int mBefore = 0, mNavigated = 0, mCompleted = 0;
};

void Quiet(const _char*, void*, bool) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Log().mTrace.mWrite = Quiet;
  Log().mError.mWrite = Quiet;
  PageLimits limits;
  limits.mScriptMsPerTask = 100;
  limits.mHeapBytes = 16u << 20;
  limits.mDocumentBytes = 256u << 10;
  limits.mTimers = 32;
  limits.mFrameDepth = 2;
  limits.mFramesPerPage = 8;
  limits.mNetwork = false;
  Events events;
  {
    BrowserPtr browser = CreatePageEngineBrowser(events, nullptr, limits);
    std::string bytes(reinterpret_cast<const char*>(data), size);
    // The first byte picks a declared charset, as an answer's header would.
    static const char* const kTypes[] = {"text/html", "text/html; charset=gbk", "text/html; charset=utf-8",
                                         "text/html; charset=gb18030", "text/html; charset=x-unknown"};
    const char* type = kTypes[size ? data[0] % 5 : 0];
    LoadPageBytes(*browser, "http://127.0.0.1:1/page.html", bytes, type);
    for (int i = 0; i < 40; ++i) {
      if (PumpPageEngine() < 0) break;
    }
    Array<NamePair> pairs = browser->CollectPairs(u"param");
    _dword used = 1;
    for (const NamePair& p : pairs) used += p.mName.Length() + p.mValue.Length() + 2;
    if (used > PairCollector::kTextLimit) std::abort();
    browser->CurrentAddress();
    browser->DocumentTitle();
  }
  return 0;
}
