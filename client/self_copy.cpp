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

WString DeleteRelayCommand(const _char* oldPath, const _char* passArgs, const _char* newPath) {
  // The program's own path quoted: a blank in it must not make the system
  // start another program. What the old client reads after its name stays.
  return Format(u"%ls %ls /delete %ls", QuotedPath(oldPath), passArgs ? passArgs : u"", newPath);
}

void InstallSelfCopy(LauncherHost& config) {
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

bool ReplaceOldExecutable(LauncherHost& config, const _char* oldPath) {
  if (!oldPath || !*oldPath) return false;
  WString self = GetModulePath();
  FileData bytes;
  if (FilesEqual(self, oldPath) || !ReadFileData(bytes, self)) return false;
  _qword start = GetTicks();
  while (TicksToMs(start, GetTicks()) < kRetryMs) {
    // In one step: the old program is never left half-written.
    if (ReplaceFileAtomic(bytes.Bytes(), oldPath, bytes.Length())) {
      StartProcess(DeleteRelayCommand(oldPath, config.passArgs, self), _null);
      return true;
    }
    config.parts.loop->PumpOne();
    SleepMs(10);
  }
  // Locked for good, or the disk is full: the old program stays as it was
  // and the running one goes on.
  Error(u"[MC] Old client not replaced, it cannot be written: %ls", oldPath);
  return false;
}

void DeleteDownloadedExecutable(LauncherHost& config, const _char* path) {
  if (!path || !*path) return;
  _qword start = GetTicks();
  while (FileExists(path)) {
    DeleteFileForced(path);
    if (!FileExists(path) || TicksToMs(start, GetTicks()) >= kRetryMs) break;
    config.parts.loop->PumpOne();
    SleepMs(10);
  }
}

}  // namespace Zarvo
