#include "edition_settings.h"

#include "core/file.h"
#include "core/strings.h"
#include "script/script_globals.h"

namespace Zarvo {

Array<EditionSetting> ParseEditionSettings(const char* text, _dword length) {
  Array<EditionSetting> settings;
  const WString all = FromUtf8(text, length);
  for (const WString& line : Split(all, u"\r\n")) {
    const _char* s = line.Str();
    const _char* eq = s;
    while (*eq && *eq != u'=') ++eq;
    if (!*eq || eq == s) continue;
    EditionSetting setting{WString(s, _dword(eq - s)), WString(eq + 1)};
    bool replaced = false;
    for (EditionSetting& old : settings)
      if (old.key == setting.key) {
        old.value = setting.value;
        replaced = true;
      }
    if (!replaced) settings.Append(setting);
  }
  return settings;
}

WString EditionValue(const Array<EditionSetting>& settings, const _char* key) {
  for (const EditionSetting& s : settings)
    if (s.key == key) return s.value;
  return WString();
}

void ApplyEditionSettings(LauncherConfig& config, IScriptManager* scripts, const Array<EditionSetting>& settings) {
  WString appName = EditionValue(settings, u"appName"), title = EditionValue(settings, u"title");
  if (!appName.Empty()) config.appName = appName;
  if (!title.Empty()) config.title = title;
  Array<WString> keys, values;
  for (const EditionSetting& s : settings) {
    keys.Append(s.key);
    values.Append(s.value);
  }
  if (scripts) SetReadOnlyGlobalTable(scripts, "edition", keys, values);
}

void ApplyProgramEditionSettings(LauncherConfig& config, IScriptManager* scripts) {
  FileData data;
  if (!LoadResourceData(_null, u"EDITION.TXT", data)) return;
  ApplyEditionSettings(config, scripts,
                       ParseEditionSettings(reinterpret_cast<const char*>(data.Bytes()), data.Length()));
}

}  // namespace Zarvo
