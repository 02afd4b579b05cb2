// The two local settings files of the data folder: "mc.cfg", a hand-written
// switch file that the program only reads, and "mcconfig.ini", the saved boss
// key (8 bytes: the key as a little-endian 32-bit word, an enabled byte, three
// reserved zero bytes).
#pragma once

#include "launcher/launcher_config.h"

namespace Zarvo {

const _char* const kLocalSwitchFile = u"mc.cfg";
const _char* const kSettingsFile = u"mcconfig.ini";
const _dword kSettingsSize = 8;

// The first line of a text (up to the first CR or LF), whatever its encoding.
WString FirstTextLine(const _byte* bytes, _dword length);
// Whether the first line of the switch file contains keyword (case-sensitive).
// A missing or unreadable file has no switches.
bool HasLocalSwitch(const _char* keyword, const _char* path = kLocalSwitchFile);

// Sets bossKey and bossKeyEnabled from the file when it holds at least 8
// bytes; otherwise leaves them. Returns whether they were set.
bool LoadSettings(LauncherConfig& config, const _char* path = kSettingsFile);
// Writes the 8 bytes, replacing the file (also a read-only one) in one step:
// a failed save keeps the previous file. Returns whether the file was written.
bool SaveSettings(const LauncherConfig& config, const _char* path = kSettingsFile);
// Start-up's check that the data folder takes files; when it does not, one
// line says so and says what will not be kept. The client runs on either way.
bool CheckDataFolderWritable(const _char* folder);

// The file's bytes for the settings, and back.
void EncodeSettings(_dword bossKey, bool enabled, _byte out[kSettingsSize]);
bool DecodeSettings(const _byte* bytes, _dword length, _dword& bossKey, bool& enabled);

}  // namespace Zarvo
