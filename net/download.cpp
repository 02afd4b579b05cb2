#include "download.h"

#include <atomic>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "core/log.h"
#include "core/strings.h"
#include "core/system.h"
#include "chunk_preparer.h"
#include "memory_platform.h"
#include "request_record.h"

namespace Zarvo {

namespace {

const _dword kFirstChunkBytes = 64 * 1024;
const _dword kLargestChunkGrowth = 8 * 1024 * 1024;
// A Content-Length up to this size sizes the first chunk, so a whole answer
// usually lands in one block that becomes the buffer without another copy.
const curl_off_t kLengthHintLimit = 512 * 1024 * 1024;
// From this size a fresh chunk asks for large pages: writing 4 KiB pages
// for the first time costs a fault each, more than copying the data.
const _dword kLargePageChunkBytes = 4 * 1024 * 1024;
const _dword kMaxUrlBytes = 1024;  // 1023 bytes and the terminator
const long kLowSpeedBytesPerSecond = 1;
const long kLowSpeedSeconds = 10;
const int kAbortTransfer = 42;

static_assert(sizeof(DownloadJob::mErrorText) >= CURL_ERROR_SIZE, "libcurl's error text must fit");

std::atomic<_qword> sPeakBytes{0};

void StoreProgress(ProgressValue* progress, float value) {
  if (progress) progress->store(value);
}

bool IsHttpError(long status) { return status >= 400 && status <= 599; }
bool IsFollowedStatus(long status) { return status == 301 || status == 302 || status == 303; }

long ResponseStatus(const DownloadJob& job) {
  long status = 0;
  if (job.mHandle) curl_easy_getinfo(job.mHandle->mCurl, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

// A whole-resource answer to a resumed request starts the resource over.
bool StartsOver(const DownloadJob& job, long status) {
  return status == 200 && job.mReceived > 0 && job.mStartOffset <= 0 && job.mEndOffset == -1 && job.mBuffer;
}

// What this attempt may still add to the destination.
_qword Allowance(const DownloadJob& job) {
  return job.mReceived < job.mLimit ? job.mLimit - job.mReceived : 0;
}

_qword ChunkRoom(const DownloadJob& job) {
  _qword room = 0;
  for (const DownloadChunk& chunk : job.mChunks) room += chunk.mCapacity;
  return room;
}

void NotePeak(const DownloadJob& job) {
  _qword held = ChunkRoom(job) + (job.mBuffer ? job.mBuffer->Length() : 0);
  _qword peak = sPeakBytes.load();
  while (held > peak && !sPeakBytes.compare_exchange_weak(peak, held)) {
  }
}

_dword NextChunkCapacity(const DownloadJob& job, size_t needed) {
  size_t capacity = kFirstChunkBytes;
  _dword count = job.mChunks.Length();
  if (count == 0) {
    curl_off_t expected = -1;
    if (job.mHandle &&
        curl_easy_getinfo(job.mHandle->mCurl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected) == CURLE_OK &&
        expected > 0 && expected <= kLengthHintLimit)
      capacity = size_t(expected);
  } else {
    size_t last = job.mChunks[count - 1].mCapacity;
    capacity = last >= kLargestChunkGrowth ? kLargestChunkGrowth : last * 2;
  }
  // Never room for more than the job may take (the full chunks before this
  // one hold exactly what arrived so far).
  _qword allowance = Allowance(job), used = ChunkRoom(job);
  _qword left = allowance > used ? allowance - used : 0;
  if (capacity > left) capacity = size_t(left);
  if (capacity < needed) capacity = needed;
  return _dword(capacity);
}

bool AddChunk(DownloadJob& job, size_t needed) {
  if (needed > 0x7FFFFFFEu) return false;
  DownloadChunk chunk;
  chunk.mCapacity = NextChunkCapacity(job, needed);
  // A large speculative block may not be available; fall back to the need.
  chunk.mBytes = static_cast<_byte*>(std::malloc(chunk.mCapacity));
  if (!chunk.mBytes && chunk.mCapacity > needed) {
    chunk.mCapacity = _dword(needed);
    chunk.mBytes = static_cast<_byte*>(Alloc(needed));
  }
  if (!chunk.mBytes) return false;
  if (chunk.mCapacity >= kLargePageChunkBytes) MemoryPlatform::PreferLargePages(chunk.mBytes, chunk.mCapacity);
  job.mChunks.Append(chunk);
  NotePeak(job);
  if (!job.mPreparer) job.mPreparer = ChunkPreparer::Start(chunk.mBytes, chunk.mCapacity);
  return true;
}

size_t WriteCallback(char* data, size_t size, size_t count, void* user) {
  DownloadJob* job = static_cast<DownloadJob*>(user);
  size_t n = size * count;
  long status = ResponseStatus(*job);
  // The old bytes go as soon as the new resource begins, so the two are
  // never held together.
  if (job->mAttemptBytes == 0 && StartsOver(*job, status)) {
    job->mBuffer->Reset();
    job->mReceived = 0;
  }
  job->mAttemptBytes += n;
  if (job->mAttemptBytes > Allowance(*job)) {
    job->mRefusal = DownloadRefusal::TooLarge;
    return 0;  // libcurl ends the attempt
  }
  // An error page is never part of the resource: counted, not kept.
  if (!job->mBuffer || IsHttpError(status)) return n;
  size_t left = n;
  while (left) {
    _dword chunks = job->mChunks.Length();
    DownloadChunk* last = chunks ? &job->mChunks[chunks - 1] : _null;
    if (!last || last->mLength == last->mCapacity) {
      if (!AddChunk(*job, left)) return 0;  // libcurl ends the attempt
      continue;
    }
    size_t room = last->mCapacity - last->mLength;
    size_t take = left < room ? left : room;
    std::memcpy(last->mBytes + last->mLength, data, take);
    last->mLength += _dword(take);
    data += take;
    left -= take;
  }
  return n;
}

// An error page moves nothing: its body never becomes part of the resource.
int ProgressCallback(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  DownloadJob* job = static_cast<DownloadJob*>(user);
  if (total != 0 && job->mProgress && !IsHttpError(ResponseStatus(*job))) {
    double value = double(curl_off_t(job->mReceived) + now) / double(total + curl_off_t(job->mReceived));
    job->mProgress->store(value < kProgressCap ? float(value) : kProgressCap);
  }
  if (job->mWorker && IsStopping(job->mWorker)) {
    Trace(u"[WS] Web download aborted at thread 0x%p", reinterpret_cast<void*>(uintptr_t(job->mWorker->mThreadId)));
    return kAbortTransfer;
  }
  return 0;
}

// Appends this attempt's chunks to the buffer, growing it once.
bool MoveChunksToBuffer(DownloadJob& job) {
  job.StopPreparing();
  FileData* buffer = job.mBuffer;
  _qword total = 0;
  for (const DownloadChunk& chunk : job.mChunks) total += chunk.mLength;
  if (!buffer || total == 0) {
    job.FreeChunks();
    return true;
  }
  if (buffer->Length() == 0 && job.mChunks.Length() == 1) {
    DownloadChunk& chunk = job.mChunks[0];
    _byte* bytes = chunk.mBytes;
    if (chunk.mLength < chunk.mCapacity) {
      void* smaller = std::realloc(bytes, chunk.mLength);
      if (smaller) bytes = static_cast<_byte*>(smaller);
    }
    chunk.mBytes = _null;
    buffer->Take(bytes, chunk.mLength, true);
    job.FreeChunks();
    return true;
  }
  _qword size = buffer->Length() + total;
  _byte* bytes = size <= 0x7FFFFFFEu ? static_cast<_byte*>(Alloc(size_t(size))) : _null;
  if (!bytes) {
    job.FreeChunks();
    return false;
  }
  _byte* at = bytes;
  if (buffer->Length()) {
    std::memcpy(at, buffer->Bytes(), buffer->Length());
    at += buffer->Length();
  }
  for (const DownloadChunk& chunk : job.mChunks) {
    std::memcpy(at, chunk.mBytes, chunk.mLength);
    at += chunk.mLength;
  }
  buffer->Take(bytes, _dword(size), true);
  job.FreeChunks();
  return true;
}

WString AddressText(CURL* curl, CURLINFO ipInfo, CURLINFO portInfo) {
  char* ip = _null;
  long port = 0;
  if (curl_easy_getinfo(curl, ipInfo, &ip) != CURLE_OK || !ip || !ip[0]) return u"NA";
  curl_easy_getinfo(curl, portInfo, &port);
  return Format(u"%ls:%d", FromUtf8(ip), port);
}

// Redirects are followed by hand, so the schemes libcurl would allow on its
// own redirects are enforced here: a server must not send us to file: URLs.
bool IsWebAddress(const char* url) {
  const WString text = FromUtf8(url);
  return text.StartsWithNoCase(u"http://") || text.StartsWithNoCase(u"https://");
}

bool FollowRedirect(DownloadJob& job, const WString& from) {
  char* location = _null;
  if (curl_easy_getinfo(job.mHandle->mCurl, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || !location ||
      !location[0])
    return false;
  if (!IsWebAddress(location)) {
    job.mRefusal = DownloadRefusal::Redirect;
    TraceAndError(u"[WS] Web download redirect refused : %ls -> %ls", from, FromUtf8(location));
    return false;
  }
  if (!RememberRedirect(job.mHandle, job.mUrl, FromUtf8(location))) return false;
  // The redirect answer's body is not part of the resource; what earlier
  // attempts stored stays, since the next request resumes after it.
  job.FreeChunks();
  return true;
}

// A copy of the handle's headers without "Authorization", "Cookie" and
// "Host" lines, for a request to an address they were not given for.
curl_slist* HeadersWithoutCredentials(const curl_slist* headers) {
  curl_slist* kept = _null;
  for (const curl_slist* h = headers; h; h = h->next) {
    const char* line = h->data;
    if (!line || curl_strnequal(line, "Authorization:", 14) || curl_strnequal(line, "Cookie:", 7) ||
        curl_strnequal(line, "Host:", 5))
      continue;
    curl_slist* grown = curl_slist_append(kept, line);
    if (!grown) break;
    kept = grown;
  }
  return kept;
}

CURLcode Attempt(DownloadJob& job, const WString& url, long& status) {
  CURL* curl = job.mHandle->mCurl;
  char urlBytes[kMaxUrlBytes];
  ToUtf8(url, url.Length(), urlBytes, kMaxUrlBytes);
  curl_easy_setopt(curl, CURLOPT_URL, urlBytes);
  // Options stay on a handle between jobs: every attempt sets all of them.
  // The cookie and the credential headers were given for the job's own
  // address: a redirect to another host, or from https to http, goes
  // without them.
  const bool credentials = CredentialsFollow(job.mUrl, url);
  std::string cookie = job.mCookie.Empty() || !credentials ? std::string() : ToUtf8(job.mCookie);
  curl_easy_setopt(curl, CURLOPT_COOKIE, cookie.empty() ? static_cast<const char*>(_null) : cookie.c_str());
  curl_slist* headers = credentials ? job.mHandle->mHeaders : HeadersWithoutCredentials(job.mHandle->mHeaders);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &job);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteCallback);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytesPerSecond);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
  if (job.mProgress || job.mWorker) {
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, ProgressCallback);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &job);
  } else {
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, static_cast<curl_xferinfo_callback>(_null));
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, static_cast<void*>(_null));
  }

  // A start of -1 ("none") begins at the first byte, so resuming still works.
  long long start = (job.mStartOffset < 0 ? 0 : job.mStartOffset) + (long long)job.mReceived;
  long long end = job.mEndOffset;
  // Resuming sends "Range: bytes=<s>-" as a plain range: libcurl's own resume
  // mode fails on any answer without Content-Range, a redirect included, so
  // such a download would never finish. An answer that ignores the range is
  // handled in PerformDownload.
  std::string range;
  if (start != 0 || end != -1) {
    if (end == -1)
      range = std::to_string(start) + "-";
    else if (start < end)
      range = std::to_string(start) + "-" + std::to_string(end - 1);
  }
  curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, curl_off_t(0));
  curl_easy_setopt(curl, CURLOPT_RANGE, range.empty() ? static_cast<const char*>(_null) : range.c_str());

  long seconds = 0;
  if (job.mTimeout != 0 && job.mTimeout != -1) {
    seconds = job.mTimeout / 1000;
    if (seconds < 1) seconds = 1;
  }
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, seconds);
  // An answer that declares more than the job may take ends before its body.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(job.mLimit));
  job.mAttemptBytes = 0;
  job.mErrorText[0] = 0;
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, job.mErrorText);

  CURLcode code = curl_easy_perform(curl);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, static_cast<char*>(_null));
  if (headers != job.mHandle->mHeaders) {
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, job.mHandle->mHeaders);
    curl_slist_free_all(headers);
  }
  status = ResponseStatus(job);
  job.mLastStatus = status;
  if (code == CURLE_FILESIZE_EXCEEDED) job.mRefusal = DownloadRefusal::TooLarge;
  if (code == CURLE_UNSUPPORTED_PROTOCOL) job.mRefusal = DownloadRefusal::Scheme;
  return code;
}

// The one line for an attempt that did not end well (a stop request has
// its own line).
void LogAttemptEnd(const DownloadJob& job, const WString& url, CURLcode code) {
  switch (job.mRefusal) {
    case DownloadRefusal::TooLarge:
      TraceAndError(u"[WS] Web download too large : %ls (more than %u bytes)", url, job.mLimit);
      return;
    case DownloadRefusal::Scheme:
      TraceAndError(u"[WS] Web download refused : %ls (not http or https)", url);
      return;
    case DownloadRefusal::Redirect:
      return;  // logged where it was found
    case DownloadRefusal::None:
      break;
  }
  if (code == CURLE_OK || code == CURLE_ABORTED_BY_CALLBACK) return;
  WString reason = FromUtf8(job.mErrorText[0] ? job.mErrorText : curl_easy_strerror(code));
  Trace(u"[WS] Web download failed : %ls, %ls (%d)", url, reason, int(code));
}

// Sleeps ms unless the worker is asked to stop first.
void SleepUnlessStopped(WorkerThread* thread, _dword ms) {
  while (ms && !IsStopping(thread)) {
    _dword slice = ms < 500 ? ms : 500;
    WorkerSleep(slice);
    ms -= slice;
  }
}

_dword JitterSeed() {
  thread_local std::minstd_rand random(_dword(GetTicks()) ^ _dword(reinterpret_cast<uintptr_t>(&random)));
  return _dword(random());
}

// The worker owns the job from its start to its end.
bool RunJob(WorkerThread* thread, void* data, _dword) {
  std::unique_ptr<DownloadJob> job(static_cast<DownloadJob*>(data));
  job->mWorker = thread;
  const RetryPolicy& policy = job->mRetry;
  while (!IsStopping(thread)) {
    if (PerformDownload(*job)) {
      if (policy.maxTries) ForgetDownloadFailures(job->mUrl);
      break;
    }
    if (IsStopping(thread)) break;
    if (!policy.maxTries) {
      WorkerSleep(kRetryDelayMs);
      continue;
    }
    RetryRecord record = NoteDownloadFailure(job->mUrl, job->mLastStatus);
    if (!MayTryAgain(policy, record)) {
      if (record.notFound && policy.notFoundIsFinal)
        Trace(u"[WS] Web download given up : %ls (404, not asked again until the next start)", job->mUrl);
      else
        Trace(u"[WS] Web download given up : %ls (%u tries failed, not asked again until the next start)",
              job->mUrl, record.failures);
      StoreProgress(job->mProgress, 0.0f);
      break;
    }
    SleepUnlessStopped(thread, RetryDelayMs(policy, record.failures, JitterSeed()));
  }
  return false;
}

}  // namespace

DownloadJob::~DownloadJob() {
  FreeChunks();
  if (mOwnsHandle) FreeRequestHandle(mHandle);
}

void DownloadJob::StopPreparing() {
  if (!mPreparer) return;
  mPreparer->Stop();
  mPreparer = _null;
}

void DownloadJob::FreeChunks() {
  StopPreparing();
  for (DownloadChunk& chunk : mChunks) std::free(chunk.mBytes);
  mChunks.Clear();
}

bool PerformDownload(DownloadJob& job) {
  if (!job.mHandle) {
    job.mHandle = CreateRequestHandle();
    if (!job.mHandle) return false;
    job.mOwnsHandle = true;
  }
  RequestHandle* handle = job.mHandle;
  if (!handle->mHeadersApplied) {
    curl_easy_setopt(handle->mCurl, CURLOPT_HTTPHEADER, handle->mHeaders);
    handle->mHeadersApplied = true;
  }

  long status = 0;
  CURLcode code;
  job.mRefusal = DownloadRefusal::None;
  WString url;
  for (;;) {
    const WString* remembered = LastRedirectTarget(handle, job.mUrl);
    url = remembered ? *remembered : job.mUrl;
    code = Attempt(job, url, status);
    if (job.mRefusal != DownloadRefusal::None) break;
    if (!IsFollowedStatus(status) || !FollowRedirect(job, url)) break;
  }
  LogAttemptEnd(job, url, code);

  bool refused = job.mRefusal != DownloadRefusal::None;
  bool httpError = IsHttpError(status);
  bool stored = true;
  if (refused) {
    // Nothing of a refused answer is kept, nor what came before it.
    job.FreeChunks();
    if (job.mBuffer) job.mBuffer->Reset();
    StoreProgress(job.mProgress, 0.0f);
  } else if (httpError) {
    job.FreeChunks();  // an error page never becomes part of the resource
  } else {
    if (StartsOver(job, status)) job.mBuffer->Reset();
    stored = MoveChunksToBuffer(job);
  }
  if (job.mBuffer) job.mReceived = job.mBuffer->Length();
  bool transferred = code == CURLE_OK && stored && !refused;
  if (transferred) StoreProgress(job.mProgress, httpError ? 0.0f : 1.0f);

  if (job.mOwnsHandle) {
    Trace(u"[WS] Web download finish : %ls <-> %ls (%d)",
          AddressText(handle->mCurl, CURLINFO_LOCAL_IP, CURLINFO_LOCAL_PORT),
          AddressText(handle->mCurl, CURLINFO_PRIMARY_IP, CURLINFO_PRIMARY_PORT), int(status));
    FreeRequestHandle(handle);
    job.mHandle = _null;
    job.mOwnsHandle = false;
  }
  return refused || (transferred && !httpError);
}

_qword DownloadPeakBytes() { return sPeakBytes.load(); }
void ResetDownloadPeak() { sPeakBytes.store(0); }

WorkerThreadPtr StartDownload(const _char* url, FileData* buffer, int timeout, int startOffset, int endOffset,
                              RequestHandle* handle, const _char* cookie, ProgressValue* progress,
                              _dword maxBytes, const RetryPolicy& retry) {
  StoreProgress(progress, 0.0f);
  if (timeout == 0 && retry.maxTries && !MayTryAgain(retry, RetryRecordOf(url))) {
    RetryRecord record = RetryRecordOf(url);
    if (record.notFound && retry.notFoundIsFinal)
      Trace(u"[WS] Web download not asked again : %ls (it answered 404 in this start)", url);
    else
      Trace(u"[WS] Web download not asked again : %ls (%u tries failed in this start)", url, record.failures);
    if (buffer) buffer->Reset();
    return WorkerThreadPtr();
  }
  std::unique_ptr<DownloadJob> job(new DownloadJob);
  job->mLimit = maxBytes && maxBytes < kDefaultDownloadLimit ? maxBytes : kDefaultDownloadLimit;
  job->mUrl = url;
  job->mBuffer = buffer;
  if (buffer) buffer->Reset();
  job->mCookie = cookie;
  job->mTimeout = timeout;
  job->mProgress = progress;
  job->mStartOffset = startOffset;
  job->mEndOffset = endOffset;
  job->mHandle = handle;
  job->mRetry = retry;
  if (timeout != 0) {
    PerformDownload(*job);
    return WorkerThreadPtr();
  }
  WorkerThreadPtr worker = CreateWorkerThread(RunJob, job.get());
  if (!worker) {
    TraceAndError(u"[WS] Web download thread failed : %ls", job->mUrl);
    return worker;
  }
  job.release();  // RunJob's now
  return worker;
}

}  // namespace Zarvo
