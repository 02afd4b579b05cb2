#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/strings.h"
#include "net/download.h"
#include "tests/net/wait_until.h"
#include "tests/server/test_server.h"

using namespace Zarvo;
using ZarvoTest::GeneratedBytes;
using ZarvoTest::RecordedRequest;
using ZarvoTest::TestServer;
using ZarvoTest::WaitUntil;

namespace {

std::string Bytes(const FileData& data) {
  return std::string(reinterpret_cast<const char*>(data.Bytes()), data.Length());
}

// Collects the trace output line by line (workers log from their threads).
class TraceCapture {
 public:
  TraceCapture() {
    LogState& log = Log();
    mSaved = log.mTrace;
    mSavedTimestamp = log.mTimestamp;
    log.mTimestamp = false;
    log.mTrace.mWrite = Write;
    log.mTrace.mUser = this;
  }
  ~TraceCapture() {
    LogState& log = Log();
    log.mTrace = mSaved;
    log.mTimestamp = mSavedTimestamp;
  }
  std::vector<std::string> LinesWith(const std::string& part) {
    std::lock_guard<std::mutex> hold(mMutex);
    std::vector<std::string> found;
    for (const std::string& line : mLines)
      if (line.find(part) != std::string::npos) found.push_back(line);
    return found;
  }

 private:
  static void Write(const _char* text, void* user, bool) {
    TraceCapture* self = static_cast<TraceCapture*>(user);
    std::lock_guard<std::mutex> hold(self->mMutex);
    self->mLines.push_back(ToUtf8(text));
  }
  std::mutex mMutex;
  std::vector<std::string> mLines;
  LogTarget mSaved;
  bool mSavedTimestamp = true;
};

class Download : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sFiles = ZarvoTest::TestOutputDir() + "/files-" + std::to_string(ZarvoTest::CurrentProcessId());
    ASSERT_TRUE(CreateDirectoryTree(FromUtf8(sFiles)));
    sServer = new TestServer;
    ASSERT_TRUE(sServer->Start({"--root", ZarvoTest::ServerPath(sFiles)})) << "the test server did not start";
  }
  static void TearDownTestSuite() {
    delete sServer;
    sServer = nullptr;
    DeleteDirectoryTree(FromUtf8(sFiles));
  }
  void SetUp() override { ASSERT_TRUE(sServer && sServer->Running() && sServer->Clear()); }

  static WString Url(const std::string& target) { return FromUtf8(sServer->Url(target)); }
  static std::vector<RecordedRequest> Requests() { return sServer->Requests(); }

  // Starts an asynchronous download, waits until it reports 1.0 and stops
  // its worker, which hands the buffer back to the test.
  void DownloadToEnd(const std::string& target, int start, int end, RequestHandle* handle = nullptr,
                     const _char* cookie = u"") {
    WorkerThreadPtr worker = startDownload(Url(target), &mBuffer, 0, start, end, handle, cookie, &mProgress);
    EXPECT_TRUE(worker);
    EXPECT_TRUE(WaitUntil([&] { return mProgress.load() == 1.0f; })) << target;
  }

  static TestServer* sServer;
  static std::string sFiles;  // served under /files/
  FileData mBuffer;
  ProgressValue mProgress{-1.0f};
};
TestServer* Download::sServer = nullptr;
std::string Download::sFiles;

// ---- ranges ------------------------------------------------------------------

struct RangeCase {
  int mStart, mEnd;
  const char* mRangeHeader;  // as the server saw it; "" = none
  size_t mFrom, mTo;         // the bytes of /gen/1000 that arrive
};

TEST_F(Download, RangeHeaderFollowsStartAndEndOffsets) {
  const RangeCase cases[] = {
      {0, -1, "", 0, 1000},
      {100, 200, "bytes=100-199", 100, 200},
      {200, 200, "", 0, 1000},  // an empty range asks for everything
      {300, -1, "bytes=300-", 300, 1000},
      {-1, -1, "", 0, 1000},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.mStart) + "/" + std::to_string(c.mEnd));
    ASSERT_TRUE(sServer->Clear());
    DownloadToEnd("/gen/1000", c.mStart, c.mEnd);
    std::vector<RecordedRequest> seen = Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].mRange, c.mRangeHeader);
    EXPECT_EQ(Bytes(mBuffer), GeneratedBytes(c.mFrom, c.mTo - c.mFrom));
  }
}

struct RetryCase {
  const char* mTarget;
  int mStart, mEnd;
  const char* mRanges[2];  // of the first attempt and of the retry; "" = none
  size_t mFrom, mTo;       // the bytes of /gen/1000 that arrive
};

TEST_F(Download, RetryAsksOnlyForWhatTheBufferStillLacks) {
  const RetryCase cases[] = {
      // The first attempt breaks after 500 bytes; the retry resumes after them.
      {"/gen/1000?reset=500&times=1", 0, -1, {"", "bytes=500-"}, 0, 1000},
      // The server ignores every Range: the whole answer starts the resource over.
      {"/gen/1000?norange=1&reset@1=500", 0, -1, {"", "bytes=500-"}, 0, 1000},
      // A resumed range asks only for the rest of that range.
      {"/gen/1000?reset=50&times=1", 100, 400, {"bytes=100-399", "bytes=150-399"}, 100, 400},
      // Nothing of an error page counts as received.
      {"/gen/1000?status=500&times=1", 0, -1, {"", ""}, 0, 1000},
  };
  for (const RetryCase& c : cases) {
    SCOPED_TRACE(c.mTarget);
    ASSERT_TRUE(sServer->Clear());
    DownloadToEnd(c.mTarget, c.mStart, c.mEnd);
    std::vector<RecordedRequest> seen = Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].mRange, c.mRanges[0]);
    EXPECT_EQ(seen[1].mRange, c.mRanges[1]);
    EXPECT_EQ(Bytes(mBuffer), GeneratedBytes(c.mFrom, c.mTo - c.mFrom));
  }
}

TEST_F(Download, LargeFileArrivesWholeAcrossABrokenAttempt) {
  const size_t kSize = 24 * 1024 * 1024 + 123;  // big enough for the page-mapping helper
  const std::string content = GeneratedBytes(0, kSize);
  ASSERT_TRUE(WriteWholeFile(content.data(), FromUtf8(sFiles + "/large.bin"), _dword(kSize)));
  DownloadToEnd("/files/large.bin?reset@1=10000000", 0, -1);
  std::vector<RecordedRequest> seen = Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].mRange, "bytes=10000000-");
  EXPECT_TRUE(Bytes(mBuffer) == content);
}

// ---- error answers -----------------------------------------------------------

TEST_F(Download, ErrorAnswerKeepsProgressAtZeroAndIsRetriedEverySecond) {
  WorkerThreadPtr worker = startDownload(Url("/status/404"), &mBuffer, 0, 0, -1, nullptr, u"", &mProgress);
  ASSERT_TRUE(worker);
  bool alwaysZero = true;
  ASSERT_TRUE(WaitUntil([&] {
    alwaysZero = alwaysZero && mProgress.load() == 0.0f;
    return Requests().size() >= 3;
  }));
  worker.reset();  // stops the retries
  EXPECT_TRUE(alwaysZero);
  EXPECT_EQ(mProgress.load(), 0.0f);
  std::vector<RecordedRequest> seen = Requests();
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i].mTimeMs - seen[i - 1].mTimeMs, 900.0);
  EXPECT_EQ(mBuffer.Length(), 0u);  // the error page is not the resource
}

// ---- redirects ---------------------------------------------------------------

TEST_F(Download, RedirectIsFollowedAndRememberedOnTheHandle) {
  for (int code : {301, 302, 303}) {
    SCOPED_TRACE(code);
    ASSERT_TRUE(sServer->Clear());
    const std::string target = "/gen/700?from=" + std::to_string(code);
    const std::string start = "/redirect/" + std::to_string(code) + "?to=/gen/700%3Ffrom%3D" + std::to_string(code);
    RequestHandleOwner handle(createRequestHandle());
    ASSERT_TRUE(handle.Get());

    DownloadToEnd(start, 0, -1, handle.Get());
    EXPECT_EQ(Bytes(mBuffer), GeneratedBytes(0, 700));
    std::vector<RecordedRequest> seen = Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].mTarget, start);
    EXPECT_EQ(seen[1].mTarget, target);

    // The next job on the same handle goes straight to the target.
    DownloadToEnd(start, 0, -1, handle.Get());
    EXPECT_EQ(Bytes(mBuffer), GeneratedBytes(0, 700));
    seen = Requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].mTarget, target);

    // A job without a handle of its own starts from scratch.
    DownloadToEnd(start, 0, -1);
    seen = Requests();
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[3].mTarget, start);
  }
}

TEST_F(Download, RedirectLoopEndsAsAFinalAnswerAfterEightTargets) {
  RequestHandleOwner handle(createRequestHandle());
  DownloadToEnd("/loop/302/0", 0, -1, handle.Get());
  std::vector<RecordedRequest> seen = Requests();
  ASSERT_EQ(seen.size(), 9u);  // the first answer and 8 followed redirects
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].mTarget, "/loop/302/" + std::to_string(i));
  EXPECT_EQ(Bytes(mBuffer), "loop 8\n");  // the ninth redirect's own body

  // The memory of that URL is full: the next job asks the last target once.
  DownloadToEnd("/loop/302/0", 0, -1, handle.Get());
  seen = Requests();
  ASSERT_EQ(seen.size(), 10u);
  EXPECT_EQ(seen[9].mTarget, "/loop/302/8");
  EXPECT_EQ(Bytes(mBuffer), "loop 8\n");
}

TEST_F(Download, RedirectKeepsWhatEarlierAttemptsDelivered) {
  // First attempt: 500 bytes, then a reset. Retry: resumed, sent elsewhere.
  const std::string start = "/gen/1000?reset@1=500&status@2=302&to=/gen/1000";
  DownloadToEnd(start, 0, -1);
  std::vector<RecordedRequest> seen = Requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].mRange, "bytes=500-");
  EXPECT_EQ(seen[2].mTarget, "/gen/1000");
  EXPECT_EQ(seen[2].mRange, "bytes=500-");
  EXPECT_EQ(Bytes(mBuffer), GeneratedBytes(0, 1000));
}

TEST_F(Download, RedirectToALocalFileIsNotFollowed) {
  DownloadToEnd("/redirect/302?to=file:///etc/hostname", 0, -1);
  EXPECT_EQ(Requests().size(), 1u);
  EXPECT_EQ(Bytes(mBuffer), "redirect body\n");
}

// ---- request contents and handles ---------------------------------------------

TEST_F(Download, SendsCookieAndAddedHeaders) {
  RequestHandleOwner handle(createRequestHandle());
  addRequestHeader(handle.Get(), u"Host: cdn.example.test");
  addRequestHeader(handle.Get(), u"");  // ignored
  addRequestHeader(nullptr, u"X-Ignored: 1");
  DownloadToEnd("/gen/10", 0, -1, handle.Get(), u"session=abc; lang=zh");
  std::vector<RecordedRequest> seen = Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].mCookie, "session=abc; lang=zh");
  EXPECT_EQ(seen[0].mHost, "cdn.example.test");
}

TEST_F(Download, NothingOfOneJobCarriesOverToTheNextOnTheSameHandle) {
  RequestHandleOwner handle(createRequestHandle());
  DownloadToEnd("/gen/1000", 100, 200, handle.Get(), u"a=1");
  DownloadToEnd("/gen/1000", 0, -1, handle.Get(), u"");
  std::vector<RecordedRequest> seen = Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].mRange, "bytes=100-199");
  EXPECT_EQ(seen[0].mCookie, "a=1");
  EXPECT_EQ(seen[1].mRange, "");
  EXPECT_EQ(seen[1].mCookie, "");
  EXPECT_EQ(Bytes(mBuffer), GeneratedBytes(0, 1000));
}

TEST_F(Download, DefaultHandleLogsTheFinishedAttempt) {
  TraceCapture trace;
  DownloadToEnd("/gen/10", 0, -1);
  std::vector<std::string> lines = trace.LinesWith("[WS] Web download finish : ");
  ASSERT_EQ(lines.size(), 1u);
  const std::string remote = " <-> 127.0.0.1:" + std::to_string(sServer->Port()) + " (200)";
  EXPECT_NE(lines[0].find("[WS] Web download finish : 127.0.0.1:"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(remote), std::string::npos) << lines[0];
}

// ---- stopping ------------------------------------------------------------------

TEST_F(Download, StoppingWhileTheTransferWaitsForDataAbortsIt) {
  TraceCapture trace;
  WorkerThreadPtr worker =
      startDownload(Url("/gen/1000?stall=0"), &mBuffer, 0, 0, -1, nullptr, u"", &mProgress);
  ASSERT_TRUE(worker);
  ASSERT_TRUE(WaitUntil([&] { return Requests().size() == 1; }));
  const _dword id = worker->mThreadId;
  worker.reset();  // returns once the thread has ended
  std::vector<std::string> lines = trace.LinesWith("[WS] Web download aborted at thread ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], ToUtf8(Format(u"[WS] Web download aborted at thread 0x%p",
                                    reinterpret_cast<void*>(uintptr_t(id)))));
  EXPECT_EQ(Requests().size(), 1u);
  EXPECT_EQ(mProgress.load(), 0.0f);
  EXPECT_EQ(mBuffer.Length(), 0u);
}

// ---- synchronous jobs ------------------------------------------------------------

struct SyncCase {
  const char* mTarget;
  float mProgress;
  size_t mBytes;  // of /gen/1000 that stay in the buffer
};

TEST_F(Download, SynchronousJobMakesExactlyOneAttempt) {
  const SyncCase cases[] = {
      {"/gen/1000", 1.0f, 1000},
      {"/status/500", 0.0f, 0},
      {"/gen/1000?stall=0", 0.0f, 0},      // ends by the time limit
      {"/gen/1000?stall=250", 0.25f, 250},  // ends by the time limit
      {"/gen/1000?reset=500", 0.5f, 500},
  };
  for (const SyncCase& c : cases) {
    SCOPED_TRACE(c.mTarget);
    ASSERT_TRUE(sServer->Clear());
    mProgress.store(-1.0f);
    WorkerThreadPtr worker = startDownload(Url(c.mTarget), &mBuffer, 1000, 0, -1, nullptr, u"", &mProgress);
    EXPECT_FALSE(worker);
    EXPECT_EQ(Requests().size(), 1u);
    EXPECT_EQ(mProgress.load(), c.mProgress);
    EXPECT_EQ(Bytes(mBuffer), GeneratedBytes(0, c.mBytes));
  }
}

// ---- HTTPS ---------------------------------------------------------------------

TEST(DownloadTls, UntrustedCertificateIsRefused) {
  // libcurl leaves the check to Schannel on Windows, and Wine's Schannel
  // accepts any certificate, so only a real Windows can show the refusal.
  if (ZarvoTest::RunningUnderWine()) GTEST_SKIP() << "Wine's Schannel does not check server certificates";
  TestServer server;
  ASSERT_TRUE(server.Start({"--tls"}));
  FileData buffer;
  ProgressValue progress{-1.0f};
  WorkerThreadPtr worker =
      startDownload(FromUtf8(server.Url("/gen/100")), &buffer, 5000, 0, -1, nullptr, u"", &progress);
  EXPECT_FALSE(worker);
  EXPECT_EQ(progress.load(), 0.0f);
  EXPECT_EQ(buffer.Length(), 0u);
  EXPECT_TRUE(server.Requests().empty());  // no request got past the handshake
}

// ---- slow senders ----------------------------------------------------------------

TEST_F(Download, TrickleBelowOneBytePerSecondEndsTheAttemptAndResumes) {
  // Ten seconds below the low-speed limit end the first attempt.
  DownloadToEnd("/gen/100?trickle=2000&times=1", 0, -1);
  std::vector<RecordedRequest> seen = Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].mRange, "");
  ASSERT_EQ(seen[1].mRange.compare(0, 6, "bytes="), 0) << seen[1].mRange;
  const int resumedAt = std::atoi(seen[1].mRange.c_str() + 6);
  EXPECT_GT(resumedAt, 0);
  EXPECT_LT(resumedAt, 20);
  EXPECT_EQ(Bytes(mBuffer), GeneratedBytes(0, 100));
}

}  // namespace
