// What the application core needs from the windows, pages, downloads and the
// game. The core never calls those subsystems itself: the program's entry
// fills these slots with their functions before it runs the client. An empty
// slot is a step with nothing to do (no window, no page, nothing to
// download), so the core also runs headless in tests.
#pragma once

#include "launcher_config.h"

namespace Zarvo {

// Idle routine of a message loop: milliseconds since its previous call and
// the caller's word; false ends the loop at once.
typedef bool (*IdleRoutine)(_dword elapsedMs, void* user);

struct AppServices {
  // ---- windows ----
  // Installs the window procedures' handler slots (frame-window pre-filter
  // and button handler, main-window hooks, game-window hooks).
  void (*installHandlerSlots)() = _null;
  // Pumps messages for window until the quit message (or idle says stop).
  void (*runMessageLoop)(WindowHandle window, IdleRoutine idle, void* user, bool shortSleep) = _null;
  // Handles one waiting window message, if any (busy waits stay responsive).
  void (*pumpOneMessage)() = _null;
  // Makes the main window record's window; false when that fails.
  bool (*createMainWindow)(LauncherConfig& config, _long x, _long y, _long width, _long height) = _null;
  // Turns the waiting menu declarations into the main window's menu bar.
  void (*buildMenuBar)(LauncherConfig& config) = _null;
  void (*maximiseWindow)(WindowHandle window) = _null;
  // The title-bar command handler: what a click on item id does.
  void (*runCommand)(LauncherConfig& config, _long id, const _char* text, const _char* url) = _null;
  void (*restoreIfMinimised)(WindowHandle window) = _null;

  // ---- browser plug-ins ----
  bool (*isNpapiInstalled)() = _null;  // empty: nothing to check, installed
  void (*installNpapi)() = _null;
  bool (*isControlInstalled)() = _null;
  void (*installControl)() = _null;
  // Starts the plug-in setup (or this program with "/regserver") with
  // raised rights; true when a process was started.
  bool (*runPluginSetup)(LauncherConfig& config) = _null;

  // ---- the program itself, updates and helper downloads ----
  // The integrity check of the running executable; empty: passes.
  bool (*checkIntegrity)() = _null;
  // The upgrade check; true when a newer copy was started (quit at once).
  bool (*checkForUpgrade)(LauncherConfig& config) = _null;
  // Copies an earlier installation out of the browser's virtualised store;
  // runs on a worker thread of its own.
  void (*migrateFromVirtualStore)(LauncherConfig& config) = _null;
  void (*startHallDownload)(LauncherConfig& config) = _null;
  // True once when the "hall.exe" download has arrived.
  bool (*hallDownloadFinished)(LauncherConfig& config) = _null;
  // Stops and frees the pending download job, if any.
  void (*stopPendingDownload)() = _null;

  // ---- pages ----
  void (*navigateStartPage)(LauncherConfig& config, const _char* url) = _null;
  // Navigates the start page (recreating it with restart) and picks the
  // stage for the address (mcType).
  void (*switchLocation)(LauncherConfig& config, const _char* url, bool restart) = _null;
  // Frame stage, step 2.2: shows a held game page in frame window 0.
  void (*showHeldPageInFrame)(LauncherConfig& config) = _null;
  bool (*gamePageVisible)() = _null;
  // Web stage: the start page in the main window (created when missing).
  void (*showStartPageInMainWindow)(LauncherConfig& config) = _null;
  void (*fitStartPageToMainWindow)(LauncherConfig& config) = _null;
  // Between stages: the current page address becomes "".
  void (*clearPageAddress)() = _null;
  // Frees the page objects held for the game and popup stages.
  void (*freeStagePages)() = _null;
  // Between stages in the frame stage: the start page hidden and back in
  // frame window 0.
  void (*returnStartPageToFrame)(LauncherConfig& config) = _null;
  // Shutdown: the IM page and every other page.
  void (*destroyAllPages)(LauncherConfig& config) = _null;
  void (*uninitialiseCom)() = _null;

  // ---- the game ----
  IdleRoutine waitForGameParameters = _null;
  // Game preparation for a loader started by the script (mcType 2).
  void (*prepareDirectGame)(LauncherConfig& config) = _null;
  // The rest of the game-window step once the main window shows: take over
  // the game page, make or reuse the game window and run the game.
  void (*runGameWindow)(LauncherConfig& config) = _null;
  void (*releaseLoader)() = _null;
  // Between stages: release and destroy the game window when it exists.
  void (*destroyGameWindow)() = _null;
};

AppServices& Services();

}  // namespace Zarvo
