// The edition's settings as the build wrote them into the program (the
// resource "EDITION.TXT": "key=value" lines, UTF-8): appName, title,
// version, site and the operator addresses by the built-in script's names.
// They reach every script before "config.lua" runs: _launcher.appName and
// .title start with the edition's values, and the global table "edition"
// holds all of them, read-only (edition.site, edition.entry, ...).
#pragma once

#include "core/array.h"
#include "core/wstring.h"
#include "launcher_config.h"

namespace Zarvo {

class IScriptManager;

struct EditionSetting {
  WString key, value;
};

// The settings of the text: one "key=value" a line; lines without "=" or
// with an empty key are skipped, a later key replaces an earlier one.
Array<EditionSetting> ParseEditionSettings(const char* text, _dword length);
// The value of key, or empty.
WString EditionValue(const Array<EditionSetting>& settings, const _char* key);
// appName and title onto config (where the edition gives them), then the
// global "edition" table in the script host.
void ApplyEditionSettings(LauncherConfig& config, IScriptManager* scripts, const Array<EditionSetting>& settings);
// The program's own "EDITION.TXT", applied as above; nothing when the
// program carries none (a build without an edition).
void ApplyProgramEditionSettings(LauncherConfig& config, IScriptManager* scripts);

}  // namespace Zarvo
