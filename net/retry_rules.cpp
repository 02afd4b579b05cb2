/*
 * Works out the wait before a repeated download and whether one is allowed, and keeps the failure
 * record of each address in one map behind one lock. Records are handed out as copies, so a caller
 * can judge one with MayTryAgain after the lock is released.
 */
#include "retry_rules.h"

#include <map>
#include <mutex>
#include <string>

namespace Zarvo {

// With kPoliteRetry the tenth failure doubles 2000 nine times to 1024000, which is cut to 600000;
// the random part then adds 0 to 300000.
_dword RetryDelayMs(const RetryPolicy& policy, _dword failures, _dword random) {
  _qword delay = policy.firstDelayMs;
  for (_dword i = 1; i < failures && delay < policy.maxDelayMs; ++i) delay *= 2;
  if (delay > policy.maxDelayMs) delay = policy.maxDelayMs;
  return _dword(delay + random % (delay / 2 + 1));
}

bool MayTryAgain(const RetryPolicy& policy, const RetryRecord& record) {
  if (policy.notFoundIsFinal && record.notFound) return false;
  return policy.maxTries == 0 || record.failures < policy.maxTries;
}

namespace {

std::mutex sLock;
std::map<std::u16string, RetryRecord>& Records() {
  static std::map<std::u16string, RetryRecord> records;
  return records;
}

}  // namespace

RetryRecord RetryRecordOf(const _char* url) {
  std::lock_guard<std::mutex> hold(sLock);
  auto it = Records().find(url ? url : u"");
  return it == Records().end() ? RetryRecord() : it->second;
}

RetryRecord NoteDownloadFailure(const _char* url, long status) {
  std::lock_guard<std::mutex> hold(sLock);
  RetryRecord& r = Records()[url ? url : u""];
  ++r.failures;
  if (status == 404) r.notFound = true;
  return r;
}

void ForgetDownloadFailures(const _char* url) {
  std::lock_guard<std::mutex> hold(sLock);
  Records().erase(url ? url : u"");
}

void ResetDownloadFailures() {
  std::lock_guard<std::mutex> hold(sLock);
  Records().clear();
}

}  // namespace Zarvo
