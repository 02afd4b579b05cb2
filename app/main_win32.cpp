// zarvomc.exe: the Windows entry. It owns the one LauncherConfig, fills the
// application core's slots with the windows, pages, downloads and game
// functions of their subsystems, and runs the client.
#include <windows.h>

#include "core/system.h"
#include "core/win32_text.h"
#include "game/game_stage.h"
#include "game/plugins.h"
#include "launcher/app_services.h"
#include "launcher/app_state.h"
#include "launcher/dispatcher.h"
#include "launcher/launcher_config.h"
#include "launcher/startup.h"
#include "net/upgrade.h"
#include "ui/ui.h"
#include "web/start_page.h"

Zarvo::LauncherConfig gLauncherConfig;

namespace {

using namespace Zarvo;

HWND Hwnd(WindowHandle window) { return static_cast<HWND>(window); }

void InstallHandlerSlots() {
  frameMessageHook = &FrameMessagePreFilter;
  frameButtonHandler = &FrameButtonClicked;
}

void WireServices() {
  AppServices& s = Services();
  s.installHandlerSlots = &InstallHandlerSlots;
  s.runMessageLoop = [](WindowHandle window, IdleRoutine idle, void* user, bool shortSleep) {
    RunMessageLoop(window, idle, user, shortSleep);
  };
  s.pumpOneMessage = [] {
    MSG msg;
    if (PeekMessageW(&msg, _null, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  };
  s.maximiseWindow = [](WindowHandle window) { ShowWindow(Hwnd(window), SW_MAXIMIZE); };
  s.restoreIfMinimised = [](WindowHandle window) {
    if (IsIconic(Hwnd(window))) ShowWindow(Hwnd(window), SW_RESTORE);
  };

  s.isNpapiInstalled = &IsNpapiInstalled;
  s.installNpapi = &InstallNpapi;
  s.isControlInstalled = &IsControlInstalled;
  s.installControl = &InstallControl;
  s.runPluginSetup = &RunPluginSetup;

  s.checkForUpgrade = [](LauncherConfig& config) {
    return CheckForUpgrade(config.mcUrl, config.mcMd5Url, config.reportUrl);
  };
  s.startHallDownload = [](LauncherConfig& config) { StartHallDownload(config.hallUrl); };
  s.hallDownloadFinished = [](LauncherConfig&) { return HallDownloadArrived(); };
  s.stopPendingDownload = &StopPendingDownload;

  s.navigateStartPage = &NavigateStartPage;
  s.switchLocation = &SwitchLocation;
  s.clearPageAddress = &ClearPageAddress;
  s.freeStagePages = &FreeStagePages;
  s.returnStartPageToFrame = &ReturnStartPageToFrame;
  s.destroyAllPages = &DestroyAllPages;

  s.migrateFromVirtualStore = &MigrateFromVirtualStore;
  s.waitForGameParameters = &WaitForGameParameters;
  s.prepareDirectGame = &PrepareDirectGame;
  s.runGameWindow = &RunGameWindow;
  s.releaseLoader = &ReleaseLoader;
  s.destroyGameWindow = &DestroyGameWindow;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
  Zarvo::MarkMainThread();
  Zarvo::InstallWin32WindowSystem();
  WireServices();
  return Zarvo::RunClient(Zarvo::U(commandLine));
}
