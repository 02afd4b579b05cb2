// Start-up and shutdown in their fixed order.
#include "startup.h"

#include <atomic>
#include <thread>

#include "app_services.h"
#include "app_state.h"
#include "core/compress.h"
#include "core/file.h"
#include "core/format.h"
#include "core/log.h"
#include "core/shell.h"
#include "core/system.h"
#include "declarations.h"
#include "frames.h"
#include "launcher_script.h"
#include "script/lua_script_manager.h"
#include "script/script_globals.h"
#include "self_copy.h"
#include "settings_files.h"
#include "stage_loop.h"
#include "startup_rules.h"
#include "window_system.h"

namespace Zarvo {

namespace {

// Written by the migration worker and read by MigrationIdle on the thread that runs the loop,
// hence atomic.
std::atomic<bool> sMigrationDone{false};

bool MigrationIdle(_dword, void*) { return !sMigrationDone.load(); }

// "config.lua" and "launcher.lua": a resource of that name, else a file in
// the current directory. A script error is the script host's to report.
void RunStartupScript(IScriptManager* scripts, const _char* name, bool mayBeCompressed) {
  FileData data;
  // The resource is tried first, so a file of that name is read only when the resource cannot be
  // loaded. With neither, the script is skipped and start-up goes on.
  if (!LoadResourceData(_null, name, data) && !ReadFileData(data, name)) return;
  if (mayBeCompressed) Decompress(data);  // the bytes stay as they are when it fails
  ScriptStream stream = {data.Bytes(), data.Length(), name};
  scripts->RunBuffer(stream, kResultDiscard);
}

// Nulls the caller's pointer through the reference, so a second call does nothing. Finalize has to
// come before the delete, while the manager still exists.
void ReleaseScripts(IScriptManager*& scripts) {
  if (!scripts) return;
  scripts->Finalize();
  delete scripts;
  scripts = _null;
}

void ChooseLogOutputs() {
  WString debug;
  bool haveDebug = GetEnv(u"[ZARVO-DEBUG]", debug);
  switch (ChooseLogging(HasLocalSwitch(u"mclog"), IsDebuggerAttached(), haveDebug, debug)) {
    case LogChoice::Console:
      UseConsoleLog();
      break;
    case LogChoice::Files:
      // The process id keeps the logs of two running clients apart: process 1234 passes the name
      // mc1234.
      OpenLogFiles(Format(u"mc%d", GetProcessId()));
      break;
    case LogChoice::Default:
      break;
  }
}

// Setting exitState to AtOnce here makes RunClient skip the start-up work and the stage loop, but
// Shutdown still runs. Mode 2 leaves the state alone, so that process carries on as the client.
void RunCopyStep(LauncherConfig& config) {
  AppServices& services = Services();
  switch (config.copyMode) {
    case 0:
      if (services.checkForUpgrade && services.checkForUpgrade(config)) App().exitState = ExitState::AtOnce;
      break;
    case 1:
      if (ReplaceOldExecutable(config, config.copyPath)) App().exitState = ExitState::AtOnce;
      break;
    case 2:
      DeleteDownloadedExecutable(config.copyPath);
      break;
    default:
      break;
  }
}

// The work behind the progress window, before the first stage.
void RunStartupWork(LauncherConfig& config) {
  AppServices& services = Services();
  // The migration is started inside this branch, so without a progress frame it does not run at
  // all.
  if (FrameWindow* progress = FindFrame(config, kProgressFrame)) {
    // The worker shares only the done flag with the loop.
    sMigrationDone = false;
    std::thread worker([&config] {
      if (Services().migrateFromVirtualStore) Services().migrateFromVirtualStore(config);
      sMigrationDone = true;
    });
    if (services.runMessageLoop) services.runMessageLoop(progress->window, &MigrationIdle, _null, true);
    // Needed even when the loop ended early or was not set: destroying a std::thread that is still
    // joinable terminates the program. It also ends the worker's use of config before the steps
    // below change that record.
    worker.join();
  }
  InstallSelfCopy(config);
  LoadSettings(config);
  if (config.mcType == McType::Frame) {
    if (FrameWindow* launcher = FindFrame(config, kLauncherFrame)) {
      Windows().SetProgramIcon(launcher->window);
      Windows().SetWindowTitle(launcher->window, config.title);
    }
    if (services.navigateStartPage) services.navigateStartPage(config, config.startPageUrl);
    if (!config.hallUrl.Empty() && services.startHallDownload) services.startHallDownload(config);
  }
  if (FrameWindow* progress = FindFrame(config, kProgressFrame)) {
    SetProgress(*progress, 1.0f);
    // The full bar stays up for 50 ms. The launcher is got ready in that
    // time, so it shows at once when the frame stage begins.
    _qword start = GetTicks();
    if (config.mcType == McType::Frame)
      if (FrameWindow* launcher = FindFrame(config, kLauncherFrame)) Windows().PrepareFrame(*launcher);
    // Sleeps only for what is left of the pause: if PrepareFrame took 30 ms, 20 of the 50 remain.
    SleepMs(PauseLeftMs(kProgressPauseMs, TicksToMs(start, GetTicks())));
    DestroyFrame(config, kProgressFrame);
  }
}

// Whatever frame windows are left go before the statics of the window code.
void ReleaseFrames(LauncherConfig& config) {
  // Runs over all slots, used or not. On the normal path Shutdown has already destroyed the
  // launcher frame, so DestroyFrame must accept an empty slot.
  for (_dword slot = 0; slot < kFrameSlots; ++slot) DestroyFrame(config, slot);
}

// Also runs when start-up stopped early with AtOnce, so a step may meet things that were never
// made. COM goes last, after the pages and scripts that could still hold its objects.
void Shutdown(LauncherConfig& config, IScriptManager*& scripts) {
  AppServices& services = Services();
  if (MainWindow* main = config.mainWindow) {
    if (main->window) {
      RemoveTrayIcon(main->window);
      SetHotKey(main->window, 0);
      Windows().DestroyWindowHandle(main->window);
      main->window = _null;
    }
  }
  if (services.destroyAllPages) services.destroyAllPages(config);
  // A service that is not set counts as installed: each half needs the function to exist and to
  // answer false.
  bool pluginsMissing = (services.isNpapiInstalled && !services.isNpapiInstalled()) ||
                        (services.isControlInstalled && !services.isControlInstalled());
  FrameWindow* prompt = FindFrame(config, kPluginPromptFrame);
  if (pluginsMissing && App().exitState == ExitState::Confirmed && prompt) {
    Windows().ShowAndUpdate(prompt->window);
    FrameWindow* launcher = FindFrame(config, kLauncherFrame);
    // The loop runs on the launcher's window, so that frame may be destroyed only afterwards.
    RunLoop(launcher ? launcher->window : _null, _null, false);
  }
  DestroyFrame(config, kLauncherFrame);
  if (services.freeStagePages) services.freeStagePages();
  ReleaseScripts(scripts);
  if (services.uninitialiseCom) services.uninitialiseCom();
}

}  // namespace

int RunClient(const _char* commandLine) {
  LauncherConfig& config = Config();
  AppState& app = App();
  AppServices& services = Services();

  config.cmd = CommandLineText(commandLine);
  config.exeName = ExeFileName(GetModulePath());
  app.startDirectory = GetCurrentDir();

  if (services.isNpapiInstalled && !services.isNpapiInstalled() && services.installNpapi) services.installNpapi();
  if (services.isControlInstalled && !services.isControlInstalled() && services.installControl)
    services.installControl();

  // Scripts set the title font, colours and border on this record.
  static MainWindow sMainWindow;
  // The static record outlives this call. It must be there before the scripts run, because the
  // title-bar declarations return without effect when mainWindow is null. Its window is made
  // later, which is why Shutdown tests the window separately.
  if (!config.mainWindow) config.mainWindow = &sMainWindow;

  IScriptManager* scripts = GetScriptManager();
  // A manager that already exists is used as it is; either way ReleaseScripts deletes it at the
  // end.
  if (!scripts) {
    scripts = new LuaScriptManager();
    Trace(u"[KL] Lua ScriptManager Created");
  }
  RegisterLauncherClasses(scripts);
  scripts->CreateGlobalObject("_launcher", "_Launcher");
  RegisterPrintFunctions(scripts);
  scripts->Initialize();

  SetEnvWord(1, u"[MICRO-CLIENT]");
  SetEnvWord(0, u"[ZARVO-3D]");

  NewFrameWin(config, kLauncherFrame, config.title, 0, 0, 800, 600, 0);
  if (services.installHandlerSlots) services.installHandlerSlots();

  RunStartupScript(scripts, u"config.lua", false);
  RunStartupScript(scripts, u"launcher.lua", true);

  // This path does not reach Shutdown, so it releases the scripts and frames itself. The integrity
  // check is not called when a script has already asked to abort.
  if (config.abortRequested || (services.checkIntegrity && !services.checkIntegrity())) {
    ReleaseScripts(scripts);
    ReleaseFrames(config);
    return 1;
  }

  if (FrameWindow* progress = FindFrame(config, kProgressFrame)) {
    Windows().ShowAndUpdate(progress->window);
    if (config.copyMode == 1) SetProgress(*progress, 0.95f);
    if (config.copyMode == 2) SetProgress(*progress, 0.99f);
  }
  if (config.appAutoStart) SetAutoRun(GetModulePath(), config.title);

  EnterDataFolder(PlanDataFolder(config, GetCurrentDir()));
  ChooseLogOutputs();
  RunCopyStep(config);

  if (app.exitState == ExitState::Running) RunStartupWork(config);
  // Tested again, so an exit asked for during the start-up work skips the stages.
  if (app.exitState == ExitState::Running) RunStageLoop(config);
  Shutdown(config, scripts);
  // Comes after Shutdown, which still looks up the plug-in prompt and launcher frames.
  ReleaseFrames(config);
  return 0;
}

}  // namespace Zarvo
