// The main window's page rows and the title-bar commands on pages.
#include "page_commands.h"

#include "core/log.h"
#include "dispatcher.h"
#include "launcher/declarations.h"
#include "launcher/frames.h"
#include "script/variable.h"
#include "stage_loop.h"

namespace Zarvo {

namespace {

bool IsPageCommand(CommandId command) {
  switch (command) {
    case CommandId::OpenUrl:
    case CommandId::Shortcut:
    case CommandId::Clean:
    case CommandId::Close:
    case CommandId::Maximise:
    case CommandId::Restore:
    case CommandId::Minimise:
    case CommandId::Tray:
    case CommandId::DropDown:
    case CommandId::User:
    case CommandId::Boss:
      return false;
    default:
      return true;
  }
}

bool InGameStage(Client& client) { return client.config.mcType == McType::Game; }

void LogOffTo(Client& client, const WString& target) {
  if (target.Empty()) return;
  Trace(u"[MC] Logoff to %ls", target);
  SwitchLocation(client, target, false);
  client.parts.loop->PostQuit();
}

// Arguments are the list's elements; a result is appended after them.
void RunInvoke(Client& client, const _char* name, Variable* arguments) {
  LauncherHost& config = client.config;
  switch (ClassifyInvoke(name, config.kickFunc)) {
    case InvokeAction::Kick:
      LogOffTo(client, KickTarget(config.exitUrl, config.server.logoutUrl));
      break;
    case InvokeAction::Refresh:
      if (!arguments) return;
      SwitchLocation(client, arguments->ChildCount() ? arguments->Child(0).AsString() : u"", false);
      client.parts.loop->PostQuit();
      break;
    case InvokeAction::LoginDone:
      client.state.loginDone = true;
      break;
    case InvokeAction::OpenVideo: {
      _dword count = arguments ? arguments->ChildCount() : 0;
      if (count < 6) {
        Trace(u"[MC] Open video param count error %d", count);
        return;
      }
      bool opened = client.parts.pages->OpenPopupPage(
          _long(arguments->Child(0).AsInteger()), _long(arguments->Child(1).AsInteger()),
          _long(arguments->Child(2).AsInteger()), _long(arguments->Child(3).AsInteger()),
          arguments->Child(4).AsString(), arguments->Child(5).AsString());
      arguments->AddChild(Variable(opened));
      break;
    }
    case InvokeAction::Game:
      break;
  }
}

void ChangeServer(Client& client, _dword slot, _dword comboId) {
  LauncherHost& config = client.config;
  ServerData& servers = config.server;
  FrameWindow* frame = FindFrame(config, slot);
  FrameComboBox* combo = frame ? FindComboBox(*frame, comboId) : _null;
  _long index = combo ? client.parts.controls->GetComboSelection(combo->control) : -1;
  if (index < 0 || _dword(index) >= servers.serverNames.Length() || _dword(index) >= servers.serverUrls.Length())
    return;
  // Copies: the question box and the location switch run page code.
  WString name = servers.serverNames[_dword(index)], url = servers.serverUrls[_dword(index)];
  Trace(u"[MC] Change server to %ls", name);
  if (name == servers.serverName) {
    if (FindFrame(config, kPromptFrame)) {
      ShowPanel(config, kPromptFrame, 0, 0, true, u"", config.sameServerPrompt, ConfirmPurpose::Refresh);
      return;
    }
    WString prompt = config.sameServerPrompt, title = config.title;
    WindowHandle main = config.mainWindow.window;
    if (!client.parts.dialogs->AskYesNo(main, prompt, title)) return;
  }
  SwitchLocation(client, url, true);
  config.server.serverName = name;
  if (FrameWindow* panel = FindFrame(config, slot)) SetLabelText(*panel, 0, name);
  client.parts.loop->PostQuit();
}

}  // namespace

InvokeAction ClassifyInvoke(const _char* name, const _char* kickFunc) {
  WString command(name ? name : u"");
  if (kickFunc && *kickFunc && command.Equals(kickFunc)) return InvokeAction::Kick;
  if (command.Equals(u"refresh")) return InvokeAction::Refresh;
  if (command.Equals(u"logindone")) return InvokeAction::LoginDone;
  if (command.Equals(u"openvideo")) return InvokeAction::OpenVideo;
  return InvokeAction::Game;
}

WString KickTarget(const _char* exitUrl, const _char* logoffUrl) {
  if (exitUrl && *exitUrl) return WString(exitUrl);
  return WString(logoffUrl ? logoffUrl : u"");
}

void MoveStartPage(Client& client, const _char* url, bool restart) {
  // A wait for the game's parameters begun on the old address is over.
  client.parts.game->ResetParameterWait();
  switch (client.parts.pages->SwitchLocation(url, restart)) {
    case PageSwitch::NoPage:
      break;
    case PageSwitch::ToWeb:
      client.config.mcType = McType::Web;
      break;
    case PageSwitch::ToFrame:
      client.config.mcType = McType::Frame;
      break;
  }
}

void SwitchLocation(Client& client, const _char* url, bool restart) {
  MoveStartPage(client, url, restart);
  if (client.config.mcType == McType::Frame) {
    client.state.gameStage = GameStage::None;
    client.state.refreshCount = 0;
  }
}

bool PageWindowEvent(Client& client, const MainEvent& event) {
  LauncherHost& config = client.config;
  PagesRole& pages = *client.parts.pages;
  switch (event.kind) {
    case MainEventKind::Resized:
      // The main window's own size; the game window's goes on to the game.
      if (event.window != config.mainWindow.window) return false;
      pages.ResizePages();
      if (!event.minimised) client.parts.game->FitGameWindow(event.width, event.height);
      return true;
    case MainEventKind::ActivationChanged:
      if (pages.PopupExists()) pages.SetPopupTopmost(event.active);
      return false;
    case MainEventKind::Moved:
      if (pages.PopupExists()) pages.FollowOwner();
      return false;
    case MainEventKind::PageCommand: {
      const _char* name = event.text ? event.text : u"";
      Trace(u"[MC] _WM_INVOKE called, %ls", name);
      if (ClassifyInvoke(name, config.kickFunc) == InvokeAction::Game) return false;
      RunInvoke(client, name, event.arguments);
      return true;
    }
    case MainEventKind::ChangeServerRequested:
      ChangeServer(client, event.slot, event.control);
      return true;
    case MainEventKind::LogOffRequested:
      LogOffTo(client, client.config.server.logoutUrl);
      return true;
    default:
      return false;
  }
}

bool RunPageCommand(Client& client, CommandId command, const _char* text, const _char* url) {
  LauncherHost& config = client.config;
  PagesRole& pages = *client.parts.pages;
  if (!url) url = u"";
  (void)text;
  switch (command) {
    case CommandId::Game:
      client.parts.game->SetGameWindowShown(true);
      pages.ShowPageById(-1, u"", !InGameStage(client), false);
      client.parts.game->FocusGameWindow();
      return true;
    case CommandId::Refresh:
      // With a game running the refresh is the game's row.
      if (client.parts.game->GameRunning()) return false;
      pages.RefreshVisiblePage();
      return true;
    case CommandId::Minimise:
      // The IM window goes down with the main window; minimising is the
      // window's row.
      pages.HideImWindow();
      return false;
    case CommandId::Im:
      pages.ToggleImWindow(url, config.imMenuText, false);
      return true;
    default:
      if (!IsPageCommand(command)) return false;
      // The page takes the game's place until the game item brings it back.
      client.parts.game->SetGameWindowShown(false);
      pages.ShowPageById(Number(command), url, true, true);
      return true;
  }
}

}  // namespace Zarvo
