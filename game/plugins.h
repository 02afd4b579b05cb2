// The game's browser plug-ins: whether the ActiveX control and the NPAPI
// plug-in are installed, installing them from copies embedded in the
// executable (resources "ZARVOGAMEOCX" and "ZARVOGAMENPR", compressed
// blocks; an edition may carry none), and starting the plug-in setup.
#pragma once

#include "core/file.h"
#include "launcher/launcher_config.h"

namespace Zarvo {

// The plug-ins part of the client.
class InstalledPlugins final : public PluginsRole {
 public:
  // True when the form is installed, or when there is nothing to compare it
  // with (no embedded copy and no "zarvosetup.exe" in the current directory).
  bool IsControlInstalled() override;
  bool IsNpapiInstalled() override;
  // Install a missing form from its embedded copy; nothing without one.
  void InstallControl() override;
  void InstallNpapi() override;
  // "zarvosetup.exe -s" when a setup address is configured, else this
  // program with "/regserver"; with raised rights and hidden. True when
  // started.
  bool RunPluginSetup(LauncherConfig& config) override;
};

// The decision of the checks, on what was found.
enum class PluginCheck { Installed, Missing, CheckRegistry };
// expected: the embedded copy (empty when none); setupPresent: whether
// "zarvosetup.exe" exists; installed: the installed file's bytes.
PluginCheck ComparePluginFile(bool haveEmbedded, const FileData& expected, bool setupPresent, bool haveInstalled,
                              const FileData& installed);

}  // namespace Zarvo
