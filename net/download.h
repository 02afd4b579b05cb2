// Background HTTP downloads into a caller's buffer, with resume, ranges,
// redirect memory and retry (endless or polite, retry_rules.h). There is no completion callback: the
// caller polls its progress value, which reaches exactly 1.0 only once the
// buffer holds the whole answer. Stopping (or resetting) the returned worker
// abandons the download and aborts a running transfer.
#pragma once

#include <atomic>

#include "core/file.h"
#include "request_handle.h"
#include "retry_rules.h"
#include "worker_thread.h"

namespace Zarvo {

// Written by the worker with atomic stores, read by the owner as a whole.
typedef std::atomic<float> ProgressValue;

const float kProgressCap = 0.9999f;
const _dword kRetryDelayMs = 1000;
// The most a download may deliver when its caller names no smaller bound: a
// body without end must not take all memory.
const _dword kDefaultDownloadLimit = 512 * 1024 * 1024;

struct DownloadChunk {
  _byte* mBytes = _null;
  _dword mLength = 0;
  _dword mCapacity = 0;
};

class ChunkPreparer;

// Why an attempt ended the job without success: the answer was one this
// client will not take, so asking again would only repeat it.
enum class DownloadRefusal { None, TooLarge, Redirect, Scheme };

struct DownloadJob {
  WString mUrl;
  FileData* mBuffer = _null;  // destination, or null
  WString mCookie;            // "Cookie" header value; empty: none
  WorkerThread* mWorker = _null;
  int mTimeout = 0;           // ms; 0: asynchronous, no overall limit
  ProgressValue* mProgress = _null;
  _dword mReceived = 0;       // bytes already in the destination
  int mStartOffset = 0;       // first byte to request; -1: none
  int mEndOffset = -1;        // byte after the last to request; -1: to the end
  RequestHandle* mHandle = _null;  // null: a fresh default handle per attempt
  Array<DownloadChunk> mChunks;    // this attempt's data for the buffer
  bool mOwnsHandle = false;        // mHandle was made for the current attempt
  ChunkPreparer* mPreparer = _null;  // maps a large chunk's pages ahead of the data
  _dword mLimit = kDefaultDownloadLimit;  // most bytes the destination may hold
  _qword mAttemptBytes = 0;               // body bytes of this attempt, kept or not
  DownloadRefusal mRefusal = DownloadRefusal::None;
  char mErrorText[256] = {};              // libcurl's reason for a failed attempt
  long mLastStatus = 0;                   // HTTP status of the last attempt (0: none)
  RetryPolicy mRetry = kEndlessRetry;

  DownloadJob() = default;
  DownloadJob(const DownloadJob&) = delete;
  DownloadJob& operator=(const DownloadJob&) = delete;
  ~DownloadJob();
  void FreeChunks();
  void StopPreparing();  // before a chunk's memory changes hands
};

// Stores 0.0 into progress, then: with timeout 0 starts the download on a
// worker of its own and returns it; with any other timeout makes exactly
// one attempt on the calling thread (limited to the timeout unless it is -1)
// and returns null. The buffer is emptied first and belongs to the worker
// until progress is 1.0 or the worker is stopped.
//
// maxBytes bounds what the destination may receive (0, or anything above
// it: kDefaultDownloadLimit).
// An answer that declares or delivers more, a redirect to anything but an
// http or https address, or an address of another scheme ends the job
// without retry: the buffer is emptied, progress stays 0.0 and one "[WS]"
// line says why. Every other failed attempt is logged as well and retried
// as retry says; a download whose address retry allows no more tries in
// this start is not started (no worker, progress 0.0, one "[WS]" line), and
// one that runs out of tries ends with one "[WS]" line, progress 0.0.
WorkerThreadPtr StartDownload(const _char* url, FileData* buffer, int timeout, int startOffset, int endOffset,
                              RequestHandle* handle, const _char* cookie, ProgressValue* progress,
                              _dword maxBytes = 0, const RetryPolicy& retry = kEndlessRetry);

// One attempt, following remembered and new redirects. True when the job is
// finished (success, a final answer or a refusal), false to try again.
bool PerformDownload(DownloadJob& job);

// The most bytes one download has held for its destination at once (what
// the buffer held plus the room of the chunks received since) since the
// last reset; merging an attempt's chunks into the buffer at its end copies
// them once more. Lets tests see what a server could make the client keep.
_qword DownloadPeakBytes();
void ResetDownloadPeak();

}  // namespace Zarvo
