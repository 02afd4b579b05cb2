// zarvomc.exe: the Windows entry. It owns the one LauncherConfig and the
// Win32 parts of the client, hands them to RunClient and owns nothing else.
#include <windows.h>

#include "client/startup.h"
#include "core/crash.h"
#include "core/system.h"
#include "core/win32_text.h"
#include "game/game_session.h"
#include "game/loader.h"
#include "game/plugins.h"
#include "launcher/launcher_config.h"
#include "net/updates.h"
#include "ui/ui.h"
#include "web/page_windows_win32.h"

Zarvo::LauncherConfig gLauncherConfig;

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
  Zarvo::RestrictDllSearch();
  Zarvo::MarkMainThread();
  Zarvo::InstallCrashHandler();
  static Zarvo::Win32Desktop desktop;
  static Zarvo::InstalledPlugins plugins;
  // The new client, "zarvosetup.exe" and "hall.exe" start only when signed
  // by a publisher key the loader also accepts.
  static Zarvo::NetUpdates updates(Zarvo::BuiltInTrustLists());
  static Zarvo::Win32Game game(gLauncherConfig);
  static Zarvo::Win32Pages pages;
  static Zarvo::Win32MainWindow mainWindow;
  Zarvo::ClientParts parts;
  desktop.Fill(parts);
  mainWindow.Fill(parts);
  parts.plugins = &plugins;
  parts.updates = &updates;
  parts.game = &game;
  parts.pages = &pages.Manager();
  return Zarvo::RunClient(gLauncherConfig, parts, Zarvo::U(commandLine));
}
