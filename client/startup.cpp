// Start-up and shutdown in their fixed order.
#include "startup.h"

#include <atomic>
#include <memory>
#include <thread>

#include "app_platform.h"
#include "client.h"
#include "core/compress.h"
#include "core/crash.h"
#include "core/file.h"
#include "core/format.h"
#include "core/log.h"
#include "core/shell.h"
#include "core/system.h"
#include "core/trust.h"
#include "launcher/declarations.h"
#include "launcher/edition_settings.h"
#include "launcher/frames.h"
#include "launcher/launcher_script.h"
#include "launcher/methods.h"
#include "script/lua_script_manager.h"
#include "script/script_globals.h"
#include "self_copy.h"
#include "settings_files.h"
#include "stage_loop.h"
#include "startup_rules.h"

namespace Zarvo {

namespace {

std::atomic<bool> sMigrationDone{false};

// With ZARVO_TRACE_STARTUP set, each start-up step leaves a trace line with
// the milliseconds since RunClient began: where a slow start-up's time goes
// (bench/app/timeline.py reads them). Off by default.
class StepTrace {
 public:
  StepTrace() : mStart(GetTicks()) {
    WString value;
    mOn = GetEnv(u"ZARVO_TRACE_STARTUP", value) && !value.Empty();
  }
  void Step(const _char* name) const {
    if (mOn) Trace(u"[MC] Start-up %ls at %d ms", name, int(TicksToMs(mStart, GetTicks())));
  }

 private:
  _qword mStart;
  bool mOn = false;
};

bool MigrationIdle(_dword, void*) { return !sMigrationDone.load(); }

// The first error of the start-up scripts ("launcher.lua:4: reason" and
// the stack), empty while they ran cleanly.
WString sStartupScriptError;

_dword NoteStartupScriptError(const _char* text) {
  if (sStartupScriptError.Empty()) sStartupScriptError = text;
  return 0;
}

// "config.lua" and "launcher.lua": a resource of that name, else a file in
// the current directory (unless fileAllowed is false: then the file is
// ignored with a line). The script host logs an error; start-up notes the
// first one.
void RunStartupScript(IScriptManager* scripts, const _char* name, bool mayBeCompressed, bool fileAllowed = true) {
  FileData data;
  if (!LoadResourceData(_null, name, data)) {
    if (!fileAllowed) {
      if (FileExists(name)) Trace(u"[MC] %ls in the start folder ignored: this edition reads none", name);
      return;
    }
    if (!ReadFileData(data, name)) return;
  }
  if (mayBeCompressed) Decompress(data);  // the bytes stay as they are when it fails
  ScriptStream stream = {data.Bytes(), data.Length(), name};
  scripts->SetErrorCallback(&NoteStartupScriptError);
  scripts->RunBuffer(stream, kResultDiscard);
  scripts->SetErrorCallback(_null);
  // error({}) reaches no callback: its run failed all the same.
  if (sStartupScriptError.Empty() && !static_cast<LuaScriptManager*>(scripts)->LastRunSucceeded())
    sStartupScriptError = Format(u"%ls: a script error that is no text", name);
}

// The first line of a script error: file, line and reason.
WString FirstLine(const WString& text) {
  const _char* s = text.Str();
  _dword n = 0;
  while (s[n] && s[n] != u'\n' && s[n] != u'\r') ++n;
  return WString(s, n);
}

// The script host this run owns: the one that registered itself before the
// run, else a new one.
typedef std::unique_ptr<IScriptManager> ScriptsPtr;

void ReleaseScripts(ScriptsPtr& scripts) {
  if (!scripts) return;
  scripts->Finalize();
  scripts.reset();
}

void ChooseLogOutputs() {
  WString debug;
  bool haveDebug = GetEnv(u"[ZARVO-DEBUG]", debug);
  switch (ChooseLogging(HasLocalSwitch(u"mclog"), IsDebuggerAttached(), haveDebug, debug)) {
    case LogChoice::Console:
      UseConsoleLog();
      break;
    case LogChoice::Files:
      OpenLogFiles(Format(u"mc%d", GetProcessId()));
      break;
    case LogChoice::Default:
      StopKeepingErrors();
      break;
  }
}

void RunCopyStep(Client& client) {
  LauncherConfig& config = client.config;
  switch (config.copyMode) {
    case CopyMode::UpgradeCheck:
      if (client.parts.updates->CheckForUpgrade(config)) client.state.exitState = ExitState::AtOnce;
      break;
    case CopyMode::Copy:
      if (ReplaceOldExecutable(config, *client.parts.loop, config.copyPath)) client.state.exitState = ExitState::AtOnce;
      break;
    case CopyMode::Delete:
      DeleteDownloadedExecutable(config, *client.parts.loop, config.copyPath);
      break;
    default:
      break;
  }
}

// The work behind the progress window, before the first stage.
void RunStartupWork(Client& client, const StepTrace& steps) {
  LauncherConfig& config = client.config;
  ClientParts& parts = client.parts;
  if (FrameWindow* progress = FindFrame(config, kProgressFrame)) {
    // The worker has its own copy of what it needs and shares only the done
    // flag with the loop.
    sMigrationDone = false;
    MigrationJob job{config.appName, GetCurrentDir(), client.state.startDirectory, config.title,
                     config.shortcutEnabled};
    GameRole* game = parts.game;
    // The loop sleeps between its turns; the worker wakes it when done.
    ThreadWaker loopThread;
    std::thread worker([game, job, &loopThread] {
      game->MigrateFromVirtualStore(job);
      sMigrationDone = true;
      loopThread.Wake();
    });
    parts.loop->Run(progress->window, &MigrationIdle, _null, true);
    worker.join();
    steps.Step(u"virtual store");
  }
  InstallSelfCopy(config);
  steps.Step(u"self copy");
  LoadSettings(config);
  if (config.mcType == McType::Frame) {
    if (FrameWindow* launcher = FindFrame(config, kLauncherFrame)) {
      parts.windows->SetProgramIcon(launcher->window);
      parts.windows->SetWindowTitle(launcher->window, config.title);
    }
    parts.pages->NavigateStartPage(config.startPageUrl);
    if (!config.hallUrl.Empty()) parts.updates->StartHallDownload(config);
    steps.Step(u"start page");
  }
  if (FrameWindow* progress = FindFrame(config, kProgressFrame)) {
    SetProgress(*progress, 1.0f);
    // The full bar stays up for 50 ms. The launcher is got ready in that
    // time, so it shows at once when the frame stage begins.
    _qword start = GetTicks();
    if (config.mcType == McType::Frame)
      if (FrameWindow* launcher = FindFrame(config, kLauncherFrame)) parts.windows->PrepareFrame(*launcher);
    steps.Step(u"launcher prepared");
    SleepMs(PauseLeftMs(kProgressPauseMs, TicksToMs(start, GetTicks())));
    DestroyFrame(config, kProgressFrame);
    steps.Step(u"progress window gone");
  }
}

// A start-up that cannot go on: the reason goes to the error log (into the
// data folder's log files when "mc.cfg" asks for them, so the folder is
// entered where it is the edition's own) and to the player in an error box.
void RefuseStart(Client& client, const WString& reason) {
  LauncherConfig& config = client.config;
  TraceAndError(u"[MC] The client cannot start: %ls", reason);
  if (config.useCurrentPath || !config.appName.Empty()) {
    EnterDataFolder(PlanDataFolder(config, GetCurrentDir()));
    ChooseLogOutputs();
  }
  StopKeepingErrors();
  const WString caption = config.title.Empty() ? config.exeName : config.title;
  client.parts.dialogs->ShowError(_null, reason, caption);
}

// Whatever frame windows are left go before the statics of the window code.
void ReleaseFrames(LauncherConfig& config) {
  for (_dword slot = 0; slot < kFrameSlots; ++slot) DestroyFrame(config, slot);
}

void Shutdown(Client& client, ScriptsPtr& scripts) {
  LauncherConfig& config = client.config;
  ClientParts& parts = client.parts;
  MainWindow& main = config.mainWindow;
  if (main.window) {
    RemoveTrayIcon(main.window);
    SetHotKey(main.window, 0);
    parts.windows->DestroyWindowHandle(main.window);
    main.window = _null;
  }
  parts.pages->DestroyAll();
  bool pluginsMissing = !parts.plugins->IsNpapiInstalled() || !parts.plugins->IsControlInstalled();
  FrameWindow* prompt = FindFrame(config, kPluginPromptFrame);
  if (pluginsMissing && client.state.exitState == ExitState::Confirmed && prompt) {
    parts.windows->ShowAndUpdate(prompt->window);
    FrameWindow* launcher = FindFrame(config, kLauncherFrame);
    RunLoop(client, launcher ? launcher->window : _null, _null, false);
  }
  DestroyFrame(config, kLauncherFrame);
  parts.pages->FreeStagePages();
  ReleaseScripts(scripts);
  parts.pages->ReleaseEngine();
}

}  // namespace

namespace {

// The running executable must be what its publisher signed: otherwise the
// player is told why and start-up ends (exit code 1).
bool IntegrityHolds(Client& client) {
  WString why;
  if (client.parts.updates->CheckIntegrity(why)) return true;
  LauncherConfig& config = client.config;
  WString text = Format(u"This copy of the client has been changed or damaged: %ls", why);
  if (!config.mcUrl.Empty()) text += Format(u"\r\nDownload the client again from %ls.", config.mcUrl);
  RefuseStart(client, text);
  return false;
}

}  // namespace

int RunClient(LauncherHost& host, const ClientParts& parts, const _char* commandLine) {
  host.parts = parts;
  Client client(host);
  return RunClient(client, commandLine);
}

int RunClient(Client& client, const _char* commandLine) {
  LauncherConfig& config = client.config;
  ClientParts& parts = client.parts;
  ClientState& app = client.state;
  const StepTrace steps;
  parts.Connect(client);

  int code = 0;
  config.cmd = CommandLineText(commandLine);
  config.exeName = ExeFileName(GetModulePath());
  app.startDirectory = GetCurrentDir();

  if (!parts.plugins->IsNpapiInstalled()) parts.plugins->InstallNpapi();
  if (!parts.plugins->IsControlInstalled()) parts.plugins->InstallControl();

  ScriptsPtr scripts(GetScriptManager());
  if (!scripts) {
    scripts.reset(new LuaScriptManager());
    Trace(u"[KL] Lua ScriptManager Created");
  }
  RegisterLauncherClasses(scripts.get(), client.host);
  scripts->CreateGlobalObject("_launcher", "_Launcher");
  RegisterPrintFunctions(scripts.get());
  // Before any script: the edition's appName, title and settings.
  ApplyProgramEditionSettings(config, scripts.get());
  scripts->Initialize();

  SetEnvWord(1, u"[MICRO-CLIENT]");
  SetEnvWord(0, u"[ZARVO-3D]");

  NewFrameWin(client.host, kLauncherFrame, config.title, 0, 0, 800, 600, 0);

  steps.Step(u"launcher frame made");
  // Nothing says yet where the logs go: errors until then are kept for them.
  KeepEarlyErrors();
  sStartupScriptError.Clear();
  RunStartupScript(scripts.get(), u"config.lua", false, BuiltInTrustLists().startFolderConfig);
  RunStartupScript(scripts.get(), u"launcher.lua", true);
  steps.Step(u"scripts run");

  // A script that failed half-way leaves an edition that is not what its
  // operator wrote, and without an appName every such edition would share
  // the one "zarvo" folder: both end the start as abort does.
  WString refusal;
  if (!sStartupScriptError.Empty())
    refusal = Format(u"A start-up script failed:\r\n%ls", FirstLine(sStartupScriptError));
  else if (!config.abortRequested && !config.useCurrentPath && config.appName.Empty())
    refusal = u"The scripts set no appName, which names the client's data folder.";
  if (!refusal.Empty()) {
    RefuseStart(client, refusal);
    ReleaseScripts(scripts);
    code = 1;
  } else if (config.abortRequested || !IntegrityHolds(client)) {
    StopKeepingErrors();
    ReleaseScripts(scripts);
    code = 1;
  } else {
    if (FrameWindow* progress = FindFrame(config, kProgressFrame)) {
      // The upgrade check's first download sets libcurl up (under Wine the
      // security packages load): on a worker while the progress window shows.
      if (config.copyMode == CopyMode::UpgradeCheck) parts.updates->PrepareUpgradeCheck();
      // The progress window's skin decodes while the system maps the window,
      // and the launcher's while the progress window and the work behind it
      // go on.
      parts.windows->DecodeAhead(*progress);
    }
    if (config.mcType == McType::Frame)
      if (FrameWindow* launcher = FindFrame(config, kLauncherFrame)) parts.windows->DecodeAhead(*launcher);
    if (FrameWindow* progress = FindFrame(config, kProgressFrame)) {
      parts.windows->ShowAndUpdate(progress->window);
      if (config.copyMode == CopyMode::Copy) SetProgress(*progress, 0.95f);
      if (config.copyMode == CopyMode::Delete) SetProgress(*progress, 0.99f);
      steps.Step(u"progress window shown");
    }
    if (config.appAutoStart) SetAutoRun(GetModulePath(), config.title);

    EnterDataFolder(PlanDataFolder(config, GetCurrentDir()));
    ChooseLogOutputs();
    NoticeCrashReports(GetCurrentDir());
    CheckDataFolderWritable(GetCurrentDir());
    steps.Step(u"data folder and logging");
    RunCopyStep(client);
    steps.Step(u"copy step");
    if (app.exitState == ExitState::Running) client.PagesNeeded();

    if (app.exitState == ExitState::Running) RunStartupWork(client, steps);
    if (app.exitState == ExitState::Running) RunStageLoop(client);
    Shutdown(client, scripts);
  }
  if (app.failed) code = 1;
  ReleaseFrames(config);
  // The parts outlive this client: they hear nothing more from here on.
  parts.Connect(NoClientEvents::Get());
  return code;
}

}  // namespace Zarvo
