// zarvomc.exe: the Windows entry. It owns the one LauncherConfig and the
// Win32 parts of the client, hands them to RunClient and owns nothing else.
#include <windows.h>

#include "client/startup.h"
#include "core/system.h"
#include "core/win32_text.h"
#include "game/plugins.h"
#include "launcher/launcher_config.h"
#include "ui/ui.h"

Zarvo::LauncherConfig gLauncherConfig;

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
  Zarvo::MarkMainThread();
  static Zarvo::Win32Desktop desktop;
  static Zarvo::InstalledPlugins plugins;
  static Zarvo::Win32MainWindow mainWindow;
  Zarvo::ClientParts parts;
  desktop.Fill(parts);
  mainWindow.Fill(parts);
  parts.plugins = &plugins;
  return Zarvo::RunClient(gLauncherConfig, parts, Zarvo::U(commandLine));
}
