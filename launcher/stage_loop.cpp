// The stage loop.
#include "stage_loop.h"

#include "app_state.h"
#include "core/log.h"
#include "core/shell.h"
#include "declarations.h"
#include "frames.h"
#include "window_system.h"

namespace Zarvo {

namespace {

// Counts RunLoop calls, including those made when no loop service is set. RunStageLoop compares it
// before and after a pass, which is why it also tests the service itself.
_dword sLoopsRun = 0;

WindowHandle FrameHandle(LauncherConfig& config, _dword slot) {
  FrameWindow* frame = FindFrame(config, slot);
  return frame ? frame->window : _null;
}

// Changes every item with the command, not just the first. A null or empty text or url keeps the
// item's present value, but the mask is always overwritten.
void UpdateList(Array<TitleBarItem>& items, _long command, const _char* url, const _char* text, _byte mask) {
  for (TitleBarItem& item : items) {
    if (item.command != command) continue;
    if (text && *text) item.text = text;
    if (url && *url) item.url = url;
    item.visibilityMask = mask;
  }
}

}  // namespace

void RunLoop(WindowHandle window, IdleRoutine idle, bool shortSleep) {
  ++sLoopsRun;
  if (Services().runMessageLoop) Services().runMessageLoop(window, idle, &Config(), shortSleep);
}

void HideMainWindow(LauncherConfig& config) {
  if (config.mainWindow && config.mainWindow->window) Windows().HideWindow(config.mainWindow->window);
}

// Safe to call at the start of any stage: an existing window returns true at once, so the icon,
// menu bar, tray icon and boss key are set up once per window. A new window is centred: 1000 x 600
// on a 1920 x 1080 screen goes to (460, 240).
bool EnsureMainWindow(LauncherConfig& config) {
  MainWindow* main = config.mainWindow;
  if (!main) return false;
  if (main->window) return true;
  AppServices& services = Services();
  _long x = (GetScreenWidth() - config.width) / 2, y = (GetScreenHeight() - config.height) / 2;
  if (!services.createMainWindow || !services.createMainWindow(config, x, y, config.width, config.height) ||
      !main->window)
    return false;
  Windows().SetProgramIcon(main->window);
  if (services.buildMenuBar) services.buildMenuBar(config);
  AddTrayIcon(main->window, config.title);
  if (config.bossKeyEnabled) SetHotKey(main->window, config.bossKey);
  return true;
}

void UpdateTitleBarItems(MainWindow& window, _long command, const _char* url, const _char* text, _byte mask) {
  UpdateList(window.leftItems, command, url, text, mask);
  UpdateList(window.rightItems, command, url, text, mask);
}

// With no game address yet, shows the launcher frame and waits in its loop. That loop can change
// gameUrlFound and refreshCount, so both are tested again afterwards: still unset means the stage
// ends without a main window. Otherwise, or when the address was known on entry, the wait moves to
// the main window.
void RunFrameStage(LauncherConfig& config) {
  AppState& app = App();
  AppServices& services = Services();
  Trace(u"[MC] Show frame window, %d, %d", int(app.gameUrlFound), app.refreshCount);
  WindowHandle launcher = FrameHandle(config, kLauncherFrame);
  if (!app.gameUrlFound) {
    app.frameShown = true;
    if (launcher) {
      // Showing a hidden frame renders it with all its entries; one already
      // on screen is rendered again for entries declared since.
      bool onScreen = Windows().IsShown(launcher);
      Windows().ShowAndUpdate(launcher);
      if (onScreen) RenderFrame(*FindFrame(config, kLauncherFrame));
    }
    HideMainWindow(config);
    if (services.showHeldPageInFrame) services.showHeldPageInFrame(config);
    if (launcher) Windows().FocusWindow(launcher);
    if (app.refreshCount == 0) RunLoop(launcher, _null, true);
    if (!app.gameUrlFound && app.refreshCount == 0) {
      Trace(u"[MC] Show frame window return, %d, %d", 0, 0);
      return;
    }
  }
  if (!EnsureMainWindow(config)) return;
  // A missing service counts as no visible page, so the main window's loop still runs.
  bool pageVisible = services.gamePageVisible && services.gamePageVisible();
  if (!pageVisible && (app.gameUrlFound || app.refreshCount != 0)) {
    Trace(u"[MC] No game window, continue loop main window.");
    RunLoop(config.mainWindow->window, services.waitForGameParameters, true);
  }
}

void RunWebStage(LauncherConfig& config) {
  AppServices& services = Services();
  Trace(u"[MC] Show web window");
  // The start page is placed and navigated only when the main window is made here; a later web
  // stage that finds the window just shows it and refits the page.
  if (!config.mainWindow || !config.mainWindow->window) {
    if (!EnsureMainWindow(config)) return;
    if (services.showStartPageInMainWindow) services.showStartPageInMainWindow(config);
    Trace(u"[MC] Show page at: %ls", config.gameUrl);
    if (services.navigateStartPage) services.navigateStartPage(config, config.gameUrl);
  }
  WindowHandle main = config.mainWindow->window;
  Windows().ShowAndUpdate(main);
  if (services.restoreIfMinimised) services.restoreIfMinimised(main);
  if (services.fitStartPageToMainWindow) services.fitStartPageToMainWindow(config);
  RunLoop(main, services.waitForGameParameters, true);
}

// Runs no loop itself: with mcType still Game, RunGameWindowStep follows in the same pass and runs
// the game.
void RunGamePreparation(LauncherConfig& config) {
  if (!EnsureMainWindow(config)) return;
  if (Services().prepareDirectGame) Services().prepareDirectGame(config);
}

void RunGameWindowStep(LauncherConfig& config) {
  AppState& app = App();
  AppServices& services = Services();
  Trace(u"[MC] Show game window, game stage %d, mc type %d", app.gameStage, config.mcType);
  // Either condition is enough: a frame or web stage gets here by reaching game stage 2, a
  // directly started game by its type.
  if (app.gameStage != 2 && config.mcType != McType::Game) return;
  if (!EnsureMainWindow(config)) {
    Trace(u"[MC] Create main window fail");
    return;
  }
  // Cleared before the game runs, so that a later frame stage shows the launcher again instead of
  // going straight to the main window. CleanUpBetweenStages resets frameShown too, but not
  // gameUrlFound.
  app.gameUrlFound = false;
  app.frameShown = false;
  if (WindowHandle launcher = FrameHandle(config, kLauncherFrame)) Windows().HideWindow(launcher);
  WindowHandle main = config.mainWindow->window;
  Windows().ShowAndUpdate(main);
  if ((config.windowFlags & kFlagMaximAtStart) && services.maximiseWindow) services.maximiseWindow(main);
  if (services.runGameWindow) services.runGameWindow(config);
}

void RunStage(LauncherConfig& config) {
  switch (config.mcType) {
    case McType::Frame:
      RunFrameStage(config);
      break;
    case McType::Web:
      RunWebStage(config);
      break;
    case McType::Game:
      RunGamePreparation(config);
      break;
    default:
      break;
  }
}

// Here mcType already describes the stage to come, as it may have been switched during the last
// one. For Frame the start page goes back to its frame and the main window is hidden; for other
// types the main window stays up for reuse.
void CleanUpBetweenStages(LauncherConfig& config) {
  AppState& app = App();
  AppServices& services = Services();
  app.gameStage = 0;
  app.frameShown = false;
  app.loginDone = false;
  if (services.clearPageAddress) services.clearPageAddress();
  if (services.stopPendingDownload) services.stopPendingDownload();
  if (services.freeStagePages) services.freeStagePages();
  if (services.releaseLoader) services.releaseLoader();
  if (services.destroyGameWindow) services.destroyGameWindow();
  if (config.mcType == McType::Frame && FindFrame(config, kLauncherFrame) && services.returnStartPageToFrame)
    services.returnStartPageToFrame(config);
  // Hides the frames of all slots; RunFrameStage shows the launcher again when it needs it.
  for (_dword slot = 0; slot < kFrameSlots; ++slot)
    if (WindowHandle frame = FrameHandle(config, slot)) Windows().HideWindow(frame);
  if (config.mcType == McType::Frame) HideMainWindow(config);
  if (MainWindow* main = config.mainWindow) {
    // Clears every visibility bit of these items in both lists, so nothing of the last login stays
    // on the title bar.
    UpdateTitleBarItems(*main, CommandId::Im, u"", config.imMenuText, 0);
    UpdateTitleBarItems(*main, CommandId::User, u"", u"", 0);
    UpdateTitleBarItems(*main, CommandId::DropDown, u"", u"", 0);
    UpdateTitleBarItems(*main, 1013, u"", u"", 0);
  }
}

void RunStageLoop(LauncherConfig& config) {
  AppState& app = App();
  // The exit state is tested only between passes, so the clean-up also runs after a request to
  // quit.
  while (app.exitState == 0) {
    // If the count is 4 here and still 4 after the pass, nothing waited for messages; 5 or more
    // means a loop was entered.
    _dword loops = sLoopsRun;
    RunStage(config);
    RunGameWindowStep(config);
    CleanUpBetweenStages(config);
    // A pass that could show no window (or has no message loop to run) would
    // only come round again at once: the client ends instead of spinning.
    if (sLoopsRun == loops || !Services().runMessageLoop) {
      TraceAndError(u"[MC] No window to show for mc type %d, quitting", config.mcType);
      app.exitState = ExitState::AtOnce;
    }
  }
}

}  // namespace Zarvo
