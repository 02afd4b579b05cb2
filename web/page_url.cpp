#include "page_url.h"

#include <curl/curl.h>

#include <cctype>

namespace Zarvo {

namespace {
class UrlHandle {
 public:
  UrlHandle() : mUrl(curl_url()) {}
  ~UrlHandle() { curl_url_cleanup(mUrl); }
  UrlHandle(const UrlHandle&) = delete;
  UrlHandle& operator=(const UrlHandle&) = delete;
  CURLU* Get() const { return mUrl; }
  // An unset part and a failed read both give "". The text is libcurl's allocation, so it is
  // copied before curl_free.
  std::string Part(CURLUPart part, unsigned flags = 0) const {
    char* text = nullptr;
    if (!mUrl || curl_url_get(mUrl, part, &text, flags) != CURLUE_OK || !text) return "";
    std::string value = text;
    curl_free(text);
    return value;
  }

 private:
  CURLU* mUrl;
};

bool IsWebScheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

std::string Trim(const std::string& text) {
  size_t a = 0, b = text.size();
  while (a < b && static_cast<unsigned char>(text[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(text[b - 1]) <= ' ') --b;
  return text.substr(a, b - a);
}
}  // namespace

std::string ResolveUrl(const std::string& base, const std::string& ref) {
  UrlHandle url;
  if (!url.Get()) return "";
  std::string target = Trim(ref);
  // With an empty base this step is skipped, and ref has to be absolute by itself.
  if (!base.empty() && curl_url_set(url.Get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return "";
  // Setting a second address on the handle resolves it against the first.
  unsigned flags = CURLU_URLENCODE | CURLU_NON_SUPPORT_SCHEME;
  if (curl_url_set(url.Get(), CURLUPART_URL, target.c_str(), flags) != CURLUE_OK) return "";
  std::string scheme = url.Part(CURLUPART_SCHEME);
  for (char& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
  // The flag above lets unknown schemes parse, so this check is what turns mailto: away.
  if (!IsWebScheme(scheme)) return "";
  return url.Part(CURLUPART_URL);
}

bool SplitUrl(const std::string& url, UrlParts* parts) {
  UrlHandle handle;
  // On false *parts is left untouched.
  if (!handle.Get() || curl_url_set(handle.Get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
  parts->mScheme = handle.Part(CURLUPART_SCHEME);
  parts->mHost = handle.Part(CURLUPART_HOST);
  parts->mPort = handle.Part(CURLUPART_PORT);
  parts->mPath = handle.Part(CURLUPART_PATH);
  parts->mQuery = handle.Part(CURLUPART_QUERY);
  parts->mFragment = handle.Part(CURLUPART_FRAGMENT);
  return true;
}

std::string UrlOrigin(const std::string& url) {
  UrlParts parts;
  if (!SplitUrl(url, &parts) || parts.mHost.empty()) return "";
  return parts.mScheme + "://" + parts.mHost + (parts.mPort.empty() ? "" : ":" + parts.mPort);
}

std::string UrlWithoutQuery(const std::string& url) {
  size_t cut = url.find_first_of("?#");
  return cut == std::string::npos ? url : url.substr(0, cut);
}

std::string UrlWithoutFragment(const std::string& url) {
  size_t hash = url.find('#');
  return hash == std::string::npos ? url : url.substr(0, hash);
}

}  // namespace Zarvo
