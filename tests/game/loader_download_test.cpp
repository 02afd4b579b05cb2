// Where the loader comes from: a cached file with the right digest is used
// without a request; downloads carry the "Host:" header and "?pv=10004",
// rotate through the "cdnip" hosts when an attempt stalls or delivers the
// wrong bytes, and land in the loader file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/digest.h"
#include "core/compress.h"
#include "core/file.h"
#include "core/system.h"
#include "core/strings.h"
#include "game/loader.h"
#include "tests/core/test_util.h"
#include "tests/net/log_lines.h"
#include "tests/net/wait_until.h"
#include "tests/server/test_server.h"

using namespace Zarvo;
using ZarvoTest::ScratchDir;
using ZarvoTest::TestServer;
using ZarvoTest::WaitUntil;

namespace {

// The loader's clock: tests move it on to make an attempt stall.
_dword sNow = 1000;
_dword FakeClock() { return sNow; }

const std::string kLoaderBytes = "MZ this stands for a loader module " + std::string(3000, 'x');

TrustLists NoTrust() { return TrustLists(); }

WString Wide(const std::string& s) { return FromUtf8(s); }

// The folder as the server sees it.
std::string ServerRoot(const WString& folder) {
  std::string path = ZarvoTest::ServerPath(ToUtf8(folder));
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

std::string HostPort(const TestServer& server) { return "127.0.0.1:" + std::to_string(server.Port()); }

// A server whose root holds "zarvo3d.lod" with the bytes.
struct LoaderSite {
  WString root;
  TestServer server;
  bool Start(const WString& folder, const std::string& bytes) {
    root = folder;
    CreateDirectoryTree(root);
    if (!ZarvoTest::WriteBytes(root + u"\\zarvo3d.lod", bytes)) return false;
    return server.Start({"--root", ServerRoot(root)});
  }
};

// The loader file in folder, ready for a download from url.
void PointAt(GameLoader& loader, const WString& folder, const std::string& url, const std::string& digest) {
  loader.PrepareLoaderPath(u"", 0, true);  // the current directory
  loader.State().loaderFile = folder + u"\\zarvo3d.lod";
  loader.SetLoaderSource(Wide(url), Wide(digest));
}

std::string ExpectedDigest(const std::string& bytes) { return ToUtf8(DigestToText(Md5(bytes.data(), bytes.size()))); }

// Polls until the loader reports a written file (or a minute passes).
bool PollUntilWritten(GameLoader& loader) {
  return WaitUntil([&] { return loader.PollLoaderDownload(); });
}

}  // namespace

TEST(LoaderSource, CachedLoaderWithTheRightDigestNeedsNoRequest) {
  WString dir = ScratchDir();
  LoaderSite site;
  ASSERT_TRUE(site.Start(dir + u"\\site", kLoaderBytes));
  ASSERT_TRUE(ZarvoTest::WriteBytes(dir + u"\\zarvo3d.lod", kLoaderBytes));
  std::string digest = ExpectedDigest(kLoaderBytes);
  for (char& c : digest) c = char(toupper(c));  // compared without regard to case

  GameLoader loader(NoTrust(), u"", &FakeClock);
  PointAt(loader, dir, site.server.Url("/files/zarvo3d.lod"), digest);
  EXPECT_TRUE(loader.CheckCachedLoader());
  EXPECT_EQ(loader.State().downloadProgress.load(), 1.0f);
  EXPECT_TRUE(site.server.Requests().empty());

  // A compressed cached copy is brought into plain form first.
  GameLoader other(NoTrust(), u"", &FakeClock);
  FileData packed;
  ASSERT_TRUE(packed.Assign(kLoaderBytes.data(), _dword(kLoaderBytes.size())));
  ASSERT_TRUE(Compress(packed, false));
  ASSERT_TRUE(WriteWholeFile(packed.Bytes(), dir + u"\\zarvo3d.lod", packed.Length()));
  PointAt(other, dir, site.server.Url("/files/zarvo3d.lod"), digest);
  EXPECT_TRUE(other.CheckCachedLoader());
  EXPECT_EQ(ZarvoTest::ReadAllBytes(dir + u"\\zarvo3d.lod"), kLoaderBytes);
  EXPECT_TRUE(site.server.Requests().empty());
}

TEST(LoaderSource, LocalSourceIsUsedAsItIs) {
  WString dir = ScratchDir();
  ASSERT_TRUE(ZarvoTest::WriteBytes(dir + u"\\mine.lod", "local"));
  GameLoader loader(NoTrust(), u"", &FakeClock);
  PointAt(loader, dir, "\tlocal:\\\\" + ToUtf8(dir) + "\\mine.lod\t", "");
  EXPECT_TRUE(loader.CheckCachedLoader());
  EXPECT_EQ(ToUtf8(loader.State().loaderFile), ToUtf8(dir) + "\\mine.lod");

  // A local source without its file goes to the downloader, which has no
  // host to ask: nothing is ready.
  GameLoader missing(NoTrust(), u"", &FakeClock);
  PointAt(missing, dir, "local://" + ToUtf8(dir) + "\\gone.lod", "");
  EXPECT_FALSE(missing.CheckCachedLoader());

  // A share or a device is refused before anything asks it about the file.
  for (const char* path : {"\\\\127.0.0.1\\share\\x.lod", "\\\\.\\pipe\\x", "//127.0.0.1/share/x.lod"}) {
    GameLoader shared(NoTrust(), u"", &FakeClock);
    PointAt(shared, dir, std::string("local:\\\\") + path, "");
    WString before = shared.State().loaderFile;
    EXPECT_FALSE(shared.CheckCachedLoader()) << path;
    EXPECT_EQ(ToUtf8(shared.State().loaderFile), ToUtf8(before)) << path;
  }
}

TEST(LoaderSource, StalledAttemptsRotateThroughTheHosts) {
  WString dir = ScratchDir();
  LoaderSite a, b, c;
  ASSERT_TRUE(a.Start(dir + u"\\a", kLoaderBytes));
  ASSERT_TRUE(b.Start(dir + u"\\b", kLoaderBytes));
  ASSERT_TRUE(c.Start(dir + u"\\c", kLoaderBytes));
  GameLoader loader(NoTrust(), u"", &FakeClock);
  // Every host stalls on its first request; the fault comes first in the
  // query because "?pv=10004" is appended to it.
  PointAt(loader, dir, a.server.Url("/files/zarvo3d.lod?stall@1=0&z="), ExpectedDigest(kLoaderBytes));
  loader.AddGameParameter(u"param1", Wide("cdnip=" + HostPort(b.server) + " | " + HostPort(c.server)));
  ASSERT_EQ(loader.State().hosts.Length(), 2u);
  EXPECT_FALSE(loader.CheckCachedLoader());

  TestServer* order[] = {&a.server, &b.server, &c.server};
  std::vector<_dword> indices;
  for (TestServer* server : order) {
    indices.push_back(loader.State().hostIndex);
    ASSERT_TRUE(WaitUntil([&] { return server->Requests().size() == 1; }));
    EXPECT_FALSE(loader.PollLoaderDownload());  // 5000 ms have not passed yet
    EXPECT_EQ(loader.State().hostIndex, indices.back());
    sNow += 5001;
    EXPECT_FALSE(loader.PollLoaderDownload());  // stalled: the next host
  }
  indices.push_back(loader.State().hostIndex);
  EXPECT_EQ(indices, (std::vector<_dword>{0, 1, 2, 0}));
  ASSERT_TRUE(PollUntilWritten(loader));
  EXPECT_EQ(ZarvoTest::ReadAllBytes(dir + u"\\zarvo3d.lod"), kLoaderBytes);

  std::vector<ZarvoTest::RecordedRequest> first = a.server.Requests();
  ASSERT_EQ(first.size(), 2u);
  for (TestServer* server : order) {
    for (const ZarvoTest::RecordedRequest& r : server->Requests()) {
      EXPECT_EQ(r.mTarget, "/files/zarvo3d.lod?stall@1=0&z=?pv=10004");
      EXPECT_EQ(r.mHost, HostPort(a.server));  // the source's own host name
    }
  }
  EXPECT_EQ(b.server.Requests().size(), 1u);
  EXPECT_EQ(c.server.Requests().size(), 1u);
}

TEST(LoaderSource, WrongBytesMoveToTheNextHostAndAreCheckedOnce) {
  WString dir = ScratchDir();
  LoaderSite wrong, right;
  ASSERT_TRUE(wrong.Start(dir + u"\\wrong", "not the loader"));
  ASSERT_TRUE(right.Start(dir + u"\\right", kLoaderBytes));
  GameLoader loader(NoTrust(), u"", &FakeClock);
  PointAt(loader, dir, wrong.server.Url("/files/zarvo3d.lod"), ExpectedDigest(kLoaderBytes));
  loader.AddGameParameter(u"param", Wide("cdnip=" + HostPort(right.server)));
  EXPECT_FALSE(loader.CheckCachedLoader());
  ASSERT_TRUE(PollUntilWritten(loader));
  EXPECT_EQ(loader.State().hostIndex, 1u);
  EXPECT_EQ(ZarvoTest::ReadAllBytes(dir + u"\\zarvo3d.lod"), kLoaderBytes);
  EXPECT_EQ(wrong.server.Requests().size(), 1u);
  EXPECT_EQ(right.server.Requests().size(), 1u);
  // The finished download is not written and checked again on later ticks.
  ASSERT_TRUE(ZarvoTest::WriteBytes(dir + u"\\zarvo3d.lod", "changed"));
  EXPECT_FALSE(loader.PollLoaderDownload());
  EXPECT_EQ(ZarvoTest::ReadAllBytes(dir + u"\\zarvo3d.lod"), "changed");
}

TEST(LoaderSource, RefusedDownloadKeepsItsErrorAndIsNotRetriedEveryTick) {
  WString dir = ScratchDir();
  LoaderSite site;
  ASSERT_TRUE(site.Start(dir + u"\\site", kLoaderBytes));
  TrustLists lists;
  lists.support = u"help@test";
  GameLoader loader(lists, u"", &FakeClock);
  PointAt(loader, dir, site.server.Url("/files/zarvo3d.lod"), ExpectedDigest(kLoaderBytes));
  EXPECT_FALSE(loader.CheckCachedLoader());
  ASSERT_TRUE(PollUntilWritten(loader));
  // Unsigned and not on the list of digests: refused, never loaded.
  EXPECT_FALSE(loader.LoadLoader());
  EXPECT_FALSE(loader.Loaded());
  EXPECT_EQ(ToUtf8(loader.State().errorText), "Invalid loader, contact help@test");
  for (int tick = 0; tick < 3; ++tick) EXPECT_FALSE(loader.PollLoaderDownload());
  EXPECT_EQ(site.server.Requests().size(), 1u);
}

TEST(LoaderSource, DeclaredSizeBoundsTheDownload) {
  // The page declares 1 MB; the host sends more (declared so, or without
  // end). The attempt ends with its line, holding at most the declared
  // size and the margin, and the next attempt follows the stall rule.
  const _qword bound = 1024 * 1024 + kLoaderSizeMargin;
  for (const char* target : {"/gen/3000000?z=", "/gen/1?endless=body&z="}) {
    SCOPED_TRACE(target);
    WString dir = ScratchDir();
    TestServer server;
    ASSERT_TRUE(server.Start());
    GameLoader loader(NoTrust(), u"", &FakeClock);
    loader.PrepareLoaderPath(u"", 1, true);
    loader.State().loaderFile = dir + u"\\zarvo3d.lod";
    loader.SetLoaderSource(Wide(server.Url(target)), Wide(ExpectedDigest(kLoaderBytes)));
    ZarvoTest::LogLines log;
    ResetDownloadPeak();
    EXPECT_FALSE(loader.CheckCachedLoader());
    const std::string line = "[WS] Web download too large : " + server.Url(target) + "?pv=10004 (more than " +
                             std::to_string(bound) + " bytes)";
    EXPECT_TRUE(WaitUntil([&] { return log.Has(line) || DownloadPeakBytes() > 2 * bound; }))
        << "peak " << DownloadPeakBytes();
    EXPECT_LE(DownloadPeakBytes(), bound);
    EXPECT_FALSE(loader.PollLoaderDownload());
    EXPECT_EQ(loader.State().downloadProgress.load(), 0.0f);
    sNow += 5001;
    EXPECT_FALSE(loader.PollLoaderDownload());  // stalled: asked again
    EXPECT_TRUE(WaitUntil([&] { return log.LinesWith(line).size() == 2 || DownloadPeakBytes() > 2 * bound; }));
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_LE(DownloadPeakBytes(), bound);
    EXPECT_FALSE(FileExists(dir + u"\\zarvo3d.lod"));
  }
}

TEST(CacheFolder, InstallInfNamingAMissingFolderIsRewritten) {
  WString dir = ScratchDir();
  WString name = u"zarvo_cache_test";
  WString inf = GetUserProfileDir() + u"\\zarvo\\" + name + u"\\install.inf";
  CreateDirectoryTree(GetUserProfileDir() + u"\\zarvo\\" + name);
  // UTF-16LE without mark or terminator, as the client writes it.
  WString marked = dir;
  ASSERT_TRUE(WriteWholeFile(marked.Str(), inf, marked.Length() * 2));
  GameLoader loader(NoTrust(), u"", &FakeClock);
  EXPECT_EQ(ToUtf8(loader.SelectCacheFolder(name, 1)), ToUtf8(dir));

  DeleteDirectoryTree(dir);
  WString chosen = loader.SelectCacheFolder(name, 1);
  EXPECT_NE(ToUtf8(chosen), ToUtf8(dir));
  FileData written;
  ASSERT_TRUE(ReadFileData(written, inf));
  EXPECT_EQ(written.Length(), chosen.Length() * 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(written.Bytes()), written.Length()),
            std::string(reinterpret_cast<const char*>(chosen.Str()), chosen.Length() * 2));
  DeleteDirectoryTree(GetUserProfileDir() + u"\\zarvo\\" + name);
}
