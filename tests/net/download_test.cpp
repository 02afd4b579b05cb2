#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "core/log.h"
#include "core/strings.h"
#include "core/system.h"
#include "net/download.h"
#include "tests/net/log_lines.h"
#include "tests/net/wait_until.h"
#include "tests/server/test_server.h"

using namespace Zarvo;
using ZarvoTest::GeneratedBytes;
using ZarvoTest::LogLines;
using ZarvoTest::RecordedRequest;
using ZarvoTest::TestServer;
using ZarvoTest::WaitUntil;

namespace {

std::string Bytes(const FileData& data) {
  return std::string(reinterpret_cast<const char*>(data.Bytes()), data.Length());
}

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
                     const _char* cookie = u"", _dword maxBytes = 0) {
    WorkerThreadPtr worker =
        StartDownload(Url(target), &mBuffer, 0, start, end, handle, cookie, &mProgress, maxBytes);
    EXPECT_TRUE(worker);
    EXPECT_TRUE(WaitUntil([&] { return mProgress.load() == 1.0f; })) << target;
  }

  // Runs a download with a bound until its job ends (its worker finds the
  // queue empty) or it holds more than twice the bound, which stops it so a
  // broken bound fails the test instead of taking the machine's memory.
  bool RunUntilTheJobEnds(const WString& url, _dword maxBytes) {
    ResetDownloadPeak();
    WorkerThreadPtr worker = StartDownload(url, &mBuffer, 0, 0, -1, nullptr, u"", &mProgress, maxBytes);
    EXPECT_TRUE(worker);
    if (!worker) return false;
    const _qword runaway = 2 * _qword(maxBytes ? maxBytes : kDefaultDownloadLimit);
    return WaitUntil([&] { return worker->mIdle.load() == 1 || DownloadPeakBytes() > runaway; }) &&
           worker->mIdle.load() == 1;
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
  WorkerThreadPtr worker = StartDownload(Url("/status/404"), &mBuffer, 0, 0, -1, nullptr, u"", &mProgress);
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

// ---- polite retries ----------------------------------------------------------

TEST(RetryRules, WaitsDoubleFromTheFirstToTheCapWithAtMostHalfAgain) {
  struct Case {
    _dword failures, random, ms;
  } cases[] = {
      {1, 0, 2000},    {2, 0, 4000},       {3, 0, 8000},       {9, 0, 512000},      {10, 0, 600000},
      {30, 0, 600000}, {1, 1000, 3000},    {1, 1001, 2000},    {10, 300000, 900000}, {10, 300001, 600000},
  };
  for (const Case& c : cases) EXPECT_EQ(RetryDelayMs(kPoliteRetry, c.failures, c.random), c.ms) << c.failures;
  // 12 tries in a start, the waits reaching ten minutes before the last.
  RetryRecord r;
  _qword waited = 0;
  while (MayTryAgain(kPoliteRetry, r)) {
    ++r.failures;
    if (MayTryAgain(kPoliteRetry, r)) waited += RetryDelayMs(kPoliteRetry, r.failures, 0);
  }
  EXPECT_EQ(r.failures, 12u);
  EXPECT_EQ(RetryDelayMs(kPoliteRetry, 11, 0), 600000u);
  EXPECT_GT(waited, 30u * 60 * 1000);  // at least half an hour of waits before it gives up
  EXPECT_TRUE(MayTryAgain(kEndlessRetry, RetryRecord{1000000, true}));
}

// A 404 is asked once in a start: the job ends at progress 0.0 and a later
// download of that address sends nothing.
TEST_F(Download, PoliteDownloadAsksANotFoundAddressOnce) {
  ResetDownloadFailures();
  ZarvoTest::LogLines log;
  WString url = Url("/status/404?polite=1");
  WorkerThreadPtr worker = StartDownload(url, &mBuffer, 0, 0, -1, nullptr, u"", &mProgress, 0, kPoliteRetry);
  ASSERT_TRUE(worker);
  ASSERT_TRUE(WaitUntil([&] { return worker->mIdle.load() == 1; }));
  EXPECT_EQ(mProgress.load(), 0.0f);
  EXPECT_EQ(Requests().size(), 1u);
  EXPECT_TRUE(log.Has("[WS] Web download given up : " + ToUtf8(url) + " (404, not asked again until the next start)"));
  WorkerThreadPtr again = StartDownload(url, &mBuffer, 0, 0, -1, nullptr, u"", &mProgress, 0, kPoliteRetry);
  EXPECT_FALSE(again);
  EXPECT_TRUE(log.Has("[WS] Web download not asked again : " + ToUtf8(url) + " (it answered 404 in this start)"));
  SleepMs(300);
  EXPECT_EQ(Requests().size(), 1u);
  ResetDownloadFailures();
}

// Other failures are asked again after growing waits, up to the bound; a
// success forgets the failures of its address.
TEST_F(Download, PoliteDownloadWaitsLongerEachTimeAndStopsAtItsBound) {
  ResetDownloadFailures();
  const RetryPolicy quick = {4, 200, 10000, true};
  WorkerThreadPtr worker =
      StartDownload(Url("/status/500"), &mBuffer, 0, 0, -1, nullptr, u"", &mProgress, 0, quick);
  ASSERT_TRUE(worker);
  ASSERT_TRUE(WaitUntil([&] { return worker->mIdle.load() == 1; }));
  std::vector<RecordedRequest> seen = Requests();
  ASSERT_EQ(seen.size(), 4u);
  for (size_t i = 1; i < seen.size(); ++i) {
    double wait = seen[i].mTimeMs - seen[i - 1].mTimeMs, base = 200.0 * (1 << (i - 1));
    EXPECT_GE(wait, base - 20) << i;
    EXPECT_LE(wait, base * 1.5 + 400) << i;
  }
  EXPECT_EQ(RetryRecordOf(Url("/status/500")).failures, 4u);
  ASSERT_TRUE(sServer->Clear());
  worker = StartDownload(Url("/gen/100?status=503&times=1"), &mBuffer, 0, 0, -1, nullptr, u"", &mProgress, 0, quick);
  ASSERT_TRUE(WaitUntil([&] { return mProgress.load() == 1.0f; }));
  EXPECT_EQ(Requests().size(), 2u);
  EXPECT_EQ(RetryRecordOf(Url("/gen/100?status=503&times=1")).failures, 0u);
  ResetDownloadFailures();
}

// ---- redirects ---------------------------------------------------------------

TEST_F(Download, RedirectIsFollowedAndRememberedOnTheHandle) {
  for (int code : {301, 302, 303}) {
    SCOPED_TRACE(code);
    ASSERT_TRUE(sServer->Clear());
    const std::string target = "/gen/700?from=" + std::to_string(code);
    const std::string start = "/redirect/" + std::to_string(code) + "?to=/gen/700%3Ffrom%3D" + std::to_string(code);
    RequestHandleOwner handle(CreateRequestHandle());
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
  RequestHandleOwner handle(CreateRequestHandle());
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

// ---- answers the client will not take -------------------------------------------

struct RefusalCase {
  std::string mTarget;   // on the test server, or a whole address
  _dword mMaxBytes;      // the caller's bound; 0: the default
  std::string mLogged;   // the one line that says why, after "[WS] Web download "
};

TEST_F(Download, RefusedAnswerEndsTheJobWithOneLineAndKeepsNothing) {
  const std::string port = std::to_string(sServer->Port());
  const RefusalCase cases[] = {
      // Bodies longer than the caller allows: without end, or declared so.
      {"/gen/1?endless=body", 1 << 20, "too large : @ (more than 1048576 bytes)"},
      {"/gen/1?endless=chunked", 1 << 20, "too large : @ (more than 1048576 bytes)"},
      {"/gen/3000000", 1 << 20, "too large : @ (more than 1048576 bytes)"},
      {"/gen/1?endless=body", 0, "too large : @ (more than 536870912 bytes)"},
      // Redirects anywhere but to http or https.
      {"/redirect/302?to=file:///etc/passwd", 0, "redirect refused : @ -> file:///etc/passwd"},
      {"/redirect/301?to=ftp://127.0.0.1:" + port + "/gen/10", 0,
       "redirect refused : @ -> ftp://127.0.0.1:" + port + "/gen/10"},
      {"/redirect/303?to=gopher://127.0.0.1:" + port + "/1", 0,
       "redirect refused : @ -> gopher://127.0.0.1:" + port + "/1"},
      {"/redirect/302?to=zarvo-app:run%3Fx", 0, "redirect refused : @ -> zarvo-app:run?x"},
      // An address of another scheme is not asked at all.
      {"file:///etc/passwd", 0, "refused : @ (not http or https)"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.mTarget);
    ASSERT_TRUE(sServer->Clear());
    LogLines trace;
    const std::string url = c.mTarget[0] == '/' ? sServer->Url(c.mTarget) : c.mTarget;
    mProgress.store(-1.0f);
    if (!RunUntilTheJobEnds(FromUtf8(url), c.mMaxBytes)) {
      ADD_FAILURE() << "the job did not end (peak " << DownloadPeakBytes() << ")";
      continue;
    }
    std::string logged = "[WS] Web download " + c.mLogged;
    logged.replace(logged.find('@'), 1, url);
    EXPECT_EQ(trace.LinesWith("[WS] Web download ").size(), 2u);  // and the default handle's "finish"
    EXPECT_EQ(trace.LinesWith(logged).size(), 1u) << logged;
    EXPECT_EQ(mProgress.load(), 0.0f);
    EXPECT_EQ(mBuffer.Length(), 0u);
    EXPECT_LE(DownloadPeakBytes(), _qword(c.mMaxBytes ? c.mMaxBytes : kDefaultDownloadLimit));
    EXPECT_EQ(Requests().size(), c.mTarget[0] == '/' ? 1u : 0u);  // not asked again
  }
}

TEST_F(Download, BodyLongerThanItsContentLengthIsCutThere) {
  DownloadToEnd("/gen/1000?extra=100000", 0, -1);
  EXPECT_EQ(Bytes(mBuffer), GeneratedBytes(0, 1000));
}

TEST_F(Download, AnswerThatStartsOverIsBoundedWithoutTheOldBytes) {
  // 600 bytes arrive, then the retry gets the whole resource again (200):
  // the old bytes go as it begins, so the two never add up.
  ResetDownloadPeak();
  DownloadToEnd("/gen/700?reset@1=600&norange@2=1", 0, -1, nullptr, u"", 800);
  EXPECT_EQ(Bytes(mBuffer), GeneratedBytes(0, 700));
  EXPECT_LE(DownloadPeakBytes(), 800u);  // the first attempt's room, or the second's

  // The same without end: refused at the bound, nothing kept.
  ASSERT_TRUE(sServer->Clear());
  ASSERT_TRUE(RunUntilTheJobEnds(Url("/gen/1000?reset@1=600&endless@2=body"), 1000));
  std::vector<RecordedRequest> seen = Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].mRange, "bytes=600-");
  EXPECT_EQ(mBuffer.Length(), 0u);
  EXPECT_EQ(mProgress.load(), 0.0f);
  EXPECT_LE(DownloadPeakBytes(), 1000u);
}

// ---- attempts that break: logged, then retried --------------------------------------

struct BrokenCase {
  const char* mTarget;
  const char* mReason;  // libcurl's words in the line; "": any
};

TEST_F(Download, BrokenAttemptIsLoggedAndRetried) {
  const BrokenCase cases[] = {
      {"/gen/1?endless=headers", "Too large response headers"},  // libcurl's own bound: 300 KiB
      {"/gen/1?endless=line", "Out of memory (27)"},              // and 100 KiB for one line
      {"/gen/1000?reset=10", ""},  // libcurl's words differ by system
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.mTarget);
    ASSERT_TRUE(sServer->Clear());
    LogLines trace;
    ResetDownloadPeak();
    const std::string url = sServer->Url(c.mTarget);
    RequestHandleOwner handle(CreateRequestHandle());  // the loader's kind: no "finish" lines
    WorkerThreadPtr worker = StartDownload(FromUtf8(url), &mBuffer, 0, 0, -1, handle.Get(), u"", &mProgress);
    ASSERT_TRUE(worker);
    ASSERT_TRUE(WaitUntil([&] { return Requests().size() >= 2 || DownloadPeakBytes() > (1u << 20); }));
    worker.reset();
    std::vector<std::string> lines = trace.LinesWith("[WS] Web download failed : " + url + ", ");
    EXPECT_GE(lines.size(), 1u);
    if (!lines.empty()) {
      EXPECT_NE(lines[0].find(c.mReason), std::string::npos) << lines[0];
    }
    EXPECT_LE(DownloadPeakBytes(), 1u << 20);
  }
}

// ---- request contents and handles ---------------------------------------------

TEST_F(Download, SendsCookieAndAddedHeaders) {
  RequestHandleOwner handle(CreateRequestHandle());
  AddRequestHeader(handle.Get(), u"Host: cdn.example.test");
  AddRequestHeader(handle.Get(), u"");  // ignored
  AddRequestHeader(nullptr, u"X-Ignored: 1");
  DownloadToEnd("/gen/10", 0, -1, handle.Get(), u"session=abc; lang=zh");
  std::vector<RecordedRequest> seen = Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].mCookie, "session=abc; lang=zh");
  EXPECT_EQ(seen[0].mHost, "cdn.example.test");
}

// A download's cookie and its credential headers were given for its own
// host: a redirect to another one (a second loopback address) goes without
// them; a redirect on the same host keeps them.
TEST_F(Download, CookieStaysWithItsHostAcrossRedirects) {
  TestServer other;
  ASSERT_TRUE(other.Start({"--host", "127.0.0.2"})) << "no server on 127.0.0.2";
  struct Case {
    const char* what;
    std::string to;
    const TestServer* lands;
    const char* cookie;  // as the redirect's target saw it
  } cases[] = {
      {"another host", other.Url("/gen/10"), &other, ""},
      {"same host", sServer->Url("/gen/10"), sServer, "session=abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(sServer->Clear() && other.Clear());
    RequestHandleOwner handle(CreateRequestHandle());
    AddRequestHeader(handle.Get(), u"Authorization: Basic c2VjcmV0");
    DownloadToEnd("/redirect/302?to=" + c.to, 0, -1, handle.Get(), u"session=abc");
    EXPECT_EQ(Bytes(mBuffer), GeneratedBytes(0, 10));
    std::vector<RecordedRequest> first = sServer->Requests();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0].mCookie, "session=abc");  // the address it was given for
    std::vector<RecordedRequest> landed = c.lands->Requests();
    ASSERT_FALSE(landed.empty());
    EXPECT_EQ(landed.back().mTarget, "/gen/10");
    EXPECT_EQ(landed.back().mCookie, c.cookie);
  }
  // A "Host:" the job was given goes no further than the cookie.
  ASSERT_TRUE(sServer->Clear() && other.Clear());
  RequestHandleOwner handle(CreateRequestHandle());
  AddRequestHeader(handle.Get(), u"Host: cdn.example.test");
  DownloadToEnd("/redirect/302?to=" + other.Url("/gen/10"), 0, -1, handle.Get(), u"");
  std::vector<RecordedRequest> landed = other.Requests();
  ASSERT_EQ(landed.size(), 1u);
  EXPECT_EQ(landed[0].mHost, "127.0.0.2:" + std::to_string(other.Port()));
}

TEST(DownloadCredentials, FollowOnlyToTheSameHostAndScheme) {
  struct Case {
    const char16_t* given;
    const char16_t* target;
    bool follow;
  } cases[] = {
      {u"http://a.example/x", u"http://a.example/y", true},
      {u"http://a.example/x", u"http://A.EXAMPLE:8080/y", true},
      {u"http://a.example/x", u"https://a.example/y", true},
      {u"https://a.example/x", u"http://a.example/y", false},  // down to plain text
      {u"http://a.example/x", u"http://b.example/y", false},
      {u"http://a.example/x", u"http://a.example.evil/y", false},
      {u"http://a.example/x", u"http://a.example@evil/y", false},
      {u"http://127.0.0.1:80/x", u"http://127.0.0.2:80/x", false},
      {u"http://a.example/x", u"a.example/y", false},
  };
  for (const Case& c : cases) EXPECT_EQ(CredentialsFollow(c.given, c.target), c.follow) << ToUtf8(c.target);
}

TEST_F(Download, NothingOfOneJobCarriesOverToTheNextOnTheSameHandle) {
  RequestHandleOwner handle(CreateRequestHandle());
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
  LogLines trace;
  DownloadToEnd("/gen/10", 0, -1);
  std::vector<std::string> lines = trace.LinesWith("[WS] Web download finish : ");
  ASSERT_EQ(lines.size(), 1u);
  const std::string remote = " <-> 127.0.0.1:" + std::to_string(sServer->Port()) + " (200)";
  EXPECT_NE(lines[0].find("[WS] Web download finish : 127.0.0.1:"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(remote), std::string::npos) << lines[0];
}

// ---- stopping ------------------------------------------------------------------

TEST_F(Download, StoppingWhileTheTransferWaitsForDataAbortsIt) {
  LogLines trace;
  WorkerThreadPtr worker =
      StartDownload(Url("/gen/1000?stall=0"), &mBuffer, 0, 0, -1, nullptr, u"", &mProgress);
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
    WorkerThreadPtr worker = StartDownload(Url(c.mTarget), &mBuffer, 1000, 0, -1, nullptr, u"", &mProgress);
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
      StartDownload(FromUtf8(server.Url("/gen/100")), &buffer, 5000, 0, -1, nullptr, u"", &progress);
  EXPECT_FALSE(worker);
  EXPECT_EQ(progress.load(), 0.0f);
  EXPECT_EQ(buffer.Length(), 0u);
  EXPECT_TRUE(server.Requests().empty());  // no request got past the handshake
}

// ---- slow senders ----------------------------------------------------------------

TEST_F(Download, TrickleBelowOneBytePerSecondEndsTheAttemptAndResumes) {
  // One byte every three seconds: ten seconds below the low-speed limit end
  // the first attempt, with a line that says so.
  LogLines trace;
  DownloadToEnd("/gen/100?trickle=3000&times=1", 0, -1);
  std::vector<std::string> lines = trace.LinesWith("[WS] Web download failed : ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("/gen/100?trickle=3000&times=1, Operation too slow"), std::string::npos) << lines[0];
  std::vector<RecordedRequest> seen = Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].mRange, "");
  ASSERT_EQ(seen[1].mRange.compare(0, 6, "bytes="), 0) << seen[1].mRange;
  const int resumedAt = std::atoi(seen[1].mRange.c_str() + 6);
  EXPECT_GT(resumedAt, 0);
  EXPECT_LT(resumedAt, 20);
  EXPECT_EQ(Bytes(mBuffer), GeneratedBytes(0, 100));
}

TEST(DownloadTls, PeerThatStopsMidHandshakeEndsTheAttemptByTheConnectTimeout) {
  TestServer server;
  ASSERT_TRUE(server.Start({"--tls-stall"}));
  LogLines trace;
  const std::string url = "https://127.0.0.1:" + std::to_string(server.Port()) + "/gen/100";
  FileData buffer;
  ProgressValue progress{-1.0f};
  // Synchronous without a time limit: only the connect timeout can end it.
  StartDownload(FromUtf8(url), &buffer, -1, 0, -1, nullptr, u"", &progress);
  std::vector<std::string> lines = trace.LinesWith("[WS] Web download failed : " + url + ", ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("(28)"), std::string::npos) << lines[0];  // CURLE_OPERATION_TIMEDOUT
  EXPECT_EQ(progress.load(), 0.0f);
  EXPECT_EQ(buffer.Length(), 0u);
  std::vector<RecordedRequest> seen = server.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].mMethod, "TLS");  // the handshake had begun
}

}  // namespace
