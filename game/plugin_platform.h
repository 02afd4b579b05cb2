// What the plug-in checks need from the system. plugin_platform_win32.cpp
// and plugin_platform_posix.cpp provide it (the POSIX build has no
// registry: its keys never open).
#pragma once

#include "core/wstring.h"

namespace Zarvo {

// The user's local application-data folder; empty on failure.
WString LocalAppDataDir();
bool CanOpenClassesKey(const _char* key);
// Writes the NPAPI registration under HKCU\SOFTWARE\MozillaPlugins\@<id>.
bool WriteNpapiRegistration(const _char* pluginId, const _char* vendor, const _char* dllPath);

}  // namespace Zarvo
