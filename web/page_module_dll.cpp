// zarvopage.dll: the scripted page engine for the program to load.
#include "core/strings.h"
#include "page_engine.h"
#include "page_module_abi.h"

using namespace Zarvo;

extern "C" {

// Both log channels are pointed at the caller's routines; call it before any other entry, so that
// later log lines reach the program.
__declspec(dllexport) void ZarvoPageAttach(LogWriteRoutine trace, LogWriteRoutine error) {
  // The program stamps its lines itself.
  LogState& log = Log();
  log.mTimestamp = false;
  log.mNewline = false;
  log.mTrace.mWrite = trace;
  log.mTrace.mUser = _null;
  log.mError.mWrite = error;
  log.mError.mUser = _null;
}

__declspec(dllexport) IBrowser* ZarvoPageCreate(IBrowserEvents* events, void* window, const PageLimits* limits) {
  if (!events || !limits) return _null;
  // Ownership crosses as a raw pointer: the caller has to put it in a BrowserPtr again.
  return CreatePageEngineBrowser(*events, window, *limits).release();
}

__declspec(dllexport) int ZarvoPagePump() { return PumpPageEngine(); }

__declspec(dllexport) void ZarvoPageCookies(const _char* url, _char* buffer, _dword size) {
  if (!buffer || size == 0) return;
  WString cookies = PageCookies(url ? url : u"");
  // One place is kept for the terminator: at size 8192 no more than 8191 characters are copied,
  // and a longer text is cut.
  _dword n = cookies.Length() < size - 1 ? cookies.Length() : size - 1;
  for (_dword i = 0; i < n; ++i) buffer[i] = cookies[i];
  buffer[n] = 0;
}

}  // extern "C"
