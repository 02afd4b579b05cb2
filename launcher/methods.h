// What the flow, URL, file and helper methods of _launcher do, as plain
// functions over LauncherConfig, and the three file rules several parts of
// the program share (data folder, desktop shortcut, cache cleaning). The
// script methods of the same names are thin adapters: convert the arguments
// (missing ones read as "", false or 0), call, return the result if any.
//
// Paths that are not absolute are relative to the current directory.
#pragma once

#include "launcher_config.h"

namespace Zarvo {

// ---- flow ------------------------------------------------------------------

// abort(): abortRequested = true.
void Abort(LauncherConfig& config);
// startGame(url): mcType = Web, gameUrl = url.
void StartGame(LauncherConfig& config, const _char* url);
// setLoader(name, force): extracts the loader resource when the target
// (data folder + file part of name; under useCurrentPath the "data" folder)
// is missing or force is set, decompressing a compressed block; with force a
// successful write sets loaderPath. Logs "[MC] Failed to create loader file
// %ls" when the write fails. Nothing for an empty name.
void SetLoader(LauncherConfig& config, const _char* name, bool force);
// startLoader(name, a1..a9): nothing for an empty name; else mcType = Game,
// writes the resource's bytes as they are (logging the same failure line),
// loaderPath = target in every case, appends the non-empty arguments to
// loaderArgs.
void StartLoader(LauncherConfig& config, const _char* name, const _char* a1, const _char* a2, const _char* a3,
                 const _char* a4, const _char* a5, const _char* a6, const _char* a7, const _char* a8,
                 const _char* a9);

// ---- URLs and texts --------------------------------------------------------

// setFrameURLs / setQuietURLs(up to four texts): append the non-empty ones.
void SetFrameURLs(LauncherConfig& config, const _char* u1, const _char* u2, const _char* u3, const _char* u4);
void SetQuietURLs(LauncherConfig& config, const _char* u1, const _char* u2, const _char* u3, const _char* u4);
void SetExitURL(LauncherConfig& config, const _char* url);  // only when not empty
void SetKickFunc(LauncherConfig& config, const _char* name);  // only when not empty
void SetupPlugin(LauncherConfig& config, const _char* url);  // also when empty
// setInfoServer(six texts): stores them as serverInfo, in order; then tells
// the updates part.
void SetInfoServer(LauncherHost& host, const _char* t1, const _char* t2, const _char* t3, const _char* t4,
                   const _char* t5, const _char* t6);
void CheckMC(LauncherConfig& config, const _char* url, const _char* md5Url);
void ReportChannel(LauncherConfig& config, const _char* url);
// download(url, args, key): only when HKCU\key cannot be opened for reading:
// hallUrl = url, hallArgs = args.
void Download(LauncherConfig& config, const _char* url, const _char* args, const _char* key);
void SetCleanCachePrompt(LauncherConfig& config, const _char* caption, const _char* text);
// setPrompts(exit, im, bossKey, sameServer): each non-empty one replaces its
// prompt.
void SetPrompts(LauncherConfig& config, const _char* exitText, const _char* imText, const _char* bossKeyText,
                const _char* sameServerText);

// ---- files, system and helpers -----------------------------------------------

// createShortcut(name): shortcutEnabled = true, then CreateDesktopShortcut
// for the running executable.
void CreateShortcutMethod(LauncherConfig& config, const _char* name);
// browse(url): inside a browser process ("360se.exe", "iexplore.exe") starts
// a new one with url, "[ZARVO-3D]" set to 0 around it; otherwise
// OpenCommandLine(url). Nothing for an empty url.
void Browse(LauncherConfig& config, const _char* url);
// cleanCache(): the confirmation in frame window 3 when it exists (purpose
// 2, answered later by the dispatcher, which calls CleanCacheFiles); else,
// unless a clean-cache question is already open, a Yes/No box and the
// cleaning on Yes. The box belongs to frame window 0's page (or the frame).
void CleanCache(LauncherHost& host);
// The same with the box owned by owner (the main window, for its title
// bar's clean item); null: as CleanCache.
void CleanCacheAsking(LauncherHost& host, WindowHandle owner);
// sendMsg(msg, wParam, lParam): sent to the main window when it is visible,
// else to frame window 0; wParam keeps its low 16 bits.
void SendMsg(LauncherHost& host, _long message, _long wParam, _long lParam);
// getIniValue(file, section, key): the value or "".
WString GetIniValue(const _char* file, const _char* section, const _char* key);
// setEnvironment(name, value).
void SetEnvironment(const _char* name, const _char* value);
// copyTo / deleteFile(path): copyMode 1 / 2, copyPath = path without leading
// and trailing spaces.
void CopyTo(LauncherConfig& config, const _char* path);
void DeleteFileMethod(LauncherConfig& config, const _char* path);
// getMACAddress().
WString GetMACAddress();
// createTencentClient(arg) / installPreloadPack(dir): asked of the game
// part; false when it cannot.
bool CreateTencentClient(LauncherHost& host, const _char* arg);
bool InstallPreloadPack(LauncherHost& host, const _char* dir);

// ---- shared file rules ---------------------------------------------------------

// The data folder: the current directory under useCurrentPath; otherwise
// "<profile>\zarvo\<appName>", or the directory named by that folder's
// "install.inf" when it reads and names an existing directory.
WString DataFolder(const LauncherConfig& config);
// Nothing unless shortcutEnabled. Writes "<desktop>\<name>.lnk" (name without
// directory and extension; appName when empty) for target (the running
// executable when empty), start-in folder = the data folder, icon = the
// target's first icon. False when nothing was written.
bool CreateDesktopShortcut(const LauncherConfig& config, const _char* name, const _char* target);
// The cleaning itself, in the data folder (errors ignored).
void CleanCacheFiles(const LauncherConfig& config);

// Which loader file setLoader / startLoader write for name.
WString LoaderTarget(const LauncherConfig& config, const _char* name, bool forSetLoader);

}  // namespace Zarvo
