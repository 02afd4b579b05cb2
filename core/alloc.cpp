/*
 * Wraps malloc, realloc and free with a size limit and a report when memory runs out, and formats
 * the assertion report.
 */
#include <cstdlib>

#include "log.h"
#include "strings.h"

namespace Zarvo {

static void ReportOutOfMemory() {
  TraceAndError(u"[KL] Out of memory");
  const void* pointer = _null;
  ZASSERT(pointer != _null);
}

void* Alloc(size_t bytes) {
  if (bytes == 0 || bytes > 0x7FFFFFFEu) return _null;
  void* p = std::malloc(bytes);
  if (!p) ReportOutOfMemory();
  return p;
}

void* Realloc(void* pointer, size_t bytes) {
  // A refused or failed call leaves the old block allocated, still the caller's to free.
  if (bytes == 0 || bytes > 0x7FFFFFFEu) return _null;
  void* p = std::realloc(pointer, bytes);
  if (!p) ReportOutOfMemory();
  return p;
}

void Free(void* pointer) { std::free(pointer); }

const _char* BuildDate() {
  // Static, so the returned pointer outlives the call.
  static WString date = FromUtf8(__DATE__);
  return date;
}

void Assert(const _char* expression, const char* file, int line) {
  Error(u"Build Date : %ls\r\nAssertion Failed : %ls\r\n%ls:%d", BuildDate(), expression, FromUtf8(file), line);
}

}  // namespace Zarvo
