// Browser plug-in detection and installation.
#include "plugins.h"

#include <cstring>

#include "core/compress.h"
#include "core/file.h"
#include "core/format.h"
#include "core/shell.h"
#include "core/system.h"
#include "plugin_platform.h"

namespace Zarvo {

namespace {

// Ties the name of an embedded resource to the place where its unpacked copy is installed.
struct PluginForm {
  const _char* resource;
  const _char* file;  // under the local application-data folder
};
const PluginForm kControl = {u"ZARVOGAMEOCX", u"\\Zarvo\\zarvogame.ocx"};
const PluginForm kNpapi = {u"ZARVOGAMENPR", u"\\Zarvo\\npzarvogame.dll"};

WString InstalledPath(const PluginForm& form) {
  // Without a base folder the path stays empty, which callers read as not installable; otherwise
  // form.file alone would name a place on the current drive's root.
  WString base = LocalAppDataDir();
  return base.Empty() ? WString() : base + form.file;
}

bool LoadEmbedded(const PluginForm& form, FileData& data) {
  // The data is unpacked in place, and a copy that unpacks to nothing counts as not embedded.
  return LoadResourceData(_null, form.resource, data) && Decompress(data) && data.Length() > 0;
}

PluginCheck CheckFile(const PluginForm& form) {
  FileData expected, installed;
  bool embedded = LoadEmbedded(form, expected);
  WString path = InstalledPath(form);
  // When the path is empty or the read fails, have is false and the comparison does not rely on
  // installed.
  bool have = !path.Empty() && ReadFileData(installed, path);
  return ComparePluginFile(embedded, expected, FileExists(kPluginSetupProgram), have, installed);
}

WString NpapiId() { return Format(u"%ls/ZarvoGame,version=1.0.0.1", ZARVO_PLUGIN_DOMAIN); }

// Writes the embedded copy to its place; its path, or "" when nothing was written.
WString WriteEmbedded(const PluginForm& form) {
  FileData data;
  WString path = InstalledPath(form);
  if (path.Empty() || !LoadEmbedded(form, data)) return WString();
  // The folder must exist before the file can be written. form.file contains backslashes, so the
  // search for the last one succeeds.
  CreateDirectoryTree(path.Left(path.LastIndexOf(u'\\')));
  return ReplaceFileAtomic(data.Bytes(), path, data.Length()) ? path : WString();
}

}  // namespace

PluginCheck ComparePluginFile(bool haveEmbedded, const FileData& expected, bool setupPresent, bool haveInstalled,
                              const FileData& installed) {
  // With neither an embedded copy nor the setup program there is nothing to install from, so the
  // plug-in is reported as present.
  if (!haveEmbedded && !setupPresent) return PluginCheck::Installed;  // nothing to compare
  if (!haveInstalled || installed.Length() == 0) return PluginCheck::Missing;
  // Lengths are compared first so that memcmp stays inside both buffers. With only the setup
  // program present, any installed file that is not empty goes on to the registry check.
  if (haveEmbedded && (expected.Length() != installed.Length() ||
                       std::memcmp(expected.Bytes(), installed.Bytes(), expected.Length()) != 0))
    return PluginCheck::Missing;
  return PluginCheck::CheckRegistry;
}

bool InstalledPlugins::IsControlInstalled() {
  PluginCheck check = CheckFile(kControl);
  // The file check alone settles Installed and Missing; the registry is asked only for
  // CheckRegistry.
  if (check != PluginCheck::CheckRegistry) return check == PluginCheck::Installed;
  bool classKey = CanOpenClassesKey(Format(u"CLSID\\{%ls}\\InprocServer32", ZARVO_PLUGIN_CLSID1)) ||
                  CanOpenClassesKey(Format(u"CLSID\\{%ls}\\InprocServer32", ZARVO_PLUGIN_CLSID2));
  // One of the two class ids is enough, but the type library must be registered as well.
  return classKey && CanOpenClassesKey(Format(u"TypeLib\\{%ls}\\1.0", ZARVO_PLUGIN_TYPELIB));
}

bool InstalledPlugins::IsNpapiInstalled() {
  PluginCheck check = CheckFile(kNpapi);
  if (check != PluginCheck::CheckRegistry) return check == PluginCheck::Installed;
  // Looks for the key that InstallNpapi writes. Both take the id from NpapiId, so a change there
  // makes earlier registrations count as missing.
  return CanOpenUserKey(Format(u"SOFTWARE\\MozillaPlugins\\@%ls", NpapiId()));
}

void InstalledPlugins::InstallControl() {
  WString path = WriteEmbedded(kControl);
  // The system's regsvr32 by its full path, never one found beside us.
  if (!path.Empty()) StartProcess(Format(u"%ls -s %ls", QuoteArgument(SystemFilePath(u"regsvr32.exe")), QuoteArgument(path)), _null);
}

void InstalledPlugins::InstallNpapi() {
  WString path = WriteEmbedded(kNpapi);
  if (!path.Empty()) WriteNpapiRegistration(NpapiId(), ZARVO_PLUGIN_VENDOR, path);
}

bool InstalledPlugins::RunPluginSetup(LauncherConfig& config) {
  // A configured plug-in address selects the separate setup program; without one, GetModulePath's
  // program is run elevated to do the registration.
  if (!config.pluginUrl.Empty()) return RunElevated(kPluginSetupProgram, u"-s");
  return RunElevated(GetModulePath(), u"/regserver");
}

}  // namespace Zarvo
