// The script classes _Launcher (Zarvo::ZarvoLauncher) and _LauncherButton
// (Zarvo::ZarvoLauncherButton). _Launcher's methods and properties are the
// functions of declarations.h, methods.h and properties.h themselves, bound
// with the LauncherHost the classes were registered with as their context;
// the binding converts the arguments by position.
#pragma once

#include "core/wstring.h"
#include "launcher_config.h"
#include "script/script_class.h"
#include "script/script_object.h"

namespace Zarvo {

// A _Launcher object has no state of its own: however many a script makes,
// they all act on the host RegisterLauncherClasses was given.
class ZarvoLauncher : public ScriptObject {
 public:
  typedef LauncherHost Context;
  explicit ZarvoLauncher(LauncherHost& host);
  LauncherHost& BoundContext() { return *mHost; }

 private:
  LauncherHost* mHost;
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

// addUserButton(x, y, width, height, normal, hover, pressed, cursor, slot):
// nil, and no object, for a slot that holds no frame window; else the new
// _LauncherButton, which the frame's button record keeps from the collector
// even when the script drops it.
ZarvoLauncherButton* AddUserButtonObject(LauncherHost& config, _long x, _long y, _long width, _long height,
                                         const _char* normal, const _char* hover, const _char* pressed,
                                         _dword cursor, _dword slot);

// A frame window's record lets go of a user button's object: the script host
// (when it still lives) stops holding it, and the native part is deleted.
void ReleaseButtonObject(ZarvoLauncherButton* object);

// Registers _Launcher and _LauncherButton with their constants, properties
// and methods, in the order scripts and the profiler see them. The _Launcher
// objects the scripts of this manager's state make act on host, which must
// outlive the state.
void RegisterLauncherClasses(IScriptManager* manager, LauncherHost& host);

}  // namespace Zarvo
