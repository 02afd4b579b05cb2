// Page transfers: libcurl on one worker thread per browser, so the
// user-interface thread never waits on the network. The worker only fills
// the transfer's answer and then sets its done flag; the browser polls the
// flag from its pump on the user-interface thread.
//
// Cookies are kept per process in one libcurl share every page transfer
// uses; the client reads them for its own requests (PageCookies).
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "net/request_handle.h"
#include "net/worker_thread.h"

namespace Zarvo {

struct PageRequest {
  std::string mUrl;
  bool mPost = false;
  std::string mBody;         // for a POST
  std::string mContentType;  // of the body
  std::string mReferer;
  size_t mMaxBytes = 0;      // the answer is cut here (0: no limit)
};

struct PageAnswer {
  bool mTransferred = false;  // an answer arrived (any status)
  long mStatus = 0;
  std::string mFinalUrl;      // after redirects
  std::string mContentType;
  std::string mBody;
  bool mTooLarge = false;     // cut at mMaxBytes
  std::string mError;         // libcurl's reason when not transferred
};

struct PageTransfer {
  PageRequest mRequest;
  PageAnswer mAnswer;         // the worker's until mDone
  std::atomic<bool> mDone{false};
  std::atomic<bool> mCancel{false};
  bool mWakeWhenDone = false;  // the engine is pumped at once when it ends (set before it starts)
  RequestHandle* mHandle = _null;  // the queue's, used by the worker only
};
typedef std::shared_ptr<PageTransfer> PageTransferPtr;

class PageTransferQueue {
 public:
  PageTransferQueue() = default;
  PageTransferQueue(const PageTransferQueue&) = delete;
  PageTransferQueue& operator=(const PageTransferQueue&) = delete;
  // Abandons what is in flight and stops the worker.
  ~PageTransferQueue();

  // Queues the transfer; false when no worker could be started. Without
  // wake the worker finds it at its next pass or after Wake (many queued
  // at once wake it once).
  bool Start(const PageTransferPtr& transfer, bool wake = true);
  void Wake();
  // Forgets transfers that are done or were cancelled and have ended.
  void Reap();
  bool Busy() const { return !mInFlight.empty(); }

 private:
  WorkerThreadPtr mWorker;
  RequestHandleOwner mHandle;
  std::vector<PageTransferPtr> mInFlight;  // kept alive until the worker is done with them
};

// "name=value; name2=value2" of the cookies a request to url would send
// (HttpOnly cookies only with httpOnly).
std::string CookiesForUrl(const std::string& url, bool httpOnly);
// Stores a cookie as document.cookie sets one ("name=value; path=/; max-age=0").
void SetCookieForUrl(const std::string& url, const std::string& text);

}  // namespace Zarvo
