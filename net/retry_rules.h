// How often a failed download is asked again. The loader keeps its own rule
// (a retry a second, with its stall rule rotating the hosts); the helper,
// plug-in, block-list, upgrade and server-information downloads are polite:
// each address is tried a bounded number of times per start of the client,
// with waits that double from seconds to ten minutes and more (a random part
// keeps many clients from asking together), and one that answers 404 is
// not asked again in this start.
#pragma once

#include "core/base.h"

namespace Zarvo {

struct RetryPolicy {
  _dword maxTries = 0;  // per address and start of the client; 0: without end
  _dword firstDelayMs = 1000;
  _dword maxDelayMs = 1000;  // the doubling stops here; the random part adds up to half of it
  bool notFoundIsFinal = false;  // a 404 ends the tries of the address for this start
};

// Every failed attempt again after a second, for ever: the loader's rule.
const RetryPolicy kEndlessRetry = {};
// 2 s, 4 s, 8 s ... 10 min (each plus up to half again), 12 tries in all.
const RetryPolicy kPoliteRetry = {12, 2000, 10 * 60 * 1000, true};

// The wait after the failures-th failed attempt (1 for the first), from a
// random number: min(first * 2^(failures-1), max) plus random % (that / 2 + 1).
_dword RetryDelayMs(const RetryPolicy& policy, _dword failures, _dword random);

// What this start of the client knows of an address's downloads.
struct RetryRecord {
  _dword failures = 0;
  bool notFound = false;
};

// Whether another attempt may go to an address with that record.
bool MayTryAgain(const RetryPolicy& policy, const RetryRecord& record);

// The process-wide records, by address (shared by the download workers).
// NoteFailure returns the record after the failure; Forget drops it after a
// success.
RetryRecord RetryRecordOf(const _char* url);
RetryRecord NoteDownloadFailure(const _char* url, long status);
void ForgetDownloadFailures(const _char* url);
// Tests start over.
void ResetDownloadFailures();

}  // namespace Zarvo
