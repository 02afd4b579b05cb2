// Frame-window messages and buttons.
#include "dispatcher.h"

#include "app_services.h"
#include "app_state.h"
#include "core/format.h"
#include "core/log.h"
#include "core/system.h"
#include "frames.h"
#include "launcher_script.h"
#include "methods.h"
#include "window_system.h"

namespace Zarvo {

namespace {

// Decides what closes, hides or ends when a frame window gets a message or one of its buttons is
// clicked. Both entry points send a request to close the launcher window through ConfirmLeave,
// whose answer depends on the exitState shared in App(): Running asks, Asking refuses, Confirmed
// and AtOnce agree. If a prompt panel exists, the quit takes two steps: ConfirmLeave shows the
// panel and refuses, and a later Confirm message finishes the job in ConfirmationAccepted, guided
// by pendingConfirm.
bool Shown(WindowHandle window) { return window && Windows().IsShown(window); }

void HideFrame(LauncherConfig& config, _dword slot) {
  if (FrameWindow* frame = FindFrame(config, slot)) Windows().HideWindow(frame->window);
}

// Frame windows 4 to 6 (plug-in prompt and information, progress) end the
// program when they are closed.
bool EndsProgram(_dword slot) { return slot >= kPluginPromptFrame && slot <= kProgressFrame; }

// AtOnce makes a later ConfirmLeave agree without asking, so closes that arrive on the way out
// raise no question.
void QuitAtOnce() {
  Windows().PostQuit();
  App().exitState = ExitState::AtOnce;
}

// The pre-filter calls this for every message it gets, so a finished download is noticed by
// polling. Until the hook is set and answers true, nothing changes.
void StartArrivedHall(LauncherConfig& config) {
  AppServices& services = Services();
  if (!services.hallDownloadFinished || !services.hallDownloadFinished(config)) return;
  WString args = config.hallArgs;
  config.hallUrl.Clear();
  StartProcess(Format(u"hall.exe %ls", args), _null);
}

}  // namespace

// This only answers; the caller posts the quit. False can mean a refusal, a question already open,
// or a panel just shown whose answer comes later as a Confirm message.
bool ConfirmLeave(LauncherConfig& config, WindowHandle window, const _char* exitUrl) {
  AppState& app = App();
  if (app.exitState == ExitState::Confirmed || app.exitState == ExitState::AtOnce) return true;
  if (app.exitState == ExitState::Asking) return false;
  if (exitUrl && *exitUrl) {
    if (Services().switchLocation) Services().switchLocation(config, exitUrl, false);
    return true;
  }
  // Force is true so that a panel already on screen stays up instead of toggling off when the user
  // closes twice. The final 1 is the quit purpose that ConfirmationAccepted acts on.
  if (FindFrame(config, kPromptFrame)) {
    ShowPanel(config, kPromptFrame, 0, 0, true, u"", config.exitPrompt, 1);
    return false;
  }
  WindowHandle owner = window;
  FrameWindow* launcher = FindFrame(config, kLauncherFrame);
  if (launcher && launcher->window == window && launcher->attachedPage) owner = launcher->attachedPage;
  // Copies: the question box runs a message loop of its own.
  WString prompt = config.exitPrompt, title = config.title;
  // Set before the box opens, because its message loop can bring another close back into this
  // function; Asking then refuses it and no second box appears. Answering no restores Running, so
  // the next close asks again.
  app.exitState = ExitState::Asking;
  bool yes = Windows().AskYesNo(owner, prompt, title);
  app.exitState = yes ? ExitState::Confirmed : ExitState::Running;
  return yes;
}

void ConfirmationAccepted(LauncherConfig& config, _dword slot) {
  HideFrame(config, slot);
  switch (config.pendingConfirm) {
    case 1:
      App().exitState = ExitState::Confirmed;
      Windows().PostQuit();
      break;
    case 2:
      CleanCacheFiles(config);
      break;
    case 3:
      if (Services().runCommand) Services().runCommand(config, 1001, u"", u"");
      break;
    default:
      break;
  }
  // A repeated Confirm message then finds 0 and does no more than hide the slot, so an accepted
  // action runs once for each time it is asked.
  config.pendingConfirm = 0;
}

bool FrameMessagePreFilter(_dword message, WParam wParam, LParam lParam, FrameWindow& frame) {
  LauncherConfig& config = Config();
  StartArrivedHall(config);
  switch (message) {
    case AppMessage::Close:
      if (frame.slot == kLauncherFrame) {
        if (ConfirmLeave(config, frame.window, u"")) Windows().PostQuit();
      } else if (EndsProgram(frame.slot)) {
        QuitAtOnce();
      } else {
        Windows().HideWindow(frame.window);
      }
      return true;
    case AppMessage::SetupPlugin: {
      HideFrame(config, kPluginPromptFrame);
      // The program goes on only if the set-up hook exists, reports a start and slot 5 holds a
      // window to show; otherwise it quits.
      bool started = Services().runPluginSetup && Services().runPluginSetup(config);
      FrameWindow* information = FindFrame(config, kPluginInfoFrame);
      if (started && information)
        Windows().ShowAndUpdate(information->window);
      else
        Windows().PostQuit();
      return true;
    }
    case AppMessage::Confirm:
      // wParam carries the slot of the panel to hide. The message is not consumed, so the check
      // below still runs and the window procedure gets it too.
      ConfirmationAccepted(config, _dword(wParam));
      break;
    default:
      break;
  }
  // The main window must not show over the launcher while it is the stage.
  FrameWindow* launcher = FindFrame(config, kLauncherFrame);
  WindowHandle main = config.mainWindow ? config.mainWindow->window : _null;
  if (App().frameShown && launcher && Shown(main) && Shown(launcher->window)) {
    Trace(u"[MC] !!!!!!Mainwindow 0x%x shown when frame 0x%x shown, hide main msg 0x%x(0x%x,0x%x)", uintptr_t(main),
          uintptr_t(launcher->window), message, wParam, lParam);
    Windows().HideWindow(main);
  }
  return false;
}

void FrameButtonClicked(ButtonKind kind, ZarvoLauncherButton* object, FrameWindow& frame) {
  LauncherConfig& config = Config();
  switch (kind) {
    case ButtonKind::Close:
      if (EndsProgram(frame.slot)) {
        QuitAtOnce();
      } else if (frame.slot == kLauncherFrame) {
        // The message sent here passes through the pre-filter, which calls ConfirmLeave again. The
        // Confirmed state left by the first call makes that one agree silently, and the quit is
        // posted there.
        if (ConfirmLeave(config, frame.window, u"")) Windows().SendWindowMessage(frame.window, AppMessage::Close, 0, 0);
      } else {
        Windows().HideWindow(frame.window);
      }
      break;
    case ButtonKind::Minimize:
      Windows().MinimiseWindow(frame.window);
      break;
    case ButtonKind::User:
      if (object) object->Click();
      break;
  }
}

}  // namespace Zarvo
