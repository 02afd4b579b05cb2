// Flow, URL, file and helper methods.
#include "core/file.h"
#include "core/shell.h"
#include "core/system.h"
#include "fake_windows.h"
#include "launcher/declarations.h"
#include "launcher/methods.h"
#include "tests/core/test_util.h"

using namespace Zarvo;
using ZarvoTest::LauncherTest;
using ZarvoTest::U8;

namespace {

// Runs the test body in a scratch directory as the current directory.
class InScratch {
 public:
  // Both members are set before the body runs, so the old directory is read before it is changed.
  InScratch() : mDir(ZarvoTest::ScratchDir()), mSaved(GetCurrentDir()) { SetCurrentDir(mDir); }
  // Runs also when an ASSERT leaves the test early, so later tests do not start in the scratch
  // folder.
  ~InScratch() { SetCurrentDir(mSaved); }
  const WString& Dir() const { return mDir; }

 private:
  WString mDir, mSaved;
};

// Turns the list into standard strings, which can be compared in one step and are readable in a
// failure message.
std::vector<std::string> Texts(const Array<WString>& list) {
  std::vector<std::string> out;
  for (const WString& s : list) out.push_back(U8(s));
  return out;
}

}  // namespace

TEST_F(LauncherTest, UrlListsAndTexts) {
  SetFrameURLs(config, u"http://a/", u"", u"http://b/", u"");
  SetFrameURLs(config, u"http://c/", nullptr, nullptr, nullptr);
  EXPECT_EQ(Texts(config.frameUrls), (std::vector<std::string>{"http://a/", "http://b/", "http://c/"}));
  SetQuietURLs(config, u"http://c/", nullptr, nullptr, nullptr);
  EXPECT_EQ(Texts(config.quietUrls), (std::vector<std::string>{"http://c/"}));

  SetExitURL(config, u"http://exit");
  SetExitURL(config, u"");
  EXPECT_EQ(U8(config.exitUrl), "http://exit");
  SetKickFunc(config, u"kick");
  SetKickFunc(config, u"");
  EXPECT_EQ(U8(config.kickFunc), "kick");
  SetupPlugin(config, u"http://plugin");
  SetupPlugin(config, u"");
  EXPECT_TRUE(config.pluginUrl.Empty());

  CheckMC(config, u"http://mc.exe", u"http://mc.exe.md5");
  ReportChannel(config, u"http://report");
  EXPECT_EQ(U8(config.mcMd5Url), "http://mc.exe.md5");
  EXPECT_EQ(U8(config.reportUrl), "http://report");
  SetInfoServer(config, u"1", u"2", u"3", u"4", u"5", u"6");
  EXPECT_EQ(U8(config.serverInfo[5]), "6");

  SetCleanCachePrompt(config, u"", u"");
  EXPECT_TRUE(config.cleanCacheCaption.Empty() && config.cleanCachePrompt.Empty());
  SetPrompts(config, u"", u"IM", u"", u"same");
  EXPECT_EQ(U8(config.exitPrompt), "是否确定退出微端？");
  EXPECT_EQ(U8(config.imMenuText), "IM");
  EXPECT_EQ(U8(config.sameServerPrompt), "same");

  CopyTo(config, u"  C:\\game\\new.exe  ");
  EXPECT_EQ(config.copyMode, CopyMode::Copy);
  EXPECT_EQ(U8(config.copyPath), "C:\\game\\new.exe");
  DeleteFileMethod(config, u" old.exe");
  EXPECT_EQ(config.copyMode, CopyMode::Delete);
  EXPECT_EQ(U8(config.copyPath), "old.exe");

  Abort(config);
  EXPECT_TRUE(config.abortRequested);
  StartGame(config, u"http://game/");
  EXPECT_EQ(config.mcType, McType::Web);
  EXPECT_EQ(U8(config.gameUrl), "http://game/");

  // Later parts fill these; until then they answer false.
  EXPECT_FALSE(CreateTencentClient(config, u"x"));
  EXPECT_FALSE(InstallPreloadPack(config, u"pack"));
  SetEnvironment(u"ZARVO_LAUNCHER_TEST", u"value");
  WString value;
  EXPECT_TRUE(GetEnv(u"ZARVO_LAUNCHER_TEST", value));
  EXPECT_EQ(U8(value), "value");
}

// Download remembers the address and arguments only if the registry key is absent.
TEST_F(LauncherTest, DownloadOnlyWithoutTheKey) {
  Download(config, u"http://hall.exe", u"-x", u"Software\\Zarvo\\No Such Key Anywhere");
  EXPECT_EQ(U8(config.hallUrl), "http://hall.exe");
  EXPECT_EQ(U8(config.hallArgs), "-x");
#ifdef _WIN32
  // A key that exists stores nothing.
  config.hallUrl.Clear();
  Download(config, u"http://other", u"", u"Software\\Microsoft");
  EXPECT_TRUE(config.hallUrl.Empty());
#endif
}

// The target is the main window when it exists and is shown, otherwise frame window 0. wParam is
// cut to its low 16 bits and lParam goes through whole.
TEST_F(LauncherTest, SendMsgTargetsAndMasksWParam) {
  Frame(0);
  // 0x10002 keeps its low 16 bits, which are 2, while -5 arrives unchanged.
  SendMsg(config, 1126, 0x10002, -5);
  EXPECT_EQ(windows.calls.back(), "send " + windows.Name(config.frameWindows[0]->window) + " 1126 2 -5");
  mainWindow.window = windows.NewHandle();
  SendMsg(config, 1124, 3, 0);  // a hidden main window does not count
  EXPECT_EQ(windows.calls.back(), "send " + windows.Name(config.frameWindows[0]->window) + " 1124 3 0");
  windows.windows[mainWindow.window].shown = true;
  // 0xFFFFF is cut to 0xFFFF, which is 65535.
  SendMsg(config, 1128, 0xFFFFF, 7);
  EXPECT_EQ(windows.calls.back(), "send " + windows.Name(mainWindow.window) + " 1128 65535 7");
}

// Section and key names match in any case, blanks around names and values are dropped, and quotes
// are removed from keys but kept in values.
TEST_F(LauncherTest, IniValues) {
  InScratch scratch;
  ASSERT_TRUE(ZarvoTest::WriteBytes(u"a.ini",
                                    "; comment\r\n"
                                    "[Other]\r\n"
                                    "name = other\r\n"
                                    "\r\n"
                                    "  [Main]  \r\n"
                                    "\tname\t=  value one \r\n"
                                    "'quoted key'   = \"kept quotes\"\r\n"
                                    "\"dq\"=2\r\n"
                                    ";skipped = 1\r\n"
                                    "Empty=\r\n"
                                    "[Main2]\r\n"
                                    "late = 3\r\n"));
  // Both bad lines stand before the key that is asked for: one has no equals sign, the other has
  // text between the closing quote and the sign.
  ASSERT_TRUE(ZarvoTest::WriteBytes(u"bad.ini", "[s]\nbroken line\nkey=1\n[t]\n'q' x = 1\nk=2\n"));
  // The length is given because the text contains zero bytes, at which a plain literal would end:
  // 2 bytes of mark plus 7 characters of 2 bytes make 16.
  ASSERT_TRUE(ZarvoTest::WriteBytes(u"u16.ini", std::string("\xFF\xFE[\0s\0]\0\n\0k\0=\0v\0", 16)));
  struct Case {
    const _char* file;
    const _char* section;
    const _char* key;
    const char* value;
  } cases[] = {
      {u"a.ini", u"main", u"NAME", "value one"},
      {u"a.ini", u"Main", u"quoted key", "\"kept quotes\""},
      {u"a.ini", u"Main", u"dq", "2"},
      {u"a.ini", u"Main", u"skipped", ""},
      {u"a.ini", u"Main", u"empty", ""},
      {u"a.ini", u"Main", u"late", ""},  // the next section ends the search
      {u"a.ini", u"Other", u"name", "other"},
      {u"a.ini", u"Main2", u"late", "3"},
      {u"a.ini", u"Nope", u"name", ""},
      {u"bad.ini", u"s", u"key", ""},  // a malformed line ends the search
      {u"bad.ini", u"t", u"k", ""},
      {u"u16.ini", u"s", u"k", "v"},
      {u"missing.ini", u"s", u"k", ""},
  };
  // A missing file, section or key gives the same empty text as a key with no value, so callers
  // cannot tell these apart.
  for (const Case& c : cases)
    EXPECT_EQ(U8(GetIniValue(c.file, c.section, c.key)), c.value) << U8(c.file) << " " << U8(c.key);
}

TEST_F(LauncherTest, LoaderWriteOnAFullOrReadOnlyDiskKeepsThePreviousFile) {
  InScratch scratch;
  config.useCurrentPath = true;
  const std::string plain = ZarvoTest::ReadAllBytes(ZarvoTest::SourceDir() + u"\\tests\\launcher\\data\\loader.bin");
  const WString setTarget = scratch.Dir() + u"\\data\\zarvo3d.lod";
  const WString startTarget = scratch.Dir() + u"\\RAW.LOD";
  struct Case {
    const char* what;
    _qword bytesLeft;  // kNoDiskLimit: read-only instead
  } cases[] = {{"full disk", 0}, {"room for part of it", 100}, {"read-only", ZarvoTest::kNoDiskLimit}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(ZarvoTest::WriteBytes(setTarget, "previous loader"));
    ASSERT_TRUE(ZarvoTest::WriteBytes(startTarget, "previous raw loader"));
    ZarvoTest::LogCapture log;
    {
      ZarvoTest::DiskFault fault = ZarvoTest::DiskFault::Of(c.bytesLeft);
      SetLoader(config, u"zarvo3d.lod", true);
      StartLoader(config, u"RAW.LOD", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    EXPECT_EQ(ZarvoTest::ReadAllBytes(setTarget), "previous loader");
    EXPECT_EQ(ZarvoTest::ReadAllBytes(startTarget), "previous raw loader");
    EXPECT_EQ(ZarvoTest::FolderListing(scratch.Dir()), "RAW.LOD data\\zarvo3d.lod");  // no temporary left
    EXPECT_EQ(log.Trace(), "[MC] Failed to create loader file " + U8(setTarget) + "\n[MC] Failed to create loader file " +
                               U8(startTarget) + "\n");
  }
  SetLoader(config, u"zarvo3d.lod", true);
  EXPECT_EQ(ZarvoTest::ReadAllBytes(setTarget), plain);
}

// SetLoader unpacks the resource into the data folder, while StartLoader writes the stored bytes
// directly into the base folder. Files and config fields carry over from one step to the next.
TEST_F(LauncherTest, LoaderExtraction) {
  InScratch scratch;
  config.useCurrentPath = true;
  std::string plain = ZarvoTest::ReadAllBytes(ZarvoTest::SourceDir() + u"\\tests\\launcher\\data\\loader.bin");
  WString setTarget = scratch.Dir() + u"\\data\\zarvo3d.lod";

  // An empty name stops before any work, so not even the folder is created.
  SetLoader(config, u"", false);
  EXPECT_FALSE(DirectoryExists(u"data"));
  // The packed resource is unpacked into the "data" folder; loaderPath stays.
  SetLoader(config, u"zarvo3d.lod", false);
  EXPECT_EQ(ZarvoTest::ReadAllBytes(setTarget), plain);
  EXPECT_TRUE(config.loaderPath.Empty());
  // An existing file is kept unless forced.
  ASSERT_TRUE(ZarvoTest::WriteBytes(setTarget, "old"));
  SetLoader(config, u"zarvo3d.lod", false);
  EXPECT_EQ(ZarvoTest::ReadAllBytes(setTarget), "old");
  SetLoader(config, u"zarvo3d.lod", true);
  EXPECT_EQ(ZarvoTest::ReadAllBytes(setTarget), plain);
  // The forced call records the path as well; the unforced calls above left it empty.
  EXPECT_EQ(U8(config.loaderPath), U8(setTarget));

  // startLoader writes the bytes as they are, beside the data folder rule's
  // current directory, and records the path even without a resource.
  StartLoader(config, u"RAW.LOD", u"a1", u"", u"a3", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(config.mcType, McType::Game);
  EXPECT_EQ(U8(config.loaderPath), U8(scratch.Dir() + u"\\RAW.LOD"));
  EXPECT_EQ(ZarvoTest::ReadAllBytes(config.loaderPath), plain);
  // Empty and null arguments are left out, so "a3" moves up to second place.
  EXPECT_EQ(Texts(config.loaderArgs), (std::vector<std::string>{"a1", "a3"}));
  // A packed resource stays packed.
  FileData packed;
  ASSERT_TRUE(LoadResourceData(nullptr, u"ZARVO3D.LOD", packed));
  std::string stored(reinterpret_cast<const char*>(packed.Bytes()), packed.Length());
  // If the stored and unpacked bytes were equal, the comparison below could not tell whether
  // StartLoader had unpacked them.
  ASSERT_NE(stored, plain);
  StartLoader(config, u"zarvo3d.lod", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(U8(config.loaderPath), U8(scratch.Dir() + u"\\zarvo3d.lod"));
  EXPECT_EQ(ZarvoTest::ReadAllBytes(config.loaderPath), stored);
  // Folder parts ending in a backslash, slash or colon are cut off, leaving NOSUCH.LOD. No such
  // resource exists, so a path is recorded but no file appears.
  StartLoader(config, u"some\\dir/x:NOSUCH.LOD", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(U8(config.loaderPath), U8(scratch.Dir() + u"\\NOSUCH.LOD"));
  EXPECT_FALSE(FileExists(config.loaderPath));
  // Set to something other than Game, so that a switch made by the empty name would be noticed.
  config.mcType = McType::Frame;
  StartLoader(config, u"", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(config.mcType, McType::Frame);

  // A target that cannot be written is logged.
  ZarvoTest::LogCapture log;
  ASSERT_TRUE(DeleteFileForced(scratch.Dir() + u"\\RAW.LOD"));
  // A folder with the target's name makes the write fail without any special disk setup.
  ASSERT_TRUE(CreateDirectoryTree(scratch.Dir() + u"\\RAW.LOD"));
  StartLoader(config, u"RAW.LOD", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(log.Trace(), "[MC] Failed to create loader file " + U8(scratch.Dir()) + "\\RAW.LOD\n");
}

TEST_F(LauncherTest, CleanCache) {
  InScratch scratch;
  config.useCurrentPath = true;
  config.appName = u"demo";
  const char* files[] = {"zarvo3d.lod", "zarvo3d.fob", "zarvomclient.tmp", "zarvonotifier.exe", "demo.foc",
                         "demo.fod",    "DEMO_1.LOD",  "demo-x.fod",      "demo.txt",          "other.lod",
                         "keep.fob"};
  for (const char* f : files) ASSERT_TRUE(ZarvoTest::WriteBytes(FromUtf8(f), "x"));
  ASSERT_TRUE(CreateDirectoryTree(u"demo.lod"));  // folders are left alone

  // A custom loaderPath protects the default loader; No cleans nothing.
  config.loaderPath = u"C:\\elsewhere\\custom.lod";
  windows.answerYes = false;
  CleanCache(config);
  EXPECT_TRUE(windows.Called("ask 0 确定清理游戏缓存数据吗？ / 提示"));
  EXPECT_EQ(config.pendingConfirm, ConfirmPurpose::None);
  EXPECT_TRUE(FileExists(u"demo.foc"));
  windows.answerYes = true;
  CleanCache(config);
  std::vector<std::string> left;
  for (const char* f : files)
    if (FileExists(FromUtf8(f))) left.push_back(f);
  EXPECT_EQ(left, (std::vector<std::string>{"zarvo3d.lod", "demo.txt", "other.lod", "keep.fob"}));
  EXPECT_TRUE(DirectoryExists(u"demo.lod"));
  config.loaderPath.Clear();
  CleanCacheFiles(config);
  EXPECT_FALSE(FileExists(u"zarvo3d.lod"));

  // While our own question is open nothing happens; frame window 0 owns it.
  windows.calls.clear();
  config.pendingConfirm = ConfirmPurpose::CleanCache;
  CleanCache(config);
  EXPECT_TRUE(windows.calls.empty());
  config.pendingConfirm = ConfirmPurpose::None;
  FrameWindow& launcher = Frame(0);
  CleanCache(config);
  EXPECT_TRUE(windows.Called("ask " + windows.Name(launcher.window)));

  // With frame window 3 the question goes there and is answered later.
  FrameWindow& prompt = Frame(3);
  AddLabel(config, 1, 0, 0, 10, 10, u"", u"", 0, 12, 0, 3);
  windows.calls.clear();
  CleanCache(config);
  EXPECT_FALSE(windows.Called("ask"));
  EXPECT_EQ(config.pendingConfirm, ConfirmPurpose::CleanCache);
  EXPECT_TRUE(windows.IsShown(prompt.window));
  EXPECT_EQ(U8(prompt.labels[0].text), "确定清理游戏缓存数据吗？");
}

// With useCurrentPath the folder is the current directory. Otherwise it lies under the user
// profile, unless install.inf there names another folder that exists.
TEST_F(LauncherTest, DataFolderRule) {
  {
    InScratch scratch;
    config.useCurrentPath = true;
    EXPECT_EQ(U8(DataFolder(config)), U8(scratch.Dir()));
  }
  config.useCurrentPath = false;
  config.appName = u"zarvo-launcher-test";
  if (GetUserProfileDir().Empty()) GTEST_SKIP() << "no profile folder";
  WString home = Format(u"%ls\\zarvo\\zarvo-launcher-test", GetUserProfileDir());
  // An install.inf left by an earlier run would redirect the first answer, so the folder is
  // removed beforehand.
  DeleteDirectoryTree(home);
  EXPECT_EQ(U8(DataFolder(config)), U8(home));
  WString elsewhere = ZarvoTest::ScratchDir();
  // UTF-16LE without a mark, as start-up writes it.
  std::string marker;
  // Low byte first, then the high byte: "C" becomes 0x43, 0x00. The comma keeps both appends
  // inside the loop.
  for (_char c : std::u16string(elsewhere.Str())) marker += char(c & 0xFF), marker += char(c >> 8);
  ASSERT_TRUE(CreateDirectoryTree(home));
  ASSERT_TRUE(ZarvoTest::WriteBytes(home + u"\\install.inf", marker));
  EXPECT_EQ(U8(DataFolder(config)), U8(elsewhere));
  // A marker naming a missing folder is ignored.
  ASSERT_TRUE(ZarvoTest::WriteBytes(home + u"\\install.inf", "C:\\no\\such\\folder"));
  EXPECT_EQ(U8(DataFolder(config)), U8(home));
  // This folder is in the real user profile and not in a scratch directory, so the test has to
  // remove it itself.
  DeleteDirectoryTree(home);
}

TEST_F(LauncherTest, DesktopShortcut) {
  config.appName = u"zarvo-shortcut-test";
  // Refused until CreateShortcutMethod has set shortcutEnabled.
  EXPECT_FALSE(CreateDesktopShortcut(config, u"name", u""));  // not enabled
#ifdef _WIN32
  WString desktop = GetDesktopDir();
  ASSERT_FALSE(desktop.Empty());
  CreateDirectoryTree(desktop);
  WString link = desktop + u"\\zarvo-shortcut-test.lnk";
  // Removes a link from an earlier run, which would make the FileExists check pass without a new
  // one.
  DeleteFileForced(link);
  CreateShortcutMethod(config, u"");  // empty name: appName
  EXPECT_TRUE(config.shortcutEnabled);
  EXPECT_TRUE(FileExists(link));
  DeleteFileForced(link);
  WString named = desktop + u"\\zarvo-named.lnk";
  // The link is named after the file alone: the folder and ".exe" are dropped, giving
  // zarvo-named.lnk.
  EXPECT_TRUE(CreateDesktopShortcut(config, u"C:\\x\\zarvo-named.exe", u""));
  EXPECT_TRUE(FileExists(named));
  // The link was placed on the real desktop, so it is taken away again.
  DeleteFileForced(named);
#endif
}
