// The application core as one object: the settings it runs on, the parts it
// is made of and its own state. It is the events sink of every part
// (ClientEvents); the stage loop, the dispatcher and start-up are functions
// over it.
#pragma once

#include "client_state.h"
#include "launcher/client_events.h"
#include "launcher/launcher_config.h"

namespace Zarvo {

class Client : public ClientEvents {
 public:
  // Runs on the host's settings and parts.
  explicit Client(LauncherHost& host) : host(host), config(host.config), parts(host.parts) {}
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  LauncherHost& host;      // for the launcher's own functions
  LauncherConfig& config;  // host.config
  ClientParts& parts;      // host.parts
  ClientState state;

  // ---- ClientEvents ----
  bool FrameWindowEvent(FrameWindow& frame, const FrameEvent& event) override;
  void FrameButton(FrameWindow& frame, ButtonKind kind, ZarvoLauncherButton* object) override;
  bool MainWindowEvent(const MainEvent& event, LParam& result) override;
  void TitleBarCommand(CommandId command, const _char* text, const _char* url) override;
  void PageNavigated(WebPage* page, const _char* url) override;
  void PageDocumentComplete(WebPage* page, const _char* url) override;
  void GameAddressFound(WebPage* page, const _char* url) override;
  void GamePageFound(WebPage* page, const _char* url) override;
  PageNavigationState NavigationState() override;
  void GameWindowShown() override;
  void GameTickDone() override;
  WindowHandle GameViewNeeded(WindowHandle parent, _long width, _long height) override;
  void PageEngineMissing(const _char* file) override;
  WString PageCookies(const _char* host) override;
  void ImWindowShown() override;
  void PageNewMessage() override;
  void PageServerName(const _char* name) override;
  void PageBlurCleared() override;
  void PlatformEvent(const _char* name, const _char* text) override;
  void HotKey(WParam id) override;
  void TrayIconPressed() override;
  bool KeyDown(const void* message) override;
  void ServerInfoArrived(ServerInfo what) override;  // server_info.cpp

  // What the core makes of the game part's reading of the parameters.
  void GameParametersComplete();
  void GameParametersAbandoned();
  // From here on pages are shown: a missing page engine module (noted or
  // still to come) ends the client.
  void PagesNeeded();
};

}  // namespace Zarvo
