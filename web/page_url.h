// Page addresses through libcurl's URL parser.
#pragma once

#include <string>

#include "core/base.h"

namespace Zarvo {

struct UrlParts {
  std::string mScheme;  // lower case, "http"
  std::string mHost;
  std::string mPort;    // empty for the scheme's default
  std::string mPath;    // "/a/b"
  std::string mQuery;   // without "?"
  std::string mFragment;
};

// ref resolved against base; empty when the result is not an http or https
// address (javascript:, file:, mailto:, garbage).
std::string ResolveUrl(const std::string& base, const std::string& ref);
bool SplitUrl(const std::string& url, UrlParts* parts);
// scheme://host[:port] of an address, empty when it has none.
std::string UrlOrigin(const std::string& url);
// The address without its fragment.
std::string UrlWithoutFragment(const std::string& url);
// The address without its query and fragment, for log lines about a page
// whose address may carry what a player typed.
std::string UrlWithoutQuery(const std::string& url);

}  // namespace Zarvo
