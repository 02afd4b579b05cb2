// The record behind a RequestHandle; only the download code sees it.
#pragma once

#include <curl/curl.h>

#include "request_handle.h"

namespace Zarvo {

struct RedirectNode {
  WString mUrl;              // the URL a job requested
  Array<WString> mTargets;   // where it was sent, oldest first
};

struct RequestHandle {
  CURL* mCurl = _null;
  Array<RedirectNode> mRedirects;
  curl_slist* mHeaders = _null;
  bool mHeadersApplied = false;  // mHeaders has been handed to libcurl
};

}  // namespace Zarvo
