#include "test_server.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace ZarvoTest {

namespace {
const int kStartWaitMs = 60000;

// libcurl takes a return value other than the number of bytes offered as a write error and ends
// the transfer.
size_t Collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

std::string SourceDir() {
  const char* dir = std::getenv("ZARVO_SOURCE_DIR");
  return dir ? dir : ZARVO_TEST_SOURCE_DIR;
}

// Empty fields are kept so that later ones hold their positions: "a\t\tb" gives "a", "" and "b",
// and an empty line gives one empty field.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t at = 0;
  for (;;) {
    size_t tab = line.find('\t', at);
    fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
    if (tab == std::string::npos) break;
    at = tab + 1;
  }
  return fields;
}
}  // namespace

// Each byte depends only on its own position, so a range can be checked without making what
// precedes it. The i >> 8 term makes neighbouring 256-byte blocks differ: position 0 gives 0,
// position 256 gives (3328 + 1) & 0xFF = 1.
std::string GeneratedBytes(size_t offset, size_t length) {
  std::string bytes(length, '\0');
  for (size_t k = 0; k < length; ++k) {
    size_t i = offset + k;
    bytes[k] = char(((i * 13) + (i >> 8)) & 0xFF);
  }
  return bytes;
}

bool TestServer::Start(const std::vector<std::string>& arguments) {
  Stop();
  static int serial = 0;
  std::string name = "server-" + std::to_string(CurrentProcessId()) + "-" + std::to_string(++serial);
  mPortFile = TestOutputDir() + "/" + name + ".port";
  mLogFile = TestOutputDir() + "/" + name + ".log";
  std::remove(mPortFile.c_str());
  std::vector<std::string> command = {ServerPath(SourceDir() + "/tests/server/server.py"),
                                      "--port-file", ServerPath(mPortFile),
                                      "--log", ServerPath(mLogFile),
                                      "--idle-exit", "120"};
  if (int pid = UnixProcessId()) {
    command.push_back("--watch-pid");
    command.push_back(std::to_string(pid));
  }
  mTls = false;
  mHost = "127.0.0.1";
  for (size_t i = 0; i < arguments.size(); ++i) {
    command.push_back(arguments[i]);
    if (arguments[i] == "--tls") mTls = true;
    if (arguments[i] == "--host" && i + 1 < arguments.size()) mHost = arguments[i + 1];
  }
  if (!LaunchServer(command, &mProcess)) return false;
  for (int waited = 0; waited < kStartWaitMs; waited += 20) {
    std::ifstream file(mPortFile);
    int port = 0;
    if (file >> port && port > 0) {
      mPort = port;
      return true;
    }
    SleepMilliseconds(20);
  }
  std::fprintf(stderr, "test server did not start (%s)\n", mPortFile.c_str());
  WaitServer(mProcess, mPortFile);
  mProcess = 0;
  return false;
}

void TestServer::Stop() {
  if (!mPort) return;
  // Control builds its URL from mPort, so the quit request must go out before the port is reset.
  Control("quit", nullptr);
  mPort = 0;
  WaitServer(mProcess, mPortFile);
  mProcess = 0;
  // Keep the server's output only when it said something.
  std::ifstream log(mLogFile);
  if (log && log.peek() == std::ifstream::traits_type::eof()) {
    // Windows does not remove a file that this stream still holds open.
    log.close();
    std::remove(mLogFile.c_str());
  }
}

std::string TestServer::Url(const std::string& target) const {
  return std::string(mTls ? "https" : "http") + "://" + mHost + ":" + std::to_string(mPort) + target;
}

bool TestServer::Control(const std::string& what, std::string* answer) const {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* curl = curl_easy_init();
  if (!curl) return false;
  std::string body;
  std::string url = Url("/_control/" + what);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  if (mTls) {
    // Only the control pages of our own server skip the check.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
  }
  CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  if (answer) *answer = body;
  // An HTTP error status is not a curl error by default, so both are checked.
  return code == CURLE_OK && status == 200;
}

std::vector<RecordedRequest> TestServer::Requests() const {
  std::vector<RecordedRequest> list;
  std::string text;
  if (!Control("requests", &text)) return list;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> f = SplitTabs(line);
    // The first six fields are required and shorter lines are skipped; the body is an optional
    // seventh.
    if (f.size() < 6) continue;
    RecordedRequest r;
    r.mTimeMs = std::atof(f[0].c_str());
    r.mMethod = f[1];
    r.mTarget = f[2];
    r.mRange = f[3];
    r.mCookie = f[4];
    r.mHost = f[5];
    if (f.size() > 6) r.mBody = f[6];
    list.push_back(r);
  }
  return list;
}

bool TestServer::Clear() const { return Control("clear", nullptr); }

}  // namespace ZarvoTest
