// What the parts report, turned into the core's state and commands.
#include "client.h"

#include "core/format.h"
#include "core/log.h"
#include "core/strings.h"
#include "dispatcher.h"
#include "game_commands.h"
#include "page_commands.h"
#include "main_window_commands.h"

namespace Zarvo {

bool Client::FrameWindowEvent(FrameWindow& frame, const FrameEvent& event) {
  return FrameEventPreFilter(*this, event, frame);
}

void Client::FrameButton(FrameWindow& frame, ButtonKind kind, ZarvoLauncherButton* object) {
  FrameButtonClicked(*this, kind, object, frame);
}

// The pages' rows first (their side effects on activation and moves let the
// message go on), then the window's own; what they leave goes to the game.
bool Client::MainWindowEvent(const MainEvent& event, LParam& result) {
  result = 0;
  if (PageWindowEvent(*this, event)) return true;
  if (HandleMainWindowEvent(*this, event)) return true;
  return GameWindowEvent(*this, event, result);
}

void Client::TitleBarCommand(CommandId command, const _char* text, const _char* url) {
  RunTitleBarCommand(*this, command, text, url);
}

void Client::PageNavigated(WebPage*, const _char*) {}
void Client::PageDocumentComplete(WebPage*, const _char*) {}

void Client::GameAddressFound(WebPage*, const _char*) {
  if (state.gameStage != GameStage::ParametersComplete) state.gameStage = GameStage::AddressFound;
}

// The frame stage on screen ends for the game page.
void Client::GamePageFound(WebPage*, const _char*) {
  state.gameUrlFound = true;
  parts.loop->PostQuit();
}

PageNavigationState Client::NavigationState() {
  PageNavigationState navigation;
  navigation.gameStage = state.gameStage;
  navigation.gameUrlFound = state.gameUrlFound;
  return navigation;
}

void Client::GameParametersComplete() { state.gameStage = GameStage::ParametersComplete; }
void Client::GameParametersAbandoned() { state.gameStage = GameStage::None; }
void Client::GameWindowShown() { parts.pages->ForceShowGamePage(); }

// The shared download slot is the updates part's; the IM item blinks in the
// game stage too.
void Client::GameTickDone() {
  if (!config.serverInfo[0].Empty() || !config.pluginUrl.Empty()) parts.updates->PollAuxiliaryDownloads(config);
  parts.mainWindow->FlashStep();
  state.refreshCount = 0;
}

WindowHandle Client::GameViewNeeded(WindowHandle parent, _long width, _long height) {
  return parts.mainWindow->CreateGameView(parent, width, height);
}

// Without the page engine no page can show: the player is told what is
// missing and where the client comes from, and the client ends as after a
// failed start (once, however many pages found it missing). A run that only
// hands over to another copy (the copy step) shows no page and goes on.
void Client::PageEngineMissing(const _char* file) {
  if (state.missingEngine.Empty()) state.missingEngine = file && *file ? file : u"?";
  if (state.pagesNeeded) PagesNeeded();
}

void Client::PagesNeeded() {
  state.pagesNeeded = true;
  if (state.failed || state.missingEngine.Empty()) return;
  state.failed = true;
  state.exitState = ExitState::AtOnce;
  WString name = state.missingEngine;
  TraceAndError(u"[MC] Page engine module missing or not loadable: %ls", name);
  WString text = config.mcUrl.Empty()
                     ? Format(u"The file \"%ls\" is missing or damaged, so the pages cannot be shown.\r\n"
                              u"Install the client again to get it back.",
                              name)
                     : Format(u"The file \"%ls\" is missing or damaged, so the pages cannot be shown.\r\n"
                              u"Download the client again from %ls to get it back.",
                              name, config.mcUrl);
  WString title = config.title;
  parts.dialogs->ShowError(config.mainWindow.window, text, title);
  parts.loop->PostQuit();
}

WString Client::PageCookies(const _char* host) { return parts.pages->CookiesFor(host); }
void Client::ImWindowShown() { parts.mainWindow->StartFlash(0); }
void Client::PageNewMessage() { NewMessageArrived(*this); }
void Client::PageServerName(const _char* name) { ServerNameChanged(*this, name); }
void Client::PageBlurCleared() { BlurCleared(*this); }

void Client::PlatformEvent(const _char* name, const _char*) {
  if (WString(name).EqualsNoCase(u"logindone")) state.loginDone = true;
}

void Client::HotKey(WParam) { ToggleAll(*this, true); }
void Client::TrayIconPressed() { ToggleAll(*this, false); }

bool Client::KeyDown(const void* message) { return parts.pages->OfferKey(message); }

}  // namespace Zarvo
