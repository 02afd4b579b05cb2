// The parts the client is made of below its core, one small interface per
// role. The program entry builds the Win32 parts and hands them to RunClient
// in one ClientParts record; tests hand in fakes. Each interface's own
// methods are its honest stand-in: they do nothing and answer "not
// available" (false, null, nothing shown), so a client with a part missing
// still runs and says so where it cannot go on.
//
// The parts tell the core what happened through ClientEvents
// (client_events.h), which they receive once through Connect.
#pragma once

#include "client_events.h"
#include "core/trust.h"
#include "records.h"

namespace Zarvo {

struct LauncherConfig;

// One param element of a page: its name and value attributes.
struct PageParameter {
  WString name;
  WString value;
};

// The record of the platform helper's message (the main window's
// PlatformMessage event); the sender keeps it alive until it is handled.
struct PlatformMessageRecord {
  _long first = 0;
  _long second = 0;
  const _char* text1 = _null;
  const _char* text2 = _null;
};

// Idle routine of a message loop: milliseconds since its previous call and
// the caller's word; false ends the loop at once.
typedef bool (*IdleRoutine)(_dword elapsedMs, void* user);
// Whether the idle routine has work that needs its periodic calls (a wait
// that times out, a title-bar item flashing), asked with the same word
// after each call. While it has none, nothing it looks at changes without a
// message, so the loop sleeps until one comes instead of waking every
// period. Null: always.
typedef bool (*IdlePending)(void* user);

// ---- the desktop: skin images, frame windows, their controls, dialogs, the loop

class SkinImages {
 public:
  virtual ~SkinImages() = default;
  // Null when the bytes do not decode. The stand-in reads only the size of a
  // PNG, so declarations still land in their records.
  virtual ImagePtr DecodeImage(const _byte* bytes, _dword length);
};

class FrameWindows {
 public:
  virtual ~FrameWindows() = default;
  virtual void Connect(ClientEvents&) {}

  // Makes the hidden "Zarvo Frame Window" for the record (style by type: 0
  // and 1 popup with system menu and minimise box in the taskbar, 2 popup
  // tool window, else overlapped) and stores its handle in frame.window;
  // false when that fails. The stand-in makes headless frames: it succeeds
  // and the handle stays null.
  virtual bool CreateFrameWindow(FrameWindow& frame, const _char* title, _long x, _long y, _long width,
                                 _long height, _dword type);
  // Renders the frame with everything declared so far. A hidden frame may
  // wait: showing it (ShowAndUpdate) renders it.
  virtual void RenderFrame(FrameWindow&) {}
  // Gets a hidden frame that will soon be shown ready, so that showing it is
  // quick. Nothing shows until it is shown.
  virtual void PrepareFrame(FrameWindow&) {}
  // Starts decoding the frame's skin images in the background, for a frame
  // that will be drawn after other work; drawing it waits for what is left.
  virtual void DecodeAhead(FrameWindow&) {}
  // Draws the bar at once into the window (setProgress).
  virtual void DrawProgressBar(FrameWindow&, const FrameProgressBar&) {}
  // Makes the region data (RGNDATA layout) the window's shape.
  virtual bool SetWindowRegion(WindowHandle, const _byte*, _dword) { return false; }

  // Any window.
  virtual void DestroyWindowHandle(WindowHandle) {}
  virtual void MoveAndSize(WindowHandle, _long, _long, _long, _long) {}  // repaints
  virtual void MoveTo(WindowHandle, _long, _long) {}                      // keeps the size
  virtual bool WindowRect(WindowHandle, Rect&) { return false; }         // screen coordinates
  virtual bool IsShown(WindowHandle) { return false; }
  virtual void ShowAndUpdate(WindowHandle) {}
  virtual void HideWindow(WindowHandle) {}
  virtual void FocusWindow(WindowHandle) {}
  virtual void RepaintWindow(WindowHandle) {}  // invalidate and paint now
  virtual LParam SendWindowMessage(WindowHandle, _dword, WParam, LParam) { return 0; }
  // Asks the window to close, as its close button does.
  virtual void CloseWindow(WindowHandle) {}
  virtual void MinimiseWindow(WindowHandle) {}
  virtual void MaximiseWindow(WindowHandle) {}
  virtual void RestoreIfMinimised(WindowHandle) {}
  virtual void SetWindowTitle(WindowHandle, const _char*) {}
  // The executable's icon resource (IconId::Program) as the window's large icon.
  virtual void SetProgramIcon(WindowHandle) {}
};

class FrameControls {
 public:
  virtual ~FrameControls() = default;
  // Child controls of a frame window; null when creation fails.
  virtual WindowHandle CreateCheckBox(WindowHandle, const Rect&, bool) { return _null; }
  virtual WindowHandle CreateComboBox(WindowHandle, const Rect&, const _char*, _long) { return _null; }
  virtual WindowHandle CreateHotkeyBox(WindowHandle, const Rect&, const _char*, _long, _dword) { return _null; }
  virtual bool GetCheck(WindowHandle) { return false; }  // the set state only, not indeterminate
  virtual void SetCheck(WindowHandle, bool) {}
  virtual _dword GetHotkeyValue(WindowHandle) { return 0; }
  virtual void SetHotkeyValue(WindowHandle, _dword) {}
  virtual _long GetComboSelection(WindowHandle) { return -1; }  // -1 when none
  virtual void ResetCombo(WindowHandle) {}
  virtual void AddComboItem(WindowHandle, const _char*) {}
  virtual void SelectComboItem(WindowHandle, _long /*index*/) {}
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A Yes/No question box; true for Yes. The stand-in shows nothing: No.
  virtual bool AskYesNo(WindowHandle, const _char*, const _char*) { return false; }
  // An OK/Cancel warning box; true for OK. The stand-in shows nothing.
  virtual bool AskOkCancel(WindowHandle, const _char*, const _char*) { return false; }
  // An error box with OK, shown until the player closes it. The stand-in
  // shows nothing.
  virtual void ShowError(WindowHandle, const _char* /*text*/, const _char* /*caption*/) {}
};

class MessageLoop {
 public:
  virtual ~MessageLoop() = default;
  virtual void Connect(ClientEvents&) {}
  // Pumps messages for window until the quit message or until idle says
  // stop. False when there is no loop to run (the stand-in): the caller
  // cannot wait for anything.
  virtual bool Run(WindowHandle, IdleRoutine, void*, bool /*shortSleep*/, IdlePending = _null) { return false; }
  // Handles one waiting message, if any (busy waits stay responsive).
  virtual void PumpOne() {}
  // Posts the quit message to this thread (it ends the innermost loop).
  virtual void PostQuit() {}
};

// The stand-in loop, for a part made without one.
MessageLoop& NoMessageLoop();

// ---- the main window ------------------------------------------------------------

class MainWindowRole {
 public:
  virtual ~MainWindowRole() = default;
  virtual void Connect(ClientEvents&) {}
  // Makes config.mainWindow's window; false (the stand-in) when it cannot.
  virtual bool Create(LauncherConfig&, _long, _long, _long, _long) { return false; }
  // Turns the waiting menu declarations into the main window's menu bar.
  virtual void BuildMenuBar(LauncherConfig&) {}
  virtual bool IsMaximised() { return false; }
  // Restores the main window from maximised or minimised.
  virtual void Restore() {}
  // The IM item's blinking: startFlash (0 stops) and one step of it, from
  // the idle routines of the stages that show the main window.
  virtual void StartFlash(_long /*command*/) {}
  virtual void FlashStep() {}
  // Repaints the title area (after items changed).
  virtual void RepaintTitleBar() {}
  // Screen rectangle of the first left, else right item with the command;
  // false when there is none.
  virtual bool ItemScreenRect(CommandId /*command*/, Rect&) { return false; }
  // The boss key's hide mutes this process's audio (true) and its show puts
  // back the mute state found at the hide (false).
  virtual void MuteAudio(bool /*mute*/) {}
  // A visible child of the main window's class under parent for the game,
  // at (0, 0) with the size; null when it cannot be made.
  virtual WindowHandle CreateGameView(WindowHandle /*parent*/, _long /*width*/, _long /*height*/) { return _null; }
};

// ---- pages ------------------------------------------------------------------------

// Where a switch of the start page's location leads.
enum class PageSwitch { NoPage, ToWeb, ToFrame };

// The page service: pages made, shown, hidden and navigated, the IM and
// popup windows, the start page's pairs and address, the cookies.
class PageService {
 public:
  virtual ~PageService() = default;
  // addWebWindow: makes the page window of a start page over frame; null
  // when there is none (the stand-in has no pages).
  virtual WindowHandle CreateStartPage(FrameWindow&, _long /*x*/, _long /*y*/, _long /*width*/,
                                       _long /*height*/, const _char* /*url*/, _dword /*type*/,
                                       bool /*showOnScriptStart*/) {
    return _null;
  }
  // Start-up: navigates the start page (the first page with id -1) to url.
  virtual void NavigateStartPage(const _char*) {}
  // Navigates the start page to url (recreating it with restart) and says
  // where that leads: one of the frame addresses, another address, or
  // nowhere (no start page). The core picks the stage from it.
  virtual PageSwitch SwitchLocation(const _char*, bool) { return PageSwitch::NoPage; }
  virtual bool GamePageVisible() { return false; }
  // Offered every key-down and system key-down before it is translated (the
  // browser of the page holding the window may take it: true); the message
  // is the system's (a MSG on Windows). Keys of the game are not offered.
  virtual bool OfferKey(const void*) { return false; }
  // Shutdown: the IM page, then every other page.
  virtual void DestroyAll() {}
  // The very end, after the script host: the browser engine goes.
  virtual void ReleaseEngine() {}
  // The main window changed size: every listed page (and the game window,
  // the game's own business) fills its client area. False while one runs.
  virtual bool ResizePages() { return false; }
  // The popup page follows the main window's activation and position.
  virtual void SetPopupTopmost(bool) {}
  virtual void FollowOwner() {}
  virtual bool PopupExists() { return false; }
  // The popup page ("openvideo"); false for an empty url.
  virtual bool OpenPopupPage(_long, _long, _long, _long, const _char* /*title*/, const _char* /*url*/) {
    return false;
  }
  // The IM window: opened, hidden or brought back (title-bar item 1012).
  virtual void ToggleImWindow(const _char* /*url*/, const _char* /*title*/, bool /*recreate*/) {}
  virtual void HideImWindow() {}
  // Opens the IM window on url with caption (the IM item's text).
  virtual void OpenImWindow(const _char* /*url*/, const _char* /*caption*/) {}
  // The boss key: the IM window hidden (whether it was shown is kept) and
  // the popup page closed; then the IM window back only if it was shown.
  virtual void HideForBossKey() {}
  virtual void ShowAfterBossKey() {}
  // The page of a menu command id (-1: the start page) shown in the main
  // window, every other listed page hidden; made (and navigated to url) when
  // missing and create is set. hideOnLoad: the page made hides when its
  // first document completes, else the main window's logo goes.
  virtual void ShowPageById(_long /*id*/, const _char* /*url*/, bool /*create*/, bool /*hideOnLoad*/) {}
  // Reloads (then stops) the first visible listed page.
  virtual void RefreshVisiblePage() {}
  // The cookie text the page engine holds for host (HTTP-only ones
  // included), for requests made on the pages' behalf; "" when there are
  // none. Never logged.
  virtual WString CookiesFor(const _char* /*host*/) { return WString(); }
  // The name and value of every param element of the start page's document
  // and its frames, in page order, and the page's address; false when there
  // is no start page (the stand-in has none).
  virtual bool CollectGameParameters(Array<PageParameter>& /*pairs*/, WString& /*url*/) { return false; }
  virtual void ReloadStartPage() {}
  // The start page's current address ("" without one).
  virtual WString StartPageUrl() { return WString(); }
};

// The few verbs the stage loop asks of the pages as the stages move on.
class PageStages {
 public:
  virtual ~PageStages() = default;
  // Frame stage: shows a held game page in frame window 0.
  virtual void ShowHeldPageInFrame() {}
  // Web stage: the start page in the main window (made when missing), and
  // fitted to it.
  virtual void ShowStartPageInMainWindow() {}
  virtual void FitStartPageToMainWindow() {}
  // Between stages: the current page address becomes "".
  virtual void ClearPageAddress() {}
  // Frees the page objects held for the game and popup stages.
  virtual void FreeStagePages() {}
  // Between stages in the frame stage: the start page hidden and back in
  // frame window 0.
  virtual void ReturnStartPageToFrame() {}
  // The parameters were complete: the start page becomes the game page.
  virtual void HoldStartPageAsGamePage() {}
  // Game-window step: the held game page, hidden, becomes a visible child
  // filling the main window; the result is its innermost first child (the
  // game window's parent), null without a game page.
  virtual WindowHandle AdoptGamePage() { return _null; }
  // The game window is shown: so is the game page.
  virtual void ForceShowGamePage() {}
};

// The pages part: the service and the stage verbs, from one page manager.
class PagesRole : public PageService, public PageStages {
 public:
  virtual void Connect(ClientEvents&) {}
};

// ---- the game ---------------------------------------------------------------------

// What the game part made of the start page's parameter pairs.
enum class GameParameterVerdict {
  KeepWaiting,  // not enough yet, or none at all
  Abandoned,    // too few for too long on a frame address: back to no game
  ReloadPage,   // too few for too long: the start page is to be loaded again
  Complete,     // the loader is prepared: the game may start
};

// What the start-up copy of an earlier installation needs, copied for its
// worker thread (it never touches the shared records).
struct MigrationJob {
  WString appName;
  WString dataFolder;
  WString startDirectory;  // the current directory at process start
  WString title;           // the shortcut's name
  bool shortcutEnabled = false;  // the script asked for desktop shortcuts
};

// A loaded game-platform helper library with its client object; destroying
// it releases both.
class HelperLibrary {
 public:
  virtual ~HelperLibrary() = default;
};

class GameRole {
 public:
  virtual ~GameRole() = default;
  virtual void Connect(ClientEvents&) {}
  // Copies an earlier installation out of the browser's virtualised store
  // into the data folder; runs on a worker thread of its own.
  virtual void MigrateFromVirtualStore(const MigrationJob&) {}
  // Idle work of the stages that wait for the game page's parameters: what
  // the game makes of the start page's pairs (the core collected them from
  // the pages, with the page's address). Complete: the loader is prepared
  // with them. The stand-in keeps waiting.
  virtual GameParameterVerdict ReadGameParameters(const Array<PageParameter>& /*pairs*/, const _char* /*url*/) {
    return GameParameterVerdict::KeepWaiting;
  }
  // Points the loader at loaderPath for a game started by the script.
  virtual void PrepareDirectGame(LauncherConfig&) {}
  // The game-window step once the main window shows: makes or reuses the
  // game window under parent (the game page the core took over, else the
  // main window) and runs the game. ClientEvents::GameWindowShown comes
  // before its loop starts.
  virtual void RunGameWindow(LauncherConfig&, WindowHandle /*parent*/) {}
  virtual void ReleaseLoader() {}
  // Between stages: releases and destroys the game window when there is one.
  virtual void DestroyGameWindow() {}
  // createTencentClient(arg): loads the platform helper and connects its
  // client; false when that cannot be done.
  virtual bool CreatePlatformClient(LauncherConfig&, const _char*) { return false; }
  // installPreloadPack(dir): copies or merges the preload pack into the data
  // folder; false when nothing was installed.
  virtual bool InstallPreloadPack(LauncherConfig&, const _char*) { return false; }
  // A page command for the loader (_ZarvoMessage); 0 when it cannot be
  // delivered (no loader, no frame shown yet).
  virtual intptr_t SendLoaderMessage(_dword /*code*/, uintptr_t, uintptr_t) { return 0; }
  // After the player logged in: the game is asked to refresh itself.
  virtual void AskGameToRefresh() {}
  // A message to the platform helper's client; false when not sent.
  virtual bool SendPlatformMessage(LauncherConfig&, _long /*first*/, _long /*second*/, const _char*, const _char*) {
    return false;
  }
  // Refresh of a game started by the script: release, prepare and load
  // again in the same game window.
  virtual void RefreshDirectGame(LauncherConfig&) {}
  // The game window, null while there is none.
  virtual WindowHandle GameWindowHandle() { return _null; }
  // The game window shown and updated (true), or hidden with the keyboard
  // focus cleared (false); the keyboard focus given to it.
  virtual void SetGameWindowShown(bool /*show*/) {}
  virtual void FocusGameWindow() {}
  // The main window's client area changed size: the game window follows.
  virtual void FitGameWindow(_long /*width*/, _long /*height*/) {}
  // The game window is being destroyed (by its parent's end, say): the
  // loader goes before it.
  virtual void GameWindowGoing(WindowHandle) {}
  // The wait for the game page's parameters starts afresh (a location
  // switch, the clean-up between stages): no old start time counts.
  virtual void ResetParameterWait() {}
  // Message loops the game-window step has run (the stage loop counts them).
  virtual _dword GameLoopsRun() const { return 0; }
  // A game window is up and visible with a loader loaded.
  virtual bool GameRunning() { return false; }
};

// ---- updates and helper downloads ---------------------------------------------------

class UpdatesRole {
 public:
  virtual ~UpdatesRole() = default;
  virtual void Connect(ClientEvents&) {}
  // The integrity check of the running executable; the stand-in passes.
  // A false answer says why in why (for the player and the log).
  virtual bool CheckIntegrity(WString& /*why*/) { return true; }
  // The upgrade check; true when a newer copy was started (quit at once).
  virtual bool CheckForUpgrade(LauncherConfig&) { return false; }
  // The upgrade check comes soon: what its first download needs may be
  // readied beside the progress window's showing.
  virtual void PrepareUpgradeCheck() {}
  // Starts fetching "hall.exe" from hallUrl.
  virtual void StartHallDownload(LauncherConfig&) {}
  // True once, when that download has arrived.
  virtual bool HallDownloadFinished() { return false; }
  // Stops and frees the pending download job, if any.
  virtual void StopPendingDownload() {}
  // setInfoServer stored new sources.
  virtual void ServerInfoChanged(LauncherConfig&) {}
  // The game page was recognised: asks the server-information service about
  // the login on that page (serverInfo).
  virtual void StartServerInfoDownload(LauncherConfig&, const _char* /*pageUrl*/) {}
  // Fetches the plug-in setup program from pluginUrl into "zarvosetup.exe".
  virtual void StartPluginSetupDownload(LauncherConfig&) {}
  // Game tick: looks after the shared download slot; an arrived
  // server-information answer lands in config.server and is reported
  // through ClientEvents::ServerInfoArrived.
  virtual void PollAuxiliaryDownloads(LauncherConfig&) {}
  // Whether a program this client downloaded may be started: its signature
  // verifies and its signer's key is on the publisher list. With hold, the
  // file stays held there, unchangeable, so the caller starts the bytes
  // that were checked (by hold->FinalPath()). The stand-in trusts nothing.
  virtual bool MayStartProgram(const _char* /*path*/, HeldFile* /*hold*/ = _null) { return false; }
};

// ---- browser plug-ins ---------------------------------------------------------------

// The plug-in setup program, downloaded into the current directory.
const _char* const kPluginSetupProgram = u"zarvosetup.exe";

class PluginsRole {
 public:
  virtual ~PluginsRole() = default;
  // Installed, or nothing to compare with: the stand-in has nothing to check.
  virtual bool IsNpapiInstalled() { return true; }
  virtual bool IsControlInstalled() { return true; }
  virtual void InstallNpapi() {}
  virtual void InstallControl() {}
  // Starts the plug-in setup (or this program with "/regserver") with raised
  // rights; true when a process was started.
  virtual bool RunPluginSetup(LauncherConfig&) { return false; }
};

// ---- the whole ------------------------------------------------------------------------

// The parts handed to RunClient; none is ever null (a part not given is its
// stand-in). The objects are the giver's and must outlive the client.
struct ClientParts {
  ClientParts();

  SkinImages* images;
  FrameWindows* windows;
  FrameControls* controls;
  Dialogs* dialogs;
  MessageLoop* loop;
  MainWindowRole* mainWindow;
  PagesRole* pages;
  GameRole* game;
  UpdatesRole* updates;
  PluginsRole* plugins;
  // Where the parts report to: the core once RunClient has connected them.
  ClientEvents* events;

  // Hands the events sink to every part that reports back.
  void Connect(ClientEvents& sink);
};

// The stand-in image: the size read from a PNG header.
class PlainImage : public SkinImage {
 public:
  PlainImage(_dword width, _dword height) : mWidth(width), mHeight(height) {}
  _dword Width() const override { return mWidth; }
  _dword Height() const override { return mHeight; }

 private:
  _dword mWidth, mHeight;
};
// Null unless the bytes begin with a PNG signature and header chunk.
ImagePtr DecodePngHeader(const _byte* bytes, _dword length);

}  // namespace Zarvo
