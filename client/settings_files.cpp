// "mc.cfg" and "mcconfig.ini".
#include "settings_files.h"

#include "core/file.h"
#include "core/format.h"
#include "core/log.h"
#include "core/system.h"
#include "core/text_reader.h"

namespace Zarvo {

// The bytes go through TextReader first, so the search for a line end works on characters.
// "ab\r\ncd" gives "ab", a text without a line break comes back whole, and one that starts with a
// break gives an empty string.
WString FirstTextLine(const _byte* bytes, _dword length) {
  TextReader reader(bytes, length);
  WString text = reader.ReadRest();
  for (_dword i = 0; i < text.Length(); ++i)
    if (text[i] == u'\r' || text[i] == u'\n') return text.Left(i);
  return text;
}

// The match is a plain substring search, so "mclog" is also found inside a longer word. A null or
// empty keyword gives false before the file is read.
bool HasLocalSwitch(const _char* keyword, const _char* path) {
  FileData data;
  if (!keyword || !*keyword || !ReadFileData(data, path)) return false;
  return FirstTextLine(data.Bytes(), data.Length()).IndexOf(keyword) != WString::npos;
}

void EncodeSettings(_dword bossKey, bool enabled, _byte out[kSettingsSize]) {
  // Lowest byte first, by shifts, so the file is the same whatever the processor's byte order:
  // 0x0141 is stored as 41 01 00 00.
  for (int i = 0; i < 4; ++i) out[i] = _byte(bossKey >> (8 * i));
  out[4] = enabled ? 1 : 0;
  out[5] = out[6] = out[7] = 0;
}

// Bytes past the eighth and the three reserved ones are ignored. On false, neither output has been
// touched.
bool DecodeSettings(const _byte* bytes, _dword length, _dword& bossKey, bool& enabled) {
  if (!bytes || length < kSettingsSize) return false;
  bossKey = _dword(bytes[0]) | (_dword(bytes[1]) << 8) | (_dword(bytes[2]) << 16) | (_dword(bytes[3]) << 24);
  enabled = bytes[4] != 0;
  return true;
}

bool LoadSettings(LauncherConfig& config, const _char* path) {
  File file;
  if (!file.OpenRead(path)) return false;
  _byte bytes[kSettingsSize];
  _dword read = 0;
  if (!file.Read(bytes, kSettingsSize, &read)) return false;
  _dword key = 0;
  bool enabled = false;
  // The count really read is passed on, so a file of 5 bytes is refused instead of decoding unset
  // bytes. Decoding into locals keeps config whole on failure.
  if (!DecodeSettings(bytes, read, key, enabled)) return false;
  config.bossKey = key;
  config.bossKeyEnabled = enabled;
  return true;
}

bool SaveSettings(const LauncherConfig& config, const _char* path) {
  _byte bytes[kSettingsSize];
  EncodeSettings(config.bossKey, config.bossKeyEnabled, bytes);
  if (ReplaceFileAtomic(bytes, path, kSettingsSize)) return true;
  // The file is replaced in one step, so the old settings are still there.
  TraceAndError(u"[MC] Settings not saved: %ls cannot be written", path);
  return false;
}

bool CheckDataFolderWritable(const _char* folder) {
  // The process id in the name keeps two clients that start in the same folder from using one
  // probe file.
  const WString probe = Format(u"%ls\\mc.%x.probe", folder, GetProcessId());
  File file;
  if (file.Create(probe)) {
    // Closed before the deletion, because Windows may refuse to delete a file that is still open.
    file.Close();
    DeleteFileForced(probe);
    return true;
  }
  TraceAndError(u"[MC] Data folder %ls cannot be written: settings, logs and downloads will not be saved", folder);
  return false;
}

}  // namespace Zarvo
