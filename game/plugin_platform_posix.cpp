/*
 * Answers every plug-in query with failure: no folder, key or registration.
 */
#include "plugin_platform.h"

namespace Zarvo {

WString LocalAppDataDir() { return WString(); }
bool CanOpenClassesKey(const _char*) { return false; }
bool WriteNpapiRegistration(const _char*, const _char*, const _char*) { return false; }

}  // namespace Zarvo
