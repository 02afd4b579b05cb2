// Background HTTP downloads into a caller's buffer, with resume, ranges,
// redirect memory and endless retry. There is no completion callback: the
// caller polls its progress value, which reaches exactly 1.0 only once the
// buffer holds the whole answer. Stopping (or resetting) the returned worker
// abandons the download and aborts a running transfer.
#pragma once

#include <atomic>

#include "core/file.h"
#include "request_handle.h"
#include "worker_thread.h"

namespace Zarvo {

// Written by the worker with atomic stores, read by the owner as a whole.
typedef std::atomic<float> ProgressValue;

const float kProgressCap = 0.9999f;
const _dword kRetryDelayMs = 1000;

struct DownloadChunk {
  _byte* mBytes = _null;
  _dword mLength = 0;
  _dword mCapacity = 0;
};

class ChunkPreparer;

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
WorkerThreadPtr startDownload(const _char* url, FileData* buffer, int timeout, int startOffset, int endOffset,
                              RequestHandle* handle, const _char* cookie, ProgressValue* progress);

// One attempt, following remembered and new redirects. True when the job is
// finished (success or a final answer), false to try again.
bool performDownload(DownloadJob& job);

}  // namespace Zarvo
