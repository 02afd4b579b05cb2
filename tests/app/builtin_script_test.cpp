// The built-in launcher script, run from its resource the way start-up runs
// it: the command-line switches, the executable-name rules for server id and
// channel, what it declares and the screen-size table.
#include "core/compress.h"
#include "core/file.h"
#include "core/shell.h"
#include "edition/edition.h"
#include "launcher/frames.h"
#include "script_fixture.h"
#include "tests/core/test_util.h"

using namespace Zarvo;
using ZarvoTest::ScriptTest;
using ZarvoTest::U8;

namespace {

class BuiltinScriptTest : public ScriptTest {
 protected:
  // Runs "launcher.lua" from the resources with the given screen size (as
  // fields of the class table, which the script's reads find first).
  bool RunBuiltin(const char* exeName, const char* cmd, int screenWidth = 1280, int screenHeight = 1024) {
    config.exeName = FromUtf8(exeName);
    config.cmd = FromUtf8(cmd);
    if (!Exec("_Launcher.screenWidth = " + std::to_string(screenWidth) + "; _Launcher.screenHeight = " +
              std::to_string(screenHeight)))
      return false;
    FileData data;
    if (!LoadResourceData(nullptr, u"launcher.lua", data)) return false;
    EXPECT_TRUE(IsCompressedBlock(data.Bytes(), data.Length()));  // carried as a compressed block
    EXPECT_TRUE(Decompress(data));
    ScriptStream stream = {data.Bytes(), data.Length(), u"launcher.lua"};
    scripts->RunBuffer(stream, kResultDiscard);
    EXPECT_TRUE(scripts->LastRunSucceeded()) << U8(scripts->GetLastError());
    return scripts->LastRunSucceeded();
  }
  // The defaults again in the same record (the script host keeps it), with frame
  // window 0 as start-up makes it.
  void FreshConfig() {
    for (auto& frame : config.frameWindows) frame.reset();
    config.~LauncherConfig();
    new (&config) LauncherConfig();
    NewFrameWin(config, 0, u"", 0, 0, 800, 600, 0);
  }
};

std::string E(const _char* text) { return U8(text); }

// "<prefix>?_t=<digits>"
bool IsTicked(const WString& url, const std::string& prefix) {
  std::string u = U8(url);
  if (u.compare(0, prefix.size() + 4, prefix + "?_t=") != 0 || u.size() == prefix.size() + 4) return false;
  return u.find_first_not_of("0123456789", prefix.size() + 4) == std::string::npos;
}

}  // namespace

TEST_F(BuiltinScriptTest, DeclaresTheLauncher) {
  ASSERT_TRUE(RunBuiltin("zarvomc.exe", "/noshortcut", 1280, 1024));
  EXPECT_EQ(U8(config.title), E(ZarvoEdition::kTITLE));
  EXPECT_EQ(U8(config.appName), E(ZarvoEdition::kAPPNAME));
  EXPECT_FALSE(config.useCurrentPath);
  EXPECT_EQ(config.windowFlags, 0x171u);
  EXPECT_EQ(mainWindow.borderWidth, 2);
  EXPECT_EQ(mainWindow.borderColour, 0x806142u);
  EXPECT_EQ(mainWindow.minWidth, 970);
  EXPECT_EQ(mainWindow.minHeight, 700);
  EXPECT_EQ(mainWindow.topMargin, 24);
  EXPECT_EQ(mainWindow.rightMargin, 97);

  // Frame window 0 centred, with close, minimise and five user buttons.
  FrameWindow* launcher = FindFrame(config, 0);
  ASSERT_TRUE(launcher);
  Rect r;
  ASSERT_TRUE(windows.WindowRect(launcher->window, r));
  EXPECT_EQ(r, (Rect{40, 122, 1240, 902}));
  ASSERT_EQ(launcher->buttons.Length(), 7u);
  EXPECT_EQ(launcher->buttons[0].kind, ButtonKind::Close);
  EXPECT_EQ(launcher->buttons[0].rect, (Rect{1146, 148, 1202, 193}));
  EXPECT_EQ(launcher->buttons[1].kind, ButtonKind::Minimize);
  EXPECT_EQ(launcher->buttons[1].rect, (Rect{1106, 132, 1146, 170}));
  const Rect users[] = {{978, 692, 1054, 721}, {632, 222, 742, 257}, {752, 222, 862, 257},
                        {872, 222, 982, 257},  {992, 222, 1102, 257}};
  for (int i = 0; i < 5; ++i) {
    const FrameButton& b = launcher->buttons[_dword(2 + i)];
    EXPECT_EQ(b.kind, ButtonKind::User);
    EXPECT_EQ(b.rect, users[i]) << i;
    EXPECT_EQ(b.handCursor, 1u);
    ASSERT_TRUE(b.buttonObject);
    EXPECT_TRUE(b.buttonObject->HasClickHandler()) << i;
  }

  // The boss-key, plug-in and progress windows, centred.
  struct Frame {
    _dword slot;
    _dword type;
    Rect rect;
    _dword buttons;
  } frames[] = {
      {2, 2, {466, 430, 815, 594}, 2},  // 465.5 rounds to even
      {4, 0, {363, 374, 917, 649}, 2},
      {5, 0, {363, 374, 917, 649}, 2},
      {6, 1, {365, 374, 915, 649}, 1},
  };
  for (const Frame& f : frames) {
    FrameWindow* frame = FindFrame(config, f.slot);
    ASSERT_TRUE(frame) << f.slot;
    EXPECT_EQ(frame->frameType, f.type) << f.slot;
    ASSERT_TRUE(windows.WindowRect(frame->window, r));
    EXPECT_EQ(r, f.rect) << f.slot;
    EXPECT_EQ(frame->buttons.Length(), f.buttons) << f.slot;
  }
  EXPECT_FALSE(FindFrame(config, 1) || FindFrame(config, 3));
  FrameWindow& boss = *FindFrame(config, 2);
  ASSERT_EQ(boss.checkBoxes.Length(), 1u);
  EXPECT_EQ(boss.checkBoxes[0].rect, (Rect{136, 102, 151, 117}));
  ASSERT_EQ(boss.hotkeyBoxes.Length(), 1u);
  EXPECT_EQ(U8(boss.hotkeyBoxes[0].font), "黑体");
  EXPECT_EQ(boss.hotkeyBoxes[0].colour1, 0xfff064u);
  EXPECT_EQ(boss.hotkeyBoxes[0].fontHeight, 12);
  EXPECT_EQ(FindFrame(config, 5)->buttons[1].rect, (Rect{0, 33, 356, 238}));
  FrameWindow& progress = *FindFrame(config, 6);
  ASSERT_EQ(progress.progressBars.Length(), 1u);
  EXPECT_EQ(progress.progressBars[0].rect, (Rect{283, 162, 448, 176}));
  EXPECT_EQ(progress.progressBars[0].alignment, 1u);
  EXPECT_EQ(progress.progressBars[0].fontSize, 14);

  // Title-bar items, sorted by index in each list.
  std::vector<std::pair<_long, _word>> left, right;
  for (const TitleBarItem& i : mainWindow.leftItems) left.push_back({Number(i.command), i.index});
  for (const TitleBarItem& i : mainWindow.rightItems) right.push_back({Number(i.command), i.index});
  EXPECT_EQ(left, (std::vector<std::pair<_long, _word>>{{0, 1}, {1015, 2}, {1014, 3}}));
  EXPECT_EQ(right, (std::vector<std::pair<_long, _word>>{{1017, 1}, {0, 2}, {0, 3}, {1001, 6}, {1012, 7}}));
  EXPECT_EQ(U8(mainWindow.rightItems[1].url), E(ZarvoEdition::kBBSURL));
  EXPECT_EQ(U8(mainWindow.rightItems[2].url), E(ZarvoEdition::kWEBURL));
  EXPECT_EQ(U8(config.itemFields.imUrl), "gsurl");

  // Loader, game pages, upgrade source and plug-in.
  std::vector<std::string> quiet, frameUrls;
  for (const WString& u : config.quietUrls) quiet.push_back(U8(u));
  for (const WString& u : config.frameUrls) frameUrls.push_back(U8(u));
  std::vector<std::string> quietExpected, frameExpected;
  for (const _char* u : {ZarvoEdition::kGAMEPAGE, ZarvoEdition::kGAMEPAGE2, ZarvoEdition::kGAMEPAGE3})
    if (*u) quietExpected.push_back(E(u));
  for (const _char* u : {ZarvoEdition::kENTRY, ZarvoEdition::kLOGOUT, ZarvoEdition::kSERVERS,
                         ZarvoEdition::kSERVERS2, ZarvoEdition::kDLURL})
    if (*u) frameExpected.push_back(E(u));
  EXPECT_EQ(quiet, quietExpected);
  EXPECT_EQ(frameUrls, frameExpected);
  EXPECT_EQ(U8(config.mcUrl), E(ZarvoEdition::kMCURL));
  EXPECT_EQ(U8(config.mcMd5Url), E(ZarvoEdition::kMCURL) + ".md5");
  EXPECT_EQ(U8(config.pluginUrl), E(ZarvoEdition::kPLUGINURL));
  EXPECT_TRUE(IsTicked(config.exitUrl, E(ZarvoEdition::kSERVERS))) << U8(config.exitUrl);
  EXPECT_TRUE(config.reportUrl.Empty());
}

TEST_F(BuiltinScriptTest, CommandLineSwitchesAndFirstPage) {
  const std::string entry = E(ZarvoEdition::kENTRY), servers = E(ZarvoEdition::kSERVERS);
  const std::string dl = E(ZarvoEdition::kDLURL);
  struct Case {
    const char* exe;
    std::string cmd;
    // "" no start page; "=url" exactly url; "~url" url with "?_t=" and a tick
    std::string start;
    McType mcType;
    std::string gameUrl;
    _long copyMode;
    std::string copyPath;
    std::string passArgs;
    bool abort;
    bool shortcut;
  } cases[] = {
      {"zarvomc.exe", "", "~" + entry, McType::Frame, "", 0, "", "", false, true},
      {"zarvomc.exe", "abc", "~" + entry, McType::Frame, "", 0, "", "", false, true},
      {"zarvomc.exe", "/noshortcut", "~" + entry, McType::Frame, "", 0, "", "/noshortcut", false, false},
      {"zarvomc.exe", "/regserver /noshortcut", "", McType::Web, "", 0, "", "/noshortcut", true, false},
      {"zarvomc.exe", "/REGSERVER", "", McType::Web, "", 0, "", "", true, true},
      {"zarvomc.exe", "/copy C:\\games\\old.exe", "~" + entry, McType::Frame, "", 1, "C:\\games\\old.exe", "",
       false, true},
      {"zarvomc.exe", "/COPY C:\\old.exe", "~" + entry, McType::Frame, "", 1, "/COPY C:\\old.exe", "", false, true},
      {"zarvomc.exe", "/noshortcut /delete  C:\\new[abc].exe ", "~" + entry, McType::Frame, "", 2,
       "C:\\new[abc].exe", "/noshortcut", false, false},
      {"zarvomc.exe", servers + "?page=2 more", "=" + servers + "?page=2", McType::Frame, "", 0, "", "", false, true},
      {"zarvomc.exe", "/noshortcut " + servers, "", McType::Web, "", 0, "", "/noshortcut", false, false},
      {"zarvomc.exe", "http://other.example/play.html", "", McType::Web, "http://other.example/play.html", 0, "", "",
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    FreshConfig();
    ASSERT_TRUE(RunBuiltin(c.exe, c.cmd.c_str()));
    if (c.start.empty())
      EXPECT_TRUE(config.startPageUrl.Empty()) << U8(config.startPageUrl);
    else if (c.start[0] == '=')
      EXPECT_EQ(U8(config.startPageUrl), c.start.substr(1));
    else
      EXPECT_TRUE(IsTicked(config.startPageUrl, c.start.substr(1))) << U8(config.startPageUrl);
    EXPECT_EQ(config.mcType, c.mcType);
    EXPECT_EQ(U8(config.gameUrl), c.gameUrl);
    EXPECT_EQ(config.copyMode, CopyMode(c.copyMode));
    EXPECT_EQ(U8(config.copyPath), c.copyPath);
    EXPECT_EQ(U8(config.passArgs), c.passArgs);
    EXPECT_EQ(config.abortRequested, c.abort);
    EXPECT_EQ(config.shortcutEnabled, c.shortcut);
    // The script stops at "/regserver": nothing after the switches.
    EXPECT_EQ(FindFrame(config, 6) != nullptr, !c.abort);
  }
}

TEST_F(BuiltinScriptTest, ExecutableNameChoosesServerOrChannel) {
  const std::string entry = E(ZarvoEdition::kENTRY), dl = E(ZarvoEdition::kDLURL);
  const std::string mac = U8(GetMacAddress());
  struct Case {
    const char* exe;
    std::string start;  // "=" exact, "~" ticked
  } cases[] = {
      {"game-s12.exe", "=" + dl + "s12"},
      {"game-s12[1].exe", "=" + dl + "s12"},       // a browser's "[1]" is dropped
      {"game[2]-s7[3].exe", "=" + dl + "s7"},
      {"a-b-c.exe", "=" + dl + "b-c"},             // the first "-" splits
      {"zarvo_12345678901234.exe", "~" + entry + "?eno=1234567890&mac=" + mac},
      {"zarvo_a_77.exe", "~" + entry + "?eno=77&mac=" + mac},  // the last "_" counts
      {"game-s12.EXE", "~" + entry},                // the extension is matched as written
      {"zarvomc.exe", "~" + entry},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exe);
    FreshConfig();
    ASSERT_TRUE(RunBuiltin(c.exe, "/noshortcut"));
    if (c.start[0] == '=')
      EXPECT_EQ(U8(config.startPageUrl), c.start.substr(1));
    else
      EXPECT_TRUE(IsTicked(config.startPageUrl, c.start.substr(1))) << U8(config.startPageUrl);
    EXPECT_EQ(config.mcType, McType::Frame);
    EXPECT_EQ(U8(config.mcUrl), E(ZarvoEdition::kMCURL));
    // The edition has no channel-report address: no report.
    EXPECT_TRUE(config.reportUrl.Empty());
  }
}

TEST_F(BuiltinScriptTest, MainWindowSizeByScreenArea) {
  struct Case {
    int w, h;
    _long width, height;
  } cases[] = {
      {800, 600, 800, 500},     {1024, 768, 1000, 700},  {1728, 577, 1000, 800},  {1152, 864, 1000, 700},
      {1280, 960, 1100, 900},   {1280, 1024, 1100, 900}, {1280, 720, 1150, 650},  {1280, 768, 1150, 650},
      {1280, 800, 1150, 650},   {1360, 768, 1150, 650},  {1366, 768, 1350, 850},  {1440, 900, 1350, 850},
      {1600, 900, 1350, 850},   {1600, 1024, 1350, 850}, {1680, 1050, 1350, 850}, {1920, 1080, 1350, 850},
      {2560, 1440, 1000, 700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    ASSERT_TRUE(RunBuiltin("zarvomc.exe", "/noshortcut", c.w, c.h));
    EXPECT_EQ(config.width, c.width);
    EXPECT_EQ(config.height, c.height);
  }
}
