// The script classes _Launcher (Zarvo::ZarvoLauncher) and _LauncherButton
// (Zarvo::ZarvoLauncherButton). Every member is a thin adapter: the binding
// converts the arguments by position, the member calls the declaration
// function of launcher/ on the one LauncherConfig.
#pragma once

#include "core/wstring.h"
#include "script/script_class.h"
#include "script/script_object.h"

namespace Zarvo {

// A _Launcher object has no state of its own: however many a script makes,
// they all act on Config().
class ZarvoLauncher : public ScriptObject {
 public:
  ZarvoLauncher();

  // ---- properties ----
  WString GetExeName();
  WString GetCmd();
  _long GetScreenWidth();
  _long GetScreenHeight();
  double GetTick();
  WString GetAppName();
  void SetAppName(const _char* value);
  WString GetTitle();
  void SetTitle(const _char* value);
  WString GetTitleFont();
  void SetTitleFont(const _char* value);
  _long GetTitleColor();
  void SetTitleColor(_long value);
  _long GetBorderWidth();
  void SetBorderWidth(_long value);
  _long GetBorderColor();
  void SetBorderColor(_long value);
  bool GetResizable();
  void SetResizable(bool value);
  _long GetWidth();
  void SetWidth(_long value);
  _long GetHeight();
  void SetHeight(_long value);
  bool GetMaximAtStart();
  void SetMaximAtStart(bool value);
  bool GetUseCurrentPath();
  void SetUseCurrentPath(bool value);
  _long GetAppSize();
  void SetAppSize(_long value);
  _long GetAppTimeout();
  void SetAppTimeout(_long value);
  bool GetAppAutoStart();
  void SetAppAutoStart(bool value);
  WString GetPassArgs();
  void SetPassArgs(const _char* value);

  // ---- flow, URLs, files and helpers ----
  void Abort();
  void StartGame(const _char* url);
  void SetLoader(const _char* name, bool force);
  void StartLoader(const _char* name, const _char* a1, const _char* a2, const _char* a3, const _char* a4,
                   const _char* a5, const _char* a6, const _char* a7, const _char* a8, const _char* a9);
  void CreateShortcut(const _char* name);
  void Browse(const _char* url);
  void CleanCache();
  void SendMsg(_long message, _word wParam, _long lParam);
  void SetCleanCachePrompt(const _char* caption, const _char* text);
  void SetPrompts(const _char* exitText, const _char* imText, const _char* bossKeyText, const _char* sameServerText);
  WString GetIniValue(const _char* file, const _char* section, const _char* key);
  bool CreateTencentClient(const _char* arg);
  bool InstallPreloadPack(const _char* dir);
  void SetEnvironment(const _char* name, const _char* value);
  void SetFrameURLs(const _char* u1, const _char* u2, const _char* u3, const _char* u4);
  void SetExitURL(const _char* url);
  void SetKickFunc(const _char* name);
  void SetQuietURLs(const _char* u1, const _char* u2, const _char* u3, const _char* u4);
  void SetupPlugin(const _char* url);
  void SetInfoServer(const _char* t1, const _char* t2, const _char* t3, const _char* t4, const _char* t5,
                     const _char* t6);
  void CheckMC(const _char* url, const _char* md5Url);
  void CopyTo(const _char* path);
  void DeleteFileMethod(const _char* path);
  WString GetMACAddress();
  void ReportChannel(const _char* url);
  void Download(const _char* url, const _char* args, const _char* key);

  // ---- frame windows and the main window ----
  void SetMinSize(_long width, _long height);
  void NewFrameWin(_dword slot, const _char* title, _long x, _long y, _long width, _long height, _dword type);
  void Resize(_long x, _long y, _long width, _long height, _dword slot);
  void SetBackground(const _char* image, _dword slot);
  void SetBackgroundLogo(const _char* image);
  void SetupRegion(const _char* resource, _dword slot);
  void EnableMaxButton(bool on);
  void EnableMinButton(bool on);
  void EnableSystemButton(bool on);
  void AddCloseButton(_long x, _long y, _long width, _long height, const _char* normal, const _char* hover,
                      const _char* pressed, _dword slot);
  void AddMinimizeButton(_long x, _long y, _long width, _long height, const _char* normal, const _char* hover,
                         const _char* pressed, _dword slot);
  void AddComboBox(_dword id, _long x, _long y, _long width, _long height, const _char* font, _dword colour1,
                   _dword fontHeight, _dword colour2, _dword slot);
  void AddLabel(_dword id, _long x, _long y, _long width, _long height, const _char* text, const _char* font,
                _dword colour, _dword fontHeight, _dword alignment, _dword slot);
  void AddCheckBox(_dword id, _long x, _long y, _long width, _long height, _dword slot);
  void AddHotkeyBox(_dword id, _long x, _long y, _long width, _long height, const _char* font, _dword colour1,
                    _dword fontHeight, _dword colour2, _dword slot);
  void AddProgressBar(_dword id, _long x, _long y, _long width, _long height, const _char* font,
                      _dword textColour, _dword fontSize, _dword alignment, const _char* filledImage,
                      const _char* emptyImage, _dword slot);
  class ZarvoLauncherButton* AddUserButton(_long x, _long y, _long width, _long height, const _char* normal,
                                           const _char* hover, const _char* pressed, _dword cursor, _dword slot);
  void AddWebWindow(_long x, _long y, _long width, _long height, const _char* url, _dword type,
                    bool showOnScriptStart, _dword slot);
  void SetIMParams(_dword x, _dword y, _dword width, _dword height, _dword borderColour, _dword titleColour,
                   const _char* titleFont, const _char* titleSuffix);
  void SetIMTitleBg(const _char* image);
  void SetIMCloseButton(const _char* image, const _char* hoverImage, _dword top, _dword right);

  // ---- title bar and menus ----
  void SetCustomTitleBarBackground(const _char* left, const _char* middle, const _char* right);
  void SetCustomTitleBarIcon(const _char* image);
  void SetCustomMenuBarMargins(_long top, _long left, _long right, _long spacing);
  void SetCustomMenuTextColor(_dword normal, _dword hover);
  void AddGameMenu(const _char* text, _dword bitmapId, bool rightJustified);
  void AddURLMenu(_dword id, const _char* text, const _char* url, _dword bitmapId, bool rightJustified);
  void AddRefreshMenu(const _char* text, _dword bitmapId, bool rightJustified);
  void AddClearMenu(const _char* text, _dword bitmapId, bool rightJustified);
  void AddShortcutMenu(const _char* text, const _char* url, _dword bitmapId, bool rightJustified);
  void AddCustomURLMenu(bool right, _long index, _dword id, const _char* url, const _char* normal,
                        const _char* hover, const _char* pressed, const _char* text, _dword textOffset,
                        const _char* textBackground);
  void AddCustomGameMenu(bool right, _long index, const _char* normal, const _char* hover, const _char* pressed,
                         const _char* text, _dword textOffset);
  void AddCustomUserMenu(bool right, _long index, const _char* normal, const _char* hover, const _char* pressed,
                         const _char* text, const _char* userNameField, const _char* logoutUrlField,
                         _dword textOffset, const _char* textBackground);
  void AddCustomDropDownMenu(bool right, _long index, const _char* normal, const _char* hover,
                             const _char* pressed, const _char* firstField, const _char* secondField,
                             const _char* thirdField);
  void AddCustomIMMenu(bool right, _long index, const _char* normal, const _char* hover, const _char* pressed,
                       const _char* text, const _char* urlField, const _char* secondField, _dword textOffset,
                       const _char* textBackground, const _char* textHoverBackground);
  void AddCustomBossMenu(bool right, _long index, const _char* normal, const _char* hover, const _char* pressed,
                         const _char* text, _dword textOffset, const _char* textBackground);
  void AddCustomRefreshMenu(bool right, _long index, const _char* normal, const _char* hover,
                            const _char* pressed, const _char* text, _dword textOffset,
                            const _char* textBackground);
  void AddCustomCleanMenu(bool right, _long index, const _char* normal, const _char* hover, const _char* pressed,
                          const _char* text);
  void AddCustomCloseButton(_long index, const _char* normal, const _char* hover, const _char* pressed,
                            const _char* text);
  void AddCustomMaxButton(_long index, const _char* normal, const _char* hover, const _char* pressed,
                          const _char* text);
  void AddCustomRestoreButton(_long index, const _char* normal, const _char* hover, const _char* pressed,
                              const _char* text);
  void AddCustomMinButton(_long index, const _char* normal, const _char* hover, const _char* pressed,
                          const _char* text);
  void AddCustomTrayButton(_long index, const _char* normal, const _char* hover, const _char* pressed,
                           const _char* text);
};

// A user button's script object: holds the click handler ("onClick"). The
// frame window's button record owns it once addUserButton has handed it over.
class ZarvoLauncherButton : public ScriptObject {
 public:
  ZarvoLauncherButton();
  ~ZarvoLauncherButton() override;

  _long GetOnClick() { return 0; }
  void SetOnClick(ScriptArg value);
  // Calls the handler with no arguments, if one is set; script errors are
  // logged by the script host.
  void Click();
  bool HasClickHandler() const { return mOnClick != 0; }

 private:
  _dword mOnClick = 0;  // key of the handler in the object's table, 0 = none
};

// Registers _Launcher and _LauncherButton with their constants, properties
// and methods, in the order scripts and the profiler see them, and makes
// frame windows release the button objects they own.
void RegisterLauncherClasses(IScriptManager* manager);

}  // namespace Zarvo
