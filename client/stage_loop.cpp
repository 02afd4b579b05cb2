// The stage loop.
#include "stage_loop.h"

#include "core/log.h"
#include "core/shell.h"
#include "launcher/declarations.h"
#include "launcher/frames.h"

namespace Zarvo {

namespace {

// Null when the slot holds no frame window; callers test for it before they use the handle.
WindowHandle FrameHandle(LauncherConfig& config, _dword slot) {
  FrameWindow* frame = FindFrame(config, slot);
  return frame ? frame->window : _null;
}

void UpdateList(Array<TitleBarItem>& items, CommandId command, const _char* url, const _char* text, _byte mask) {
  for (TitleBarItem& item : items) {
    if (item.command != command) continue;
    if (text && *text) item.text = text;
    if (url && *url) item.url = url;
    item.visibilityMask = mask;
  }
}

}  // namespace

bool RunLoop(Client& client, WindowHandle window, IdleRoutine idle, bool shortSleep, IdlePending pending) {
  if (!client.parts.loop->Run(window, idle, &client, shortSleep, pending)) return false;
  ++client.state.loopsRun;
  return true;
}

bool WaitForGameParameters(_dword, void* user) {
  Client& client = *static_cast<Client*>(user);
  ClientParts& parts = client.parts;
  LauncherConfig& config = client.config;
  parts.mainWindow->FlashStep();
  // The start page is read only while a game address was found. Complete
  // parameters end this loop with the quit message (once: a second one
  // would end the next loop, the game's).
  if (client.state.gameStage != GameStage::AddressFound) return true;
  Array<PageParameter> found;
  WString url;
  if (!parts.pages->CollectGameParameters(found, url)) return true;
  switch (parts.game->ReadGameParameters(found, url)) {
    case GameParameterVerdict::KeepWaiting:
      break;
    case GameParameterVerdict::Abandoned:
      client.GameParametersAbandoned();
      break;
    case GameParameterVerdict::ReloadPage:
      parts.pages->ReloadStartPage();
      break;
    case GameParameterVerdict::Complete:
      client.GameParametersComplete();
      if (!config.serverInfo[0].Empty())
        parts.updates->StartServerInfoDownload(config, url);
      else
        parts.updates->StartPluginSetupDownload(config);
      parts.pages->HoldStartPageAsGamePage();
      parts.loop->PostQuit();
      break;
  }
  return true;
}

bool GameParametersPending(void* user) {
  Client& client = *static_cast<Client*>(user);
  return client.state.gameStage == GameStage::AddressFound || client.config.mainWindow.flashItem != 0;
}

void HideMainWindow(Client& client) {
  MainWindow& main = client.config.mainWindow;
  if (main.window) client.parts.windows->HideWindow(main.window);
}

bool EnsureMainWindow(Client& client) {
  LauncherConfig& config = client.config;
  MainWindow& main = config.mainWindow;
  if (main.window) return true;
  _long x = (GetScreenWidth() - config.width) / 2, y = (GetScreenHeight() - config.height) / 2;
  if (!client.parts.mainWindow->Create(config, x, y, config.width, config.height) || !main.window) return false;
  client.parts.windows->SetProgramIcon(main.window);
  client.parts.mainWindow->BuildMenuBar(config);
  AddTrayIcon(main.window, config.title);
  if (config.bossKeyEnabled) SetHotKey(main.window, config.bossKey);
  return true;
}

void UpdateTitleBarItems(MainWindow& window, CommandId command, const _char* url, const _char* text, _byte mask) {
  UpdateList(window.leftItems, command, url, text, mask);
  UpdateList(window.rightItems, command, url, text, mask);
}

void RunFrameStage(Client& client) {
  LauncherConfig& config = client.config;
  ClientState& app = client.state;
  FrameWindows& windows = *client.parts.windows;
  Trace(u"[MC] Show frame window, %d, %d", int(app.gameUrlFound), app.refreshCount);
  WindowHandle launcher = FrameHandle(config, kLauncherFrame);
  if (!app.gameUrlFound) {
    app.frameShown = true;
    if (launcher) {
      // Showing a hidden frame renders it with all its entries; one already
      // on screen is rendered again for entries declared since.
      bool onScreen = windows.IsShown(launcher);
      windows.ShowAndUpdate(launcher);
      if (onScreen) RenderFrame(*FindFrame(config, kLauncherFrame));
    }
    HideMainWindow(client);
    client.parts.pages->ShowHeldPageInFrame();
    if (launcher) windows.FocusWindow(launcher);
    if (app.refreshCount == 0) RunLoop(client, launcher, _null, true);
    if (!app.gameUrlFound && app.refreshCount == 0) {
      Trace(u"[MC] Show frame window return, %d, %d", 0, 0);
      return;
    }
  }
  if (!EnsureMainWindow(client)) return;
  bool pageVisible = client.parts.pages->GamePageVisible();
  if (!pageVisible && (app.gameUrlFound || app.refreshCount != 0)) {
    Trace(u"[MC] No game window, continue loop main window.");
    RunLoop(client, config.mainWindow.window, &WaitForGameParameters, true, &GameParametersPending);
  }
}

void RunWebStage(Client& client) {
  LauncherConfig& config = client.config;
  PagesRole& pages = *client.parts.pages;
  Trace(u"[MC] Show web window");
  if (!config.mainWindow.window) {
    if (!EnsureMainWindow(client)) return;
    pages.ShowStartPageInMainWindow();
    Trace(u"[MC] Show page at: %ls", config.gameUrl);
    pages.NavigateStartPage(config.gameUrl);
  }
  WindowHandle main = config.mainWindow.window;
  client.parts.windows->ShowAndUpdate(main);
  client.parts.windows->RestoreIfMinimised(main);
  pages.FitStartPageToMainWindow();
  RunLoop(client, main, &WaitForGameParameters, true, &GameParametersPending);
}

// No loop runs here. For this mcType the wait happens in RunGameWindowStep, which follows in the
// same pass.
void RunGamePreparation(Client& client) {
  if (!EnsureMainWindow(client)) return;
  client.parts.game->PrepareDirectGame(client.config);
}

void RunGameWindowStep(Client& client) {
  LauncherConfig& config = client.config;
  ClientState& app = client.state;
  if (!EnsureMainWindow(client)) {
    Trace(u"[MC] Create main window fail");
    return;
  }
  app.gameUrlFound = false;
  app.frameShown = false;
  FrameWindows& windows = *client.parts.windows;
  if (WindowHandle launcher = FrameHandle(config, kLauncherFrame)) windows.HideWindow(launcher);
  WindowHandle main = config.mainWindow.window;
  windows.ShowAndUpdate(main);
  if (config.windowFlags & kFlagMaximAtStart) windows.MaximiseWindow(main);
  client.parts.game->RunGameWindow(config, client.parts.pages->AdoptGamePage());
}


void CleanUpBetweenStages(Client& client) {
  LauncherConfig& config = client.config;
  ClientState& app = client.state;
  ClientParts& parts = client.parts;
  app.gameStage = GameStage::None;
  app.frameShown = false;
  app.loginDone = false;
  parts.pages->ClearPageAddress();
  parts.updates->StopPendingDownload();
  parts.pages->FreeStagePages();
  parts.game->ReleaseLoader();
  parts.game->ResetParameterWait();
  parts.game->DestroyGameWindow();
  if (config.mcType == McType::Frame && FindFrame(config, kLauncherFrame)) parts.pages->ReturnStartPageToFrame();
  for (_dword slot = 0; slot < kFrameSlots; ++slot)
    if (WindowHandle frame = FrameHandle(config, slot)) parts.windows->HideWindow(frame);
  if (config.mcType == McType::Frame) HideMainWindow(client);
  MainWindow& main = config.mainWindow;
  UpdateTitleBarItems(main, CommandId::Im, u"", config.imMenuText, 0);
  UpdateTitleBarItems(main, CommandId::User, u"", u"", 0);
  UpdateTitleBarItems(main, CommandId::DropDown, u"", u"", 0);
  UpdateTitleBarItems(main, CommandId::ServerName, u"", u"", 0);
}

void RunStageLoop(Client& client) {
  LauncherConfig& config = client.config;
  ClientState& app = client.state;
  GameRole& game = *client.parts.game;
  Stage stage = Stage::Choose;
  _dword loops = 0;  // message loops run before this pass
  while (stage != Stage::End) {
    switch (stage) {
      case Stage::Choose:
        loops = app.loopsRun + game.GameLoopsRun();
        break;
      case Stage::Frame:
        RunFrameStage(client);
        break;
      case Stage::Web:
        RunWebStage(client);
        break;
      case Stage::DirectGame:
        RunGamePreparation(client);
        break;
      case Stage::GameWindow:
        RunGameWindowStep(client);
        break;
      case Stage::BetweenStages:
        CleanUpBetweenStages(client);
        break;
      case Stage::End:
        break;
    }
    StageFacts facts;
    facts.mcType = config.mcType;
    facts.gameStage = app.gameStage;
    facts.exitState = app.exitState;
    facts.loopRan = app.loopsRun + game.GameLoopsRun() != loops;
    Stage next = NextStage(stage, facts);
    if (stage != Stage::GameWindow && (next == Stage::GameWindow || next == Stage::BetweenStages))
      Trace(u"[MC] Show game window, game stage %d, mc type %d", app.gameStage, config.mcType);
    if (stage == Stage::BetweenStages && !facts.loopRan) {
      // A pass that could show no window (or has no message loop to run)
      // would only come round again at once: the client ends instead.
      TraceAndError(u"[MC] No window to show for mc type %d, quitting", config.mcType);
      app.exitState = ExitState::AtOnce;
    }
    stage = next;
  }
}

}  // namespace Zarvo
