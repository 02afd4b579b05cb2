// LauncherConfig: the settings record scripts fill through _launcher. A
// plain record: it holds no part, and a part is handed the one it reads when
// it is made. The state the running client changes as it goes (stage, game
// stage, exit state) is the core's own (client/client_state.h), not here.
//
// LauncherHost is what _launcher and the core act on: it has the settings
// and, beside them, the parts the declarations draw on (a frame window, an
// image, a start page) and the script requests reach. Only the program
// entry, the core and the launcher's own functions see it; a part is handed
// the settings alone, never the host, so it cannot reach its siblings.
#pragma once

#include "records.h"
#include "roles.h"
#include "server_data.h"

namespace Zarvo {

// mcType: which stage the stage loop shows.
enum class McType : _long { Web = 0, Frame = 1, Game = 2 };

// windowFlags bits.
const _dword kFlagDefault = 0x01;       // set by default, handed to the main window unchanged
const _dword kFlagSystemButton = 0x10;  // system menu
const _dword kFlagMaxButton = 0x20;
const _dword kFlagMinButton = 0x40;
const _dword kFlagNotResizable = 0x80;
const _dword kFlagMaximAtStart = 0x100;

const _dword kFrameSlots = 7;

// pendingConfirm: what the confirmation window (frame window 3) asks.
enum class ConfirmPurpose : _long { None = 0, Quit = 1, CleanCache = 2, Refresh = 3 };

// copyMode: what start-up does before the stages.
enum class CopyMode : _long {
  UpgradeCheck = 0,  // the usual start: check for a newer client
  Copy = 1,          // "/copy old": write this program over the old one
  Delete = 2,        // "/delete new": remove the downloaded copy
};

// Where the IM window's settings go (setIMParams, setIMTitleBg,
// setIMCloseButton); the page code applies them.
struct ImSettings {
  _long x = 0, y = 0, width = 0, height = 0;  // 0 = automatic placement
  _long borderColour = 0, titleColour = 0;
  _long closeTop = 0, closeRight = 0;
  WString titleFont, titleSuffix, titleImage, closeImage, closeHoverImage;
};

// Names of server-information fields whose values the user, drop-down and
// IM title-bar items show later.
struct ItemFieldNames {
  WString userName, logoutUrl;            // addCustomUserMenu
  WString dropDown[3];                    // addCustomDropDownMenu
  WString imUrl, imSecond;                // addCustomIMMenu
};

struct PageEntry {
  _long id = 0;  // -1 marks a start page
  WebPage* page = _null;
};

struct LauncherConfig {
  LauncherConfig();
  ~LauncherConfig();
  LauncherConfig(const LauncherConfig&) = delete;
  LauncherConfig& operator=(const LauncherConfig&) = delete;

  ConfirmPurpose pendingConfirm = ConfirmPurpose::None;
  WString title;
  WString appName;
  WString exeName;
  WString cmd;
  WString gameUrl;
  WString loaderPath;
  WString cleanCacheCaption;
  WString cleanCachePrompt;
  WString exitPrompt;
  WString imMenuText;
  WString bossKeyPrompt;
  WString sameServerPrompt;
  _dword windowFlags = 0x71;
  _long width = 1200;
  _long height = 900;
  bool useCurrentPath = false;
  bool shortcutEnabled = false;
  _long appSize = 900;
  _long appTimeout = 3000;
  bool abortRequested = false;
  McType mcType = McType::Web;
  WString pluginUrl;
  WString mcUrl;
  WString mcMd5Url;
  CopyMode copyMode = CopyMode::UpgradeCheck;
  WString copyPath;
  WString reportUrl;
  WString hallUrl;
  WString hallArgs;
  WString startPageUrl;
  ImSettings im;
  WString serverInfo[6];
  ItemFieldNames itemFields;
  ServerData server;  // the last server-information answer
  _dword bossKey = 0;  // hot-key-control form: key in bits 0-7, flags in 8-10
  bool bossKeyEnabled = false;
  bool appAutoStart = false;
  WString passArgs;
  WString exitUrl;
  WString kickFunc;
  // Pages in the Internet Explorer control: its document mode (the
  // FEATURE_BROWSER_EMULATION value, 0 for IE 11's standards mode) and
  // whether pages' new windows open in the system's browser instead of the
  // client's popup page.
  _long pageDocumentMode = 0;
  bool newWindowsInBrowser = false;
  // The game-platform helper library with its client, once loaded.
  std::unique_ptr<HelperLibrary> helperLibrary;
  MainWindow mainWindow;  // the title font, colours and items scripts declare
  std::unique_ptr<FrameWindow> frameWindows[kFrameSlots];
  Array<MenuDeclaration> menuItems;
  Array<PageEntry> pages;
  Array<WString> loaderArgs;
  Array<WString> frameUrls;
  Array<WString> quietUrls;
};

struct LauncherHost {
  LauncherConfig config;
  // The parts the declarations draw on and the script requests reach; set
  // by RunClient (stand-ins until then).
  ClientParts parts;
};

// The frame window in the slot, or null for a slot above 6 or an empty slot.
FrameWindow* FindFrame(LauncherConfig& config, _dword slot);

// Sets or clears the windowFlags bits of flag, leaving the others.
void SetWindowFlag(LauncherConfig& config, _dword flag, bool on);

}  // namespace Zarvo
