// Starts tests/server/server.py for a test and talks to its control pages.
// The server runs on 127.0.0.1 with a free port until Stop or destruction.
#pragma once

#include <string>
#include <vector>

namespace ZarvoTest {

struct RecordedRequest {
  double mTimeMs = 0;  // since the server started
  std::string mMethod;
  std::string mTarget;  // path and query as sent
  std::string mRange;
  std::string mCookie;
  std::string mHost;
  std::string mBody;  // a POST's body
};

class TestServer {
 public:
  TestServer() = default;
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;
  ~TestServer() { Stop(); }

  // Extra arguments for server.py, for example {"--root", dir}, {"--tls"}
  // or {"--host", "127.0.0.2"} (another loopback address).
  bool Start(const std::vector<std::string>& arguments = {});
  void Stop();
  bool Running() const { return mPort != 0; }
  int Port() const { return mPort; }
  // "http://127.0.0.1:<port>" (https with --tls) followed by target.
  std::string Url(const std::string& target) const;

  std::vector<RecordedRequest> Requests() const;
  bool Clear() const;

 private:
  bool Control(const std::string& what, std::string* answer) const;

  int mPort = 0;
  bool mTls = false;
  std::string mHost = "127.0.0.1";
  std::string mPortFile;
  std::string mLogFile;
  long long mProcess = 0;  // system process id where it can be waited for
};

// The bytes of /gen/<size> from offset.
std::string GeneratedBytes(size_t offset, size_t length);

// ---- platform helpers ------------------------------------------------------
// Directory for files the tests make (under the build tree), in the form
// this program opens; the same directory as the server sees it.
std::string TestOutputDir();
std::string ServerPath(const std::string& path);  // program path -> server's (Unix) path
// Launches python with arguments; *process receives an id for WaitServer.
bool LaunchServer(const std::vector<std::string>& arguments, long long* process);
// Waits a short while for a launched server to end (and makes it end where
// the system allows); the server removes its port file when it stops.
void WaitServer(long long process, const std::string& portFile);
void SleepMilliseconds(int ms);
int CurrentProcessId();
// The Unix process id of this program, or 0 where it is not known.
int UnixProcessId();
// True for a Windows program running under Wine.
bool RunningUnderWine();

}  // namespace ZarvoTest
