// HTTP request handles: a libcurl easy handle with its header list and the
// redirect memory (the targets a URL was sent to, at most 8 per URL).
#pragma once

#include "core/array.h"
#include "core/wstring.h"

namespace Zarvo {

struct RequestHandle;

const _dword kMaxRedirectTargets = 8;

// Connect timeout 5 s, user agent "libcurl-agent/1.0", headers "Accept: */*"
// and "Connection: Keep-Alive". Null when libcurl cannot make a handle.
RequestHandle* CreateRequestHandle();
// Ignored when the text is empty or the handle is null.
void AddRequestHeader(RequestHandle* handle, const _char* header);
void FreeRequestHandle(RequestHandle* handle);

// The last remembered redirect target of the URL (exact match), or null.
const WString* LastRedirectTarget(const RequestHandle* handle, const _char* url);
// Remembers target under url; false when the URL already holds 8 targets.
bool RememberRedirect(RequestHandle* handle, const _char* url, const _char* target);

// Whether what a request was given for its address (its cookie, an
// "Authorization" or "Host" header) goes along to target, where a redirect
// sent it: only to the same host (any case), and never from https down to
// http.
bool CredentialsFollow(const _char* givenUrl, const _char* targetUrl);

// Owning wrapper for callers that keep a handle across downloads.
class RequestHandleOwner {
 public:
  RequestHandleOwner() = default;
  explicit RequestHandleOwner(RequestHandle* handle) : mHandle(handle) {}
  RequestHandleOwner(const RequestHandleOwner&) = delete;
  RequestHandleOwner& operator=(const RequestHandleOwner&) = delete;
  ~RequestHandleOwner() { Reset(); }
  RequestHandle* Get() const { return mHandle; }
  void Reset(RequestHandle* handle = _null) {
    if (mHandle) FreeRequestHandle(mHandle);
    mHandle = handle;
  }

 private:
  RequestHandle* mHandle = _null;
};

}  // namespace Zarvo
