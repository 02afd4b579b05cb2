// What the parts report, turned into the core's state and commands.
#include "client.h"

#include "core/strings.h"
#include "dispatcher.h"
#include "game_commands.h"
#include "main_window_commands.h"

namespace Zarvo {

bool Client::FrameMessage(FrameWindow& frame, _dword message, WParam wParam, LParam lParam) {
  return FrameMessagePreFilter(*this, message, wParam, lParam, frame);
}

void Client::FrameButton(FrameWindow& frame, ButtonKind kind, ZarvoLauncherButton* object) {
  FrameButtonClicked(*this, kind, object, frame);
}

// The window's own rows first; what they leave goes to the game.
bool Client::MainWindowMessage(WindowHandle window, _dword message, WParam wParam, LParam lParam, LParam& result) {
  result = 0;
  if (HandleMainWindowMessage(*this, window, message, wParam, lParam)) return true;
  return GameMessage(*this, message, wParam, lParam, result);
}

void Client::TitleBarCommand(_long command, const _char* text, const _char* url) {
  RunTitleBarCommand(*this, command, text, url);
}

void Client::PageNavigated(WebPage*, const _char*) {}
void Client::PageDocumentComplete(WebPage*, const _char*) {}

void Client::GameAddressFound(WebPage*, const _char*) {
  state.gameStage = GameStage::AddressFound;
  // The frame stage on screen ends for the game page.
  if (state.frameShown) {
    state.gameUrlFound = true;
    parts.loop->PostQuit();
  }
}

void Client::GameParametersComplete() { state.gameStage = GameStage::ParametersComplete; }
void Client::GameParametersAbandoned() { state.gameStage = GameStage::None; }
void Client::GameTickDone() { state.refreshCount = 0; }

void Client::PlatformEvent(const _char* name, const _char*) {
  if (WString(name).EqualsNoCase(u"logindone")) state.loginDone = true;
}

void Client::HotKey(WParam) { ToggleAll(*this, true); }
void Client::TrayNotification(LParam event) {
  if (event == kTrayLeftDown) ToggleAll(*this, false);
}

void Client::KeyDown(const void* message) { parts.pages->OfferKey(message); }

}  // namespace Zarvo
