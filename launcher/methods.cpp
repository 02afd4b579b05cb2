// Flow, URL, file and helper methods, and the shared file rules.
#include "methods.h"

#include <initializer_list>

#include "core/compress.h"
#include "core/file.h"
#include "core/format.h"
#include "core/log.h"
#include "core/shell.h"
#include "core/strings.h"
#include "core/system.h"
#include "core/text_reader.h"
#include "frames.h"

namespace Zarvo {

namespace {

// The text after the last "\", "/" or ":".
WString FilePart(const _char* name) {
  // The loop walks back from the end, so the last separator wins: for "dir/a.lod" it stops at i =
  // 4 and returns "a.lod". A name that ends in a separator gives "", and one without any comes
  // back whole.
  WString s(name);
  for (_dword i = s.Length(); i > 0; --i) {
    _char c = s[i - 1];
    if (c == u'\\' || c == u'/' || c == u':') return s.SubString(i);
  }
  return s;
}

// Null and "" are both skipped, so the list receives no gaps: ("a", "", "b") adds two entries.
// Entries from earlier calls stay in front.
void AppendNonEmpty(Array<WString>& list, std::initializer_list<const _char*> texts) {
  for (const _char* text : texts)
    if (text && *text) list.Append(WString(text));
}

WString Trimmed(const _char* text, const _char* characters) {
  WString s(text);
  s.Trim(characters);
  return s;
}

// A failed write is only logged here. SetLoader uses the result to decide about loaderPath,
// StartLoader ignores it.
bool WriteLoader(const WString& target, const FileData& data) {
  if (ReplaceFileAtomic(data.Bytes(), target, data.Length())) return true;
  Trace(u"[MC] Failed to create loader file %ls", target);
  return false;
}

// Borrowed pointers to CleanCacheFiles' local folder and to the config's appName, valid only while
// that call runs.
struct CleanScan {
  const WString* folder;
  const WString* appName;
};

// Matches by prefix, not by whole name: with appName "abc", both "abc.lod" and "ABC2.FOD" are
// deleted, while "abc.txt" stays.
void CleanScanFile(const _char* name, const _char*, void* user) {
  const CleanScan& scan = *static_cast<const CleanScan*>(user);
  WString file(name);
  if (!file.StartsWithNoCase(*scan.appName)) return;
  WString extension = GetExtension(file);
  if (!extension.EqualsNoCase(u"lod") && !extension.EqualsNoCase(u"fod")) return;
  DeleteFileForced(Format(u"%ls\\%ls", *scan.folder, file));
}

}  // namespace

// ---- flow --------------------------------------------------------------------

void Abort(LauncherConfig& config) { config.abortRequested = true; }

// Shares mcType with StartLoader, so whichever of the two a script calls last decides the type.
void StartGame(LauncherConfig& config, const _char* url) {
  config.mcType = McType::Web;
  config.gameUrl = url;
}

// Only the file part of name reaches the path. Under useCurrentPath, "res\a.lod" becomes
// "data\a.lod" below the current directory for SetLoader but "a.lod" directly in it for
// StartLoader; otherwise both methods write the same file.
WString LoaderTarget(const LauncherConfig& config, const _char* name, bool forSetLoader) {
  WString folder = DataFolder(config);
  if (forSetLoader && config.useCurrentPath) return Format(u"%ls\\data\\%ls", folder, FilePart(name));
  return Format(u"%ls\\%ls", folder, FilePart(name));
}

void SetLoader(LauncherConfig& config, const _char* name, bool force) {
  if (!name || !*name) return;
  // Only this layout has the extra "data" level, and it must exist before WriteLoader puts a file
  // there.
  if (config.useCurrentPath) {
    WString data = Format(u"%ls\\data", DataFolder(config));
    if (!DirectoryExists(data)) CreateDirectoryTree(data);
  }
  WString target = LoaderTarget(config, name, true);
  // A file already present is kept without force, and loaderPath keeps its old value too.
  if (FileExists(target) && !force) return;
  FileData data;
  // The resource is looked up by the full name, whereas the target uses only its file part.
  if (!LoadResourceData(_null, name, data)) return;
  Decompress(data);  // a compressed block becomes its payload; other bytes stay
  // The write comes first in the condition because it must happen with or without force; force
  // only decides whether the path is recorded as the loader.
  if (WriteLoader(target, data) && force) config.loaderPath = target;
}

void StartLoader(LauncherConfig& config, const _char* name, const _char* a1, const _char* a2, const _char* a3,
                 const _char* a4, const _char* a5, const _char* a6, const _char* a7, const _char* a8,
                 const _char* a9) {
  if (!name || !*name) return;
  config.mcType = McType::Game;
  WString target = LoaderTarget(config, name, false);
  FileData data;
  // A missing resource or failed write does not stop the method: loaderPath still names the
  // target, so a file left there earlier can serve.
  if (LoadResourceData(_null, name, data)) WriteLoader(target, data);
  config.loaderPath = target;
  AppendNonEmpty(config.loaderArgs, {a1, a2, a3, a4, a5, a6, a7, a8, a9});
}

// ---- URLs and texts ------------------------------------------------------------

void SetFrameURLs(LauncherConfig& config, const _char* u1, const _char* u2, const _char* u3, const _char* u4) {
  AppendNonEmpty(config.frameUrls, {u1, u2, u3, u4});
}
void SetQuietURLs(LauncherConfig& config, const _char* u1, const _char* u2, const _char* u3, const _char* u4) {
  AppendNonEmpty(config.quietUrls, {u1, u2, u3, u4});
}
void SetExitURL(LauncherConfig& config, const _char* url) {
  if (url && *url) config.exitUrl = url;
}
void SetKickFunc(LauncherConfig& config, const _char* name) {
  if (name && *name) config.kickFunc = name;
}
void SetupPlugin(LauncherConfig& config, const _char* url) { config.pluginUrl = url; }

void SetInfoServer(LauncherHost& host, const _char* t1, const _char* t2, const _char* t3, const _char* t4,
                   const _char* t5, const _char* t6) {
  LauncherConfig& config = host.config;
  const _char* texts[] = {t1, t2, t3, t4, t5, t6};
  for (_dword i = 0; i < 6; ++i) config.serverInfo[i] = texts[i];
  host.parts.updates->ServerInfoChanged(config);
}

void CheckMC(LauncherConfig& config, const _char* url, const _char* md5Url) {
  config.mcUrl = url;
  config.mcMd5Url = md5Url;
}
void ReportChannel(LauncherConfig& config, const _char* url) { config.reportUrl = url; }

void Download(LauncherConfig& config, const _char* url, const _char* args, const _char* key) {
  // The key serves as a presence test: if it opens, hallUrl and hallArgs keep what they held
  // before.
  if (CanOpenUserKey(WString(key))) return;
  config.hallUrl = url;
  config.hallArgs = args;
}

void SetCleanCachePrompt(LauncherConfig& config, const _char* caption, const _char* text) {
  config.cleanCacheCaption = caption;
  config.cleanCachePrompt = text;
}

void SetPrompts(LauncherConfig& config, const _char* exitText, const _char* imText, const _char* bossKeyText,
                const _char* sameServerText) {
  if (exitText && *exitText) config.exitPrompt = exitText;
  if (imText && *imText) config.imMenuText = imText;
  if (bossKeyText && *bossKeyText) config.bossKeyPrompt = bossKeyText;
  if (sameServerText && *sameServerText) config.sameServerPrompt = sameServerText;
}

// ---- files, system and helpers ---------------------------------------------------

void CreateShortcutMethod(LauncherConfig& config, const _char* name) {
  // Must come before the call, which returns false while the flag is off. It stays on afterwards,
  // so later CreateDesktopShortcut calls pass that check too.
  config.shortcutEnabled = true;
  CreateDesktopShortcut(config, name, u"");
}

void Browse(LauncherConfig& config, const _char* url) {
  if (!url || !*url) return;
  WString self = GetModulePath();
  WString exe = FilePart(self);
  // Lower-casing lets the plain comparisons below match a name such as "IEXPLORE.EXE".
  exe.ToLower();
  if (exe == u"360se.exe" || exe == u"iexplore.exe") {
    // The browser we start must not think it runs the game plug-in.
    _dword saved = 0;
    // A child process gets its environment when it starts, so the variable is changed just around
    // RunProgram and then put back. If it could not be read before, it is left at 0 rather than
    // removed.
    bool had = GetEnvHex(u"[ZARVO-3D]", saved);
    SetEnvWord(0, u"[ZARVO-3D]");
    RunProgram(self, url);
    SetEnvWord(had ? saved : 0, u"[ZARVO-3D]");
    return;
  }
  OpenCommandLine(url);
}

void CleanCache(LauncherHost& host) { CleanCacheAsking(host, _null); }

void CleanCacheAsking(LauncherHost& host, WindowHandle owner) {
  LauncherConfig& config = host.config;
  if (FindFrame(config, kPromptFrame)) {
    ShowPanel(host, kPromptFrame, 0, 0, true, u"", config.cleanCachePrompt, ConfirmPurpose::CleanCache);
    return;
  }
  if (config.pendingConfirm == ConfirmPurpose::CleanCache) return;  // our question is already open
  config.pendingConfirm = ConfirmPurpose::CleanCache;
  if (!owner)
    if (FrameWindow* launcher = FindFrame(config, kLauncherFrame))
      owner = launcher->attachedPage ? launcher->attachedPage : launcher->window;
  // Copies: the question box pumps messages, and scripts may change the texts.
  WString prompt = config.cleanCachePrompt, caption = config.cleanCacheCaption;
  if (host.parts.dialogs->AskYesNo(owner, prompt, caption)) CleanCacheFiles(config);
  config.pendingConfirm = ConfirmPurpose::None;
}

void SendMsg(LauncherHost& host, _long message, _long wParam, _long lParam) {
  LauncherConfig& config = host.config;
  WindowHandle target = _null;
  if (config.mainWindow.window && host.parts.windows->IsShown(config.mainWindow.window))
    target = config.mainWindow.window;
  else if (FrameWindow* launcher = FindFrame(config, kLauncherFrame))
    target = launcher->window;
  if (target) host.parts.windows->SendWindowMessage(target, _dword(message), WParam(_dword(wParam) & 0xFFFF), LParam(lParam));
}

// A single forward pass over the file. Unreadable file, absent section, absent key and malformed
// line all give "", so a caller cannot tell them apart from an empty value.
WString GetIniValue(const _char* file, const _char* section, const _char* key) {
  FileData data;
  if (!file || !*file || !ReadFileData(data, file)) return WString();
  TextReader reader(data);
  reader.SetSeparators(u"");
  const _char* blanks = u" \t\r\n";
  bool entered = false;
  WString line;
  while (reader.ReadLine(line)) {
    line.Trim(blanks);
    if (line.Empty() || line.Str()[0] == u';') continue;
    if (line.Str()[0] == u'[' && line.Last() == u']') {
      // The next header ends the search, so a second section of the same name further down is not
      // consulted.
      if (entered) return WString();
      WString name = line.SubString(1, line.Length() - 2);
      entered = name.EqualsNoCase(section);
      continue;
    }
    // Lines outside the wanted section are skipped before any syntax check, so a malformed line
    // there does not end the search.
    if (!entered) continue;
    WString name, value;
    // Quotes allow "=" inside a name: for "a=b" = 5 the closing quote is at index 4, the name is
    // a=b and the value, once trimmed, is 5.
    if (line.Str()[0] == u'"' || line.Str()[0] == u'\'') {
      _dword close = line.IndexOf(line.Str()[0], 1);
      if (close == WString::npos) return WString();
      name = line.SubString(1, close - 1);
      WString rest = line.SubString(close + 1);
      rest.Trim(blanks);
      if (rest.Empty() || rest.Str()[0] != u'=') return WString();
      value = rest.SubString(1);
    } else {
      // The first "=" splits the line, so url=a=b gives the name url and the value a=b.
      _dword equals = line.IndexOf(u'=');
      if (equals == WString::npos) return WString();
      name = line.Left(equals);
      name.TrimRight(blanks);
      value = line.SubString(equals + 1);
    }
    if (name.EqualsNoCase(key)) {
      value.Trim(blanks);
      return value;
    }
  }
  return WString();
}

void SetEnvironment(const _char* name, const _char* value) {
  if (name && *name) SetEnv(name, WString(value));
}

void CopyTo(LauncherConfig& config, const _char* path) {
  config.copyMode = CopyMode::Copy;
  config.copyPath = Trimmed(path, u" ");
}

void DeleteFileMethod(LauncherConfig& config, const _char* path) {
  config.copyMode = CopyMode::Delete;
  config.copyPath = Trimmed(path, u" ");
}

WString GetMACAddress() { return GetMacAddress(); }

bool CreateTencentClient(LauncherHost& host, const _char* arg) {
  return host.parts.game->CreatePlatformClient(host.config, WString(arg));
}

bool InstallPreloadPack(LauncherHost& host, const _char* dir) {
  return host.parts.game->InstallPreloadPack(host.config, WString(dir));
}

// ---- shared file rules -------------------------------------------------------------

WString DataFolder(const LauncherConfig& config) {
  // Worked out anew at each call, so the result follows a change of current directory or of
  // install.inf.
  if (config.useCurrentPath) return GetCurrentDir();
  WString folder = Format(u"%ls\\zarvo\\%ls", GetUserProfileDir(), config.appName);
  FileData marker;
  if (ReadFileData(marker, Format(u"%ls\\install.inf", folder))) {
    TextReader reader(marker);
    reader.SetSeparators(u"");
    WString named;
    if (reader.ReadLine(named)) {
      named.Trim(u" \t\r\n");
      named.TrimRight(u"\\/");
      if (!named.Empty() && DirectoryExists(named)) return named;
    }
  }
  return folder;
}

bool CreateDesktopShortcut(const LauncherConfig& config, const _char* name, const _char* target) {
  if (!config.shortcutEnabled) return false;
  // For "dir\Game.exe" the link is called "Game".
  WString base = (name && *name) ? GetFileName(FilePart(name), true, false) : config.appName;
  WString program = (target && *target) ? WString(target) : GetModulePath();
  WString desktop = GetDesktopDir();
  if (desktop.Empty() || base.Empty() || program.Empty()) return false;
  WString link = Format(u"%ls\\%ls.lnk", desktop, base);
  return CreateShortcut(program, DataFolder(config), link, u"", u"", program);
}

void CleanCacheFiles(const LauncherConfig& config) {
  WString folder = DataFolder(config);
  const _char* fixed[] = {u"zarvo3d.fob", u"zarvomclient.tmp", u"zarvonotifier.exe"};
  // A non-empty loaderPath means a script has chosen a loader through StartLoader or a forced
  // SetLoader; this file is then not deleted by name.
  if (config.loaderPath.Empty()) DeleteFileForced(Format(u"%ls\\zarvo3d.lod", folder));
  for (const _char* name : fixed) DeleteFileForced(Format(u"%ls\\%ls", folder, name));
  // The scan below takes only "lod" and "fod" files, so the "foc" file needs its own deletion.
  DeleteFileForced(Format(u"%ls\\%ls.foc", folder, config.appName));
  DeleteFileForced(Format(u"%ls\\%ls.fod", folder, config.appName));
  CleanScan scan = {&folder, &config.appName};
  ListFiles(&scan, folder, folder, false, CleanScanFile);
}

}  // namespace Zarvo
