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
    Trace(u"[MC] Send msg to game, %d, %d, %d", kGameRefreshNotice, 1, 0);
    parts.game->SendLoaderMessage(kGameRefreshNotice, 1, 0);
  } else {
    WString url = parts.pages->StartPageUrl();
    Trace(u"[MC] Refresh %ls", url);
    MoveStartPage(client, url, true);
    parts.loop->PostQuit();
  }
  return true;
}

bool GameMessage(Client& client, WindowHandle window, _dword message, WParam wParam, LParam lParam,
                 LParam& result) {
  GameRole& game = *client.parts.game;
  // The game window's end (its parent may take it along): the loader goes
  // first, and the message goes on to the window's default handling.
  if (message == kDestroyMessage && window && window == game.GameWindowHandle()) {
    game.GameWindowGoing(window);
    return false;
  }
  if (message == kPlatformEventMessage) {
    const auto* record = reinterpret_cast<const PlatformMessageRecord*>(wParam);
    if (record && record->first != 0 && record->second != 0)
      game.SendPlatformMessage(client.config, record->first, record->second, record->text1 ? record->text1 : u"",
                               record->text2 ? record->text2 : u"");
    return true;
  }
  if (!game.GameRunning()) return false;
  result = LParam(game.SendLoaderMessage(message, wParam, uintptr_t(lParam)));
  return result != 0;
}

}  // namespace Zarvo
