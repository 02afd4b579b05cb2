// zarvomc.exe: the Windows entry. It owns the settings and the Win32 parts
// of the client, builds each part with what it needs, hands them to
// RunClient and owns nothing else.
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

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
  Zarvo::RestrictDllSearch();
  Zarvo::MarkMainThread();
  Zarvo::InstallCrashHandler();
  // The settings (in the host, beside the parts the core hands the
  // launcher's functions) live to the end of the process: the parts made
  // below keep them.
  static Zarvo::LauncherHost host;
  static Zarvo::Win32Desktop desktop;
  static Zarvo::InstalledPlugins plugins;
  // The new client, "zarvosetup.exe" and "hall.exe" start only when signed
  // by a publisher key the loader also accepts.
  static Zarvo::NetUpdates updates(Zarvo::BuiltInTrustLists(), desktop);
  static Zarvo::Win32Game game(host.config, desktop);
  static Zarvo::Win32Pages pages(host.config, desktop);
  static Zarvo::Win32MainWindow mainWindow;
  Zarvo::ClientParts parts;
  desktop.Fill(parts);
  mainWindow.Fill(parts);
  parts.plugins = &plugins;
  parts.updates = &updates;
  parts.game = &game;
  parts.pages = &pages.Manager();
  return Zarvo::RunClient(host, parts, Zarvo::U(commandLine));
}
