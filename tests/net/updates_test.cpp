// The updates part against the test server: the server-information request
// and answer, the upgrade's refusals and the "hall.exe" download.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/digest.h"
#include "core/file.h"
#include "core/log.h"
#include "core/strings.h"
#include "core/system.h"
#include "launcher/frames.h"
#include "net/updates.h"
#include "tests/net/log_lines.h"
#include "tests/net/wait_until.h"
#include "tests/server/test_server.h"

using namespace Zarvo;
using ZarvoTest::LogLines;
using ZarvoTest::RecordedRequest;
using ZarvoTest::TestServer;
using ZarvoTest::WaitUntil;

namespace {

class CookiePages : public PagesRole {
 public:
  WString CookiesFor(const _char* host) override {
    asked.push_back(ToUtf8(host));
    return cookie;
  }
  WString cookie;
  std::vector<std::string> asked;
};

// The core: hears the answers and asks the pages for their cookies.
class HeardEvents : public NoClientEvents {
 public:
  explicit HeardEvents(PagesRole& pages) : pages(pages) {}
  void ServerInfoArrived(ServerInfo what) override { heard.push_back(what); }
  WString PageCookies(const _char* host) override { return pages.CookiesFor(host); }
  PagesRole& pages;
  std::vector<ServerInfo> heard;
};

class Updates : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sFiles = ZarvoTest::TestOutputDir() + "/updates-" + std::to_string(ZarvoTest::CurrentProcessId());
    ASSERT_TRUE(CreateDirectoryTree(FromUtf8(sFiles)));
    sServer = new TestServer;
    ASSERT_TRUE(sServer->Start({"--root", ZarvoTest::ServerPath(sFiles)})) << "the test server did not start";
  }
  static void TearDownTestSuite() {
    delete sServer;
    sServer = nullptr;
    DeleteDirectoryTree(FromUtf8(sFiles));
  }
  void SetUp() override {
    ASSERT_TRUE(sServer && sServer->Running() && sServer->Clear());
    mSavedDir = GetCurrentDir();
    ASSERT_TRUE(SetCurrentDir(FromUtf8(sFiles)));
    DeleteFileForced(u"mc.cfg");
  }
  void TearDown() override { SetCurrentDir(mSavedDir); }

  static void Put(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(WriteWholeFile(bytes.data(), FromUtf8(sFiles + "/" + name), _dword(bytes.size())));
  }
  static WString Url(const std::string& target) { return FromUtf8(sServer->Url(target)); }
  static bool Requested(const std::string& part) {
    for (const RecordedRequest& r : sServer->Requests())
      if (r.mTarget.find(part) != std::string::npos) return true;
    return false;
  }
  // Frame window 6 with its bar, as the built-in script declares it.
  FrameProgressBar* AddProgressWindow() {
    config.frameWindows[kProgressFrame].reset(new FrameWindow);
    FrameWindow& frame = *config.frameWindows[kProgressFrame];
    frame.progressBars.Append(FrameProgressBar());
    return &frame.progressBars[0];
  }

  static std::string sFiles;
  static TestServer* sServer;
  LauncherHost host;
  LauncherConfig& config = host.config;
  CookiePages pages;
  HeardEvents events{pages};
  WString mSavedDir;
};

const _qword kServerAnswerBytes = 4 * 1024 * 1024;

std::string Updates::sFiles;
TestServer* Updates::sServer = nullptr;

TEST_F(Updates, ServerInformationRequestAndAnswer) {
  Put("info.json", R"({"status":"ok","data":{"user":"\u73a9","im":"http://im/"},"list":[)"
                   R"({"name":"One","url":"http://g/?sid=123"},{"name":"Two","url":"http://g/?sid=7"}]})");
  std::string signText = "k=S123";
  std::string sign = ToUtf8(DigestToText(Md5(signText.data(), signText.size())));
  for (const char* cookie : {"", "sess=abc; id=1"}) {
    ASSERT_TRUE(sServer->Clear());
    config.server = ServerData();
    events.heard.clear();
    pages.cookie = FromUtf8(cookie);
    WString info[6] = {Url("/files/info.json?id={sid}&sign={sign}"), u"sid", u"server", u"status", u"ok", u"k={sid}"};
    for (int i = 0; i < 6; ++i) config.serverInfo[i] = info[i];
    config.itemFields.userName = u"user";
    config.itemFields.imUrl = u"im";
    config.itemFields.dropDown[1] = u"name";
    config.itemFields.dropDown[2] = u"url";
    NetUpdates updates((TrustLists()));
    updates.Connect(events);
    updates.StartServerInfoDownload(config, u"http://g/play?sid=123");
    ASSERT_TRUE(WaitUntil([&] {
      updates.PollAuxiliaryDownloads(config);
      return !events.heard.empty();
    }));
    EXPECT_EQ(events.heard[0], ClientEvents::ServerInfo::Accepted);
    ASSERT_EQ(pages.asked.back(), "127.0.0.1:" + std::to_string(sServer->Port()));
    std::vector<RecordedRequest> requests = sServer->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].mTarget, "/files/info.json?id=S123&sign=" + sign);
    EXPECT_EQ(requests[0].mCookie, cookie);  // no header at all without cookies
    EXPECT_EQ(ToUtf8(config.server.userName), "\xE7\x8E\xA9");
    EXPECT_EQ(ToUtf8(config.server.imFlag), "1");
    EXPECT_EQ(ToUtf8(config.server.serverName), "One");
    EXPECT_EQ(config.server.serverNames.Length(), 2u);
  }
}

TEST_F(Updates, ServerInformationAnswerIsBounded) {
  // Without end, or declared larger than the 4 MiB an answer may have: the
  // download ends with its line, nothing is parsed, memory stays in bound.
  for (const char* target : {"/gen/1?endless=body", "/gen/5000000"}) {
    SCOPED_TRACE(target);
    ASSERT_TRUE(sServer->Clear());
    events.heard.clear();
    LogLines log;
    config.serverInfo[0] = Url(target);
    NetUpdates updates((TrustLists()));
    updates.Connect(events);
    ResetDownloadPeak();
    updates.StartServerInfoDownload(config, u"http://g/play?sid=1");
    const std::string line = "[WS] Web download too large : " + sServer->Url(target) + " (more than 4194304 bytes)";
    EXPECT_TRUE(WaitUntil([&] {
      updates.PollAuxiliaryDownloads(config);
      return log.Has(line) || DownloadPeakBytes() > 2 * kServerAnswerBytes;
    })) << "peak " << DownloadPeakBytes();
    EXPECT_LE(DownloadPeakBytes(), kServerAnswerBytes);
    updates.PollAuxiliaryDownloads(config);
    EXPECT_EQ(updates.AuxProgress(), 0.0f);
    EXPECT_TRUE(events.heard.empty());
    EXPECT_FALSE(log.Has("[MC] Server data done"));
    EXPECT_EQ(log.LinesWith("[WS] Web download too large : ").size(), 1u);
  }
}

TEST_F(Updates, UpgradeRefusals) {
  // The published client: its digest is right, but it is not signed by a
  // listed publisher, so it must never run.
  std::string client = "MZ a newer client that nobody signed";
  WString clientDigest = DigestToText(Md5(client.data(), client.size()));
  Put("new.exe", client);
  Put("right.md5", ToUtf8(clientDigest));
  Put("newline.md5", ToUtf8(clientDigest) + "\n");
  Put("short.md5", ToUtf8(clientDigest).substr(0, 31));
  Put("wrong.md5", "0123456789abcdef0123456789abcdef");
  Put("self.md5", ToUtf8(DigestToText(FileMd5(GetModulePath()))));
  struct Case {
    const char* what;
    const char* mcCfg;  // null: none
    const char* md5;
    bool downloads;
    const char* logged;
  } cases[] = {
      {"switched off", "noautoupgrade\n", "right.md5", false, "[MC] Upgrade disabled by local config"},
      {"switch on a later line", "mclog\nnoautoupgrade", "newline.md5", false, "[MC] Get mc md5 fail"},
      {"line break", nullptr, "newline.md5", false, "[MC] Get mc md5 fail"},
      {"too short", nullptr, "short.md5", false, "[MC] Get mc md5 fail"},
      {"ours already", nullptr, "self.md5", false, "[MC] Local mc md5"},
      {"digest mismatch", nullptr, "wrong.md5", true, "[MC] MC download fail, md5"},
      {"not signed", nullptr, "right.md5", true, "[MC] Refused to start"},
  };
  TrustLists publishers;
  PublisherKey key;
  key.name = u"Zarvo Test Publisher";
  publishers.publishers.Append(key);
  for (const Case& c : cases) {
    ASSERT_TRUE(sServer->Clear());
    LogLines log;
    if (c.mcCfg) Put("mc.cfg", c.mcCfg);
    else DeleteFileForced(u"mc.cfg");
    FrameProgressBar* bar = AddProgressWindow();
    config.appName = u"updates-test";
    config.reportUrl = Url("/files/report?channel=1");
    config.mcMd5Url = Url(std::string("/files/") + c.md5);
    config.mcUrl = Url("/files/new.exe");
    NetUpdates updates(publishers);
    updates.Connect(events);
    EXPECT_FALSE(updates.CheckForUpgrade(config)) << c.what;
    EXPECT_TRUE(log.Has(c.logged)) << c.what;
    EXPECT_TRUE(Requested("/files/report?channel=1")) << c.what;
    EXPECT_EQ(Requested("/files/new.exe"), c.downloads) << c.what;
    EXPECT_FLOAT_EQ(bar->fraction, 0.9f) << c.what;
    // Whatever arrived is gone: nothing is left to be started.
    for (const char* digest : {"0123456789abcdef0123456789abcdef", ""}) {
      WString name = *digest ? WString(FromUtf8(digest)) : clientDigest;
      WString path = Format(u"%ls\\zarvo\\updates-test\\updates-test[%ls].exe", GetUserProfileDir(), name);
      EXPECT_FALSE(FileExists(path)) << c.what << " " << ToUtf8(path);
    }
  }
}

TEST_F(Updates, NoProgressWindowNoCheck) {
  config.reportUrl = Url("/files/report");
  config.mcMd5Url = Url("/files/right.md5");
  NetUpdates updates((TrustLists()));
  updates.Connect(events);
  EXPECT_FALSE(updates.CheckForUpgrade(config));
  EXPECT_TRUE(sServer->Requests().empty());
}

TEST_F(Updates, AStalledUpgradeDownloadEndsTheWait) {
  config.mcUrl = Url("/gen/100000?stall=0");
  NetUpdates updates((TrustLists()));
  updates.Connect(events);
  WString target = FromUtf8(sFiles + "/stalled.exe");
  updates.StartUpgradeDownload(Url("/gen/100000?stall=0"), target);
  // The wait ends by the stall rule (more than 5000 ms at 0.0), not by data.
  ASSERT_TRUE(WaitUntil([&] { return updates.PollAuxDownload(); }));
  EXPECT_FALSE(FileExists(target));
}

TEST_F(Updates, UnsignedHallIsSavedButNotStarted) {
  Put("hall.bin", "MZ hall program");
  config.hallUrl = Url("/files/hall.bin");
  LogLines log;
  NetUpdates updates((TrustLists()));
  updates.Connect(events);
  updates.StartHallDownload(config);
  bool started = false;
  ASSERT_TRUE(WaitUntil([&] {
    started = updates.HallDownloadFinished() || started;
    return log.Has("[MC] Save file to hall.exe, 1");
  }));
  EXPECT_FALSE(started);
  EXPECT_TRUE(log.Has("[MC] Refused to start hall.exe"));
  EXPECT_FALSE(FileExists(u"hall.exe"));
  EXPECT_FALSE(updates.HallDownloadFinished());  // once only, and never for this file
}

}  // namespace
