// What the parts below the application core tell it. The core implements
// this one interface; ui/, web/ and game/ call it and never touch the core's
// state, which changes only here. Everything arrives on the user-interface
// thread.
#pragma once

#include "core/wstring.h"
#include "records.h"
#include "window_events.h"

namespace Zarvo {

// How far the game page has come (the core's, for the stage loop; the page
// manager judges navigations by it).
enum class GameStage : _long {
  None = 0,
  AddressFound = 1,        // a page reached a game address
  ParametersComplete = 2,  // the game page's parameters are complete
};

// What the page manager needs to know of the stage loop's flags.
struct PageNavigationState {
  GameStage gameStage = GameStage::None;
  bool gameUrlFound = false;  // the frame stage was ended for the game page
};

class ClientEvents {
 public:
  virtual ~ClientEvents() = default;

  // ---- frame windows ----
  // Whatever reaches a frame window, before the window handles it; true
  // consumes it (the window then answers 0).
  virtual bool FrameWindowEvent(FrameWindow& frame, const FrameEvent& event) = 0;
  // A close, minimise or user button of a frame window was clicked. The
  // frame may be gone when this returns.
  virtual void FrameButton(FrameWindow& frame, ButtonKind kind, ZarvoLauncherButton* object) = 0;

  // ---- the main window ----
  // Whatever reaches the main window (or the game view), first; true
  // consumes it with result.
  virtual bool MainWindowEvent(const MainEvent& event, LParam& result) = 0;
  // A title-bar item or menu command with its text and address.
  virtual void TitleBarCommand(CommandId command, const _char* text, const _char* url) = 0;

  // ---- pages ----
  virtual void PageNavigated(WebPage* page, const _char* url) = 0;
  virtual void PageDocumentComplete(WebPage* page, const _char* url) = 0;
  // A page reached one of the game (quiet) addresses: the game stage is 1
  // unless the game has its parameters already.
  virtual void GameAddressFound(WebPage* page, const _char* url) = 0;
  // That page ends the frame stage on screen: it is the game page.
  virtual void GamePageFound(WebPage*, const _char*) {}
  // The core's stage flags a completed navigation is judged by.
  virtual PageNavigationState NavigationState() { return PageNavigationState(); }

  // ---- the game ----
  // The game window is shown, before the game's loop starts: the held game
  // page comes forward with it.
  virtual void GameWindowShown() {}
  // The game needs its window: a visible child of the main window's class
  // under parent at (0, 0) with the size, so the game's own messages reach
  // the dispatcher. Null when it cannot be made.
  virtual WindowHandle GameViewNeeded(WindowHandle /*parent*/, _long /*width*/, _long /*height*/) { return _null; }
  // One game tick is done (the auxiliary downloads, the title bar and the
  // refresh guard follow it).
  virtual void GameTickDone() {}
  // The game or the platform helper reported something by name ("logindone").
  virtual void PlatformEvent(const _char* name, const _char* text) = 0;

  // ---- downloads ----
  // A server-information answer arrived and config.server holds what it
  // said (Accepted), or its status was not the success value (Rejected), or
  // only the IM address was read (ImOnly).
  enum class ServerInfo { Accepted, Rejected, ImOnly };
  virtual void ServerInfoArrived(ServerInfo) {}
  // The cookie text the pages hold for host, for a request made on their
  // behalf ("" when none; never logged). The core asks the pages.
  virtual WString PageCookies(const _char* /*host*/) { return WString(); }

  // ---- pages ----
  // The IM window came back on screen: its title-bar item stops blinking.
  virtual void ImWindowShown() {}
  // window.external of a page in the main window, or of the IM window or
  // the popup page (which show it themselves): a new message for the player
  // (getNewMsg; the IM item blinks), the game server's name (getGsName; the
  // IM item shows it, the text alive until this returns).
  virtual void PageNewMessage() {}
  virtual void PageServerName(const _char* /*name*/) {}
  // The player closed or restored the IM window or the popup page: the IM
  // item stops blinking.
  virtual void PageBlurCleared() {}

  // A page needs the page engine module (file) and it is missing or does
  // not load: the pages cannot be shown.
  virtual void PageEngineMissing(const _char* /*file*/) {}

  // ---- the system ----
  virtual void HotKey(WParam id) = 0;
  // The left button went down on the tray icon.
  virtual void TrayIconPressed() = 0;
  // Offered every key-down and system key-down before it is translated and
  // dispatched (the system's message: a MSG on Windows); true when a page's
  // browser took it, and it goes no further.
  virtual bool KeyDown(const void* message) = 0;
};

// Until a part is connected to the core: nothing is heard.
class NoClientEvents : public ClientEvents {
 public:
  bool FrameWindowEvent(FrameWindow&, const FrameEvent&) override { return false; }
  void FrameButton(FrameWindow&, ButtonKind, ZarvoLauncherButton*) override {}
  bool MainWindowEvent(const MainEvent&, LParam&) override { return false; }
  void TitleBarCommand(CommandId, const _char*, const _char*) override {}
  void PageNavigated(WebPage*, const _char*) override {}
  void PageDocumentComplete(WebPage*, const _char*) override {}
  void GameAddressFound(WebPage*, const _char*) override {}
  void PlatformEvent(const _char*, const _char*) override {}
  void HotKey(WParam) override {}
  void TrayIconPressed() override {}
  bool KeyDown(const void*) override { return false; }

  static NoClientEvents& Get() {
    static NoClientEvents sNone;
    return sNone;
  }
};

}  // namespace Zarvo
