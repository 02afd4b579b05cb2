#include "page_transfer.h"

#include <curl/curl.h>

#include <ctime>
#include <mutex>

#include "net/request_record.h"
#include "net/thread_platform.h"
#include "page_engine.h"
#include "page_url.h"

namespace Zarvo {

namespace {

const long kTransferTimeoutSeconds = 60;
const long kMaxRedirects = 10;
const char kUserAgent[] = "Mozilla/5.0 (Windows NT 6.1; compatible; ZarvoPage/1.0)";

// The process's cookies: one share for every page transfer.
class CookieShare {
 public:
  static CookieShare& Get() {
    static CookieShare share;
    return share;
  }
  CURLSH* Share() const { return mShare; }

 private:
  CookieShare() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    mShare = curl_share_init();
    if (!mShare) return;
    curl_share_setopt(mShare, CURLSHOPT_LOCKFUNC, LockShare);
    curl_share_setopt(mShare, CURLSHOPT_UNLOCKFUNC, UnlockShare);
    curl_share_setopt(mShare, CURLSHOPT_USERDATA, this);
    curl_share_setopt(mShare, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  }
  // Lives to the end of the process, as the cookies do.
  static void LockShare(CURL*, curl_lock_data, curl_lock_access, void* user) {
    static_cast<CookieShare*>(user)->mMutex.lock();
  }
  static void UnlockShare(CURL*, curl_lock_data, void* user) { static_cast<CookieShare*>(user)->mMutex.unlock(); }

  CURLSH* mShare = _null;
  std::recursive_mutex mMutex;
};

// An easy handle for reading and writing cookies on the calling thread.
class CookieHandle {
 public:
  CookieHandle() : mCurl(curl_easy_init()) {
    if (!mCurl) return;
    curl_easy_setopt(mCurl, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(mCurl, CURLOPT_SHARE, CookieShare::Get().Share());
  }
  ~CookieHandle() {
    if (mCurl) curl_easy_cleanup(mCurl);
  }
  CookieHandle(const CookieHandle&) = delete;
  CookieHandle& operator=(const CookieHandle&) = delete;
  CURL* Get() const { return mCurl; }

 private:
  CURL* mCurl;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  PageTransfer* transfer = static_cast<PageTransfer*>(user);
  size_t n = size * count;
  PageAnswer& answer = transfer->mAnswer;
  size_t limit = transfer->mRequest.mMaxBytes;
  if (limit && answer.mBody.size() + n > limit) {
    answer.mBody.append(data, limit - answer.mBody.size());
    answer.mTooLarge = true;
    return 0;  // ends the transfer
  }
  answer.mBody.append(data, n);
  return n;
}

int TransferProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<PageTransfer*>(user)->mCancel.load() ? 1 : 0;
}

std::string Info(CURL* curl, CURLINFO info) {
  char* text = _null;
  if (curl_easy_getinfo(curl, info, &text) != CURLE_OK || !text) return "";
  return text;
}

void Perform(PageTransfer& transfer) {
  const PageRequest& request = transfer.mRequest;
  PageAnswer& answer = transfer.mAnswer;
  CURL* curl = transfer.mHandle ? transfer.mHandle->mCurl : _null;
  if (!curl) {
    answer.mError = "no transfer handle";
    return;
  }
  curl_slist* headers = curl_slist_append(_null, "Accept: text/html,application/xhtml+xml,*/*");
  if (request.mPost && !request.mContentType.empty())
    headers = curl_slist_append(headers, ("Content-Type: " + request.mContentType).c_str());
  curl_easy_setopt(curl, CURLOPT_URL, request.mUrl.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_AUTOREFERER, 1L);
  curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(curl, CURLOPT_SHARE, CookieShare::Get().Share());
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_REFERER, request.mReferer.empty() ? static_cast<const char*>(_null)
                                                                    : request.mReferer.c_str());
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTransferTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, TransferProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  if (request.mPost) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.mBody.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.mBody.size()));
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  CURLcode code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.mStatus);
  answer.mFinalUrl = Info(curl, CURLINFO_EFFECTIVE_URL);
  answer.mContentType = Info(curl, CURLINFO_CONTENT_TYPE);
  answer.mTransferred = (code == CURLE_OK || (code == CURLE_WRITE_ERROR && answer.mTooLarge)) && answer.mStatus > 0;
  if (!answer.mTransferred) answer.mError = curl_easy_strerror(code);
  // The handle stays with the queue; the list and the body do not.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(_null));
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, static_cast<const char*>(_null));
  curl_slist_free_all(headers);
}

bool RunTransfer(WorkerThread*, void* data, _dword) {
  PageTransfer* transfer = static_cast<PageTransfer*>(data);
  if (!transfer->mCancel.load()) Perform(*transfer);
  bool wake = transfer->mWakeWhenDone;
  transfer->mDone.store(true);  // the interface thread may drop the transfer from here on
  if (wake) PageWake::TransferEnded();
  return false;
}

bool Idle(WorkerThread*, void*, _dword) { return false; }

bool DomainMatches(const std::string& host, std::string domain, bool tail) {
  if (!domain.empty() && domain[0] == '.') domain.erase(0, 1);
  if (host == domain) return true;
  return tail && host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
         host[host.size() - domain.size() - 1] == '.';
}

std::vector<std::string> SplitFields(const std::string& line, char separator) {
  std::vector<std::string> fields;
  size_t at = 0;
  for (;;) {
    size_t end = line.find(separator, at);
    fields.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return fields;
}

std::string Trim(const std::string& text) {
  size_t a = 0, b = text.size();
  while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
  while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
  return text.substr(a, b - a);
}

}  // namespace

PageTransferQueue::~PageTransferQueue() {
  for (const PageTransferPtr& transfer : mInFlight) transfer->mCancel.store(true);
  mWorker.reset();  // waits for a running transfer to notice
  mInFlight.clear();
}

bool PageTransferQueue::Start(const PageTransferPtr& transfer, bool wake) {
  if (!mWorker) {
    mWorker = CreateWorkerThread(Idle, _null);
    if (!mWorker) return false;
  }
  if (!mHandle.Get()) mHandle.Reset(CreateRequestHandle());
  transfer->mHandle = mHandle.Get();
  mInFlight.push_back(transfer);
  EnqueueTask(mWorker.get(), RunTransfer, transfer.get(), 0);
  if (wake) Wake();
  return true;
}

void PageTransferQueue::Wake() {
  // The worker sleeps between passes; a new transfer should not wait for it.
  if (mWorker) ThreadPlatform::WakeThread(mWorker->mThread);
}

void PageTransferQueue::Reap() {
  for (size_t i = mInFlight.size(); i-- > 0;)
    if (mInFlight[i]->mDone.load()) mInFlight.erase(mInFlight.begin() + long(i));
}

std::string CookiesForUrl(const std::string& url, bool httpOnly) {
  UrlParts parts;
  if (!SplitUrl(url, &parts)) return "";
  CookieHandle handle;
  if (!handle.Get()) return "";
  curl_slist* list = _null;
  if (curl_easy_getinfo(handle.Get(), CURLINFO_COOKIELIST, &list) != CURLE_OK) return "";
  std::string result;
  long long now = static_cast<long long>(std::time(_null));
  for (curl_slist* item = list; item; item = item->next) {
    // domain, tail match, path, secure, expiry, name, value
    std::vector<std::string> f = SplitFields(item->data, '\t');
    if (f.size() < 7) continue;
    std::string domain = f[0];
    const std::string prefix = "#HttpOnly_";
    if (domain.compare(0, prefix.size(), prefix) == 0) {
      if (!httpOnly) continue;
      domain.erase(0, prefix.size());
    }
    if (!DomainMatches(parts.mHost, domain, f[1] == "TRUE")) continue;
    const std::string& path = f[2];
    if (parts.mPath.compare(0, path.size(), path) != 0) continue;
    if (f[3] == "TRUE" && parts.mScheme != "https") continue;
    long long expires = std::atoll(f[4].c_str());
    if (expires != 0 && expires < now) continue;
    if (!result.empty()) result += "; ";
    result += f[5] + "=" + f[6];
  }
  curl_slist_free_all(list);
  return result;
}

void SetCookieForUrl(const std::string& url, const std::string& text) {
  UrlParts parts;
  if (!SplitUrl(url, &parts) || parts.mHost.empty()) return;
  std::vector<std::string> attributes = SplitFields(text, ';');
  std::string pair = Trim(attributes[0]);
  size_t eq = pair.find('=');
  if (eq == std::string::npos || eq == 0) return;
  std::string name = Trim(pair.substr(0, eq)), value = Trim(pair.substr(eq + 1));
  // A page may only set cookies for its own host (and without a path for
  // the directory of its address).
  std::string path = parts.mPath.substr(0, parts.mPath.rfind('/') + 1);
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty()) path = "/";
  long long expires = 0;
  for (size_t i = 1; i < attributes.size(); ++i) {
    std::string attribute = Trim(attributes[i]);
    size_t at = attribute.find('=');
    std::string key = attribute.substr(0, at), arg = at == std::string::npos ? "" : Trim(attribute.substr(at + 1));
    for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (key == "path" && !arg.empty() && arg[0] == '/') path = arg;
    if (key == "max-age") {
      long long age = std::atoll(arg.c_str());
      expires = age <= 0 ? 1 : static_cast<long long>(std::time(_null)) + age;
    }
  }
  std::string line = parts.mHost + "\tFALSE\t" + path + "\tFALSE\t" + std::to_string(expires) + "\t" + name + "\t" + value;
  CookieHandle handle;
  if (handle.Get()) curl_easy_setopt(handle.Get(), CURLOPT_COOKIELIST, line.c_str());
}

}  // namespace Zarvo
