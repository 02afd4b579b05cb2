// LauncherConfig: the one launcher configuration and state record. Scripts
// fill it through _launcher; every subsystem reads it.
//
// It is a singleton. The program defines the one instance at namespace scope
// in its entry file, so it exists with its defaults before the entry function
// runs and is destroyed at process exit:
//     Zarvo::LauncherConfig gLauncherConfig;
// Tests make one of their own for the length of a test (one at a time).
// Config() reaches the instance from code that is not handed one.
#pragma once

#include "core/singleton.h"
#include "records.h"

namespace Zarvo {

// mcType: which stage the stage loop shows.
namespace McType {
enum : _long { Web = 0, Frame = 1, Game = 2 };
}

// windowFlags bits.
const _dword kFlagDefault = 0x01;       // set by default, handed to the main window unchanged
const _dword kFlagSystemButton = 0x10;  // system menu
const _dword kFlagMaxButton = 0x20;
const _dword kFlagMinButton = 0x40;
const _dword kFlagNotResizable = 0x80;
const _dword kFlagMaximAtStart = 0x100;

const _dword kFrameSlots = 7;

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

struct LauncherConfig : Singleton<LauncherConfig> {
  LauncherConfig();
  ~LauncherConfig();

  // 1 quit, 2 clean cache, 3 refresh / server switch; 0 none
  _long pendingConfirm = 0;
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
  _long mcType = McType::Web;
  WString pluginUrl;
  WString mcUrl;
  WString mcMd5Url;
  _long copyMode = 0;  // 0 none (upgrade check), 1 copy, 2 delete
  WString copyPath;
  WString reportUrl;
  WString hallUrl;
  WString hallArgs;
  WString startPageUrl;
  ImSettings im;
  WString serverInfo[6];
  ItemFieldNames itemFields;
  _dword bossKey = 0;  // hot-key-control form: key in bits 0-7, flags in 8-10
  bool bossKeyEnabled = false;
  bool appAutoStart = false;
  WString passArgs;
  WString exitUrl;
  WString kickFunc;
  void* helperLibrary = _null;  // game-platform helper library (module handle)
  void* helperClient = _null;
  MainWindow* mainWindow = _null;  // attached by start-up before the scripts run
  std::unique_ptr<FrameWindow> frameWindows[kFrameSlots];
  Array<MenuDeclaration> menuItems;
  Array<PageEntry> pages;
  Array<WString> loaderArgs;
  Array<WString> frameUrls;
  Array<WString> quietUrls;
};

// The frame window in the slot, or null for a slot above 6 or an empty slot.
FrameWindow* FindFrame(LauncherConfig& config, _dword slot);

// Sets or clears the windowFlags bits of flag, leaving the others.
void SetWindowFlag(LauncherConfig& config, _dword flag, bool on);

// The instance; when there is none that is reported and one is made.
LauncherConfig& Config();

// Releases the game-platform helper library at process end (set by the code
// that loads it). Default: none.
typedef void (*HelperLibraryRelease)(void* library);
void SetHelperLibraryRelease(HelperLibraryRelease release);

}  // namespace Zarvo
