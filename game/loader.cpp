// The loader module: source, cache, download, trust, loading, block list.
#include "loader.h"

#include "core/compress.h"
#include "core/format.h"
#include "core/log.h"
#include "core/shell.h"
#include "core/strings.h"
#include "core/system.h"
#include "loader_platform.h"
#include "storage/pack_merge.h"

namespace Zarvo {

namespace {

// MigrateFromVirtualStore and InstallPreloadPack spell this same file name out as literals, so a
// change here has to be made there too.
const _char* const kLoaderName = u"zarvo3d.lod";
// A list of 16-byte digests with short messages: a megabyte is thousands.
const _dword kBlockListLimit = 1024 * 1024;

_dword SystemClock() { return GetMilliseconds(); }

// The name is derived from the module's address, so two hosts in one process that load the same
// module arrive at the same variable. A module at 0x10000000 gives "[ZarvoLoader-10000000]".
WString OwnershipVariable(void* module) { return Format(u"[ZarvoLoader-%lx]", (unsigned long)uintptr_t(module)); }

WString InstallInfPath(const _char* appName) {
  return Format(u"%ls\\zarvo\\%ls\\install.inf", GetUserProfileDir(), appName);
}

// The text of "install.inf" as written: UTF-16LE, no byte-order mark, no
// terminator; read back in whatever encoding it has.
WString ReadMarker(const WString& path) {
  FileData data;
  if (!ReadFileData(data, path) || data.Length() == 0) return WString();
  const _byte* b = data.Bytes();
  _dword n = data.Length();
  // WriteMarker leaves no byte-order mark, so a zero second byte also counts as UTF-16LE: "C:" is
  // stored as 43 00 3A 00. One-byte text has a non-zero second byte and goes through FromUtf8.
  bool utf16 = (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) || (n >= 2 && b[1] == 0);
  if (!utf16) return FromUtf8(reinterpret_cast<const char*>(b), n);
  _dword at = (b[0] == 0xFF && b[1] == 0xFE) ? 2 : 0;
  WString text;
  // Low byte first, so 43 00 becomes 0x0043. The bound at + 1 < n drops an odd last byte instead
  // of reading past the end.
  for (; at + 1 < n; at += 2) text += _char(b[at] | b[at + 1] << 8);
  return text;
}

void WriteMarker(const WString& path, const WString& folder) {
  CreateDirectoryTree(GetDirectory(path));
  // The size is in bytes, two for each UTF-16 unit, and leaves out the terminator, which
  // ReadMarker would otherwise take as part of the folder name.
  WriteWholeFile(folder.Str(), path, folder.Length() * 2);
}

// Nothing checks T against the real signature of the export, so the typedef passed in has to match
// the module exactly.
template <typename T>
T Export(void* module, const char* name) {
  return reinterpret_cast<T>(FindModuleExport(module, name));
}

}  // namespace

// mClock has to be set before the body runs, because ResetLoaderState already reads it for
// lastTick. A null clock is replaced by SystemClock.
GameLoader::GameLoader(TrustLists lists, WString blockListUrl, Clock clock)
    : mLists(std::move(lists)), mBlockListUrl(std::move(blockListUrl)), mClock(clock ? clock : &SystemClock) {
  ResetLoaderState();
}

GameLoader::~GameLoader() { ReleaseLoader(); }

// ---- the cache folder -------------------------------------------------------------------

WString GameLoader::SelectCacheFolder(const _char* appName, long long sizeMB) {
  WString inf = InstallInfPath(appName);
  WString marked = MarkedFolder(ReadMarker(inf));
  // An existing marked folder wins without another look at sizeMB, so the cache stays in place
  // even when its drive has since filled up. A marker whose folder is gone leads to a new choice,
  // which overwrites it.
  if (!marked.Empty() && DirectoryExists(marked)) return marked;
  DriveSpace space;
  for (_dword i = 0; i < kCacheDrives; ++i) {
    _char drive[4] = {_char(u'c' + i), u':', u'\\', 0};
    // Whole megabytes, rounded down: 1572864 free bytes count as 1.
    space.freeMB[i] = (long long)(GetDiskFreeSpace(drive) / 1048576u);
  }
  WString folder = ChooseCacheFolder(GetUserProfileDir(), appName, sizeMB, space);
  WriteMarker(inf, folder);
  return folder;
}

void GameLoader::PrepareLoaderPath(const _char* appName, long long sizeMB, bool useCurrentPath, long long downloadMB) {
  WString name = AppFolderName(appName);
  WString folder = (name.Empty() || useCurrentPath) ? GetCurrentDir() : SelectCacheFolder(name, sizeMB);
  // A cache outside the profile is the user's alone: code is read from it.
  CreateOwnFolder(folder);
  SetCurrentDir(folder);
  WString current = GetCurrentDir();
  if (!current.Empty() && !current.Equals(folder)) folder = current;
  folder.TrimRight(u"\\");
  mState.loaderFile = Format(u"%ls\\%ls", folder, kLoaderName);
  mState.sizeMB = downloadMB < 0 ? sizeMB : downloadMB;
}

void GameLoader::SetLoaderSource(const _char* url, const _char* digest) {
  // A null address becomes an empty source, for which StartLoaderDownload returns without starting
  // anything.
  WString source(url ? url : u"");
  source.Trim(u"\t");
  mState.sourceUrl = source;
  mState.expectedDigest = digest ? digest : u"";
  mHost = UrlHost(source);
}

void GameLoader::AddGameParameter(const _char* name, const _char* value) {
  // The split also gets the host list that the download attempts rotate through, so parameters
  // have to be added before the download starts for their hosts to count. Name and value are
  // appended together, since LoadLoader pairs them by index.
  GameParameter parameter = SplitGameParameter(name, value, &mState.hosts);
  mState.parameterNames.Append(parameter.name);
  mState.parameterValues.Append(parameter.value);
}

// ---- where the file comes from --------------------------------------------------------------

bool GameLoader::CheckCachedLoader() {
  LoaderState& s = mState;
  if (s.loaderFile.Empty()) return false;
  if (IsLocalSource(s.sourceUrl)) {
    WString path = LocalSourcePath(s.sourceUrl);
    // A share, a device or WebDAV is never even asked whether it exists.
    if (!IsPlainLocalPath(path)) {
      Trace(u"[MC] Loader %ls refused: not a local path", path);
      return false;
    }
    if (FileExists(path) && !DirectoryExists(path)) {
      s.loaderFile = path;
      s.downloadProgress = 1.0f;
      s.downloadChecked = true;
      return true;
    }
  }
  if (IsCompressedFile(s.loaderFile)) DecompressFileInPlace(s.loaderFile);
  if (DigestMatches(FileMd5(s.loaderFile), s.expectedDigest)) {
    s.downloadProgress = 1.0f;
    s.downloadChecked = true;
    return true;
  }
  StartLoaderDownload();
  return false;
}

void GameLoader::StartLoaderDownload() {
  LoaderState& s = mState;
  if (s.sourceUrl.Empty()) return;
  if (!s.requestHandle.Get()) {
    s.requestHandle.Reset(CreateRequestHandle());
    if (!mHost.Empty()) AddRequestHeader(s.requestHandle.Get(), Format(u"Host: %ls", mHost));
  }
  s.downloadProgress = 0.0f;
  s.downloadJob.reset();
  s.downloadBuffer.Reset();
  s.downloadChecked = false;
  s.blockListRunning = false;
  WString url = AttemptUrl(s.sourceUrl, mHost, s.hostIndex, s.hosts);
  s.downloadJob = StartDownload(url, &s.downloadBuffer, 0, 0, -1, s.requestHandle.Get(), _null, &s.downloadProgress,
                                LoaderDownloadLimit(s.sizeMB));
  s.attemptStart = mClock();
}

bool GameLoader::PollLoaderDownload() {
  LoaderState& s = mState;
  if (s.loaderFile.Empty() || !s.downloadJob || s.rejected || s.blockListRunning) return false;
  float progress = s.downloadProgress.load();
  if (AttemptStalled(progress, mClock(), s.attemptStart)) {
    s.hostIndex = NextHostIndex(s.hostIndex, s.hosts.Length());
    StartLoaderDownload();
    return false;
  }
  if (progress != 1.0f) return false;
  // A complete download is checked once: a file that then fails the trust
  // check keeps its error on screen until a new download arrives.
  if (s.downloadChecked) return false;
  s.downloadChecked = true;
  Decompress(s.downloadBuffer, LoaderDownloadLimit(s.sizeMB));
  if (!DigestMatches(Md5(s.downloadBuffer.Bytes(), s.downloadBuffer.Length()), s.expectedDigest)) {
    s.hostIndex = NextHostIndex(s.hostIndex, s.hosts.Length());
    StartLoaderDownload();
    return false;
  }
  if (FileExists(s.loaderFile) && !DeleteFileForced(s.loaderFile)) {
    s.loaderFile = LockedLoaderName(s.loaderFile, CurrentThreadWord());
    s.deleteAtExit = true;
  }
  // Written beside and renamed over, so a cut-off write never leaves a
  // half loader under the name the next start trusts by digest.
  return ReplaceFileAtomic(s.downloadBuffer.Bytes(), s.loaderFile, s.downloadBuffer.Length());
}

// ---- trust and loading ---------------------------------------------------------------------

bool GameLoader::Trusted(HeldFile& held, const WString& path) {
  FileExamination found;
  TrustVerdict verdict = held.Judge(path, mLists, true, &found);
  if (verdict == TrustVerdict::Trusted) return true;
  mState.errorText = TrustErrorText(verdict, mLists.support);
  Trace(u"[MC] Loader %ls refused (%x, %ls)", path, found.verifyResult, found.signer.name);
  return false;
}

bool GameLoader::LoadLoader() {
  LoaderState& s = mState;
  if (s.module || s.loaderFile.Empty()) return false;
  // Checked through the handle that stays open, write and delete sharing
  // denied, until the module is mapped: the bytes checked are the bytes
  // loaded. (The system maps it by the final path the check resolved.)
  HeldFile held;
  if (Trusted(held, s.loaderFile)) s.module = LoadModuleFile(held.FinalPath());
  held.Close();
  if (!s.module) return false;
  WString variable = OwnershipVariable(s.module), owner;
  if (GetEnv(variable, owner) && !owner.Empty()) {
    // Another host in this process owns the module: leave it to that one.
    s.module = _null;
    return false;
  }
  SetEnv(variable, s.loaderFile);
  LoaderExports& e = s.exports;
  e.create = Export<ZarvoCreateProc>(s.module, "_ZarvoCreate");
  e.destroy = Export<ZarvoDeleteProc>(s.module, "_ZarvoDelete");
  e.setup = Export<ZarvoSetupProc>(s.module, "_ZarvoSetup");
  e.update = Export<ZarvoUpdateProc>(s.module, "_ZarvoUpdate");
  e.render = Export<ZarvoRenderProc>(s.module, "_ZarvoRender");
  e.message = Export<ZarvoMessageProc>(s.module, "_ZarvoMessage");
  e.progress = Export<ZarvoProgressProc>(s.module, "_ZarvoProgress");
  if (!e.create || !e.destroy || !e.setup || !e.update || !e.render || !e.message) {
    Trace(u"[MC] Loader %ls lacks an export", s.loaderFile);
    UnloadLoader();
    return false;
  }
  s.lastTick = mClock();
  if (!e.create(s.gameWindow, u"", u"", u"", 1)) return false;
  _dword mark = 0;
  bool applied = GetEnvHex(u"[MICRO-CLIENT]", mark) && mark != 0;
  for (_dword i = 0; i < s.parameterNames.Length(); ++i) {
    if (s.parameterNames[i].Empty()) break;
    WString value = s.parameterValues[i];
    if (!applied && s.parameterNames[i].Equals(u"foaparam")) {
      value = WithPluginVersion(value);
      applied = true;
    }
    e.setup(s.parameterNames[i], value);
  }
  StartBlockListDownload();
  return true;
}

void GameLoader::StartBlockListDownload() {
  LoaderState& s = mState;
  s.downloadJob.reset();
  s.downloadBuffer.Reset();
  s.blockListProgress = 0.0f;
  s.blockListRunning = true;
  if (mBlockListUrl.Empty()) return;
  s.downloadJob = StartDownload(mBlockListUrl, &s.downloadBuffer, 0, 0, -1, _null, _null, &s.blockListProgress,
                                kBlockListLimit, kPoliteRetry);
}

bool GameLoader::CheckBlockList() {
  LoaderState& s = mState;
  if (s.rejected || s.blockListProgress.load() != 1.0f) return false;
  // Taking the progress back from 1.0 makes sure a finished list is judged once and not on each
  // later call.
  s.blockListProgress = 0.0f;
  // Less than one 16-byte digest cannot hold an entry.
  if (s.downloadBuffer.Length() < 16) return false;
  WString message;
  if (!BlockListVerdict(s.downloadBuffer.Bytes(), s.downloadBuffer.Length(), FileMd5(s.loaderFile),
                        mLists.support, message))
    return false;
  Trace(u"[MC] Loader %ls is on the block list", s.loaderFile);
  s.errorText = message;
  // Set before unloading, so SendLoaderMessage already returns 0 while the module is being
  // destroyed. The flag also stops further polling and stays until ResetLoaderState.
  s.rejected = true;
  UnloadLoader();
  return true;
}

void GameLoader::UnloadLoader() {
  LoaderState& s = mState;
  // Makes a second call harmless, which matters because ReleaseLoader calls this again after a
  // block-list rejection.
  if (!s.module) return;
  if (s.exports.destroy && s.gameWindow) s.exports.destroy(s.gameWindow);
  void* module = s.module;
  // The pointer and the exports are cleared before the module is freed, so no call can go through
  // them into unmapped code. The local copy is still needed for the variable name and the release.
  s.module = _null;
  s.exports = LoaderExports();
  SetEnv(OwnershipVariable(module), u"");
  FreeModuleFile(module);
}

void GameLoader::ReleaseLoader() {
  LoaderState& s = mState;
  UnloadLoader();
  // The worker stops before the handle it uses is freed.
  s.downloadJob.reset();
  s.requestHandle.Reset();
  // Comes after unloading, because Windows does not delete a module file that is still loaded, and
  // before the reset, which clears both the flag and the path.
  if (s.deleteAtExit) DeleteFileForced(s.loaderFile);
  ResetLoaderState();
}

void GameLoader::ResetLoaderState() {
  LoaderState& s = mState;
  s.gameWindow = s.topWindow = _null;
  s.sourceUrl.Clear();
  s.expectedDigest.Clear();
  s.loaderFile.Clear();
  s.sizeMB = 0;
  s.deleteAtExit = s.rejected = s.firstFrameShown = s.downloadChecked = s.blockListRunning = false;
  s.blockListProgress = 0.0f;
  s.focusState = -1;
  s.module = _null;
  s.exports = LoaderExports();
  s.lastTick = mClock();
  s.downloadProgress = 0.0f;
  // Needs the worker to be gone already: ReleaseLoader drops the job first, and in the constructor
  // there is none yet.
  s.downloadBuffer.Reset();
  s.attemptStart = 0;
  s.hostIndex = 0;
  s.hosts.Clear();
  s.parameterNames.Clear();
  s.parameterValues.Clear();
  mHost.Clear();
}

intptr_t GameLoader::SendLoaderMessage(_dword code, uintptr_t a1, uintptr_t a2) {
  LoaderState& s = mState;
  if (!s.firstFrameShown || !s.exports.message || s.rejected) return 0;
  return s.exports.message(s.gameWindow, code, a1, a2);
}

// ---- the cache folder's file jobs ------------------------------------------------------------

void MigrateFromVirtualStore(const _char* appName, const _char* dataFolder, const _char* startDirectory,
                             const _char* title, bool shortcutEnabled) {
  WString data(dataFolder), start(startDirectory);
  if (data.Equals(start) || data.Length() < 2) return;
  WString withoutColon = data.Left(1) + data.SubString(2);
  WString virtualised = Format(u"%ls\\AppData\\Local\\Microsoft\\Windows\\Temporary Internet Files\\Virtualized\\%ls",
                               GetUserProfileDir(), withoutColon);
  if (!start.Equals(virtualised)) return;
  CreateDirectoryTree(data);
  WString names[] = {u"install.inf", u"zarvo3d.lod", u"zarvo3d.fob", Format(u"%ls.foc", appName),
                     Format(u"%ls.fod", appName)};
  for (const WString& name : names)
    CopyFileTo(Format(u"%ls\\%ls", virtualised, name), Format(u"%ls\\%ls", data, name));
  WString program = Format(u"%ls\\%ls.exe", data, appName);
  CopyFileTo(GetModulePath(), program);
  // The shortcut only when the script asked for shortcuts, as every other
  // shortcut of the client.
  WString desktop = shortcutEnabled ? GetDesktopDir() : WString();
  if (!desktop.Empty() && title && *title)
    CreateShortcut(program, data, Format(u"%ls\\%ls.lnk", desktop, title), u"", u"", program);
}

bool InstallPreloadPack(const _char* pack, const _char* dataFolder) {
  WString p(pack), d(dataFolder);
  const WString& name = p;  // the folder and the base name of its files
  if (FileExists(Format(u"%ls\\zarvo3d.lod", p))) CopyFileTo(Format(u"%ls\\zarvo3d.lod", p), Format(u"%ls\\zarvo3d.lod", d));
  for (const _char* extension : {u"fob", u"foc"}) {
    // The pack's name appears twice: pack "abc" is read from "abc\abc.fob" and lands in the data
    // folder as "abc.fob".
    WString from = Format(u"%ls\\%ls.%ls", p, name, extension);
    if (FileExists(from)) CopyFileTo(from, Format(u"%ls\\%ls.%ls", d, name, extension));
  }
  WString fromArchive = Format(u"%ls\\%ls.fod", p, name), intoArchive = Format(u"%ls\\%ls.fod", d, name);
  if (!FileExists(fromArchive)) return true;
  // With no archive in the data folder a plain copy is enough; an existing one is merged into, so
  // it is not replaced by the pack's.
  if (!FileExists(intoArchive)) {
    CopyFileTo(fromArchive, intoArchive);
    return true;
  }
  MergeCounts counts;
  bool merged = MergeHashArchive(fromArchive, intoArchive, &counts);
  Trace(u"[MC] Preload pack %ls: %d of %d items merged", p, counts.mWritten, counts.mItems);
  return merged;
}

}  // namespace Zarvo
