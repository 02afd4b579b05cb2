// _Launcher and _LauncherButton: argument conversion is the binding's, each
// member makes one call into launcher/.
#include "launcher_script.h"

#include "declarations.h"
#include "launcher_config.h"
#include "methods.h"
#include "properties.h"

namespace Zarvo {

namespace {

// Key of the click handler in a button's table.
const _dword kOnClickKey = 16;

const _char* Text(const _char* text) { return text ? text : u""; }

// The record owns the objects of its user buttons: it keeps them from the
// collector while it lives and deletes them with itself. When the script
// host is already gone the object is no longer bound and only the native
// part is left to delete.
void ReleaseButtonObject(ZarvoLauncherButton* object) {
  IScriptManager* manager = GetScriptManager();
  if (manager && object->IsBound()) manager->UnholdObject(object);
  delete object;
}

}  // namespace

ZarvoLauncher::ZarvoLauncher() {
  if (IScriptManager* manager = GetScriptManager()) manager->BindObject("_Launcher", this, false);
}

// ---- properties ------------------------------------------------------------------

WString ZarvoLauncher::GetExeName() { return Config().exeName; }
WString ZarvoLauncher::GetCmd() { return Config().cmd; }
_long ZarvoLauncher::GetScreenWidth() { return ScreenWidthProperty(); }
_long ZarvoLauncher::GetScreenHeight() { return ScreenHeightProperty(); }
double ZarvoLauncher::GetTick() { return TickProperty(); }
WString ZarvoLauncher::GetAppName() { return Config().appName; }
void ZarvoLauncher::SetAppName(const _char* value) { Config().appName = Text(value); }
WString ZarvoLauncher::GetTitle() { return Config().title; }
void ZarvoLauncher::SetTitle(const _char* value) { Config().title = Text(value); }
WString ZarvoLauncher::GetTitleFont() { return Zarvo::GetTitleFont(Config()); }
void ZarvoLauncher::SetTitleFont(const _char* value) { Zarvo::SetTitleFont(Config(), value); }
_long ZarvoLauncher::GetTitleColor() { return Zarvo::GetTitleColor(Config()); }
void ZarvoLauncher::SetTitleColor(_long value) { Zarvo::SetTitleColor(Config(), value); }
_long ZarvoLauncher::GetBorderWidth() { return Zarvo::GetBorderWidth(Config()); }
void ZarvoLauncher::SetBorderWidth(_long value) { Zarvo::SetBorderWidth(Config(), value); }
_long ZarvoLauncher::GetBorderColor() { return Zarvo::GetBorderColor(Config()); }
void ZarvoLauncher::SetBorderColor(_long value) { Zarvo::SetBorderColor(Config(), value); }
bool ZarvoLauncher::GetResizable() { return Zarvo::GetResizable(Config()); }
void ZarvoLauncher::SetResizable(bool value) { Zarvo::SetResizable(Config(), value); }
_long ZarvoLauncher::GetWidth() { return Config().width; }
void ZarvoLauncher::SetWidth(_long value) { Config().width = value; }
_long ZarvoLauncher::GetHeight() { return Config().height; }
void ZarvoLauncher::SetHeight(_long value) { Config().height = value; }
bool ZarvoLauncher::GetMaximAtStart() { return Zarvo::GetMaximAtStart(Config()); }
void ZarvoLauncher::SetMaximAtStart(bool value) { Zarvo::SetMaximAtStart(Config(), value); }
bool ZarvoLauncher::GetUseCurrentPath() { return Config().useCurrentPath; }
void ZarvoLauncher::SetUseCurrentPath(bool value) { Config().useCurrentPath = value; }
_long ZarvoLauncher::GetAppSize() { return Config().appSize; }
void ZarvoLauncher::SetAppSize(_long value) { Config().appSize = value; }
_long ZarvoLauncher::GetAppTimeout() { return Config().appTimeout; }
void ZarvoLauncher::SetAppTimeout(_long value) { Config().appTimeout = value; }
bool ZarvoLauncher::GetAppAutoStart() { return Config().appAutoStart; }
void ZarvoLauncher::SetAppAutoStart(bool value) { Config().appAutoStart = value; }
WString ZarvoLauncher::GetPassArgs() { return Config().passArgs; }
void ZarvoLauncher::SetPassArgs(const _char* value) { Config().passArgs = Text(value); }

// ---- flow, URLs, files and helpers -------------------------------------------------

void ZarvoLauncher::Abort() { Zarvo::Abort(Config()); }
void ZarvoLauncher::StartGame(const _char* url) { Zarvo::StartGame(Config(), url); }
void ZarvoLauncher::SetLoader(const _char* name, bool force) { Zarvo::SetLoader(Config(), name, force); }
void ZarvoLauncher::StartLoader(const _char* name, const _char* a1, const _char* a2, const _char* a3,
                                const _char* a4, const _char* a5, const _char* a6, const _char* a7,
                                const _char* a8, const _char* a9) {
  const _char* arguments[] = {a1, a2, a3, a4, a5, a6, a7, a8, a9};
  Zarvo::StartLoader(Config(), name, arguments, 9);
}
void ZarvoLauncher::CreateShortcut(const _char* name) { Zarvo::CreateShortcutMethod(Config(), name); }
void ZarvoLauncher::Browse(const _char* url) { Zarvo::Browse(Config(), url); }
void ZarvoLauncher::CleanCache() { Zarvo::CleanCache(Config()); }
void ZarvoLauncher::SendMsg(_long message, _word wParam, _long lParam) {
  Zarvo::SendMsg(Config(), message, wParam, lParam);
}
void ZarvoLauncher::SetCleanCachePrompt(const _char* caption, const _char* text) {
  Zarvo::SetCleanCachePrompt(Config(), caption, text);
}
void ZarvoLauncher::SetPrompts(const _char* exitText, const _char* imText, const _char* bossKeyText,
                               const _char* sameServerText) {
  Zarvo::SetPrompts(Config(), exitText, imText, bossKeyText, sameServerText);
}
WString ZarvoLauncher::GetIniValue(const _char* file, const _char* section, const _char* key) {
  return Zarvo::GetIniValue(file, section, key);
}
bool ZarvoLauncher::CreateTencentClient(const _char* arg) { return Zarvo::CreateTencentClient(Config(), arg); }
bool ZarvoLauncher::InstallPreloadPack(const _char* dir) { return Zarvo::InstallPreloadPack(Config(), dir); }
void ZarvoLauncher::SetEnvironment(const _char* name, const _char* value) { Zarvo::SetEnvironment(name, value); }
void ZarvoLauncher::SetFrameURLs(const _char* u1, const _char* u2, const _char* u3, const _char* u4) {
  const _char* urls[] = {u1, u2, u3, u4};
  Zarvo::SetFrameURLs(Config(), urls, 4);
}
void ZarvoLauncher::SetExitURL(const _char* url) { Zarvo::SetExitURL(Config(), url); }
void ZarvoLauncher::SetKickFunc(const _char* name) { Zarvo::SetKickFunc(Config(), name); }
void ZarvoLauncher::SetQuietURLs(const _char* u1, const _char* u2, const _char* u3, const _char* u4) {
  const _char* urls[] = {u1, u2, u3, u4};
  Zarvo::SetQuietURLs(Config(), urls, 4);
}
void ZarvoLauncher::SetupPlugin(const _char* url) { Zarvo::SetupPlugin(Config(), url); }
void ZarvoLauncher::SetInfoServer(const _char* t1, const _char* t2, const _char* t3, const _char* t4,
                                  const _char* t5, const _char* t6) {
  const _char* texts[] = {t1, t2, t3, t4, t5, t6};
  Zarvo::SetInfoServer(Config(), texts, 6);
}
void ZarvoLauncher::CheckMC(const _char* url, const _char* md5Url) { Zarvo::CheckMC(Config(), url, md5Url); }
void ZarvoLauncher::CopyTo(const _char* path) { Zarvo::CopyTo(Config(), path); }
void ZarvoLauncher::DeleteFileMethod(const _char* path) { Zarvo::DeleteFileMethod(Config(), path); }
WString ZarvoLauncher::GetMACAddress() { return Zarvo::GetMACAddress(); }
void ZarvoLauncher::ReportChannel(const _char* url) { Zarvo::ReportChannel(Config(), url); }
void ZarvoLauncher::Download(const _char* url, const _char* args, const _char* key) {
  Zarvo::Download(Config(), url, args, key);
}

// ---- frame windows and the main window ---------------------------------------------

void ZarvoLauncher::SetMinSize(_long width, _long height) { Zarvo::SetMinSize(Config(), width, height); }
void ZarvoLauncher::NewFrameWin(_dword slot, const _char* title, _long x, _long y, _long width, _long height,
                                _dword type) {
  Zarvo::NewFrameWin(Config(), slot, title, x, y, width, height, type);
}
void ZarvoLauncher::Resize(_long x, _long y, _long width, _long height, _dword slot) {
  Zarvo::Resize(Config(), x, y, width, height, slot);
}
void ZarvoLauncher::SetBackground(const _char* image, _dword slot) { Zarvo::SetBackground(Config(), image, slot); }
void ZarvoLauncher::SetBackgroundLogo(const _char* image) { Zarvo::SetBackgroundLogo(Config(), image); }
void ZarvoLauncher::SetupRegion(const _char* resource, _dword slot) {
  Zarvo::SetupRegion(Config(), resource, slot);
}
void ZarvoLauncher::EnableMaxButton(bool on) { Zarvo::EnableMaxButton(Config(), on); }
void ZarvoLauncher::EnableMinButton(bool on) { Zarvo::EnableMinButton(Config(), on); }
void ZarvoLauncher::EnableSystemButton(bool on) { Zarvo::EnableSystemButton(Config(), on); }
void ZarvoLauncher::AddCloseButton(_long x, _long y, _long width, _long height, const _char* normal,
                                   const _char* hover, const _char* pressed, _dword slot) {
  Zarvo::AddCloseButton(Config(), x, y, width, height, normal, hover, pressed, slot);
}
void ZarvoLauncher::AddMinimizeButton(_long x, _long y, _long width, _long height, const _char* normal,
                                      const _char* hover, const _char* pressed, _dword slot) {
  Zarvo::AddMinimizeButton(Config(), x, y, width, height, normal, hover, pressed, slot);
}
void ZarvoLauncher::AddComboBox(_dword id, _long x, _long y, _long width, _long height, const _char* font,
                                _dword colour1, _dword fontHeight, _dword colour2, _dword slot) {
  Zarvo::AddComboBox(Config(), id, x, y, width, height, font, colour1, fontHeight, colour2, slot);
}
void ZarvoLauncher::AddLabel(_dword id, _long x, _long y, _long width, _long height, const _char* text,
                             const _char* font, _dword colour, _dword fontHeight, _dword alignment, _dword slot) {
  Zarvo::AddLabel(Config(), id, x, y, width, height, text, font, colour, fontHeight, alignment, slot);
}
void ZarvoLauncher::AddCheckBox(_dword id, _long x, _long y, _long width, _long height, _dword slot) {
  Zarvo::AddCheckBox(Config(), id, x, y, width, height, slot);
}
void ZarvoLauncher::AddHotkeyBox(_dword id, _long x, _long y, _long width, _long height, const _char* font,
                                 _dword colour1, _dword fontHeight, _dword colour2, _dword slot) {
  Zarvo::AddHotkeyBox(Config(), id, x, y, width, height, font, colour1, fontHeight, colour2, slot);
}
void ZarvoLauncher::AddProgressBar(_dword id, _long x, _long y, _long width, _long height, const _char* font,
                                   _dword textColour, _dword fontSize, _dword alignment, const _char* filledImage,
                                   const _char* emptyImage, _dword slot) {
  Zarvo::AddProgressBar(Config(), id, x, y, width, height, font, textColour, fontSize, alignment, filledImage,
                        emptyImage, slot);
}
ZarvoLauncherButton* ZarvoLauncher::AddUserButton(_long x, _long y, _long width, _long height,
                                                  const _char* normal, const _char* hover, const _char* pressed,
                                                  _dword cursor, _dword slot) {
  LauncherConfig& config = Config();
  if (!FindFrame(config, slot)) return _null;  // no object for a button that cannot exist
  ZarvoLauncherButton* object = new ZarvoLauncherButton();
  if (!object->IsBound() ||
      !Zarvo::AddUserButton(config, x, y, width, height, normal, hover, pressed, cursor, object, slot)) {
    delete object;
    return _null;
  }
  // The record keeps the object from the collector even when the script
  // drops the value it gets here.
  GetScriptManager()->HoldObject(object);
  return object;
}
void ZarvoLauncher::AddWebWindow(_long x, _long y, _long width, _long height, const _char* url, _dword type,
                                 bool showOnScriptStart, _dword slot) {
  Zarvo::AddWebWindow(Config(), x, y, width, height, url, type, showOnScriptStart, slot);
}
void ZarvoLauncher::SetIMParams(_dword x, _dword y, _dword width, _dword height, _dword borderColour,
                                _dword titleColour, const _char* titleFont, const _char* titleSuffix) {
  Zarvo::SetIMParams(Config(), x, y, width, height, borderColour, titleColour, titleFont, titleSuffix);
}
void ZarvoLauncher::SetIMTitleBg(const _char* image) { Zarvo::SetIMTitleBg(Config(), image); }
void ZarvoLauncher::SetIMCloseButton(const _char* image, const _char* hoverImage, _dword top, _dword right) {
  Zarvo::SetIMCloseButton(Config(), image, hoverImage, top, right);
}

// ---- title bar and menus -----------------------------------------------------------

void ZarvoLauncher::SetCustomTitleBarBackground(const _char* left, const _char* middle, const _char* right) {
  Zarvo::SetCustomTitleBarBackground(Config(), left, middle, right);
}
void ZarvoLauncher::SetCustomTitleBarIcon(const _char* image) { Zarvo::SetCustomTitleBarIcon(Config(), image); }
void ZarvoLauncher::SetCustomMenuBarMargins(_long top, _long left, _long right, _long spacing) {
  Zarvo::SetCustomMenuBarMargins(Config(), top, left, right, spacing);
}
void ZarvoLauncher::SetCustomMenuTextColor(_dword normal, _dword hover) {
  Zarvo::SetCustomMenuTextColor(Config(), normal, hover);
}
void ZarvoLauncher::AddGameMenu(const _char* text, _dword bitmapId, bool rightJustified) {
  Zarvo::AddGameMenu(Config(), text, bitmapId, rightJustified);
}
void ZarvoLauncher::AddURLMenu(_dword id, const _char* text, const _char* url, _dword bitmapId,
                               bool rightJustified) {
  Zarvo::AddURLMenu(Config(), id, text, url, bitmapId, rightJustified);
}
void ZarvoLauncher::AddRefreshMenu(const _char* text, _dword bitmapId, bool rightJustified) {
  Zarvo::AddRefreshMenu(Config(), text, bitmapId, rightJustified);
}
void ZarvoLauncher::AddClearMenu(const _char* text, _dword bitmapId, bool rightJustified) {
  Zarvo::AddClearMenu(Config(), text, bitmapId, rightJustified);
}
void ZarvoLauncher::AddShortcutMenu(const _char* text, const _char* url, _dword bitmapId, bool rightJustified) {
  Zarvo::AddShortcutMenu(Config(), text, url, bitmapId, rightJustified);
}
void ZarvoLauncher::AddCustomURLMenu(bool right, _long index, _dword id, const _char* url, const _char* normal,
                                     const _char* hover, const _char* pressed, const _char* text,
                                     _dword textOffset, const _char* textBackground) {
  Zarvo::AddCustomURLMenu(Config(), right, index, id, url, normal, hover, pressed, text, textOffset,
                          textBackground);
}
void ZarvoLauncher::AddCustomGameMenu(bool right, _long index, const _char* normal, const _char* hover,
                                      const _char* pressed, const _char* text, _dword textOffset) {
  Zarvo::AddCustomGameMenu(Config(), right, index, normal, hover, pressed, text, textOffset);
}
void ZarvoLauncher::AddCustomUserMenu(bool right, _long index, const _char* normal, const _char* hover,
                                      const _char* pressed, const _char* text, const _char* userNameField,
                                      const _char* logoutUrlField, _dword textOffset,
                                      const _char* textBackground) {
  Zarvo::AddCustomUserMenu(Config(), right, index, normal, hover, pressed, text, userNameField, logoutUrlField,
                           textOffset, textBackground);
}
void ZarvoLauncher::AddCustomDropDownMenu(bool right, _long index, const _char* normal, const _char* hover,
                                          const _char* pressed, const _char* firstField, const _char* secondField,
                                          const _char* thirdField) {
  Zarvo::AddCustomDropDownMenu(Config(), right, index, normal, hover, pressed, firstField, secondField,
                               thirdField);
}
void ZarvoLauncher::AddCustomIMMenu(bool right, _long index, const _char* normal, const _char* hover,
                                    const _char* pressed, const _char* text, const _char* urlField,
                                    const _char* secondField, _dword textOffset, const _char* textBackground,
                                    const _char* textHoverBackground) {
  Zarvo::AddCustomIMMenu(Config(), right, index, normal, hover, pressed, text, urlField, secondField, textOffset,
                         textBackground, textHoverBackground);
}
void ZarvoLauncher::AddCustomBossMenu(bool right, _long index, const _char* normal, const _char* hover,
                                      const _char* pressed, const _char* text, _dword textOffset,
                                      const _char* textBackground) {
  Zarvo::AddCustomBossMenu(Config(), right, index, normal, hover, pressed, text, textOffset, textBackground);
}
void ZarvoLauncher::AddCustomRefreshMenu(bool right, _long index, const _char* normal, const _char* hover,
                                         const _char* pressed, const _char* text, _dword textOffset,
                                         const _char* textBackground) {
  Zarvo::AddCustomRefreshMenu(Config(), right, index, normal, hover, pressed, text, textOffset, textBackground);
}
void ZarvoLauncher::AddCustomCleanMenu(bool right, _long index, const _char* normal, const _char* hover,
                                       const _char* pressed, const _char* text) {
  Zarvo::AddCustomCleanMenu(Config(), right, index, normal, hover, pressed, text);
}
void ZarvoLauncher::AddCustomCloseButton(_long index, const _char* normal, const _char* hover,
                                         const _char* pressed, const _char* text) {
  Zarvo::AddCustomCloseButton(Config(), index, normal, hover, pressed, text);
}
void ZarvoLauncher::AddCustomMaxButton(_long index, const _char* normal, const _char* hover, const _char* pressed,
                                       const _char* text) {
  Zarvo::AddCustomMaxButton(Config(), index, normal, hover, pressed, text);
}
void ZarvoLauncher::AddCustomRestoreButton(_long index, const _char* normal, const _char* hover,
                                           const _char* pressed, const _char* text) {
  Zarvo::AddCustomRestoreButton(Config(), index, normal, hover, pressed, text);
}
void ZarvoLauncher::AddCustomMinButton(_long index, const _char* normal, const _char* hover, const _char* pressed,
                                       const _char* text) {
  Zarvo::AddCustomMinButton(Config(), index, normal, hover, pressed, text);
}
void ZarvoLauncher::AddCustomTrayButton(_long index, const _char* normal, const _char* hover,
                                        const _char* pressed, const _char* text) {
  Zarvo::AddCustomTrayButton(Config(), index, normal, hover, pressed, text);
}

// ---- _LauncherButton ----------------------------------------------------------------

ZarvoLauncherButton::ZarvoLauncherButton() {
  if (IScriptManager* manager = GetScriptManager()) manager->BindObject("_LauncherButton", this, false);
}

ZarvoLauncherButton::~ZarvoLauncherButton() {
  // The handler lives in the object's table and goes with it.
  mOnClick = 0;
}

void ZarvoLauncherButton::SetOnClick(ScriptArg value) {
  IScriptManager* manager = GetScriptManager();
  if (!manager) return;
  manager->ClearCallback(this, mOnClick);
  mOnClick = manager->StoreCallbackArg(this, kOnClickKey, value.mIndex);
}

void ZarvoLauncherButton::Click() {
  IScriptManager* manager = GetScriptManager();
  if (manager && mOnClick && IsBound()) manager->CallFunction(this, int(mOnClick));
}

// ---- registration -------------------------------------------------------------------

void RegisterLauncherClasses(IScriptManager* manager) {
  typedef ZarvoLauncher L;
  {
    ScriptClass<L> c(manager, "_Launcher");
    c.Constant("typeid", Variable(29), true)
        .Constant("typestr", Variable(u"_Launcher"), true)
        .Constant("typeid", Variable(29), false)
        .Constant("typestr", Variable(u"_Launcher"), false);
    c.ReadOnlyProperty("exeName", &L::GetExeName)
        .ReadOnlyProperty("cmd", &L::GetCmd)
        .ReadOnlyProperty("screenWidth", &L::GetScreenWidth)
        .ReadOnlyProperty("screenHeight", &L::GetScreenHeight)
        .ReadOnlyProperty("tick", &L::GetTick);
    c.Property("appName", &L::GetAppName, &L::SetAppName)
        .Property("title", &L::GetTitle, &L::SetTitle)
        .Property("titleFont", &L::GetTitleFont, &L::SetTitleFont)
        .Property("titleColor", &L::GetTitleColor, &L::SetTitleColor)
        .Property("borderWidth", &L::GetBorderWidth, &L::SetBorderWidth)
        .Property("borderColor", &L::GetBorderColor, &L::SetBorderColor)
        .Property("resizable", &L::GetResizable, &L::SetResizable)
        .Property("width", &L::GetWidth, &L::SetWidth)
        .Property("height", &L::GetHeight, &L::SetHeight)
        .Property("maximAtStart", &L::GetMaximAtStart, &L::SetMaximAtStart)
        .Property("useCurrentPath", &L::GetUseCurrentPath, &L::SetUseCurrentPath)
        .Property("appSize", &L::GetAppSize, &L::SetAppSize)
        .Property("appTimeout", &L::GetAppTimeout, &L::SetAppTimeout)
        .Property("appAutoStart", &L::GetAppAutoStart, &L::SetAppAutoStart)
        .Property("passArgs", &L::GetPassArgs, &L::SetPassArgs);
    // The method table's left column, then its right column.
    c.Method("abort", &L::Abort)
        .Method("startGame", &L::StartGame)
        .Method("setLoader", &L::SetLoader)
        .Method("startLoader", &L::StartLoader)
        .Method("setMinSize", &L::SetMinSize)
        .Method("newFrameWin", &L::NewFrameWin)
        .Method("resize", &L::Resize)
        .Method("setBackground", &L::SetBackground)
        .Method("setBackgroundLogo", &L::SetBackgroundLogo)
        .Method("setCustomTitleBarBackground", &L::SetCustomTitleBarBackground)
        .Method("setCustomTitleBarIcon", &L::SetCustomTitleBarIcon)
        .Method("setCustomMenuBarMargins", &L::SetCustomMenuBarMargins)
        .Method("setCustomMenuTextColor", &L::SetCustomMenuTextColor)
        .Method("setupRegion", &L::SetupRegion)
        .Method("createShortcut", &L::CreateShortcut)
        .Method("browse", &L::Browse)
        .Method("cleanCache", &L::CleanCache)
        .Method("sendMsg", &L::SendMsg)
        .Method("setCleanCachePrompt", &L::SetCleanCachePrompt)
        .Method("setPrompts", &L::SetPrompts)
        .Method("getIniValue", &L::GetIniValue)
        .Method("createTencentClient", &L::CreateTencentClient)
        .Method("installPreloadPack", &L::InstallPreloadPack)
        .Method("enableMaxButton", &L::EnableMaxButton)
        .Method("enableMinButton", &L::EnableMinButton)
        .Method("enableSystemButton", &L::EnableSystemButton)
        .Method("addCloseButton", &L::AddCloseButton)
        .Method("addMinimizeButton", &L::AddMinimizeButton)
        .Method("addComboBox", &L::AddComboBox)
        .Method("addLabel", &L::AddLabel)
        .Method("addCheckBox", &L::AddCheckBox)
        .Method("addHotkeyBox", &L::AddHotkeyBox)
        .Method("addProgressBar", &L::AddProgressBar);
    c.Method("addUserButton", &L::AddUserButton)
        .Method("addWebWindow", &L::AddWebWindow)
        .Method("addGameMenu", &L::AddGameMenu)
        .Method("addURLMenu", &L::AddURLMenu)
        .Method("addRefreshMenu", &L::AddRefreshMenu)
        .Method("addClearMenu", &L::AddClearMenu)
        .Method("addShortcutMenu", &L::AddShortcutMenu)
        .Method("addCustomURLMenu", &L::AddCustomURLMenu)
        .Method("addCustomGameMenu", &L::AddCustomGameMenu)
        .Method("addCustomUserMenu", &L::AddCustomUserMenu)
        .Method("addCustomDropDownMenu", &L::AddCustomDropDownMenu)
        .Method("addCustomIMMenu", &L::AddCustomIMMenu)
        .Method("addCustomBossMenu", &L::AddCustomBossMenu)
        .Method("addCustomRefreshMenu", &L::AddCustomRefreshMenu)
        .Method("addCustomCleanMenu", &L::AddCustomCleanMenu)
        .Method("addCustomCloseButton", &L::AddCustomCloseButton)
        .Method("addCustomMaxButton", &L::AddCustomMaxButton)
        .Method("addCustomRestoreButton", &L::AddCustomRestoreButton)
        .Method("addCustomMinButton", &L::AddCustomMinButton)
        .Method("addCustomTrayButton", &L::AddCustomTrayButton)
        .Method("setEnvironment", &L::SetEnvironment)
        .Method("setFrameURLs", &L::SetFrameURLs)
        .Method("setExitURL", &L::SetExitURL)
        .Method("setKickFunc", &L::SetKickFunc)
        .Method("setQuietURLs", &L::SetQuietURLs)
        .Method("setupPlugin", &L::SetupPlugin)
        .Method("setIMParams", &L::SetIMParams)
        .Method("setIMTitleBg", &L::SetIMTitleBg)
        .Method("setIMCloseButton", &L::SetIMCloseButton)
        .Method("setInfoServer", &L::SetInfoServer)
        .Method("checkMC", &L::CheckMC)
        .Method("copyTo", &L::CopyTo)
        .Method("deleteFile", &L::DeleteFileMethod)
        .Method("getMACAddress", &L::GetMACAddress)
        .Method("reportChannel", &L::ReportChannel)
        .Method("download", &L::Download);
  }
  {
    ScriptClass<ZarvoLauncherButton> c(manager, "_LauncherButton");
    c.Constant("typeid", Variable(30), true)
        .Constant("typestr", Variable(u"_LauncherButton"), true)
        .Constant("typeid", Variable(30), false)
        .Constant("typestr", Variable(u"_LauncherButton"), false)
        .Property("onClick", &ZarvoLauncherButton::GetOnClick, &ZarvoLauncherButton::SetOnClick);
  }
  SetButtonObjectRelease(&ReleaseButtonObject);
}

}  // namespace Zarvo
