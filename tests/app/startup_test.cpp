// Start-up and shutdown in process: the order of the steps, "config.lua"
// then "launcher.lua" (files here: this program carries no built-in script),
// abort, the data folder with "install.inf" and the "data" rule, "mc.cfg"
// logging with its files, "mcconfig.ini" and the command line.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/compress.h"
#include "core/file.h"
#include "core/format.h"
#include "core/log.h"
#include "core/system.h"
#include "client/app_platform.h"
#include "client/self_copy.h"
#include "client/settings_files.h"
#include "client/startup.h"
#include "client/startup_rules.h"
#include "launcher/frames.h"
#include "script/application.h"
#include "tests/core/test_util.h"
#include "tests/launcher/fake_windows.h"

#ifdef _WIN32
#include <windows.h>
#endif

using namespace Zarvo;
using ZarvoTest::U8;

namespace {

// Runs the whole client inside the test process, with scripts written to a scratch folder and the
// parts replaced by doubles. The doubles and the trace log write into one event list through
// Event, so a test can check the order of steps across all of them. Launcher writes the script,
// Run builds a client on the current configuration and runs it to its end, and the results are
// read from the events, the configuration and the disk. A test that runs the client again must
// call StartAfresh first and go back to the start folder, since a run may move to its data folder.
// The later tests call the settings, copy and rule functions directly.
std::vector<std::string>* sEvents = nullptr;
// Does nothing while no fixture is alive, since sEvents is null then.
void Event(const std::string& e) {
  if (sEvents) sEvents->push_back(e);
}

// The window system of the launcher tests, telling the same event list.
class EventWindows : public ZarvoTest::FakeWindows {
 public:
  bool CreateFrameWindow(FrameWindow& frame, const _char* title, _long x, _long y, _long width, _long height,
                         _dword type) override {
    bool made = FakeWindows::CreateFrameWindow(frame, title, x, y, width, height, type);
    Event("create " + std::to_string(width) + "x" + std::to_string(height));
    if (made) mSlots[frame.window] = "frame" + std::to_string(frame.slot);
    return made;
  }
  void ShowAndUpdate(WindowHandle w) override {
    FakeWindows::ShowAndUpdate(w);
    Event("show " + Slot(w));
  }
  void HideWindow(WindowHandle w) override {
    FakeWindows::HideWindow(w);
    Event("hide " + Slot(w));
  }
  void DestroyWindowHandle(WindowHandle w) override {
    Event("destroy " + Slot(w));
    FakeWindows::DestroyWindowHandle(w);
  }
  void DrawProgressBar(FrameWindow& frame, const FrameProgressBar& bar) override {
    Event("progress " + std::to_string(int(bar.fraction * 100 + 0.5f)));
  }
  void PrepareFrame(FrameWindow& frame) override { Event("prepare " + Slot(frame.window)); }
  void SetProgramIcon(WindowHandle) override { Event("icon"); }
  void SetWindowTitle(WindowHandle, const _char* title) override { Event("caption " + U8(title)); }
  void ShowError(WindowHandle, const _char* text, const _char* caption) override {
    Event("error box " + U8(caption) + ": " + U8(text));
  }
  std::string Slot(WindowHandle w) {
    auto it = mSlots.find(w);
    return it == mSlots.end() ? "window" : it->second;
  }
  // The stages' loop: the user quits at once; a loop with idle work runs it
  // until it says stop (or, waiting for what never comes, quits too).
  bool Run(WindowHandle w, IdleRoutine idle, void* user, bool shortSleep, IdlePending = nullptr) override {
    Event(std::string("loop ") + Slot(w) + (shortSleep ? " short" : ""));
    if (idle) {
      for (int i = 0; i < 1000; ++i) {
        if (!idle(10, user)) return true;
        SleepMs(1);
      }
    }
    if (client) client->state.exitState = ExitState::AtOnce;
    return true;
  }
  std::map<WindowHandle, std::string> mSlots;
  Client* client = nullptr;
};

// The pages, game, updates and plug-ins of the step-order test, telling what
// is asked of them.
class EventParts : public PagesRole, public GameRole, public UpdatesRole, public PluginsRole {
 public:
  bool IsNpapiInstalled() override { return Event("npapi?"), false; }
  void InstallNpapi() override { Event("install npapi"); }
  bool IsControlInstalled() override { return Event("control?"), true; }
  void InstallControl() override { Event("install control"); }
  bool CheckIntegrity(WString&) override { return Event("integrity"), true; }
  bool CheckForUpgrade(LauncherConfig&) override { return Event("upgrade check"), false; }
  // On its own thread: it only leaves a mark.
  void MigrateFromVirtualStore(const MigrationJob& job) override {
    migratedApp = U8(job.appName);
    migrated = true;
  }
  void NavigateStartPage(const _char* url) override { Event("navigate " + U8(url)); }
  void StartHallDownload(LauncherConfig& c) override { Event("hall " + U8(c.hallUrl)); }
  void ClearPageAddress() override { Event("clear address"); }
  void StopPendingDownload() override { Event("stop download"); }
  void FreeStagePages() override { Event("free pages"); }
  void ReleaseLoader() override { Event("release loader"); }
  void DestroyGameWindow() override { Event("destroy game window"); }
  void ReturnStartPageToFrame() override { Event("page back to frame"); }
  void DestroyAll() override { Event("destroy pages"); }
  void ReleaseEngine() override { Event("com"); }

  void Fill(ClientParts& parts) {
    parts.pages = this;
    parts.game = this;
    parts.updates = this;
    parts.plugins = this;
  }
  std::atomic<bool> migrated{false};
  std::string migratedApp;
};

// Log lines join the same list as the doubles' events, which lets a test place a message between
// two steps.
void TraceToEvents(const _char* text, void*, bool) { Event(U8(text)); }

class StartupTest : public ::testing::Test {
 protected:
  StartupTest() : mSavedDir(GetCurrentDir()) {
    mRoot = ZarvoTest::ScratchDir();
    mStart = mRoot + u"\\start";
    CreateDirectoryTree(mStart);
    SetCurrentDir(mStart);
#ifndef _WIN32
    // The profile folder of the POSIX build is $HOME.
    const char* home = std::getenv("HOME");
    mSavedHome = home ? home : "";
    std::string h = U8(mRoot + u"\\home");
    for (char& c : h)
      if (c == '\\') c = '/';
    CreateDirectoryTree(mRoot + u"\\home");
    setenv("HOME", h.c_str(), 1);
#endif
    // A name of this test's own, so the profile's folder is ours alone.
    mAppName = FromUtf8("zarvotest-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    mProfileFolder = Format(u"%ls\\zarvo\\%ls", GetUserProfileDir(), mAppName);
    DeleteDirectoryTree(mProfileFolder);
    mWindows.Fill(mParts);
    sEvents = &mEvents;
    mSavedLog = Log().mTrace;
    mSavedError = Log().mError;
    Log().mTrace = {TraceToEvents, nullptr};
    Log().mTimestamp = false;
    StartAfresh();
  }
  ~StartupTest() override {
    CloseLogFiles();
    Log().mTrace = mSavedLog;
    Log().mError = mSavedError;
    Log().mTimestamp = true;
    sEvents = nullptr;
    mHost.reset();
    SetCurrentDir(mSavedDir);
    DeleteDirectoryTree(mProfileFolder);
#ifndef _WIN32
    setenv("HOME", mSavedHome.c_str(), 1);
#endif
  }

  void Write(const WString& path, const std::string& bytes) { ASSERT_TRUE(ZarvoTest::WriteBytes(path, bytes)); }
  // "launcher.lua" in the start directory: this test's name, then the body.
  void Launcher(const std::string& body) {
    Write(mStart + u"\\launcher.lua", "_launcher.appName = '" + U8(mAppName) +
                                           "'\n_launcher:addWebWindow(1, 1, 10, 10, 'http://start/', 2, true)\n" +
                                           body);
  }
  // One run of the client on this test's parts; its state stays readable.
  int Run(const _char* commandLine = u"") {
    mHost->parts = mParts;
    mClient.reset(new Client(*mHost));
    mWindows.client = mClient.get();
    int code = RunClient(*mClient, commandLine);
    mWindows.client = nullptr;
    EXPECT_EQ(GetScriptManager(), nullptr);  // released in every case
    return code;
  }
  // Another run of the client in this test: the defaults again (one
  // configuration may exist at a time); each run has a client of its own.
  void StartAfresh() {
    mClient.reset();
    mHost.reset();
    mHost.reset(new LauncherHost());
  }
  ClientState& App() { return mClient->state; }
  bool Happened(const std::string& event) const {
    for (const std::string& e : mEvents)
      if (e == event) return true;
    return false;
  }
  static std::string Key(const WString& path) {
    std::string s = U8(path);
    for (char& c : s) c = c == '/' ? '\\' : char(std::tolower(static_cast<unsigned char>(c)));
    while (!s.empty() && s.back() == '\\') s.pop_back();
    return s;
  }

  EventWindows mWindows;
  ClientParts mParts;
  std::unique_ptr<LauncherHost> mHost;
  std::unique_ptr<Client> mClient;
  std::vector<std::string> mEvents;
  WString mSavedDir, mRoot, mStart, mAppName, mProfileFolder;
  std::string mSavedHome;
  LogTarget mSavedLog, mSavedError;

};

}  // namespace

TEST_F(StartupTest, StepsInOrder) {
  Write(mStart + u"\\config.lua", "print('config.lua', _launcher.typestr)");
  Launcher(R"(
    print('launcher.lua', _launcher.appName)
    _launcher:newFrameWin(6, "progress", 0, 0, 550, 275, 1)
    _launcher:addProgressBar(0, 283, 162, 165, 14, "", 0xffffff, 14, 1, "", "", 6)
    _launcher:addWebWindow(446, 284, 680, 370, "http://start/", 2, true)
    _launcher:download("http://hall/hall.exe", "-x", "Software\\Zarvo\\NoSuchKey")
  )");
  EventParts parts;
  parts.Fill(mParts);
  mHost->config.title = u"the title";

  EXPECT_EQ(Run(u"/arg"), 0);
  const std::vector<std::string> expected = {
      "npapi?", "install npapi", "control?",
      "[KL] Lua ScriptManager Created",
      "create 800x600",
      "config.lua, _Launcher", "[MC] Add page at: http://start/", "launcher.lua, " + U8(mAppName),
      "create 550x275", "[MC] Add page at: http://start/",
      "integrity", "show frame6",
      "upgrade check",
      "loop frame6 short",
      "icon", "caption the title", "navigate http://start/", "hall http://hall/hall.exe",
      "progress 100", "prepare frame0", "destroy frame6",
      "[MC] Show frame window, 0, 0", "show frame0", "loop frame0 short", "[MC] Show frame window return, 0, 0",
      "[MC] Show game window, game stage 0, mc type 1",
      "clear address", "stop download", "free pages", "release loader", "destroy game window",
      "page back to frame", "hide frame0",
      "destroy pages", "npapi?", "destroy frame0", "free pages", "com",
  };
  std::vector<std::string> seen;
  for (const std::string& e : mEvents)
    if (std::find(expected.begin(), expected.end(), e) != expected.end()) seen.push_back(e);
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(parts.migrated);
  EXPECT_EQ(parts.migratedApp, U8(mAppName));  // the worker's own copy of what it needs
  EXPECT_EQ(U8(mHost->config.cmd), "/arg");
  EXPECT_EQ(U8(mHost->config.exeName), U8(GetFileName(GetModulePath())));
  EXPECT_EQ(Key(App().startDirectory), Key(mStart));
  WString marker;
  EXPECT_TRUE(GetEnv(u"[MICRO-CLIENT]", marker) && marker == u"00000001");
  EXPECT_TRUE(GetEnv(u"[ZARVO-3D]", marker) && marker == u"00000000");
  EXPECT_FALSE(FindFrame(mHost->config, 0) || FindFrame(mHost->config, 6));
}

namespace {
// ZARVO_TRACE_STARTUP set to value, or removed for null.
void SetStepTrace(const char* value) {
#ifdef _WIN32
  // Widens character by character, which is right for plain ASCII values only.
  std::wstring wide = value ? std::wstring(value, value + std::strlen(value)) : std::wstring();
  SetEnvironmentVariableW(L"ZARVO_TRACE_STARTUP", value ? wide.c_str() : nullptr);
#else
  if (value) {
    setenv("ZARVO_TRACE_STARTUP", value, 1);
  } else {
    unsetenv("ZARVO_TRACE_STARTUP");
  }
#endif
}
}  // namespace

// The step lines of ZARVO_TRACE_STARTUP: each where its step ends, with its
// time; none without the variable (an empty value counts as none).
TEST_F(StartupTest, StepTraceOnlyWhenAsked) {
  Launcher(R"(
    _launcher:newFrameWin(6, "progress", 0, 0, 550, 275, 1)
    _launcher:addProgressBar(0, 283, 162, 165, 14, "", 0xffffff, 14, 1, "", "", 6)
  )");
  // The table mixes step lines with ordinary events, which pins each step line to its place
  // between them.
  struct Mark {
    const char* text;
    bool step;  // a step line, else an event of the parts
  };
  const Mark marks[] = {
      {"create 800x600", false}, {"launcher frame made", true}, {"create 550x275", false}, {"scripts run", true},
      {"show frame6", false}, {"progress window shown", true}, {"data folder and logging", true},
      {"upgrade check", false}, {"copy step", true}, {"loop frame6 short", false}, {"virtual store", true},
      {"self copy", true}, {"navigate http://start/", false}, {"start page", true}, {"prepare frame0", false},
      {"launcher prepared", true}, {"destroy frame6", false}, {"progress window gone", true},
      {"show frame0", false},
  };
  struct Case {
    const char* value;  // null: not set
    bool traced;
  } cases[] = {{nullptr, false}, {"", false}, {"1", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(not set)");
    // Set just for this run and removed before the checks, so that an ASSERT leaving the test
    // early cannot leave it set for later tests.
    SetStepTrace(c.value);
    mEvents.clear();
    SetCurrentDir(mStart);  // the last run entered its data folder
    StartAfresh();
    EventParts parts;
    parts.Fill(mParts);
    EXPECT_EQ(Run(), 0);
    SetStepTrace(nullptr);

    // Without tracing only the ordinary events are expected. Step lines are still collected below,
    // so an unwanted one makes the lists differ.
    std::vector<std::string> expected, seen;
    for (const Mark& m : marks)
      if (c.traced || !m.step) expected.push_back(m.text);
    const std::string tag = "[MC] Start-up ";
    for (std::string e : mEvents) {
      if (e.compare(0, tag.size(), tag) == 0) {
        // "[MC] Start-up <step> at <n> ms"
        size_t at = e.rfind(" at ");
        // The last " at " is taken, so a step name could hold those letters too. The number starts
        // four characters further on.
        ASSERT_NE(at, std::string::npos) << e;
        EXPECT_GE(std::atoi(e.c_str() + at + 4), 0) << e;
        EXPECT_EQ(e.substr(e.size() - 3), " ms") << e;
        // Cuts the line down to the name: "[MC] Start-up copy step at 3 ms" becomes "copy step",
        // which the table can match.
        e = e.substr(tag.size(), at - tag.size());
      }
      for (const Mark& m : marks)
        if (e == m.text) seen.push_back(e);
    }
    EXPECT_EQ(seen, expected);
  }
}

#ifdef _WIN32
// A finished worker ends the progress window loop's alertable sleep at once:
// the wake is a call queued to the thread that made the waker. (Without it
// the sleep below lasts its whole minute and returns 0.)
TEST(ThreadWaker, EndsTheAlertableSleepOfItsThread) {
  ThreadWaker waker;
  std::thread worker([&waker] { waker.Wake(); });
  // It does not matter which side is first: a call queued before the sleep begins is still pending
  // and ends it at once.
  EXPECT_EQ(SleepEx(60000, TRUE), DWORD(WAIT_IO_COMPLETION));
  worker.join();
}
#endif

// Abort in config.lua does not keep launcher.lua from running. It does prevent the data folder,
// the windows and the loop, and the exit code becomes 1.
TEST_F(StartupTest, AbortStillRunsLauncherScript) {
  Write(mStart + u"\\config.lua", "_launcher:abort()");
  Launcher("print('launcher.lua ran', _launcher.cmd)");
  // 1100 characters, of which the script sees only the first 1023.
  std::u16string line(1100, u'x');
  EXPECT_EQ(Run(line.c_str()), 1);
  EXPECT_TRUE(Happened("launcher.lua ran, " + std::string(1023, 'x')));
  EXPECT_FALSE(Happened("loop frame0 short"));
  EXPECT_FALSE(DirectoryExists(mProfileFolder));  // no data folder chosen
  EXPECT_EQ(Key(GetCurrentDir()), Key(mStart));
  for (const std::string& e : mEvents) EXPECT_EQ(e.find("show "), std::string::npos) << e;
}

TEST_F(StartupTest, CompressedLauncherScript) {
  FileData data;
  std::string text = "_launcher.appName = '" + U8(mAppName) + "'\nprint('packed script')\n";
  ASSERT_TRUE(data.Assign(text.data(), _dword(text.size())));
  ASSERT_TRUE(Compress(data, false));
  ASSERT_TRUE(WriteWholeFile(data.Bytes(), mStart + u"\\launcher.lua", data.Length()));
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(Happened("packed script"));
  EXPECT_TRUE(DirectoryExists(mProfileFolder));
}

// A start-up script that fails ends the start as abort does, after both
// scripts ran: the player gets a box naming file and line, and the error
// log, which "mc.cfg" opens only after the scripts, still receives the
// error. A start without an appName is refused the same way.
TEST_F(StartupTest, StartupScriptErrorsEndTheStart) {
  struct Case {
    const char* name;
    std::string config, launcher;  // launcher: after the test's own appName line
    const char* box;               // the box's text after "A start-up script failed:\r\n"
  } cases[] = {
      {"error in config.lua", "x = 1\nerror('boom')", "print('launcher ran')", "config.lua:2: boom"},
      {"config.lua does not compile", "this is not lua", "print('launcher ran')", "config.lua:1:"},
      {"method that does not exist", "", "print('launcher ran')\n_launcher:noSuchMethod()",
       "launcher.lua:4: attempt to call method 'noSuchMethod' (a nil value)"},
      {"no appName", "", "_launcher.appName = ''\nprint('launcher ran')", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAfresh();
    mEvents.clear();
    SetCurrentDir(mStart);
    DeleteDirectoryTree(mProfileFolder);
    CreateDirectoryTree(mProfileFolder);
    Write(mProfileFolder + u"\\mc.cfg", "mclog");
    Write(mStart + u"\\config.lua", c.config);
    Launcher(c.launcher);
    EXPECT_EQ(Run(), 1);
    EXPECT_TRUE(Happened("launcher ran"));
    EXPECT_FALSE(Happened("loop frame0 short"));
    for (const std::string& e : mEvents) EXPECT_EQ(e.find("show "), std::string::npos) << e;
    std::string box;
    for (const std::string& e : mEvents)
      if (e.rfind("error box ", 0) == 0) box = e;
    const std::string reason =
        c.box ? std::string("A start-up script failed:\r\n") + c.box : "The scripts set no appName";
    if (c.box) {
      EXPECT_EQ(box.rfind("error box " + U8(GetFileName(GetModulePath())) + ": " + reason, 0), 0u) << box;
      WString base = Format(u"%ls\\%ls-mc%d-", mProfileFolder, GetFileName(GetModulePath(), false, false),
                            GetProcessId());
      std::string error = ZarvoTest::ReadAllBytes(base + u"[Error].log");
      CloseLogFiles();
      Log().mTrace = {TraceToEvents, nullptr};
      Log().mError = mSavedError;
      const WString wanted = FromUtf8(c.box);
      EXPECT_NE(error.find(std::string(reinterpret_cast<const char*>(wanted.Str()), wanted.Length() * 2)),
                std::string::npos)
          << "the error log holds the script's error";
    } else {
      EXPECT_NE(box.find(reason), std::string::npos) << box;
      EXPECT_EQ(Key(GetCurrentDir()), Key(mStart));  // no shared "zarvo" folder entered
    }
  }
}

// A marker naming an existing folder wins even over a "data" folder beside the program. That
// folder is used only when it exists and the path is not a system one. useCurrentPath gets it
// without its being there beforehand.
TEST_F(StartupTest, DataFolderRules) {
  struct Case {
    const char* name;
    const _char* startPath;  // under the scratch root
    bool makeData;
    bool useCurrentPath;
    bool marker;  // an install.inf naming an existing folder
    const char* expected;  // "profile", "start data", "marked"
    bool markerWritten;
  } cases[] = {
      {"no data folder", u"\\start", false, false, false, "profile", false},
      {"a data folder", u"\\start", true, false, false, "start data", true},
      {"under Program Files", u"\\Program Files\\Game", true, false, false, "profile", false},
      {"under a windows folder", u"\\WINDOWS\\game", true, false, false, "profile", false},
      {"marked elsewhere", u"\\start", true, false, true, "marked", false},
      {"useCurrentPath", u"\\start", false, true, false, "start data", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAfresh();
    // Removes the marker an earlier row may have left, which would otherwise decide this one.
    DeleteDirectoryTree(mProfileFolder);
    WString start = mRoot + c.startPath;
    DeleteDirectoryTree(start);
    CreateDirectoryTree(start);
    if (c.makeData) CreateDirectoryTree(start + u"\\data");
    WString marked = mRoot + u"\\marked";
    CreateDirectoryTree(marked);
    if (c.marker) {
      CreateDirectoryTree(mProfileFolder);
      // The marker is the bare path as 16-bit units, hence two bytes for each and no terminator.
      Write(mProfileFolder + u"\\install.inf", std::string(reinterpret_cast<const char*>(marked.Str()),
                                                           marked.Length() * 2));
    }
    SetCurrentDir(start);
    // Launcher writes to mStart, so it must follow the folder of this row.
    mStart = start;
    Launcher(c.useCurrentPath ? "_launcher.useCurrentPath = true" : "");
    ASSERT_EQ(Run(), 0);
    std::string expected = std::string(c.expected) == "profile" ? Key(mProfileFolder)
                           : std::string(c.expected) == "marked" ? Key(marked)
                                                                 : Key(start + u"\\data");
    EXPECT_EQ(Key(GetCurrentDir()), expected);
    WString inf = mProfileFolder + u"\\install.inf";
    if (c.markerWritten) {
      WString folder = start + u"\\data";
      // Exactly the path's UTF-16LE code units: no mark, no terminator.
      EXPECT_EQ(ZarvoTest::ReadAllBytes(inf),
                std::string(reinterpret_cast<const char*>(folder.Str()), folder.Length() * 2));
    } else if (!c.marker) {
      // The row with a marker is left out, because there the test itself wrote the file.
      EXPECT_FALSE(FileExists(inf));
    }
  }
}

TEST_F(StartupTest, LocalSwitchFileTurnsOnLogFiles) {
  struct Case {
    const char* name;
    // A string object, since the UTF-16 row holds zero bytes. Its length is given as 2 for the
    // mark plus 5 times 2 for the letters, 12 in all.
    std::string mcCfg;
    const char* debugVariable;  // nullptr: not set
    bool files;
  } cases[] = {
      {"mclog", "mclog\r\n", nullptr, true},
      {"with another switch", "noautoupgrade mclog", nullptr, true},
      {"UTF-16 with a mark", std::string("\xFF\xFEm\0c\0l\0o\0g\0", 12), nullptr, true},
      {"upper case", "MCLOG\r\n", nullptr, false},
      {"second line", "\r\nmclog\r\n", nullptr, false},
      {"debug variable YES", "mclog", "YES", false},  // the console instead
      {"debug variable yes", "mclog", "yes", true},
      {"no file", "", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAfresh();
    SetCurrentDir(mStart);
    // The log names hold the process id, so every row uses the same ones. Deleting the folder
    // keeps an earlier row's log from being taken for this one's.
    DeleteDirectoryTree(mProfileFolder);
    CreateDirectoryTree(mProfileFolder);
    if (!c.mcCfg.empty()) Write(mProfileFolder + u"\\mc.cfg", c.mcCfg);
    // Rows without a value pass an empty string, which keeps the value of an earlier row from
    // carrying over.
    SetEnv(u"[ZARVO-DEBUG]", c.debugVariable ? FromUtf8(c.debugVariable) : WString(u""));
    Launcher("");
    ASSERT_EQ(Run(), 0);
    WString base = Format(u"%ls\\%ls-mc%d-", mProfileFolder, GetFileName(GetModulePath(), false, false),
                          GetProcessId());
    std::string trace = ZarvoTest::ReadAllBytes(base + u"[Trace].log");
    std::string error = ZarvoTest::ReadAllBytes(base + u"[Error].log");
    // Closed before the next row deletes the folder. The log is then pointed back at the event
    // list, since the run had turned it to files.
    CloseLogFiles();
    Log().mTrace = {TraceToEvents, nullptr};
    Log().mError = mSavedError;
    if (!c.files) {
      // ReadAllBytes gives this text when there is no file to read.
      EXPECT_EQ(trace, "<unreadable>");
      continue;
    }
    ASSERT_GE(trace.size(), 2u);
    EXPECT_EQ(trace.substr(0, 2), "\xFF\xFE");
    // Just the UTF-16LE mark: the error log is opened as well, but this run wrote nothing to it.
    EXPECT_EQ(error, "\xFF\xFE");
    WString line = u"[MC] Show frame window, 0, 0\r\n";
    // In the file a line ends with a carriage return and a line feed, and its text is searched as
    // raw UTF-16 bytes.
    EXPECT_NE(trace.find(std::string(reinterpret_cast<const char*>(line.Str()), line.Length() * 2)), std::string::npos);
  }
  SetEnv(u"[ZARVO-DEBUG]", u"");
}

TEST_F(StartupTest, SavedBossKeyIsRead) {
  struct Case {
    std::string bytes;
    _dword key;
    bool enabled;
  } cases[] = {
      {std::string("\x42\x03\0\0\x02\0\0\0", 8), 0x342, true},  // any non-zero byte 4 is enabled
      {std::string("\x42\x03\0\0\x00\0\0\0", 8), 0x342, false},
      {std::string("\x42\x03\0\0\x01\0\0", 7), 0, false},  // short: ignored
  };
  for (const Case& c : cases) {
    StartAfresh();
    SetCurrentDir(mStart);
    CreateDirectoryTree(mProfileFolder);
    Write(mProfileFolder + u"\\mcconfig.ini", c.bytes);
    Launcher("");
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(mHost->config.bossKey, c.key) << c.bytes.size();
    EXPECT_EQ(mHost->config.bossKeyEnabled, c.enabled) << c.bytes.size();
    EXPECT_EQ(ZarvoTest::ReadAllBytes(mProfileFolder + u"\\mcconfig.ini"), c.bytes);  // only read
  }
}

TEST(SettingsFiles, SaveReplacesAndLoadsBack) {
  WString dir = ZarvoTest::ScratchDir();
  WString path = dir + u"\\mcconfig.ini";
  LauncherHost host;
  LauncherConfig& config = host.config;
  config.bossKey = 0x642;  // Ctrl+Alt+B
  config.bossKeyEnabled = true;
  ASSERT_TRUE(ZarvoTest::WriteBytes(path, "old settings, longer than eight bytes"));
#ifdef _WIN32
  ASSERT_TRUE(SetFileAttributesW(reinterpret_cast<const wchar_t*>(path.Str()), FILE_ATTRIBUTE_READONLY));
#endif
  ASSERT_TRUE(SaveSettings(config, path));
  EXPECT_EQ(ZarvoTest::ReadAllBytes(path), std::string("\x42\x06\0\0\x01\0\0\0", 8));
  config.bossKey = 0;
  config.bossKeyEnabled = false;
  ASSERT_TRUE(LoadSettings(config, path));
  EXPECT_EQ(config.bossKey, 0x642u);
  EXPECT_TRUE(config.bossKeyEnabled);
  // A save that cannot be written keeps what is there (here a folder).
  CreateDirectoryTree(dir + u"\\taken\\keep");
  EXPECT_FALSE(SaveSettings(config, dir + u"\\taken"));
  EXPECT_TRUE(DirectoryExists(dir + u"\\taken\\keep"));
  EXPECT_FALSE(LoadSettings(config, dir + u"\\none.ini"));
}

TEST(SettingsFiles, SaveOnAFullOrReadOnlyDiskKeepsThePreviousFileAndSaysSo) {
  struct Case {
    const char* what;
    _qword bytesLeft;  // kNoDiskLimit: read-only instead
  } cases[] = {{"full disk", 0}, {"room for half", 4}, {"read-only", ZarvoTest::kNoDiskLimit}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WString dir = ZarvoTest::ScratchDir();
    WString path = dir + u"\\mcconfig.ini";
    const std::string previous("\x42\x06\0\0\x01\0\0\0", 8);
    ASSERT_TRUE(ZarvoTest::WriteBytes(path, previous));
    LauncherHost host;
    LauncherConfig& config = host.config;
    config.bossKey = 0x441;
    ZarvoTest::LogCapture log;
    {
      ZarvoTest::DiskFault fault = ZarvoTest::DiskFault::Of(c.bytesLeft);
      EXPECT_FALSE(SaveSettings(config, path));
    }
    EXPECT_EQ(ZarvoTest::ReadAllBytes(path), previous);
    EXPECT_EQ(ZarvoTest::FolderListing(dir), "mcconfig.ini");
    EXPECT_EQ(log.Trace(), "[MC] Settings not saved: " + U8(path) + " cannot be written\n");
  }
}

TEST_F(StartupTest, ReadOnlyDataFolderStillStartsAndSaysWhy) {
  Launcher("");
  // Made before the fault begins, so the folder exists and only writing into it fails.
  ASSERT_TRUE(CreateDirectoryTree(mProfileFolder));
  ZarvoTest::DiskFault readOnly = ZarvoTest::DiskFault::ReadOnly();
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(Happened("[MC] Data folder " + U8(mProfileFolder) +
                       " cannot be written: settings, logs and downloads will not be saved"));
  // The launcher frame still comes up.
  EXPECT_TRUE(Happened("[MC] Show frame window, 0, 0"));
  EXPECT_TRUE(Happened("loop frame0 short"));
}

TEST_F(StartupTest, CopyStepsOfAHandOver) {
  // "/delete": the downloaded copy goes, then the client runs on.
  WString downloaded = Format(u"%ls\\%ls[0123456789abcdef0123456789abcdef].exe", mProfileFolder, mAppName);
  Write(downloaded, "new program");
  // Anything else "/delete" names stays, with a line that says why.
  WString settings = mProfileFolder + u"\\mcconfig.ini";
  Write(settings, "[settings]");
  Launcher("_launcher:deleteFile('" + U8(settings) + "')");
  std::string refusing = ZarvoTest::ReadAllBytes(mStart + u"\\launcher.lua");
  for (char& ch : refusing)
    if (ch == '\\') ch = '/';
  Write(mStart + u"\\launcher.lua", refusing);
  {
    ZarvoTest::LogCapture log;
    ASSERT_EQ(Run(), 0);
    EXPECT_NE(log.Error().find("[MC] Refused to delete "), std::string::npos) << log.Error();
  }
  EXPECT_TRUE(FileExists(settings));
  EXPECT_TRUE(Happened("loop frame0 short"));

  StartAfresh();
  mEvents.clear();
  SetCurrentDir(mStart);
  Launcher("_launcher:deleteFile('" + U8(downloaded) + "')");
  std::string script = ZarvoTest::ReadAllBytes(mStart + u"\\launcher.lua");
  for (char& ch : script)
    if (ch == '\\') ch = '/';
  Write(mStart + u"\\launcher.lua", script);
  ASSERT_EQ(Run(), 0);
  EXPECT_FALSE(FileExists(downloaded));
  EXPECT_TRUE(Happened("loop frame0 short"));

  // "/copy" naming a file with the same bytes: nothing to do, the client
  // runs on as usual.
  StartAfresh();
  mEvents.clear();
  SetCurrentDir(mStart);
  std::string self = U8(GetModulePath());
  for (char& ch : self)
    if (ch == '\\') ch = '/';
  Launcher("_launcher:copyTo('  " + self + "  ')");
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(mHost->config.copyMode, CopyMode::Copy);
  EXPECT_TRUE(Happened("loop frame0 short"));
}

TEST_F(StartupTest, UpgradeCopyOnAFullOrReadOnlyDiskKeepsTheOldClient) {
  // The new client cannot write itself over the old path: after its retries
  // the old program is still whole, nothing half-written lies beside it, it
  // says why, and no hand-over back is started.
  struct Case {
    const char* what;
    _qword bytesLeft;  // kNoDiskLimit: read-only instead
  } cases[] = {{"full disk", 0}, {"room for a part", 4096}, {"read-only", ZarvoTest::kNoDiskLimit}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WString dir = ZarvoTest::ScratchDir();
    WString old = dir + u"\\zarvomc.exe";
    // An older copy of this program (these tests, by their version resource).
    const std::string previous = ZarvoTest::ReadAllBytes(GetModulePath()) + "the old client, whole";
    ASSERT_TRUE(ZarvoTest::WriteBytes(old, previous));
    StartAfresh();
    mHost->parts = mParts;
    mHost->config.exeName = u"zarvomc.exe";  // a copy of this client's edition
    ZarvoTest::LogCapture log;
    {
      ZarvoTest::DiskFault fault = ZarvoTest::DiskFault::Of(c.bytesLeft);
      EXPECT_FALSE(ReplaceOldExecutable(mHost->config, *mHost->parts.loop, old));
    }
    EXPECT_EQ(ZarvoTest::ReadAllBytes(old), previous);
    EXPECT_EQ(ZarvoTest::FolderListing(dir), "zarvomc.exe");
    EXPECT_EQ(log.Error(), "[MC] Old client not replaced, it cannot be written: " + U8(old) + "\n");
  }
}

TEST(StartupRules, RelayBackToTheOldPath) {
  // Two blanks when passArgs is empty; the program's own path quoted.
  EXPECT_EQ(U8(DeleteRelayCommand(u"C:\\o\\old.exe", u"", u"C:\\n\\new.exe")),
            "\"C:\\o\\old.exe\"  /delete C:\\n\\new.exe");
  EXPECT_EQ(U8(DeleteRelayCommand(u"C:\\o\\old.exe", u"-x 1", u"C:\\n\\new.exe")),
            "\"C:\\o\\old.exe\" -x 1 /delete C:\\n\\new.exe");
}

// "/copy" and "/delete" reach only what the upgrade's relay makes.
TEST(StartupRules, TheRelayTouchesOnlyItsOwnFiles) {
  VersionNames own;
  own.productName = u"天际战纪";
  own.originalFilename = u"zarvomc.exe";
  auto Names = [](const _char* product, const _char* file) {
    VersionNames n;
    n.productName = product;
    n.originalFilename = file;
    return n;
  };
  EXPECT_TRUE(MayOverwriteOldExecutable(Names(u"天际战纪", u"old.exe"), own, u"zarvomc.exe"));
  EXPECT_TRUE(MayOverwriteOldExecutable(Names(u"", u"ZARVOMC.EXE"), own, u"zarvomc.exe"));
  EXPECT_FALSE(MayOverwriteOldExecutable(Names(u"Notepad", u"notepad.exe"), own, u"zarvomc.exe"));
  EXPECT_FALSE(MayOverwriteOldExecutable(VersionNames(), own, u"zarvomc.exe"));  // no version resource
  EXPECT_FALSE(MayOverwriteOldExecutable(VersionNames(), VersionNames(), u""));

  const _char* profile = u"C:\\users\\p";
  const std::string digest = "0123456789abcdef0123456789ABCDEF";
  EXPECT_TRUE(IsRelayDownload(FromUtf8("C:\\users\\p\\zarvo\\demo\\demo[" + digest + "].exe"), profile, u"demo"));
  EXPECT_TRUE(IsRelayDownload(FromUtf8("c:\\USERS\\p\\zarvo\\demo\\DEMO[" + digest + "].EXE"), profile, u"demo"));
  for (const std::string& path : std::vector<std::string>{"C:\\users\\p\\zarvo\\demo\\mcconfig.ini", "C:\\users\\p\\zarvo\\demo\\demo.exe",
        "C:\\users\\p\\Documents\\demo[" + digest + "].exe", "C:\\users\\p\\zarvo\\demo\\demo[" + digest + "].exe.bak",
        "C:\\users\\p\\zarvo\\demo\\demo[0123].exe", "C:\\users\\p\\zarvo\\demo\\demo[" + digest.substr(1) + "g].exe",
        "C:\\users\\p\\zarvo\\demo\\..\\..\\demo[" + digest + "].exe", std::string()})
    EXPECT_FALSE(IsRelayDownload(FromUtf8(path), profile, u"demo")) << path;
  EXPECT_FALSE(IsRelayDownload(FromUtf8("C:\\users\\p\\zarvo\\\\[" + digest + "].exe"), profile, u""));
}

// Tables for the small rules that need no windows, files or running client.
TEST(StartupRules, PlainDecisions) {
  // The name starts after the last slash, backslash or drive colon, whichever comes latest.
  struct Name {
    const _char* path;
    const char* name;
  } names[] = {
      {u"C:\\Games\\game-123.exe", "game-123.exe"}, {u"/opt/x/zarvomc.exe", "zarvomc.exe"},
      {u"C:zarvomc.exe", "zarvomc.exe"},             {u"C:\\a/b\\c.exe", "c.exe"},
      {u"plain.exe", "plain.exe"},                   {u"", ""},
  };
  for (const Name& n : names) EXPECT_EQ(U8(ExeFileName(n.path)), n.name) << U8(n.path);

  // The forbidden words count anywhere in the path and in any case, so "my windows games" is
  // refused, while "progr am" does not match.
  struct Folder {
    const _char* directory;
    bool allowed;
  } folders[] = {
      {u"D:\\Games\\Zarvo", true},        {u"C:\\Program Files\\Zarvo", false},
      {u"C:\\PROGRAMDATA\\x", false},     {u"C:\\Windows\\Temp", false},
      {u"D:\\my windows games", false},   {u"D:\\progr am", true},
  };
  for (const Folder& f : folders) EXPECT_EQ(MayUseStartDataFolder(f.directory), f.allowed) << U8(f.directory);

  // Without mclog, or under a debugger, the default stays. Otherwise exactly "YES" picks the
  // console, and "yes" or "YES " with a blank leaves it at files.
  struct Logging {
    bool mclog, debugger, haveVariable;
    const _char* variable;
    LogChoice choice;
  } choices[] = {
      {false, false, true, u"YES", LogChoice::Default}, {true, true, false, u"", LogChoice::Default},
      {true, false, false, u"", LogChoice::Files},      {true, false, true, u"YES", LogChoice::Console},
      {true, false, true, u"yes", LogChoice::Files},    {true, false, true, u"YES ", LogChoice::Files},
  };
  for (const Logging& l : choices)
    EXPECT_EQ(ChooseLogging(l.mclog, l.debugger, l.haveVariable, l.variable), l.choice) << U8(l.variable);

  // The text ends at the first line break, so a file that begins with one gives an empty line. A
  // UTF-8 mark is dropped, and UTF-16 is recognised even without a mark.
  struct Line {
    std::string bytes;
    const char* first;
  } lines[] = {
      {"mclog noautoupgrade\r\nx", "mclog noautoupgrade"},
      {"\xEF\xBB\xBFmclog\nx", "mclog"},
      {std::string("m\0c\0\r\0\n\0x\0", 10), "mc"},  // UTF-16LE without a mark
      {"\r\nmclog", ""},
      {"", ""},
  };
  for (const Line& l : lines)
    EXPECT_EQ(U8(FirstTextLine(reinterpret_cast<const _byte*>(l.bytes.data()), _dword(l.bytes.size()))), l.first);
  // The same limit of 1023 characters that the abort test sees through the script.
  EXPECT_EQ(U8(CommandLineText(std::u16string(2000, u'a').c_str())).size(), 1023u);

  // The progress window's pause is never cut short by the work done in it.
  struct Pause {
    // The rest is rounded up to whole milliseconds and kept within 0 and 50: 12.5 spent leaves
    // 37.5, so 38, and 49.99 still leaves 1. A negative time counts as none spent, and 70 leaves
    // 0.
    double spent;
    _dword left;
  } pauses[] = {{0, 50}, {-3, 50}, {0.2, 50}, {12.0, 38}, {12.5, 38}, {49.99, 1}, {50, 0}, {70, 0}};
  for (const Pause& p : pauses) EXPECT_EQ(PauseLeftMs(kProgressPauseMs, p.spent), p.left) << p.spent;
}
