// Copies of the running executable.
#include "self_copy.h"

#include "core/file.h"
#include "core/format.h"
#include "core/log.h"
#include "core/shell.h"
#include "core/system.h"
#include "launcher/methods.h"

namespace Zarvo {

namespace {

const _dword kRetryMs = 3000;

}  // namespace

bool MayOverwriteOldExecutable(const VersionNames& old, const VersionNames& own, const _char* exeName) {
  if (!own.productName.Empty() && old.productName.Equals(own.productName)) return true;
  return exeName && *exeName && old.originalFilename.EqualsNoCase(exeName);
}

bool IsRelayDownload(const _char* path, const _char* profile, const _char* appName) {
  WString p(path ? path : u""), folder = Format(u"%ls\\zarvo\\%ls\\", profile, appName);
  // The system takes either separator.
  p.Replace(u'/', u'\\');
  folder.Replace(u'/', u'\\');
  if (!appName || !*appName || !profile || !*profile || !p.StartsWithNoCase(folder)) return false;
  WString name = p.SubString(folder.Length()), stem = Format(u"%ls[", appName);
  if (!name.StartsWithNoCase(stem) || name.Length() != stem.Length() + 32 + 5) return false;
  for (_dword i = 0; i < 32; ++i) {
    _char c = AsciiLower(name[stem.Length() + i]);
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
  }
  return name.SubString(stem.Length() + 32).EqualsNoCase(u"].exe");
}

WString DeleteRelayCommand(const _char* oldPath, const _char* passArgs, const _char* newPath) {
  // The program's own path quoted: a blank in it must not make the system
  // start another program. What the old client reads after its name stays.
  return Format(u"%ls %ls /delete %ls", QuotedPath(oldPath), passArgs ? passArgs : u"", newPath);
}

void InstallSelfCopy(LauncherConfig& config) {
  WString self = GetModulePath();
  WString target = Format(u"%ls\\%ls", GetCurrentDir(), config.exeName);
  if (self == target) return;
  if (!FilesEqual(self, target)) {
    FileData bytes;
    // The copy is replaced in one step: a failed write keeps the old one.
    if (!ReadFileData(bytes, self) || !ReplaceFileAtomic(bytes.Bytes(), target, bytes.Length())) return;
  }
  CreateDesktopShortcut(config, u"", target);
}

bool ReplaceOldExecutable(const LauncherConfig& config, MessageLoop& loop, const _char* oldPath) {
  if (!oldPath || !*oldPath) return false;
  WString self = GetModulePath();
  FileData bytes;
  if (FilesEqual(self, oldPath) || !ReadFileData(bytes, self)) return false;
  // Only a copy of this product: "/copy" on any command line must not let
  // this program overwrite another one.
  VersionNames old, own;
  ReadVersionNames(oldPath, old);
  ReadVersionNames(self, own);
  if (!MayOverwriteOldExecutable(old, own, config.exeName)) {
    Error(u"[MC] Refused to overwrite %ls: not a copy of this client", oldPath);
    return false;
  }
  _qword start = GetTicks();
  while (TicksToMs(start, GetTicks()) < kRetryMs) {
    // In one step: the old program is never left half-written.
    if (ReplaceFileAtomic(bytes.Bytes(), oldPath, bytes.Length())) {
      StartProcess(DeleteRelayCommand(oldPath, config.passArgs, self), _null);
      return true;
    }
    loop.PumpOne();
    SleepMs(10);
  }
  // Locked for good, or the disk is full: the old program stays as it was
  // and the running one goes on.
  Error(u"[MC] Old client not replaced, it cannot be written: %ls", oldPath);
  return false;
}

void DeleteDownloadedExecutable(const LauncherConfig& config, MessageLoop& loop, const _char* path) {
  if (!path || !*path) return;
  if (!IsRelayDownload(path, GetUserProfileDir(), config.appName)) {
    Error(u"[MC] Refused to delete %ls: not a download of the upgrade", path);
    return;
  }
  _qword start = GetTicks();
  while (FileExists(path)) {
    DeleteFileForced(path);
    if (!FileExists(path) || TicksToMs(start, GetTicks()) >= kRetryMs) break;
    loop.PumpOne();
    SleepMs(10);
  }
}

}  // namespace Zarvo
