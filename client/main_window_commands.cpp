// The main window's message rows, title-bar commands and the boss key.
#include "main_window_commands.h"

#include "core/log.h"
#include "core/shell.h"
#include "dispatcher.h"
#include "game_commands.h"
#include "launcher/declarations.h"
#include "launcher/frames.h"
#include "launcher/methods.h"
#include "settings_files.h"
#include "stage_loop.h"

namespace Zarvo {

namespace {

const _byte kShowAll = 255;

WindowHandle MainHandle(Client& client) {
  return client.config.mainWindow.window;
}

bool Shown(Client& client, WindowHandle window) { return window && client.parts.windows->IsShown(window); }

// Hiding a hidden window would still cost a round trip to the window system.
void HideFramesShown(Client& client, _dword first, _dword last) {
  for (_dword slot = first; slot <= last; ++slot)
    if (FrameWindow* frame = FindFrame(client.config, slot))
      if (Shown(client, frame->window)) client.parts.windows->HideWindow(frame->window);
}

void ToggleDropDown(Client& client) {
  FrameWindow* list = FindFrame(client.config, kDropDownFrame);
  if (!list) return;
  FrameWindows& windows = *client.parts.windows;
  if (Shown(client, list->window)) {
    windows.HideWindow(list->window);
    return;
  }
  Rect item;
  if (client.parts.mainWindow->ItemScreenRect(CommandId::DropDown, item)) windows.MoveTo(list->window, item.left, item.bottom);
  windows.ShowAndUpdate(list->window);
  windows.FocusWindow(list->window);
}

}  // namespace

bool HandleMainWindowEvent(Client& client, const MainEvent& event) {
  LauncherConfig& config = client.config;
  switch (event.kind) {
    case MainEventKind::CloseRequested:
      if (ConfirmLeave(client, event.window, config.exitUrl)) {
        // The game hears of a granted close before its window goes.
        ForwardToGame(client, event.message);
        client.parts.loop->PostQuit();
      }
      return true;
    case MainEventKind::CaptionPressed:
    case MainEventKind::LeftPressed:
      HideFramesShown(client, kDropDownFrame, kPromptFrame);
      // A click into the game gives it the keyboard; the click itself goes on to it.
      if (event.kind == MainEventKind::LeftPressed) client.parts.game->FocusGameWindow();
      return false;
    case MainEventKind::RightPressed:
      client.parts.game->FocusGameWindow();
      return false;
    case MainEventKind::ButtonReleased:
      if (WindowHandle own = MainHandle(client)) client.parts.windows->FocusWindow(own);
      return false;
    case MainEventKind::CloseNotified:
      Trace(u"[MC] Notify to be closed");
      client.state.exitState = ExitState::Confirmed;
      client.parts.loop->PostQuit();
      return true;
    case MainEventKind::BossKeyApplyRequested:
      ApplyBossKey(client, event.slot, event.control);
      return true;
    case MainEventKind::ConfirmAccepted:
      ConfirmationAccepted(client, event.slot);
      return true;
    case MainEventKind::FrameCloseRequested:
      if (event.slot < kFrameSlots)
        if (FrameWindow* frame = FindFrame(config, event.slot)) client.parts.windows->HideWindow(frame->window);
      return true;
    case MainEventKind::NewMessageArrived:
      NewMessageArrived(client);
      return true;
    case MainEventKind::ServerNameChanged:
      // The sender keeps the text alive until this returns.
      ServerNameChanged(client, event.text);
      return true;
    case MainEventKind::BlurCleared:
      BlurCleared(client);
      return true;
    default:
      return false;
  }
}

void NewMessageArrived(Client& client) {
  Trace(u"[MC] Got new message");
  client.parts.mainWindow->StartFlash(Number(CommandId::Im));
}

void ServerNameChanged(Client& client, const _char* name) {
  if (!name) name = u"";
  Trace(u"[MC] Got gs name: %ls", name);
  UpdateTitleBarItems(client.config.mainWindow, CommandId::Im, u"", name, kShowAll);
  client.parts.mainWindow->RepaintTitleBar();
}

void BlurCleared(Client& client) {
  Trace(u"[MC] Clear blur state");
  client.parts.mainWindow->StartFlash(0);
}

void ToggleAll(Client& client, bool removeTray) {
  LauncherConfig& config = client.config;
  FrameWindows& windows = *client.parts.windows;
  FrameWindow* launcher = FindFrame(config, kLauncherFrame);
  if (launcher && Shown(client, launcher->window)) return;
  WindowHandle main = MainHandle(client);
  if (!main) return;
  if (Shown(client, main)) {
    if (removeTray) RemoveTrayIcon(main);
    windows.HideWindow(main);
    client.parts.pages->HideForBossKey();
    HideFramesShown(client, kDropDownFrame, kProgressFrame);
    client.parts.mainWindow->MuteAudio(true);
    return;
  }
  if (removeTray) AddTrayIcon(main, config.title);
  windows.ShowAndUpdate(main);
  windows.RestoreIfMinimised(main);
  client.parts.pages->ShowAfterBossKey();
  client.parts.mainWindow->MuteAudio(false);
}

void ApplyBossKey(Client& client, _dword slot, _dword controlId) {
  LauncherConfig& config = client.config;
  FrameWindow* frame = FindFrame(config, slot);
  if (!frame) return;
  _dword value = GetHotkey(*frame, controlId);
  bool checked = IsChecked(*frame, controlId);
  bool modifier = (value & 0xFF00) != 0;
  if (checked && !modifier) {
    if (FindFrame(config, kPromptFrame)) {
      ShowPanel(client.host, kPromptFrame, 0, 0, true, u"", config.bossKeyPrompt, ConfirmPurpose::None);
    } else {
      // Copies: the box runs a message loop of its own.
      WString prompt = config.bossKeyPrompt, title = config.title;
      client.parts.dialogs->AskOkCancel(frame->window, prompt, title);
    }
    return;
  }
  config.bossKey = modifier ? value : 0;
  config.bossKeyEnabled = checked;
  SetHotKey(MainHandle(client), checked ? config.bossKey : 0);
  SaveSettings(config);
  client.parts.windows->HideWindow(frame->window);
}

void RunWindowCommand(Client& client, CommandId command, const _char* text, const _char* url) {
  LauncherConfig& config = client.config;
  FrameWindows& windows = *client.parts.windows;
  MainWindowRole& mainWindow = *client.parts.mainWindow;
  WindowHandle main = MainHandle(client);
  switch (command) {
    case CommandId::OpenUrl:
      if (url && *url) OpenCommandLine(url);
      break;
    case CommandId::Shortcut:
      CreateShortcutMethod(config, text);
      break;
    case CommandId::Clean:
      CleanCacheAsking(client.host, main);
      break;
    case CommandId::Close: {
      WString exitUrl = config.exitUrl;
      Trace(u"[MC] Exit to %ls", exitUrl);
      if (ConfirmLeave(client, main, exitUrl)) client.parts.loop->PostQuit();
      break;
    }
    case CommandId::Maximise:
      if (main && !mainWindow.IsMaximised()) windows.MaximiseWindow(main);
      break;
    case CommandId::Restore:
      if (main && mainWindow.IsMaximised()) mainWindow.Restore();
      break;
    case CommandId::Minimise:
      HideFramesShown(client, kDropDownFrame, kPromptFrame);
      if (main) windows.MinimiseWindow(main);
      break;
    case CommandId::Tray:
      ToggleAll(client, false);
      break;
    case CommandId::DropDown:
    case CommandId::User:
      ToggleDropDown(client);
      break;
    case CommandId::Boss:
      ShowPanel(client.host, kBossKeyFrame, 0, 0, false, u"", u"", ConfirmPurpose::None);
      break;
    default:
      // The game, refresh, IM and page items belong to the pages and the game.
      break;
  }
}

}  // namespace Zarvo
