/*
 * Binds one adapter to two global names; each call opens the script call, joins the arguments into
 * one trace line and ends the call.
 */
#include "script/script_globals.h"

#include "core/log.h"
#include "script/application.h"
#include "script/script_manager.h"

namespace Zarvo {

namespace {

void WriteArguments(IScriptManager* m) {
  WString line;
  _dword count = m->GetArgCount();
  for (_dword i = 0; i < count; ++i) {
    if (i) line += u", ";
    line += m->GetStringArg(i);
  }
  Trace(u"%ls", line);
}

int PrintAdapter(lua_State* L) {
  IScriptManager* m = GetScriptManager();
  if (!m) return 0;
  const void* function = m->BeginCall(L, nullptr);
  bool profiled = m->ProfileEnter(function);
  WriteArguments(m);
  if (profiled) m->ProfileLeave();
  return m->ReturnNone();
}

// Not called by the adapter: it gives the closure a non-null function, since an empty one raises
// an error, and its bytes are what ProfileEnter receives.
void PrintMarker() {}

}  // namespace

void RegisterPrintFunctions(IScriptManager* manager) {
  // Both names are bound to the same routine.
  manager->RegisterFunction("_info", NativeFunction::From(&PrintMarker), PrintAdapter, false);
  manager->RegisterFunction("print", NativeFunction::From(&PrintMarker), PrintAdapter, false);
}

}  // namespace Zarvo
