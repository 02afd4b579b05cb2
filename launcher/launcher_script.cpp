// _Launcher and _LauncherButton.
#include "launcher_script.h"

#include "declarations.h"
#include "methods.h"
#include "properties.h"

namespace Zarvo {

namespace {

// Key of the click handler in a button's table.
const _dword kOnClickKey = 16;

}  // namespace

// When the script host is already gone the object is no longer bound and
// only the native part is left to delete.
void ReleaseButtonObject(ZarvoLauncherButton* object) {
  IScriptManager* manager = GetScriptManager();
  // Undoes the HoldObject made in AddUserButtonObject and has to come before the delete, while the
  // object still exists.
  if (manager && object->IsBound()) manager->UnholdObject(object);
  delete object;
}

ZarvoLauncher::ZarvoLauncher(LauncherHost& host) : mHost(&host) {
  if (IScriptManager* manager = GetScriptManager()) manager->BindObject("_Launcher", this, false);
}

ZarvoLauncherButton* AddUserButtonObject(LauncherHost& config, _long x, _long y, _long width, _long height,
                                         const _char* normal, const _char* hover, const _char* pressed,
                                         _dword cursor, _dword slot) {
  if (!FindFrame(config, slot)) return _null;  // no object for a button that cannot exist
  ZarvoLauncherButton* object = new ZarvoLauncherButton();
  if (!object->IsBound() ||
      !AddUserButton(config, x, y, width, height, normal, hover, pressed, cursor, object, slot)) {
    delete object;
    return _null;
  }
  GetScriptManager()->HoldObject(object);
  return object;
}

// ---- _LauncherButton ----------------------------------------------------------------

ZarvoLauncherButton::ZarvoLauncherButton() {
  // Binding happens during construction so that AddUserButtonObject can test IsBound straight
  // away. With no script manager the object stays unbound and is discarded there.
  if (IScriptManager* manager = GetScriptManager()) manager->BindObject("_LauncherButton", this, false);
}

// This body makes no call to the script manager, so a button can also be deleted after the script
// host has gone.
ZarvoLauncherButton::~ZarvoLauncherButton() {
  // The handler lives in the object's table and goes with it.
  mOnClick = 0;
}

// Replaces the click handler. Without a script manager the assignment is ignored and mOnClick
// keeps its value.
void ZarvoLauncherButton::SetOnClick(ScriptArg value) {
  IScriptManager* manager = GetScriptManager();
  if (!manager) return;
  // The old handler is cleared first, because the next line overwrites mOnClick, the only handle
  // to it kept here.
  manager->ClearCallback(this, mOnClick);
  // What is passed is the argument's index, not a copy of the function. The result is the handle
  // that Click later tests and calls.
  mOnClick = manager->StoreCallbackArg(this, kOnClickKey, value.mIndex);
}

// FrameButtonClicked calls this for user buttons. A click does nothing if no handler was set, the
// object is unbound or the script host is gone.
void ZarvoLauncherButton::Click() {
  IScriptManager* manager = GetScriptManager();
  if (manager && mOnClick && IsBound()) manager->CallFunction(this, int(mOnClick));
}

// ---- registration -------------------------------------------------------------------

void RegisterLauncherClasses(IScriptManager* manager, LauncherHost& host) {
  typedef LauncherConfig S;
  {
    // The script state keeps the host with the class's constructor.
    ScriptClass<ZarvoLauncher> c(manager, "_Launcher", host);
    c.Constant("typeid", Variable(29)).Constant("typestr", Variable(u"_Launcher"));
    c.ReadOnlyField<&S::exeName>("exeName")
        .ReadOnlyField<&S::cmd>("cmd")
        .ReadOnlyProperty("screenWidth", &ScreenWidthProperty)
        .ReadOnlyProperty("screenHeight", &ScreenHeightProperty)
        .ReadOnlyProperty("tick", &TickProperty);
    c.Field<&S::appName>("appName")
        .Field<&S::title>("title")
        .Property("titleFont", &GetTitleFont, &SetTitleFont)
        .Property("titleColor", &GetTitleColor, &SetTitleColor)
        .Property("borderWidth", &GetBorderWidth, &SetBorderWidth)
        .Property("borderColor", &GetBorderColor, &SetBorderColor)
        .Property("resizable", &GetResizable, &SetResizable)
        .Field<&S::width>("width")
        .Field<&S::height>("height")
        .Property("maximAtStart", &GetMaximAtStart, &SetMaximAtStart)
        .Field<&S::useCurrentPath>("useCurrentPath")
        .Field<&S::appSize>("appSize")
        .Field<&S::appTimeout>("appTimeout")
        .Field<&S::appAutoStart>("appAutoStart")
        .Field<&S::passArgs>("passArgs")
        .Field<&S::pageDocumentMode>("pageDocumentMode")
        .Field<&S::newWindowsInBrowser>("newWindowsInBrowser");
    // The method table's left column, then its right column.
    c.Method("abort", &Abort)
        .Method("startGame", &StartGame)
        .Method("setLoader", &SetLoader)
        .Method("startLoader", &StartLoader)
        .Method("setMinSize", &SetMinSize)
        .Action("newFrameWin", &NewFrameWin)
        .Method("resize", &Resize)
        .Method("setBackground", &SetBackground)
        .Method("setBackgroundLogo", &SetBackgroundLogo)
        .Method("setCustomTitleBarBackground", &SetCustomTitleBarBackground)
        .Method("setCustomTitleBarIcon", &SetCustomTitleBarIcon)
        .Method("setCustomMenuBarMargins", &SetCustomMenuBarMargins)
        .Method("setCustomMenuTextColor", &SetCustomMenuTextColor)
        .Method("setupRegion", &SetupRegion)
        .Method("createShortcut", &CreateShortcutMethod)
        .Method("browse", &Browse)
        .Method("cleanCache", &CleanCache)
        .Method("sendMsg", &SendMsg)
        .Method("setCleanCachePrompt", &SetCleanCachePrompt)
        .Method("setPrompts", &SetPrompts)
        .Method("getIniValue", &GetIniValue)
        .Method("createTencentClient", &CreateTencentClient)
        .Method("installPreloadPack", &InstallPreloadPack)
        .Method("enableMaxButton", &EnableMaxButton)
        .Method("enableMinButton", &EnableMinButton)
        .Method("enableSystemButton", &EnableSystemButton)
        .Method("addCloseButton", &AddCloseButton)
        .Method("addMinimizeButton", &AddMinimizeButton)
        .Method("addComboBox", &AddComboBox)
        .Method("addLabel", &AddLabel)
        .Method("addCheckBox", &AddCheckBox)
        .Method("addHotkeyBox", &AddHotkeyBox)
        .Method("addProgressBar", &AddProgressBar);
    c.Method("addUserButton", &AddUserButtonObject)
        .Method("addWebWindow", &AddWebWindow)
        .Method("addGameMenu", &AddGameMenu)
        .Method("addURLMenu", &AddURLMenu)
        .Method("addRefreshMenu", &AddRefreshMenu)
        .Method("addClearMenu", &AddClearMenu)
        .Method("addShortcutMenu", &AddShortcutMenu)
        .Method("addCustomURLMenu", &AddCustomURLMenu)
        .Method("addCustomGameMenu", &AddCustomGameMenu)
        .Method("addCustomUserMenu", &AddCustomUserMenu)
        .Method("addCustomDropDownMenu", &AddCustomDropDownMenu)
        .Method("addCustomIMMenu", &AddCustomIMMenu)
        .Method("addCustomBossMenu", &AddCustomBossMenu)
        .Method("addCustomRefreshMenu", &AddCustomRefreshMenu)
        .Method("addCustomCleanMenu", &AddCustomCleanMenu)
        .Method("addCustomCloseButton", &AddCustomCloseButton)
        .Method("addCustomMaxButton", &AddCustomMaxButton)
        .Method("addCustomRestoreButton", &AddCustomRestoreButton)
        .Method("addCustomMinButton", &AddCustomMinButton)
        .Method("addCustomTrayButton", &AddCustomTrayButton)
        .Method("setEnvironment", &SetEnvironment)
        .Method("setFrameURLs", &SetFrameURLs)
        .Method("setExitURL", &SetExitURL)
        .Method("setKickFunc", &SetKickFunc)
        .Method("setQuietURLs", &SetQuietURLs)
        .Method("setupPlugin", &SetupPlugin)
        .Method("setIMParams", &SetIMParams)
        .Method("setIMTitleBg", &SetIMTitleBg)
        .Method("setIMCloseButton", &SetIMCloseButton)
        .Method("setInfoServer", &SetInfoServer)
        .Method("checkMC", &CheckMC)
        .Method("copyTo", &CopyTo)
        .Method("deleteFile", &DeleteFileMethod)
        .Method("getMACAddress", &GetMACAddress)
        .Method("reportChannel", &ReportChannel)
        .Method("download", &Download);
  }
  {
    ScriptClass<ZarvoLauncherButton> c(manager, "_LauncherButton");
    c.Constant("typeid", Variable(30))
        .Constant("typestr", Variable(u"_LauncherButton"))
        .Property("onClick", &ZarvoLauncherButton::GetOnClick, &ZarvoLauncherButton::SetOnClick);
  }
}

}  // namespace Zarvo
