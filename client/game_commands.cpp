// The core's rows for the game.
#include "game_commands.h"
#include "core/log.h"

#include "page_commands.h"
#include "launcher/declarations.h"

namespace Zarvo {

bool RefreshGame(Client& client) {
  LauncherHost& config = client.config;
  ClientParts& parts = client.parts;
  if (!parts.game->GameRunning()) return false;
  if (client.state.refreshCount != 0) return true;
  ++client.state.refreshCount;
  if (config.mcType == McType::Game) {
    parts.game->RefreshDirectGame(config);
  } else if (client.state.loginDone) {
    parts.game->AskGameToRefresh();
  } else {
    WString url = parts.pages->StartPageUrl();
    Trace(u"[MC] Refresh %ls", url);
    MoveStartPage(client, url, true);
    parts.loop->PostQuit();
  }
  return true;
}

bool GameWindowEvent(Client& client, const MainEvent& event, LParam& result) {
  GameRole& game = *client.parts.game;
  // The game window's end (its parent may take it along): the loader goes
  // first, and the message goes on to the window's default handling.
  if (event.kind == MainEventKind::Destroyed && event.window && event.window == game.GameWindowHandle()) {
    game.GameWindowGoing(event.window);
    return false;
  }
  if (event.kind == MainEventKind::PlatformMessage) {
    const PlatformMessageRecord* record = event.record;
    if (record && record->first != 0 && record->second != 0)
      game.SendPlatformMessage(client.config, record->first, record->second, record->text1 ? record->text1 : u"",
                               record->text2 ? record->text2 : u"");
    return true;
  }
  if (!game.GameRunning()) return false;
  result = LParam(ForwardToGame(client, event.message));
  return result != 0;
}

intptr_t ForwardToGame(Client& client, const WindowMessage& message) {
  return client.parts.game->SendLoaderMessage(message.message, message.wParam, uintptr_t(message.lParam));
}

}  // namespace Zarvo
