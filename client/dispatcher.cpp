// Frame-window messages and buttons.
#include "dispatcher.h"

#include "core/file.h"
#include "game_commands.h"
#include "main_window_commands.h"
#include "core/format.h"
#include "core/log.h"
#include "core/system.h"
#include "launcher/declarations.h"
#include "launcher/frames.h"
#include "launcher/launcher_script.h"
#include "launcher/methods.h"
#include "page_commands.h"

namespace Zarvo {

namespace {

bool Shown(Client& client, WindowHandle window) { return window && client.parts.windows->IsShown(window); }

void HideFrame(Client& client, _dword slot) {
  if (FrameWindow* frame = FindFrame(client.config, slot)) client.parts.windows->HideWindow(frame->window);
}

// Frame windows 4 to 6 (plug-in prompt and information, progress) end the
// program when they are closed.
bool EndsProgram(_dword slot) { return slot >= kPluginPromptFrame && slot <= kProgressFrame; }

void QuitAtOnce(Client& client) {
  client.parts.loop->PostQuit();
  client.state.exitState = ExitState::AtOnce;
}

void StartArrivedHall(Client& client) {
  LauncherHost& config = client.config;
  if (!client.parts.updates->HallDownloadFinished()) return;
  WString args = config.hallArgs;
  config.hallUrl.Clear();
  // The file that arrived, by its full path (a bare name would let the
  // system prefer a "hall.exe" beside this program), checked again right
  // before it runs.
  WString hall = Format(u"%ls\\hall.exe", GetCurrentDir());
  HeldFile held;
  if (!client.parts.updates->MayStartProgram(hall, &held)) return;
  StartProcess(Format(u"%ls %ls", QuoteArgument(held.FinalPath()), args), _null);
}

}  // namespace

bool ConfirmLeave(Client& client, WindowHandle window, const _char* exitUrl) {
  LauncherHost& config = client.config;
  ClientState& app = client.state;
  if (app.exitState == ExitState::Confirmed || app.exitState == ExitState::AtOnce) return true;
  if (app.exitState == ExitState::Asking) return false;
  if (exitUrl && *exitUrl) {
    SwitchLocation(client, exitUrl, false);
    return true;
  }
  if (FindFrame(config, kPromptFrame)) {
    ShowPanel(config, kPromptFrame, 0, 0, true, u"", config.exitPrompt, ConfirmPurpose::Quit);
    return false;
  }
  WindowHandle owner = window;
  FrameWindow* launcher = FindFrame(config, kLauncherFrame);
  if (launcher && launcher->window == window && launcher->attachedPage) owner = launcher->attachedPage;
  // Copies: the question box runs a message loop of its own.
  WString prompt = config.exitPrompt, title = config.title;
  app.exitState = ExitState::Asking;
  bool yes = client.parts.dialogs->AskYesNo(owner, prompt, title);
  app.exitState = yes ? ExitState::Confirmed : ExitState::Running;
  return yes;
}

void ConfirmationAccepted(Client& client, _dword slot) {
  LauncherHost& config = client.config;
  HideFrame(client, slot);
  switch (config.pendingConfirm) {
    case ConfirmPurpose::Quit:
      client.state.exitState = ExitState::Confirmed;
      client.parts.loop->PostQuit();
      break;
    case ConfirmPurpose::CleanCache:
      CleanCacheFiles(config);
      break;
    case ConfirmPurpose::Refresh:
      client.TitleBarCommand(CommandId::Refresh, u"", u"");
      break;
    default:
      break;
  }
  config.pendingConfirm = ConfirmPurpose::None;
}

void RunTitleBarCommand(Client& client, CommandId command, const _char* text, const _char* url) {
  if (command == CommandId::Refresh && RefreshGame(client)) return;
  if (RunPageCommand(client, command, text, url)) return;
  RunWindowCommand(client, command, text, url);
}

bool FrameEventPreFilter(Client& client, const FrameEvent& event, FrameWindow& frame) {
  LauncherHost& config = client.config;
  FrameWindows& windows = *client.parts.windows;
  StartArrivedHall(client);
  switch (event.kind) {
    case FrameEventKind::CloseRequested:
      if (frame.slot == kLauncherFrame) {
        if (ConfirmLeave(client, frame.window, u"")) client.parts.loop->PostQuit();
      } else if (EndsProgram(frame.slot)) {
        QuitAtOnce(client);
      } else {
        windows.HideWindow(frame.window);
      }
      return true;
    case FrameEventKind::PluginSetupRequested: {
      HideFrame(client, kPluginPromptFrame);
      // The downloaded setup program was checked when it arrived; it may
      // have been replaced since, so it is checked again right before it runs.
      // It stays held, unchangeable, until the system has started it.
      HeldFile held;
      bool refused = !config.pluginUrl.Empty() && !client.parts.updates->MayStartProgram(kPluginSetupProgram, &held);
      if (refused) DeleteFileForced(kPluginSetupProgram);
      bool started = !refused && client.parts.plugins->RunPluginSetup(config);
      held.Close();
      FrameWindow* information = FindFrame(config, kPluginInfoFrame);
      if (started && information)
        windows.ShowAndUpdate(information->window);
      else
        client.parts.loop->PostQuit();
      return true;
    }
    case FrameEventKind::ConfirmAccepted:
      ConfirmationAccepted(client, event.slot);
      break;
    default:
      break;
  }
  // The main window must not show over the launcher while it is the stage.
  FrameWindow* launcher = FindFrame(config, kLauncherFrame);
  WindowHandle main = config.mainWindow.window;
  if (client.state.frameShown && launcher && Shown(client, main) && Shown(client, launcher->window)) {
    Trace(u"[MC] !!!!!!Mainwindow 0x%x shown when frame 0x%x shown, hide main msg 0x%x(0x%x,0x%x)", uintptr_t(main),
          uintptr_t(launcher->window), event.message.message, event.message.wParam, event.message.lParam);
    windows.HideWindow(main);
  }
  return false;
}

void FrameButtonClicked(Client& client, ButtonKind kind, ZarvoLauncherButton* object, FrameWindow& frame) {
  FrameWindows& windows = *client.parts.windows;
  switch (kind) {
    case ButtonKind::Close:
      if (EndsProgram(frame.slot)) {
        QuitAtOnce(client);
      } else if (frame.slot == kLauncherFrame) {
        if (ConfirmLeave(client, frame.window, u"")) windows.CloseWindow(frame.window);
      } else {
        windows.HideWindow(frame.window);
      }
      break;
    case ButtonKind::Minimize:
      windows.MinimiseWindow(frame.window);
      break;
    case ButtonKind::User:
      if (object) object->Click();
      break;
  }
}

}  // namespace Zarvo
