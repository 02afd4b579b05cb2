// The loader under Windows: the trust check on each test loader (a refused
// one is never even loaded: its log stays empty), the calls a loaded one
// gets, the block list, a locked loader file, the game session with its
// loading screen and focus messages, and the platform helper's messages.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/digest.h"
#include "core/file.h"
#include "core/shell.h"
#include "core/strings.h"
#include "core/system.h"
#include "game/game_session.h"
#include "game/loader.h"
#include "launcher/launcher_config.h"
#include "tests/core/test_util.h"
#include "tests/net/wait_until.h"
#include "tests/server/test_server.h"
#include "ui/ui.h"

using namespace Zarvo;
using ZarvoTest::ReadAllBytes;
using ZarvoTest::ScratchDir;
using ZarvoTest::TestServer;
using ZarvoTest::WaitUntil;

namespace {

// Runs the loader, the game session and the platform helper with real DLLs and windows and a test
// server, and judges them largely by outside evidence. The loader DLLs and the helper write their
// calls to log files named by environment variables, which the tests read back as lines, and
// window content is read back as pixels. Most tests hand in a clock that moves when they add to
// it; it is shared and not set back between tests. The parameter-wait tests at the end swap pages,
// updates, events and message loop for recording fakes.
_dword sNow = 1000;
// Handed to the game and loader as their time source. Since the value carries over from test to
// test, rely on differences, not on the 1000 it starts from.
_dword FakeClock() { return sNow; }

// The built DLLs are expected beside the test program. The cut falls before the last backslash, so
// callers add their own separator.
WString BinDir() {
  WString program = GetModulePath();
  return program.Left(program.LastIndexOf(u'\\'));
}

// A copy of a built loader under a name of the test's own.
WString CopyLoader(const WString& dir, const _char* built, const _char* as) {
  WString target = dir + u"\\" + as;
  // EXPECT rather than ASSERT, because ASSERT needs a void function: a failed copy is recorded and
  // the path is returned all the same.
  EXPECT_TRUE(CopyFileTo(BinDir() + u"\\" + built, target)) << ToUtf8(built);
  return target;
}

TrustLists TestLists() {
  TrustLists lists;
  // The build's test certificate's key, as the demo edition pins it.
  lists.publishers = BuiltInTrustLists().publishers;
  lists.digests.Append(FileMd5(BinDir() + u"\\loader_unsigned_a.dll"));
  lists.support = u"help@test";
  return lists;
}

// The lines the loader wrote to its log.
std::vector<std::string> LogLines(const WString& path) {
  std::vector<std::string> lines;
  std::string text = ReadAllBytes(path);
  // A log that was never created gives no lines, which is how the tests see that a loader did not
  // run.
  if (text == "<unreadable>") return lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // A last line without a line feed still counts, and a closing line feed adds no empty line:
    // "a\nb" and "a\nb\n" both give a and b.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// Keeps the order and compares just the start of the line, so "message" finds "message 6 0 0".
std::vector<std::string> Only(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& l : lines)
    if (l.compare(0, prefix.size(), prefix) == 0) found.push_back(l);
  return found;
}

// Sends the loaders' calls to a log of the test's own.
struct LoaderLog {
  WString path;
  // Build this before loading, because the attach line is already expected in the file. Deleting
  // the old log lets several cases share one folder. The variable stays set after the object is
  // gone, until the next LoaderLog replaces it.
  explicit LoaderLog(const WString& dir) : path(dir + u"\\loader.log") {
    DeleteFileForced(path);
    SetEnv(u"ZARVO_LOADER_LOG", path);
  }
  std::vector<std::string> Lines() const { return LogLines(path); }
};

// Handles what is queued now and returns without waiting. A quit message would be taken out here
// without ending anything.
void PumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Uses the system's STATIC class, so no window class has to be registered. The fixture's x values
// 0 and 500 keep two windows of width 480 from overlapping.
HWND MakeHost(const wchar_t* title, int x) {
  return CreateWindowExW(0, L"STATIC", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, 0, 480, 360, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

// The game window's pixels as drawn (its window surface).
struct Capture {
  int width = 0, height = 0;
  std::vector<DWORD> pixels;  // 0x00RRGGBB
  // Copies the client area into a 32-bit bitmap and from there into the vector, so the picture
  // stays valid after the window is redrawn or destroyed.
  explicit Capture(HWND window) {
    RECT r;
    GetClientRect(window, &r);
    width = r.right;
    height = r.bottom;
    HDC dc = GetDC(window), memory = CreateCompatibleDC(dc);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the rows run from top to bottom, which the index y * width + x in At
    // depends on.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, dc, 0, 0, SRCCOPY);
    // GDI may batch the copy; without the flush the bits could be read before BitBlt has filled
    // them.
    GdiFlush();
    // The bits belong to the bitmap, so they must be copied out before DeleteObject.
    pixels.assign(static_cast<DWORD*>(bits), static_cast<DWORD*>(bits) + width * height);
    // A bitmap cannot be deleted properly while selected, so the old object goes back first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, dc);
    // The top byte carries no colour; clearing it lets tests compare with plain values such as
    // 0x111111.
    for (DWORD& p : pixels) p &= 0xFFFFFF;
  }
  // Does no range check: x must be below width and y below height.
  DWORD At(int x, int y) const { return pixels[y * width + x]; }
  // Pixels brighter than mid-grey in the rectangle.
  int Bright(int left, int top, int right, int bottom) const {
    int n = 0;
    // The rectangle is clamped to the picture, so callers may pass one that reaches beyond the
    // edges.
    for (int y = std::max(top, 0); y < std::min(bottom, height); ++y)
      for (int x = std::max(left, 0); x < std::min(right, width); ++x) {
        DWORD p = At(x, y);
        // Red, green and blue must each exceed 0x80. Sky blue 0x285AA0 does not count, as its red
        // is 0x28.
        if ((p & 0xFF) > 0x80 && ((p >> 8) & 0xFF) > 0x80 && ((p >> 16) & 0xFF) > 0x80) ++n;
      }
    return n;
  }
  // Saved as a BMP beside the tests, for a look.
  void Save(const WString& path) const {
    std::string out;
    auto word = [&](uint32_t v, int bytes) {
      // Writes the low byte first, as BMP requires: word(54, 4) gives the bytes 54, 0, 0, 0.
      for (int i = 0; i < bytes; ++i) out += char(v >> (8 * i));
    };
    uint32_t size = uint32_t(width * height * 4);
    out += "BM";
    // 54 is the 14-byte file header plus the 40-byte info header. Four bytes a pixel need no row
    // padding, so the size is simply width * height * 4.
    word(54 + size, 4);
    word(0, 4);
    word(54, 4);
    word(40, 4);
    word(uint32_t(width), 4);
    // Negative again, so the rows can be written in the order they are held.
    word(uint32_t(-height), 4);
    word(1, 2);
    word(32, 2);
    word(0, 4);
    word(size, 4);
    word(0, 4);
    word(0, 4);
    word(0, 4);
    word(0, 4);
    for (DWORD p : pixels) word(p, 4);
    ZarvoTest::WriteBytes(path, out);
  }
};

}  // namespace

TEST(LoaderTrust, EachTestLoaderIsLoadedOrRefusedBeforeItRuns) {
  struct Case {
    const _char* file;
    bool loads;
    const char* error;  // "" when none
    bool attaches;      // the module was loaded at all
  } cases[] = {
      {u"loader_signed.dll", true, "", true},
      {u"loader_unsigned_a.dll", true, "", true},
      {u"loader_unsigned_b.dll", false, "Invalid loader, contact help@test", false},
      {u"loader_other_publisher.dll", false, "Invalid signature of loader, contact help@test", false},
      // A fresh key under the trusted name: its DllMain never runs.
      {u"loader_forged.dll", false, "Invalid signature of loader, contact help@test", false},
      {u"loader_tampered.dll", false, "Invalid signature of loader, contact help@test", false},
      {u"loader_no_render.dll", false, "", true},  // signed, but an export is missing
  };
  WString dir = ScratchDir();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.file));
    LoaderLog log(dir);
    GameLoader loader(TestLists(), u"", &FakeClock);
    loader.State().loaderFile = CopyLoader(dir, c.file, Format(u"case%d.lod", n++));
    EXPECT_EQ(loader.LoadLoader(), c.loads);
    EXPECT_EQ(loader.Loaded(), c.loads);
    EXPECT_EQ(ToUtf8(loader.State().errorText), c.error);
    std::vector<std::string> lines = log.Lines();
    EXPECT_EQ(!Only(lines, "attach").empty(), c.attaches);
    if (!c.attaches) {
      EXPECT_TRUE(lines.empty());
    }
    EXPECT_EQ(!Only(lines, "create").empty(), c.loads);
    loader.ReleaseLoader();
    EXPECT_EQ(Only(log.Lines(), "detach").size(), c.attaches ? 1u : 0u);
  }
}

TEST(LoaderTrust, AFileOpenForWritingIsNotLoaded) {
  WString dir = ScratchDir();
  LoaderLog log(dir);
  GameLoader loader(TestLists(), u"", &FakeClock);
  loader.State().loaderFile = CopyLoader(dir, u"loader_signed.dll", u"zarvo3d.lod");
  // Someone is writing it: what was checked might not be what is loaded.
  HANDLE writer = CreateFileW(reinterpret_cast<const wchar_t*>(loader.State().loaderFile.Str()), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  // The writer's handle shares reading and writing, so the refusal comes from the loader's side
  // and not from the sharing mode chosen above.
  EXPECT_FALSE(loader.LoadLoader());
  EXPECT_TRUE(log.Lines().empty());
  CloseHandle(writer);
  // The same object succeeds once the writer is gone, so a refusal for this reason must not stick.
  EXPECT_TRUE(loader.LoadLoader());
  loader.ReleaseLoader();
}

TEST(LoaderCalls, CreateThenSetupInOrderWithThePluginVersionMark) {
  WString dir = ScratchDir();
  LoaderLog log(dir);
  // Passing null deletes the variable instead of leaving it empty.
  SetEnvironmentVariableW(L"[MICRO-CLIENT]", nullptr);
  GameLoader loader(TestLists(), u"", &FakeClock);
  loader.State().loaderFile = CopyLoader(dir, u"loader_signed.dll", u"zarvo3d.lod");
  loader.AddGameParameter(u"param1", u"server=s1");
  // The outer bars go and the version mark is added, giving "a|b|pluginver|0x00010004". The next
  // foaparam, x, has no bars and arrives unchanged.
  loader.AddGameParameter(u"param2", u"foaparam=|a|b||");
  loader.AddGameParameter(u"param3", u"foaparam=x");
  // Without an equals sign the pair's own name is used, so the loader gets param4 with the value
  // plain.
  loader.AddGameParameter(u"param4", u"plain");
  // An empty name ends the list: neither this pair nor param5 after it reaches the loader.
  loader.AddGameParameter(u"", u"stops here");
  loader.AddGameParameter(u"param5", u"never=1");
  ASSERT_TRUE(loader.LoadLoader());
  // The module is marked as this host's while loaded.
  WString owner;
  // The variable's name holds the module handle in hex, cut to 32 bits by unsigned long: a module
  // at 0x10000000 gives [ZarvoLoader-10000000].
  EXPECT_TRUE(GetEnv(Format(u"[ZarvoLoader-%lx]", (unsigned long)uintptr_t(loader.State().module)), owner));
  EXPECT_EQ(ToUtf8(owner), ToUtf8(loader.State().loaderFile));
  loader.ReleaseLoader();
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                             "attach demo",
                             "create 0 [] [] [] 1",
                             "setup [server] [s1]",
                             "setup [foaparam] [a|b|pluginver|0x00010004]",
                             "setup [foaparam] [x]",
                             "setup [param4] [plain]",
                             "detach",
                         }));
  // The environment outlasts the test, so the variable removed at the start gets a value again.
  SetEnv(u"[MICRO-CLIENT]", u"00000001");
}

TEST(LoaderBlockList, ListedLoaderIsUnloadedWithTheListsText) {
  WString dir = ScratchDir();
  WString path = CopyLoader(dir, u"loader_signed.dll", u"zarvo3d.lod");
  Digest digest = FileMd5(path);
  std::string record;
  // A list record starts with the 16 digest bytes, made of four words with the low byte first.
  for (_dword word : {digest.mA, digest.mB, digest.mC, digest.mD})
    for (int i = 0; i < 4; ++i) record += char(word >> (8 * i));
  std::u16string text = u"Withdrawn build";
  std::string listed = record;
  // Next come the text length in UTF-16 units, as four bytes, and the text with two bytes a unit.
  // "Withdrawn build" has 15 units, so the record is 16 + 4 + 30 = 50 bytes.
  for (int i = 0; i < 4; ++i) listed += char(text.size() >> (8 * i));
  for (char16_t c : text) {
    listed += char(c & 0xFF);
    listed += char(c >> 8);
  }
  CreateDirectoryTree(dir + u"\\site");
  ASSERT_TRUE(ZarvoTest::WriteBytes(dir + u"\\site\\bl", listed));
  // One byte short of a digest: a cut-off list must match nothing and leave the loader running.
  ASSERT_TRUE(ZarvoTest::WriteBytes(dir + u"\\site\\short", record.substr(0, 15)));
  TestServer server;
  std::string root = ZarvoTest::ServerPath(ToUtf8(dir + u"\\site"));
  ASSERT_TRUE(server.Start({"--root", root}));

  struct Case {
    const char* list;
    bool rejected;
    const char* error;
  } cases[] = {{"/files/short", false, ""}, {"/files/bl", true, "Withdrawn build"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    LoaderLog log(dir);
    GameLoader loader(TestLists(), FromUtf8(server.Url(c.list)), &FakeClock);
    loader.State().loaderFile = path;
    ASSERT_TRUE(loader.LoadLoader());
    // The list arrives after LoadLoader has returned, so CheckBlockList has to wait until progress
    // reads 1.0. The short list reaches that value too.
    ASSERT_TRUE(WaitUntil([&] { return loader.State().blockListProgress.load() == 1.0f; }));
    EXPECT_EQ(loader.CheckBlockList(), c.rejected);
    EXPECT_EQ(loader.State().rejected, c.rejected);
    EXPECT_EQ(loader.Loaded(), !c.rejected);
    EXPECT_EQ(ToUtf8(loader.State().errorText), c.error);
    // Read before ReleaseLoader, so a detach here proves that CheckBlockList itself unloaded the
    // module.
    EXPECT_EQ(Only(log.Lines(), "detach").size(), c.rejected ? 1u : 0u);
    // A rejected loader is not loaded again.
    if (c.rejected) {
      EXPECT_FALSE(loader.PollLoaderDownload());
    }
    loader.ReleaseLoader();
  }
}

TEST(LoaderFile, LockedFileGetsThePrivateNameAndGoesAtRelease) {
  WString dir = ScratchDir();
  std::string bytes = "loader bytes " + std::string(500, 'q');
  CreateDirectoryTree(dir + u"\\site");
  ASSERT_TRUE(ZarvoTest::WriteBytes(dir + u"\\site\\zarvo3d.lod", bytes));
  ASSERT_TRUE(ZarvoTest::WriteBytes(dir + u"\\zarvo3d.lod", "old copy in use"));
  TestServer server;
  ASSERT_TRUE(server.Start({"--root", ZarvoTest::ServerPath(ToUtf8(dir + u"\\site"))}));
  // Share mode 0 shuts out other opens, even for reading, so the cached copy can be neither
  // checked nor replaced.
  HANDLE lock = CreateFileW(reinterpret_cast<const wchar_t*>((dir + u"\\zarvo3d.lod").Str()), GENERIC_READ, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);

  GameLoader loader(TestLists(), u"", &FakeClock);
  loader.State().loaderFile = dir + u"\\zarvo3d.lod";
  loader.SetLoaderSource(FromUtf8(server.Url("/files/zarvo3d.lod")), DigestToText(Md5(bytes.data(), bytes.size())));
  EXPECT_FALSE(loader.CheckCachedLoader());
  // The download runs beside the test; polling goes on until the call reports that the file is in
  // place.
  ASSERT_TRUE(WaitUntil([&] { return loader.PollLoaderDownload(); }));
  // The private name adds the thread id as eight hex digits: thread 0x1a4 would give
  // zarvo3d-000001a4.lod.
  WString expected = Format(u"%ls\\zarvo3d-%.8x.lod", dir, _dword(GetCurrentThreadId()));
  EXPECT_EQ(ToUtf8(loader.State().loaderFile), ToUtf8(expected));
  EXPECT_TRUE(loader.State().deleteAtExit);
  EXPECT_EQ(ReadAllBytes(expected), bytes);
  loader.ReleaseLoader();
  EXPECT_FALSE(FileExists(expected));
  // The lock must go before the next check, which could not open the file otherwise.
  CloseHandle(lock);
  EXPECT_EQ(ReadAllBytes(dir + u"\\zarvo3d.lod"), "old copy in use");
}

// The core's side of the game window, as far as these tests need it: the
// view is the main window's, and what its procedure hands on is recorded.
class ViewEvents : public NoClientEvents {
 public:
  explicit ViewEvents(Win32MainWindow& main) : mMain(main) {}
  WindowHandle GameViewNeeded(WindowHandle parent, _long width, _long height) override {
    return mMain.CreateGameView(parent, width, height);
  }
  bool MainWindowEvent(const MainEvent& event, LParam&) override {
    if (event.kind == MainEventKind::PageCommand && event.text)
      invokes.push_back((event.window == mMain.Record()->window ? "main " : "view ") + ToUtf8(event.text));
    if (event.kind == MainEventKind::Destroyed && game) game->GameWindowGoing(event.window);
    return false;
  }
  GameRole* game = nullptr;
  std::vector<std::string> invokes;

 private:
  Win32MainWindow& mMain;
};

class GameSession : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = ScratchDir();
    config.title = u"game host";
    mainRole.Connect(events);
    ASSERT_TRUE(mainRole.Create(config, 0, 0, 480, 360));
    host = static_cast<HWND>(config.mainWindow.window);
    ShowWindow(host, SW_SHOW);
    other = MakeHost(L"elsewhere", 500);
    ASSERT_TRUE(host && other);
  }
  void TearDown() override {
    DestroyWindow(host);
    DestroyWindow(other);
    PumpMessages();
  }
  WString dir;
  LauncherHost launcher;
  LauncherConfig& config = launcher.config;
  Win32MainWindow mainRole;
  ViewEvents events{mainRole};
  HWND host = nullptr, other = nullptr;
};

TEST_F(GameSession, DirectGameRunsTheLoaderFrameByFrameAndTellsItAboutFocus) {
  LoaderLog log(dir);
  config.loaderPath = CopyLoader(dir, u"loader_signed.dll", u"game.lod");
  config.loaderArgs.Append(u"server=demo1");
  config.loaderArgs.Append(u"plain");  // an empty name: setup stops here
  config.loaderArgs.Append(u"late=1");
  config.appName = u"";
  Win32Game game(config, NoMessageLoop(), TestLists(), u"", &FakeClock);
  game.Connect(events);
  events.game = &game;
  game.PrepareDirectGame(config);
  HWND window = static_cast<HWND>(game.ShowGameWindow(host));
  ASSERT_TRUE(window);
  EXPECT_EQ(GetParent(window), host);
  // The main window's class and procedure: what is sent to the game window
  // reaches the core, as the loader's own page commands will.
  wchar_t name[64];
  GetClassNameW(window, name, 64);
  EXPECT_STREQ(name, L"Zarvo Main Window");
  EXPECT_EQ(events.invokes, (std::vector<std::string>{"view pluginok"}));
  RECT area;
  GetClientRect(window, &area);
  RECT mainArea;
  GetClientRect(host, &mainArea);
  EXPECT_EQ(area.right, mainArea.right);
  EXPECT_EQ(area.bottom, mainArea.bottom);
  EXPECT_TRUE(game.Loader().Loaded());
  SetFocus(window);
  for (int i = 0; i < 3; ++i) {
    sNow += 16;
    PumpMessages();
    game.GameTick();
  }
  EXPECT_TRUE(game.Loader().State().firstFrameShown);
  SetFocus(host);  // the frame around the game: no message
  game.GameTick();
  SetFocus(other);
  game.GameTick();
  SetFocus(window);
  game.GameTick();
  EXPECT_EQ(game.SendLoaderMessage(1091, 1, 0), 1092);
  std::vector<std::string> lines = log.Lines();
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 7),
            (std::vector<std::string>{"attach demo", "create 1 [] [] [] 1", "setup [server] [demo1]", "update",
                                      "render", "update", "render"}));
  EXPECT_EQ(Only(lines, "message"), (std::vector<std::string>{"message 6 0 0", "message 6 1 0", "message 1091 1 0"}));
  // The demo scene is on the window: sky blue at the top.
  Capture shot(window);
  shot.Save(ZarvoTest::BuildDir() + u"\\tests\\game_session_demo.bmp");
  EXPECT_EQ(shot.At(2, 2), 0x285AA0u);

  // The main window follows its size; the game window follows the main
  // window's client area (the core's size row).
  game.FitGameWindow(300, 200);
  GetClientRect(window, &area);
  EXPECT_EQ(area.right, 300);
  EXPECT_EQ(area.bottom, 200);

  // Hidden for a page of the title bar (the focus goes), shown and focused
  // again by the game item.
  game.SetGameWindowShown(false);
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_NE(GetFocus(), window);
  game.SetGameWindowShown(true);
  game.FocusGameWindow();
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(GetFocus(), window);

  DestroyWindow(host);  // its end takes the game window and, first, the loader
  host = nullptr;
  EXPECT_FALSE(game.Loader().Loaded());
  EXPECT_EQ(game.GameWindowHandle(), nullptr);
  EXPECT_EQ(Only(log.Lines(), "delete").size(), 1u);
}

namespace {

// Global because a timer callback gets no user pointer; it must be set before the timer starts.
WString sRenderLog;
// Ends the game's message loop once the loader has drawn its logged frames.
void CALLBACK QuitWhenRendered(HWND, UINT, UINT_PTR, DWORD) {
  if (Only(LogLines(sRenderLog), "render").size() >= 3) PostQuitMessage(0);
}

}  // namespace

TEST_F(GameSession, GameWindowStepRunsTheGameFromTheMessageLoopAndRefreshReloadsIt) {
  LoaderLog log(dir);
  sRenderLog = log.path;
  Win32Desktop desktop;
  desktop.Fill(launcher.parts);
  config.mcType = McType::Game;
  config.loaderPath = CopyLoader(dir, u"loader_signed.dll", u"game.lod");
  Win32Game game(config, desktop, TestLists(), u"");
  game.Connect(events);
  launcher.parts.game = &game;
  game.PrepareDirectGame(config);
  UINT_PTR timer = SetTimer(nullptr, 0, 20, &QuitWhenRendered);
  game.RunGameWindow(config, nullptr);
  KillTimer(nullptr, timer);
  EXPECT_EQ(game.GameLoopsRun(), 1u);
  HWND window = static_cast<HWND>(game.GameWindow());
  ASSERT_TRUE(window);
  EXPECT_EQ(GetParent(window), host);
  EXPECT_TRUE(game.GameRunning());
  EXPECT_EQ(Only(log.Lines(), "render").size(), 3u);

  // Refresh of a game started by the script: unloaded and loaded again in
  // the same window.
  game.RefreshDirectGame(config);
  EXPECT_TRUE(game.Loader().Loaded());
  EXPECT_EQ(game.GameWindow(), window);
  std::vector<std::string> lines = log.Lines();
  EXPECT_EQ(Only(lines, "create").size(), 2u);
  EXPECT_EQ(Only(lines, "delete").size(), 1u);
  EXPECT_EQ(Only(lines, "attach").size(), 2u);
  game.DestroyGameWindow();
  EXPECT_FALSE(game.GameRunning());
}

TEST_F(GameSession, LoadingScreenShowsTheProgressAndARefusal) {
  LoaderLog log(dir);
  config.loaderPath = CopyLoader(dir, u"loader_unsigned_b.dll", u"game.lod");
  Win32Game game(config, NoMessageLoop(), TestLists(), u"", &FakeClock);
  game.Connect(events);
  game.PrepareDirectGame(config);
  HWND window = static_cast<HWND>(game.ShowGameWindow(host));
  ASSERT_TRUE(window);
  EXPECT_FALSE(game.Loader().Loaded());
  EXPECT_EQ(ToUtf8(game.Loader().State().errorText), "Invalid loader, contact help@test");
  EXPECT_TRUE(log.Lines().empty());
  PumpMessages();
  RECT r;
  GetClientRect(window, &r);
  int cx = (r.right - 2) / 2, cy = (r.bottom - 2) / 2;

  // Refused: the percentage reads 100 and the error text is under the image.
  // (The fake clock stands still, so every capture shows the same frame of
  // the animation.)
  game.RunGameFrame();
  Capture refused(window);
  refused.Save(ZarvoTest::BuildDir() + u"\\tests\\game_loading_refused.bmp");
  EXPECT_EQ(refused.At(3, 3), 0x111111u);

  // Downloading: a percentage, no error text.
  game.Loader().State().downloadProgress = 0.5f;
  game.RunGameFrame();
  Capture half(window);
  half.Save(ZarvoTest::BuildDir() + u"\\tests\\game_loading_half.bmp");
  game.Loader().State().downloadProgress = 0.0f;
  game.RunGameFrame();
  Capture none(window);
  EXPECT_EQ(half.At(3, 3), 0x111111u);
  EXPECT_GT(refused.Bright(0, 0, r.right, r.bottom), half.Bright(0, 0, r.right, r.bottom) + 50);
  int changed = 0, low = r.bottom, high = 0;
  for (int y = 0; y < r.bottom; ++y)
    for (int x = 0; x < r.right; ++x)
      if (half.At(x, y) != none.At(x, y)) {
        ++changed;
        low = std::min(low, y);
        high = std::max(high, y);
      }
  EXPECT_GT(changed, 5);  // " 50%" against "  0%"
  EXPECT_GE(low, cy);     // the text sits in the image, below the middle
  EXPECT_GT(cx, 0);
  game.DestroyGameWindow();
  EXPECT_FALSE(IsWindow(window));
}

TEST(PlatformHelper, ConnectsAndSendsTheMessageLayout) {
  WString dir = ScratchDir();
  WString path = dir + u"\\helper.log";
  SetEnv(u"ZARVO_HELPER_LOG", path);
  LauncherHost launcher;
  LauncherConfig& config = launcher.config;
  Win32Game game(config, NoMessageLoop(), TestLists(), u"", &FakeClock);
  EXPECT_FALSE(game.SendPlatformMessage(config, 1, 2, u"a", u"b"));  // no client yet
  ASSERT_TRUE(game.CreatePlatformClient(config, u"room=7"));
  EXPECT_EQ(LogLines(path), (std::vector<std::string>{"create", "slot0", "slot5 1", "slot1 [room=7]"}));
  ASSERT_TRUE(game.SendPlatformMessage(config, 7, 9, u"ab", u"xyz"));
  std::string sent = ReadAllBytes(path + u".msg");
  ASSERT_EQ(sent.size(), 2u * (2 + 3 + 12) + 8);
  const char head[] = {3, 0, 0, 0, 17, 0, 0, 0, 9, 0, 0, 0, 7, 0, 0, 0, 2, 0, 'a', 'b', 3, 0, 'x', 'y', 'z', 0};
  EXPECT_EQ(sent.substr(0, sizeof head), std::string(head, sizeof head));
  EXPECT_EQ(sent.substr(sizeof head), std::string(sent.size() - sizeof head, '\0'));
  std::u16string hundred(100, u'h');
  ASSERT_TRUE(game.SendPlatformMessage(config, 1, 1, reinterpret_cast<const _char*>(hundred.c_str()), u""));
  sent = ReadAllBytes(path + u".msg");
  EXPECT_EQ(sent[16], 63);
  EXPECT_EQ(sent.size(), 2u * (63 + 12) + 8);
}

namespace {

// The start page's pairs as the core hands them to the parameter wait; the
// core's part of the wait (reload, hold, quit, downloads) is tested natively.
struct WaitFixture {
  LauncherHost launcher;
  LauncherConfig& config = launcher.config;
  MessageLoop loop;
  Array<PageParameter> pairs;
  WString url = u"http://game.example/play";
  Win32Game game{config, loop, TestLists(), u"", &FakeClock};
  WaitFixture() {
    config.useCurrentPath = true;
    config.appTimeout = 3000;
  }
  void Add(const _char* name, const _char* value) { pairs.Append(PageParameter{name, value}); }
  GameParameterVerdict Read() { return game.ReadGameParameters(pairs, url); }
};

}  // namespace

TEST(GameParameterWait, CompletePairsStartTheGameWithTheirSourceAndParameters) {
  Array<PageParameter> offered;
  {
    WaitFixture f;
    f.Add(u"libmd5", u"0123456789abcdef0123456789abcdef");
    f.Add(u"liburl", u"http://cdn.example/zarvo3d.lod");
    f.Add(u"param1", u"server=s1");
    f.Add(u"param2", u"cdnip=10.0.0.1 | 10.0.0.2");
    f.Add(u"other", u"x=1");
    EXPECT_EQ(f.Read(), GameParameterVerdict::Complete);
    LoaderState& s = f.game.Loader().State();
    EXPECT_EQ(ToUtf8(s.sourceUrl), "http://cdn.example/zarvo3d.lod");
    EXPECT_EQ(ToUtf8(s.expectedDigest), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(ToUtf8(s.loaderFile), ToUtf8(GetCurrentDir()) + "\\zarvo3d.lod");
    ASSERT_EQ(s.parameterNames.Length(), 2u);
    EXPECT_EQ(ToUtf8(s.parameterNames[0]), "server");
    EXPECT_EQ(ToUtf8(s.parameterValues[0]), "s1");
    EXPECT_EQ(ToUtf8(s.parameterNames[1]), "cdnip");
    ASSERT_EQ(s.hosts.Length(), 2u);
    EXPECT_EQ(ToUtf8(s.hosts[1]), "10.0.0.2");
    offered = f.pairs;
  }

  // A loader file named by the script is used instead of the page's (one
  // configuration at a time).
  WaitFixture local;
  WString dir = ScratchDir();
  local.config.loaderPath = CopyLoader(dir, u"loader_signed.dll", u"mine.lod");
  local.pairs = offered;
  EXPECT_EQ(local.Read(), GameParameterVerdict::Complete);
  EXPECT_EQ(ToUtf8(local.game.Loader().State().sourceUrl), "local:\\\\" + ToUtf8(local.config.loaderPath));
  EXPECT_EQ(ToUtf8(local.game.Loader().State().expectedDigest), "");
}

TEST(GameParameterWait, TooFewPairsTimeOutIntoAReloadOrBackToTheFrame) {
  for (bool frameUrl : {false, true}) {
    SCOPED_TRACE(frameUrl);
    WaitFixture f;
    if (frameUrl) f.config.frameUrls.Append(u"http://game.example/");
    f.Add(u"libmd5", u"abc");  // one element counts as none
    EXPECT_EQ(f.Read(), GameParameterVerdict::KeepWaiting);
    sNow += 3000;
    EXPECT_EQ(f.Read(), GameParameterVerdict::KeepWaiting);
    sNow += 1;
    EXPECT_EQ(f.Read(), frameUrl ? GameParameterVerdict::Abandoned : GameParameterVerdict::ReloadPage);
  }
  // A location switch or the clean-up between stages starts the wait
  // afresh: a start time left from the page before never reloads the next
  // page at once.
  {
    WaitFixture f;
    f.Add(u"libmd5", u"abc");
    EXPECT_EQ(f.Read(), GameParameterVerdict::KeepWaiting);
    sNow += 5000;
    f.game.ResetParameterWait();
    EXPECT_EQ(f.Read(), GameParameterVerdict::KeepWaiting);
    sNow += 3000;
    EXPECT_EQ(f.Read(), GameParameterVerdict::KeepWaiting);
    sNow += 1;
    EXPECT_EQ(f.Read(), GameParameterVerdict::ReloadPage);
  }
  // Pairs without a loader address wait without a time limit.
  WaitFixture f;
  f.Add(u"libmd5", u"abc");
  f.Add(u"param1", u"x=1");
  EXPECT_EQ(f.Read(), GameParameterVerdict::KeepWaiting);
  sNow += 100000;
  EXPECT_EQ(f.Read(), GameParameterVerdict::KeepWaiting);
}

// An installation the browser's virtualised store kept is copied into the
// data folder; its desktop shortcut comes only when the script asked for
// shortcuts (createShortcut), as every shortcut of the client.
TEST(VirtualStoreCopy, CopiesTheInstallationAndMakesTheShortcutOnlyWhenAsked) {
  WString data = ScratchDir() + u"\\data";
  WString store = Format(u"%ls\\AppData\\Local\\Microsoft\\Windows\\Temporary Internet Files\\Virtualized\\%ls",
                         GetUserProfileDir(), data.Left(1) + data.SubString(2));
  ASSERT_TRUE(CreateDirectoryTree(store));
  ASSERT_TRUE(ZarvoTest::WriteBytes(store + u"\\install.inf", "kept"));
  WString desktop = GetDesktopDir();
  ASSERT_FALSE(desktop.Empty());
  for (bool enabled : {false, true}) {
    SCOPED_TRACE(enabled);
    WString title = enabled ? u"Zarvo shortcut asked" : u"Zarvo shortcut not asked";
    WString link = Format(u"%ls\\%ls.lnk", desktop, title);
    DeleteFileW(reinterpret_cast<const wchar_t*>(link.Str()));
    MigrateFromVirtualStore(u"zarvotest", data, store, title, enabled);
    EXPECT_EQ(ReadAllBytes(data + u"\\install.inf"), "kept");
    EXPECT_EQ(FileExists(link), enabled);
    DeleteFileW(reinterpret_cast<const wchar_t*>(link.Str()));
  }
}
