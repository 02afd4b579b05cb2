#include "request_handle.h"

#include <mutex>

#include "core/log.h"
#include "core/strings.h"
#include "request_record.h"

namespace Zarvo {

namespace {
const long kConnectTimeoutSeconds = 5;
// Larger reads than libcurl's 16 KiB default keep big downloads cheap.
const long kReceiveBufferBytes = 512 * 1024;

void InitLibraryOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

RedirectNode* FindNode(const RequestHandle* handle, const _char* url) {
  for (const RedirectNode& node : handle->mRedirects)
    if (node.mUrl.Equals(url)) return const_cast<RedirectNode*>(&node);
  return _null;
}
}  // namespace

RequestHandle* CreateRequestHandle() {
  InitLibraryOnce();
  CURL* curl = curl_easy_init();
  if (!curl) {
    TraceAndError(u"[WS] Web download handle failed");
    return _null;
  }
  RequestHandle* handle = new RequestHandle;
  handle->mCurl = curl;
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "libcurl-agent/1.0");
  curl_easy_setopt(curl, CURLOPT_PRIVATE, handle);
  // Worker threads: no signals for name-resolution timeouts.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  // Addresses come from pages, scripts and servers: never let one of them
  // reach a local file or another protocol. Redirects are followed by hand
  // (with the same rule); libcurl's own following would meet this one.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  handle->mHeaders = curl_slist_append(_null, "Accept: */*");
  AddRequestHeader(handle, u"Connection: Keep-Alive");
  return handle;
}

void AddRequestHeader(RequestHandle* handle, const _char* header) {
  if (!handle || !header || !header[0]) return;
  curl_slist* list = curl_slist_append(handle->mHeaders, ToUtf8(header).c_str());
  if (!list) return;
  // libcurl walks the list it was given, so appending to that list is seen;
  // a new head has to be handed over again.
  if (list != handle->mHeaders) handle->mHeadersApplied = false;
  handle->mHeaders = list;
}

void FreeRequestHandle(RequestHandle* handle) {
  if (!handle) return;
  if (handle->mCurl) curl_easy_cleanup(handle->mCurl);
  curl_slist_free_all(handle->mHeaders);
  delete handle;
}

const WString* LastRedirectTarget(const RequestHandle* handle, const _char* url) {
  if (!handle) return _null;
  const RedirectNode* node = FindNode(handle, url);
  if (!node || node->mTargets.Length() == 0) return _null;
  return &node->mTargets[node->mTargets.Length() - 1];
}

bool RememberRedirect(RequestHandle* handle, const _char* url, const _char* target) {
  if (!handle) return false;
  RedirectNode* node = FindNode(handle, url);
  if (!node) {
    RedirectNode fresh;
    fresh.mUrl = url;
    handle->mRedirects.Append(std::move(fresh));
    node = &handle->mRedirects[handle->mRedirects.Length() - 1];
  }
  if (node->mTargets.Length() >= kMaxRedirectTargets) return false;
  node->mTargets.Append(WString(target));
  return true;
}

namespace {

// "scheme://host[:port]/..." -> scheme and host, lower-cased; the user
// part of an authority does not count as the host.
void SchemeAndHost(const _char* url, WString& scheme, WString& host) {
  WString text(url ? url : u"");
  text.Trim(u" \t");
  scheme.Clear();
  host.Clear();
  _dword colon = text.IndexOf(u"://");
  if (colon == WString::npos) return;
  scheme = text.Left(colon);
  scheme.ToLower();
  WString rest = text.SubString(colon + 3);
  _dword end = 0;
  while (end < rest.Length() && rest[end] != u'/' && rest[end] != u'?' && rest[end] != u'#' && rest[end] != u'\\')
    ++end;
  WString authority = rest.Left(end);
  _dword at = authority.LastIndexOf(u'@');
  if (at != WString::npos) authority = authority.SubString(at + 1);
  if (authority.StartsWith(u"[")) {
    _dword close = authority.IndexOf(u']');
    host = close == WString::npos ? authority : authority.Left(close + 1);
  } else {
    _dword port = authority.IndexOf(u':');
    host = port == WString::npos ? authority : authority.Left(port);
  }
  host.ToLower();
}

}  // namespace

bool CredentialsFollow(const _char* givenUrl, const _char* targetUrl) {
  WString givenScheme, givenHost, targetScheme, targetHost;
  SchemeAndHost(givenUrl, givenScheme, givenHost);
  SchemeAndHost(targetUrl, targetScheme, targetHost);
  if (givenHost.Empty() || !givenHost.Equals(targetHost)) return false;
  return !(givenScheme.Equals(u"https") && !targetScheme.Equals(u"https"));
}

}  // namespace Zarvo
