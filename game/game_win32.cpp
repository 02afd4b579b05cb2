// The game session on Windows: the game window, its loading screen, the
// game tick and the parameter wait.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstring>
#include <cwchar>

#include "core/file.h"
#include "core/format.h"
#include "core/log.h"
#include "core/win32_text.h"
#include "core/win32_window.h"
#include "launcher/methods.h"
#include "game_session.h"

namespace Zarvo {

namespace {

// Runs one game window together with the loader that draws into it. Page parameters or the
// configured path give the loader its source. A window is then made or reused, the cached loader
// is checked, and the message loop's idle routine runs ticks that poll the download, load the
// loader, let it update and render, and paint the loading screen whenever no game picture may
// show. Window and loader meet in mLoader.State(), whose gameWindow has to change together with
// mWindow. The loader is released before its window is destroyed.
const UINT_PTR kLoadingTimer = 1;
const UINT kLoadingTimerMs = 100;
// The picture advances once the summed time exceeds this: with ticks 10 ms apart that is the ninth
// tick, at 90 ms.
const _dword kAnimationFrameMs = 83;
const UINT kAnimationFrames = 24;
const _dword kFocusMessage = 6;
// Asks the game to refresh itself (wParam 1) after the player logged in.
const _dword kRefreshNotice = 1091;

// The walk starts at the parent, so a window is not its own ancestor. For a popup GetParent gives
// the owner, so owners count too.
bool IsAncestor(HWND ancestor, HWND window) {
  for (HWND w = GetParent(window); w; w = GetParent(w))
    if (w == ancestor) return true;
  return false;
}

// Hands the loop's user pointer back to the object. GameTick returns true each time, so this
// routine does not end the loop.
bool GameTickIdle(_dword, void* user) { return static_cast<Win32Game*>(user)->GameTick(); }

// Falls back to the generic sans serif face when Arial is not installed. Sizes are pixels,
// whatever the display's DPI. The caller owns the font and must delete it before GDI+ shuts down.
Gdiplus::Font* MakeFont(Gdiplus::REAL size) {
  Gdiplus::FontFamily arial(L"Arial");
  Gdiplus::Font* font = arial.GetLastStatus() == Gdiplus::Ok
                            ? new Gdiplus::Font(&arial, size, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel)
                            : new Gdiplus::Font(Gdiplus::FontFamily::GenericSansSerif(), size,
                                                Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
  return font;
}

}  // namespace

// GDI+ and the loading screen's image and fonts, while a game window is up.
struct Win32Game::Graphics {
  // Zero means GDI+ did not start: drawing then does nothing and the destructor skips the
  // shutdown.
  ULONG_PTR token = 0;
  // GDI+ may read from the stream as long as the image lives, so it is held here and not released
  // after loading.
  IStream* stream = _null;
  Gdiplus::Image* animation = _null;
  UINT frames = 0;
  Gdiplus::Font* small = _null;
  Gdiplus::Font* large = _null;
  UINT frame = 0;
  _dword frameTime = 0;

  Graphics() {
    Gdiplus::GdiplusStartupInput input;
    // After a failure the object still exists, empty, so later loading screens do not retry the
    // start until ReleaseLoader has dropped it.
    if (Gdiplus::GdiplusStartup(&token, &input, _null) != Gdiplus::Ok) {
      token = 0;
      return;
    }
    FileData gif;
    if (LoadResourceData(_null, u"IDR_LOADING", gif) && gif.Length() > 0) {
      // CreateStreamOnHGlobal needs a movable block.
      HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, gif.Length());
      if (memory) {
        std::memcpy(GlobalLock(memory), gif.Bytes(), gif.Length());
        GlobalUnlock(memory);
        // TRUE gives the block to the stream, whose last Release frees it. Only when this call
        // fails does the block still belong to this code.
        if (CreateStreamOnHGlobal(memory, TRUE, &stream) == S_OK) {
          animation = new Gdiplus::Image(stream);
          // An image that does not decode is dropped, so a non-null animation can be drawn without
          // another check.
          if (animation->GetLastStatus() != Gdiplus::Ok) {
            delete animation;
            animation = _null;
          } else {
            frames = animation->GetFrameCount(&Gdiplus::FrameDimensionTime);
          }
        } else {
          GlobalFree(memory);
        }
      }
    }
    small = MakeFont(10);
    large = MakeFont(13);
  }
  // The image goes before the stream it reads from, and every GDI+ object before the shutdown.
  ~Graphics() {
    delete animation;
    delete small;
    delete large;
    if (stream) stream->Release();
    if (token) Gdiplus::GdiplusShutdown(token);
  }
};


Win32Game::Win32Game(LauncherConfig& config, MessageLoop& loop, TrustLists lists, WString blockListUrl,
                     GameLoader::Clock clock)
    : mConfig(config), mLoop(loop), mLoader(std::move(lists), std::move(blockListUrl), clock) {}

Win32Game::Win32Game(LauncherConfig& config, MessageLoop& loop)
    : Win32Game(config, loop, BuiltInTrustLists(), BuiltInBlockListUrl()) {}

// With a window present the loader is released twice, so ReleaseLoader has to bear repeating. The
// second call covers a loader that never got a window.
Win32Game::~Win32Game() {
  DestroyGameWindow();
  ReleaseLoader();
}

// ---- the game window ----------------------------------------------------------------------

void* Win32Game::ShowGameWindow(void* parent) {
  HWND window = static_cast<HWND>(mWindow);
  // A window still alive is initialised again instead of being replaced. In both paths the loader
  // is loaded now only if InitGameWindow returns true; otherwise GameTick loads it once the
  // download poll succeeds.
  if (window && IsWindow(window)) {
    if (InitGameWindow(window)) mLoader.LoadLoader();
    return window;
  }
  // The main window's size (the parent's without one); the view is the main
  // window's class, so what the loader sends its own window reaches the
  // dispatcher.
  RECT area = {0, 0, 0, 0};
  HWND main = static_cast<HWND>(mConfig.mainWindow.window);
  GetClientRect(main ? main : static_cast<HWND>(parent), &area);
  mWindow = mEvents->GameViewNeeded(parent, area.right, area.bottom);
  if (!mWindow) {
    Trace(u"[MC] Create game window fail");
    return _null;
  }
  if (InitGameWindow(mWindow)) mLoader.LoadLoader();
  return mWindow;
}

// Records the window in both places before announcing it, so a listener that asks for the game
// window during the event already finds it. The result is that of the cache check: true means
// LoadLoader may follow at once.
bool Win32Game::InitGameWindow(void* handle) {
  HWND window = static_cast<HWND>(handle);
  LoaderState& s = mLoader.State();
  mWindow = window;
  s.gameWindow = window;
  // The game's window is there for the plug-in: the core hears it as the
  // page command "pluginok" of that window.
  MainEvent ready;
  ready.kind = MainEventKind::PageCommand;
  ready.window = window;
  ready.text = u"pluginok";
  LParam result = 0;
  mEvents->MainWindowEvent(ready, result);
  s.topWindow = GetAncestor(window, GA_ROOT);
  // Setting a timer with the same window and id replaces the running one, so a repeated
  // initialisation does not add a second.
  SetTimer(window, kLoadingTimer, kLoadingTimerMs, _null);
  return mLoader.CheckCachedLoader();
}

void Win32Game::RunGameFrame() {
  LoaderState& s = mLoader.State();
  _dword now = mLoader.Now();
  // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 gives 32 ms.
  _dword elapsed = now - s.lastTick;
  s.lastTick = now;
  HWND window = static_cast<HWND>(s.gameWindow);
  // Without an update export, or once rejected, the loader gets no focus messages and no frames;
  // only the loading screen is drawn.
  if (s.exports.update && !s.rejected) {
    HWND focused = GetFocus();
    if (focused && focused == window) {
      // focusState remembers what the loader was last told, so a message goes out on a change and
      // not on every tick.
      if (s.focusState != 1) {
        s.focusState = 1;
        mLoader.SendLoaderMessage(kFocusMessage, 1, 0);
      }
    } else if (focused && IsAncestor(focused, window)) {
      // The frame around the game: nothing changes.
    } else {
      if (s.focusState != 0) {
        s.focusState = 0;
        mLoader.SendLoaderMessage(kFocusMessage, 0, 0);
      }
      // Without the focus the tick gives up processor time: 100 ms when the top window is
      // minimised, else 10. GetFocus sees only this thread's windows, so another program in front
      // also ends up here. The alertable wait lets queued asynchronous calls run.
      SleepEx(IsIconic(static_cast<HWND>(s.topWindow)) ? 100 : 10, TRUE);
    }
    // A false result skips the rendering, and before the first frame it leaves the loading screen
    // up.
    if (s.exports.update(window, elapsed)) {
      if (!s.firstFrameShown) {
        KillTimer(window, kLoadingTimer);
        s.firstFrameShown = true;
      }
      s.exports.render(window);
    }
  }
  // The first frame stopped the timer, so it is started again when this check reports true.
  if (mLoader.CheckBlockList() && window) SetTimer(window, kLoadingTimer, kLoadingTimerMs, _null);
  if (s.firstFrameShown && !s.rejected) return;
  DrawLoadingScreen(elapsed);
}

// Draws the whole picture into a memory bitmap and copies it over in one step, so the window does
// not flicker between background, image and text.
void Win32Game::DrawLoadingScreen(_dword elapsedMs) {
  LoaderState& s = mLoader.State();
  HWND window = static_cast<HWND>(s.gameWindow);
  if (!window) return;
  // GDI+ and the loading screen's image and fonts come with the first
  // loading screen: a cached loader that shows its first frame at once
  // never needs them.
  if (!mGraphics) mGraphics.reset(new Graphics);
  if (!mGraphics->token) return;
  Graphics& g = *mGraphics;
  RECT client;
  GetClientRect(window, &client);
  int width = client.right, height = client.bottom;
  // A minimised window has an empty client area, for which no usable bitmap can be made.
  if (width <= 0 || height <= 0) return;
  HDC target = GetDC(window);
  HDC memory = CreateCompatibleDC(target);
  HBITMAP bitmap = CreateCompatibleBitmap(target, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  {
    // The inner scope destroys the canvas before the copy, so its drawing is finished and it no
    // longer uses the memory DC.
    Gdiplus::Graphics canvas(memory);
    canvas.Clear(Gdiplus::Color(0xFF111111));
    g.frameTime += elapsedMs;
    // One call advances by at most one picture and drops the remainder: a 250 ms tick moves on one
    // picture, not three.
    if (g.frameTime > kAnimationFrameMs) {
      g.frame = (g.frame + 1) % kAnimationFrames;
      g.frameTime = 0;
    }
    int x = (width - 2) / 2, y = (height - 2) / 2, w = 0, h = 0;
    if (g.animation) {
      // The counter runs from 0 to 23 whatever the image holds, so it is reduced to the real
      // count: 13 with 12 pictures selects 1.
      if (g.frames > 0) g.animation->SelectActiveFrame(&Gdiplus::FrameDimensionTime, g.frame % g.frames);
      w = int(g.animation->GetWidth());
      h = int(g.animation->GetHeight());
      canvas.DrawImage(g.animation, x, y, w, h);
    }
    Gdiplus::SolidBrush white(Gdiplus::Color(0xFFFFFFFF));
    Gdiplus::StringFormat centred;
    centred.SetAlignment(Gdiplus::StringAlignmentCenter);
    centred.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    wchar_t percent[32];
    // The progress is a fraction: 0.456 prints as " 46%". It is loaded atomically because it may
    // change during the drawing.
    swprintf(percent, 32, L"%3.0f%%", double(s.downloadProgress.load()) * 100.0);
    Gdiplus::RectF imageArea(static_cast<Gdiplus::REAL>(x), static_cast<Gdiplus::REAL>(y), static_cast<Gdiplus::REAL>(w),
                             static_cast<Gdiplus::REAL>(h));
    canvas.DrawString(percent, -1, g.small, imageArea, &centred, &white);
    // The error text waits until the download stands at exactly 1 with no module loaded, or until
    // the loader is rejected; during a download only the percentage shows.
    if ((!s.module && s.downloadProgress.load() == 1.0f) || s.rejected) {
      // A box 400 wide, centred below the image: with x 399 and w 32 it spans 215 to 615.
      Gdiplus::RectF errorArea(Gdiplus::REAL(x + w / 2 - 200), Gdiplus::REAL(y + h), 400, 60);
      canvas.DrawString(W(s.errorText), -1, g.large, errorArea, &centred, &white);
    }
  }
  BitBlt(target, 0, 0, width, height, memory, 0, 0, SRCCOPY);
  // A bitmap cannot be deleted while selected, so the old one goes back first.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(window, target);
}

bool Win32Game::GameTick() {
  // Polling stops once the loader is loaded. Loading comes before the frame, so a loader that
  // arrives in this tick can already update in it.
  if (!mLoader.Loaded() && mLoader.PollLoaderDownload()) mLoader.LoadLoader();
  RunGameFrame();
  mEvents->GameTickDone();
  return true;
}

void Win32Game::RunGameWindow(LauncherConfig& config, WindowHandle parent) {
  MainWindow& main = config.mainWindow;
  if (!main.window) return;
  HWND window = static_cast<HWND>(ShowGameWindow(parent ? parent : main.window));
  if (!window) return;
  mEvents->GameWindowShown();
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  SetFocus(window);
  // Blocks here while the game runs. Only a run that returns true is counted.
  if (mLoop.Run(main.window, &GameTickIdle, this, false)) ++mLoopsRun;
}

void Win32Game::ReleaseLoader() {
  mLoader.ReleaseLoader();
  // The loading screen's resources go too; the next loading screen makes them anew.
  mGraphics.reset();
}

void Win32Game::DestroyGameWindow() {
  HWND window = static_cast<HWND>(mWindow);
  if (!window) return;
  if (IsWindow(window)) KillTimer(window, kLoadingTimer);
  // The loader goes before its window.
  ReleaseLoader();
  // Cleared before DestroyWindow, so a GameWindowGoing call made during the destruction finds no
  // match and does not release again.
  mWindow = _null;
  mLoader.State().gameWindow = _null;
  if (IsWindow(window)) DestroyWindow(window);
}

WindowHandle Win32Game::GameWindowHandle() {
  HWND window = static_cast<HWND>(mWindow);
  // The window can be destroyed from elsewhere, so a stored handle that is no longer a window is
  // reported as null.
  return window && IsWindow(window) ? window : _null;
}

void Win32Game::SetGameWindowShown(bool show) {
  HWND window = static_cast<HWND>(GameWindowHandle());
  if (!window) return;
  if (show) {
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    return;
  }
  ShowWindow(window, SW_HIDE);
  // A hidden window would otherwise keep the keyboard focus.
  SetFocus(_null);
}

void Win32Game::FocusGameWindow() {
  if (HWND window = static_cast<HWND>(GameWindowHandle())) SetFocus(window);
}

void Win32Game::FitGameWindow(_long width, _long height) {
  if (HWND window = static_cast<HWND>(GameWindowHandle())) MoveWindow(window, 0, 0, width, height, TRUE);
}

void Win32Game::GameWindowGoing(WindowHandle window) {
  // For a window that is already being destroyed: the loader is released and the handles are
  // forgotten, but DestroyWindow is not called. Other windows are ignored.
  if (!window || window != mWindow) return;
  ReleaseLoader();
  mWindow = _null;
  mLoader.State().gameWindow = _null;
}

// ---- where the game comes from ----------------------------------------------------------------

GameParameterVerdict Win32Game::ReadGameParameters(const Array<PageParameter>& found, const _char* url) {
  LauncherConfig& config = mConfig;
  Array<GameParameter> pairs;
  for (const PageParameter& p : found) pairs.Append(GameParameter{p.name, p.value});
  ParameterScan scan = ScanGameParameters(pairs);
  if (!scan.enough) {
    _dword now = mLoader.Now();
    // Zero means that no wait is running, so a clock reading of 0 is stored as 1. The wait begins
    // with the first call that finds too few parameters.
    if (mWaitStart == 0) mWaitStart = now ? now : 1;
    switch (TimeoutAction(now, mWaitStart, _dword(config.appTimeout), StartsWithAny(url, config.frameUrls))) {
      case WaitAction::KeepWaiting:
        return GameParameterVerdict::KeepWaiting;
      case WaitAction::StopWaiting:
        mWaitStart = 0;
        Trace(u"[MC] Timeout of getting game param, refresh %ls", url);
        return GameParameterVerdict::Abandoned;
      case WaitAction::Reload:
        mWaitStart = 0;
        Trace(u"[MC] Timeout of getting game param, refresh %ls", url);
        return GameParameterVerdict::ReloadPage;
    }
  }
  if (!scan.complete) return GameParameterVerdict::KeepWaiting;
  mWaitStart = 0;
  // An existing local file wins over the address the page gives; a directory of that name does not
  // count.
  if (FileExists(config.loaderPath) && !DirectoryExists(config.loaderPath)) {
    Trace(u"[MC] Use local loader: %ls", config.loaderPath);
    mLoader.SetLoaderSource(Format(u"local:\\\\%ls", config.loaderPath), u"");
  } else if (PageMayNameLoaderSource(scan.url)) {
    Trace(u"[MC] Use remote loader: %ls, %ls", scan.url, scan.digest);
    mLoader.SetLoaderSource(scan.url, scan.digest);
  } else {
    // A page cannot send the loader to a local file, a share or a device.
    Trace(u"[MC] Loader address of the page refused: %ls", scan.url);
    mLoader.SetLoaderSource(u"", u"");
  }
  // A page size of 0 falls back to appSize. With 300 from the page and 500 configured, the last
  // argument below is 300 while the second stays 500.
  long size = scan.sizeMB ? scan.sizeMB : config.appSize;
  // The page's size bounds the download; which drive the cache is on is
  // the script's (appSize): a page cannot send the cache off the profile.
  mLoader.PrepareLoaderPath(config.appName, config.appSize, config.useCurrentPath, size);
  for (const GameParameter& pair : pairs)
    if (pair.name.StartsWith(u"param")) mLoader.AddGameParameter(pair.name, pair.value);
  return GameParameterVerdict::Complete;
}

void Win32Game::PrepareDirectGame(LauncherConfig& config) {
  if (HWND main = static_cast<HWND>(config.mainWindow.window)) {
    ShowWindow(main, SW_SHOW);
    UpdateWindow(main);
  }
  mLoader.SetLoaderSource(Format(u"local:\\\\%ls", config.loaderPath), u"");
  // With useCurrentPath set, the application name is withheld from the path choice.
  mLoader.PrepareLoaderPath(config.useCurrentPath ? WString() : config.appName, config.appSize, false);
  for (const WString& argument : config.loaderArgs)
    if (!argument.Empty()) mLoader.AddGameParameter(u"", argument);
}

// Keeps the window and swaps only the loader: the old one is released first, then source and
// arguments are set again before the window is initialised.
void Win32Game::RefreshDirectGame(LauncherConfig& config) {
  HWND window = static_cast<HWND>(mWindow);
  if (!window) return;
  Trace(u"[MC] Refresh, re-initializing");
  ReleaseLoader();
  PrepareDirectGame(config);
  if (InitGameWindow(window)) mLoader.LoadLoader();
}

bool Win32Game::GameRunning() {
  HWND window = static_cast<HWND>(mWindow);
  // IsWindowVisible is also false when a parent is hidden, so a game inside a hidden main window
  // does not count as running.
  return window && IsWindow(window) && IsWindowVisible(window) && mLoader.Loaded();
}

intptr_t Win32Game::SendLoaderMessage(_dword code, uintptr_t a1, uintptr_t a2) {
  return mLoader.SendLoaderMessage(code, a1, a2);
}

void Win32Game::AskGameToRefresh() {
  Trace(u"[MC] Send msg to game, %d, %d, %d", kRefreshNotice, 1, 0);
  mLoader.SendLoaderMessage(kRefreshNotice, 1, 0);
}

// ---- the platform helper and the cache folder's jobs ---------------------------------------------

bool Win32Game::CreatePlatformClient(LauncherConfig& config, const _char* arg) {
  // The library is stored only after it loads, so a failed attempt is retried on the next call.
  // Once stored it is reused, even if Connect fails.
  if (!config.helperLibrary) {
    std::unique_ptr<PlatformHelper> helper(new PlatformHelper);
    if (!helper->Load(u"QQGameProcMsgHelper.dll")) {
      Trace(u"[MC] Load QQGameProcMsgHelper library failed!");
      return false;
    }
    config.helperLibrary = std::move(helper);
  }
  return static_cast<PlatformHelper*>(config.helperLibrary.get())->Connect(arg);
}

bool Win32Game::SendPlatformMessage(LauncherConfig& config, _long first, _long second, const _char* text1,
                                    const _char* text2) {
  if (!config.helperLibrary) return false;
  // The cast relies on helperLibrary holding nothing but a PlatformHelper, as CreatePlatformClient
  // stores it.
  return static_cast<PlatformHelper*>(config.helperLibrary.get())->Send(first, second, text1, text2);
}

void Win32Game::MigrateFromVirtualStore(const MigrationJob& job) {
  // The namespace prefix is needed: without it the name would find this member function and hide
  // the free one.
  Zarvo::MigrateFromVirtualStore(job.appName, job.dataFolder, job.startDirectory, job.title, job.shortcutEnabled);
}

bool Win32Game::InstallPreloadPack(LauncherConfig& config, const _char* dir) {
  return Zarvo::InstallPreloadPack(dir, DataFolder(config));
}

}  // namespace Zarvo
