#include "file.h"

#include <atomic>
#include <cstring>

#include "file_platform.h"
#include "format.h"
#include "strings.h"
#include "system.h"

namespace Zarvo {

using namespace FilePlatform;

// ---- the volume ---------------------------------------------------------------

static Volume sSystemVolume;
static std::atomic<Volume*> sVolume{&sSystemVolume};

Volume* UseVolume(Volume* volume) {
  Volume* before = sVolume.exchange(volume ? volume : &sSystemVolume);
  return before == &sSystemVolume ? _null : before;
}

namespace FilePlatform {
bool VolumeReadOnly() { return !sVolume.load(std::memory_order_relaxed)->Writable(); }
_qword TakeSpace(_qword count) { return sVolume.load(std::memory_order_relaxed)->Room(count); }
}  // namespace FilePlatform

// ---- FileData ----------------------------------------------------------------

FileData::FileData(FileData&& other) noexcept { *this = std::move(other); }

// Moves the bytes and the duty to free them. The source ends up empty and not owning, so the block
// is freed once; the self check keeps Reset from dropping the very bytes being moved.
FileData& FileData::operator=(FileData&& other) noexcept {
  if (this != &other) {
    Reset();
    mOwns = other.mOwns;
    mLength = other.mLength;
    mBytes = other.mBytes;
    mCursor = other.mCursor;
    mName = std::move(other.mName);
    other.mOwns = false;
    other.mLength = 0;
    other.mBytes = _null;
    other.mCursor = 0;
  }
  return *this;
}

// Frees only owned bytes, and leaves mName alone.
void FileData::Reset() {
  if (mOwns) Free(mBytes);
  mOwns = false;
  mBytes = _null;
  mLength = 0;
  mCursor = 0;
}

void FileData::Take(_byte* bytes, _dword length, bool owns) {
  // The same block handed in again only changes its length and ownership; going through Reset
  // would free the memory being kept.
  if (bytes == mBytes) {
    mLength = length;
    mOwns = owns;
    mCursor = 0;
    return;
  }
  Reset();
  mBytes = bytes;
  mLength = length;
  mOwns = owns;
}

// Copies before Take lets go of the old bytes, so the source may lie inside the current contents,
// and a failed allocation leaves them intact.
bool FileData::Assign(const void* bytes, _dword length) {
  if (length == 0) {
    Reset();
    return true;
  }
  _byte* copy = static_cast<_byte*>(Alloc(length));
  if (!copy) return false;
  std::memcpy(copy, bytes, length);
  Take(copy, length, true);
  return true;
}

// ---- File --------------------------------------------------------------------

bool File::WriteWord(_dword value) {
  // Lowest byte first on any host: 0x01020304 is written as 04 03 02 01.
  _byte b[4] = {_byte(value), _byte(value >> 8), _byte(value >> 16), _byte(value >> 24)};
  _dword written = 0;
  return Write(b, 4, &written) && written == 4;
}

bool File::WriteText(const _char* text) {
  if (!IsOpen()) return false;
  // Nothing to write counts as success, but only on an open file.
  if (!text || !text[0]) return true;
  switch (mMode) {
    case kUtf16:
      // Write counts bytes, so the UTF-16 length is scaled; no branch writes a terminator.
      return Write(text, _dword(StrLen(text) * sizeof(_char)));
    case kUtf8: {
      std::string s = ToUtf8(text);
      return Write(s.data(), _dword(s.size()));
    }
    default: {
      std::string s = ToAnsi(text);
      return Write(s.data(), _dword(s.size()));
    }
  }
}

// Reads from the start wherever the file position was. data changes only on success; a short read
// counts as failure.
bool File::ReadAll(FileData& data) {
  if (!IsOpen()) return false;
  _qword size = GetSize();
  // Sizes of 2 GB and up are refused, which also keeps the casts to _dword below exact.
  if (size >= 0x80000000ull) return false;
  if (!Seek(0)) return false;
  _byte* bytes = _null;
  if (size) {
    bytes = static_cast<_byte*>(Alloc(size_t(size)));
    if (!bytes) return false;
    _dword read = 0;
    if (!Read(bytes, _dword(size), &read) || read != size) {
      Free(bytes);
      return false;
    }
  }
  // An empty file passes null without ownership, which still clears what data held before.
  data.Take(bytes, _dword(size), bytes != _null);
  return true;
}

// ---- whole files -------------------------------------------------------------

bool ReadFileData(FileData& data, const _char* path) {
  File file;
  if (!file.OpenRead(path) || !file.ReadAll(data)) return false;
  data.SetName(path);
  return true;
}

// Writes into an existing file or makes a new one; ReplaceFileAtomic is the one that leaves the
// old contents until the new are complete. Null bytes only set the length.
bool WriteWholeFile(const void* bytes, const _char* path, _dword count) {
  File file;
  if (!file.OpenUpdate(path) && !file.Create(path)) return false;
  if (!file.SetLength(count)) return false;
  if (!bytes) return true;
  return file.Seek(0) && file.Write(bytes, count);
}

bool RenameOver(const _char* source, const _char* target) { return MoveReplace(source, target); }

OutputKind ResolveOutput(const _char* path, WString& final) {
  if (!path || !path[0]) {
    // Cleared so the caller does not go on with a path from an earlier call.
    final.Clear();
    return kOutputMissing;
  }
  return FilePlatform::ResolveOutputPath(path, final);
}

bool FileReplacement::Begin(const _char* path) {
  // Drops an unfinished earlier replacement first, so one object can be used again.
  Abandon();
  switch (ResolveOutput(path, mTarget)) {
    case kOutputDirectory:
      return false;
    case kOutputOther:
      // Targets that are neither file nor folder cannot be swapped by a rename, so they are
      // written directly and Commit has nothing to move.
      mInPlace = true;
      return mFile.OpenWrite(mTarget);
    default:
      break;
  }
  mInPlace = false;
  // Sits beside the resolved target, so the final move stays within one folder. The process id
  // keeps two programs apart: id 4660 turns a.txt into a.txt.1234.new.
  mTemp = Format(u"%ls.%x.new", mTarget, GetProcessId());
  if (mFile.Create(mTemp)) return true;
  // Forgotten because this object did not create it; a later Abandon must not delete it.
  mTemp.Clear();
  return false;
}

bool FileReplacement::Commit() {
  if (!mFile.IsOpen()) return false;
  if (mInPlace) {
    // Devices and pipes take no flush; what was written is gone to them.
    mFile.Close();
    return true;
  }
  // The contents must reach the disk before the target's name points at them, and the file is
  // closed before it is moved.
  bool ok = mFile.Flush();
  mFile.Close();
  if (ok) {
    // A read-only target could refuse to be replaced.
    ClearReadOnly(mTarget);
    ok = MoveReplace(mTemp, mTarget);
  }
  if (ok) mTemp.Clear();
  else Abandon();
  return ok;
}

void FileReplacement::Abandon() {
  // Closing and deleting may overwrite the system error, and callers still want the original from
  // LastSystemErrorText.
  const int error = CurrentError();
  mFile.Close();
  if (!mTemp.Empty()) DeleteFileForced(mTemp);
  mTemp.Clear();
  RestoreError(error);
}

bool ReplaceFileAtomic(const void* bytes, const _char* path, _dword count) {
  FileReplacement out;
  if (!out.Begin(path)) return false;
  // A zero count skips the write and commits an empty file.
  if (count && !out.Output().Write(bytes, count)) return false;
  return out.Commit();
}

WString LastSystemErrorText() { return ErrorText(CurrentError()); }

bool FileExists(const _char* path) { return path && path[0] && PathKind(path) == kFile; }
bool DirectoryExists(const _char* path) { return path && path[0] && PathKind(path) == kDirectory; }

bool CreateDirectoryTree(const _char* path) {
  WString p(path);
  if (p.Empty()) return false;
  if (DirectoryExists(p)) return true;
  // A bare drive such as "C:" cannot be created and counts as present.
  if (p.Last() == u':') return true;
  // For C:\a\b the separator after the colon is skipped, C:\a is made at i = 4, and the full path
  // after the loop. Starting at 1 passes over a leading separator.
  for (_dword i = 1; i < p.Length(); ++i) {
    if ((p[i] == u'\\' || p[i] == u'/') && p[i - 1] != u':') {
      WString prefix = p.Left(i);
      if (!DirectoryExists(prefix) && !CreateOneDirectory(prefix)) return false;
    }
  }
  return CreateOneDirectory(p);
}

namespace {
struct Entries {
  Array<WString> mFiles;
  Array<WString> mDirectories;
};
void CollectEntry(const _char* name, bool isDirectory, void* user) {
  Entries* e = static_cast<Entries*>(user);
  if (isDirectory) {
    // Without this check DeleteDirectoryTree would recurse into the folder itself and its parent.
    if (StrCmp(name, u".") != 0 && StrCmp(name, u"..") != 0) e->mDirectories.Append(WString(name));
  } else {
    e->mFiles.Append(WString(name));
  }
}
bool Collect(const _char* directory, Entries& entries) { return ListDirectory(directory, CollectEntry, &entries); }
}  // namespace

// Single failures are not reported as they happen, but whatever remains makes the final
// RemoveOneDirectory fail, and that is the result.
bool DeleteDirectoryTree(const _char* path) {
  if (!DirectoryExists(path)) return false;
  Entries entries;
  Collect(path, entries);
  for (const WString& name : entries.mFiles) {
    WString full = Format(u"%ls\\%ls", path, name);
    // Attributes are reset first because a read-only entry can refuse deletion.
    SetNormalAttributes(full, false);
    DeleteOneFile(full);
  }
  for (const WString& name : entries.mDirectories) DeleteDirectoryTree(Format(u"%ls\\%ls", path, name));
  SetNormalAttributes(path, true);
  return RemoveOneDirectory(path);
}

bool DeleteFileForced(const _char* path) {
  if (!path || !path[0]) return false;
  SetNormalAttributes(path, false);
  return DeleteOneFile(path);
}

static bool PrepareTarget(const _char* source, const _char* target) {
  // Checked first, so a missing source does not leave new folders behind. Creating the target's
  // folder here is also how "crashes" comes into being for NoticeCrashReports.
  if (!FileExists(source)) return false;
  WString directory = GetDirectory(target);
  if (!directory.Empty() && !CreateDirectoryTree(directory)) return false;
  return true;
}

bool CopyFileTo(const _char* source, const _char* target) {
  if (!PrepareTarget(source, target)) return false;
  ClearReadOnly(target);
  return CopyOneFile(source, target);
}

bool MoveFileTo(const _char* source, const _char* target) {
  if (!PrepareTarget(source, target)) return false;
  ClearReadOnly(target);
  return MoveReplace(source, target);
}

// False also covers files that cannot be opened or read, and a failed allocation.
bool FilesEqual(const _char* a, const _char* b) {
  File fa, fb;
  if (!fa.OpenRead(a) || !fb.OpenRead(b)) return false;
  _qword size = fa.GetSize();
  if (size != fb.GetSize()) return false;
  static const _dword kChunk = 65536;
  // One allocation holds a chunk of each file, a in the first half and b in the second.
  _byte* buffer = static_cast<_byte*>(Alloc(kChunk * 2));
  if (!buffer) return false;
  bool equal = true;
  for (_qword done = 0; done < size && equal;) {
    _dword n = _dword(size - done < kChunk ? size - done : kChunk);
    if (!fa.Read(buffer, n) || !fb.Read(buffer + kChunk, n) || std::memcmp(buffer, buffer + kChunk, n) != 0)
      equal = false;
    done += n;
  }
  Free(buffer);
  return equal;
}

// ---- enumeration -------------------------------------------------------------

static WString Prefixed(const _char* prefix, const _char* name) {
  if (prefix && prefix[0]) return Format(u"%ls\\%ls", prefix, name);
  return WString(name);
}

static void ReportFiles(const Entries& entries, void* user, _dword& count, EnumerateCallback callback,
                        const _char* root, const _char* prefix) {
  for (const WString& name : entries.mFiles) {
    // Counted even without a callback, so a caller can pass null just to count.
    ++count;
    if (callback) callback(Prefixed(prefix, name), root, user);
  }
}

// Adds to the caller's count rather than starting from zero.
_dword EnumerateFiles(void* user, const _char* directory, _dword& count, EnumerateCallback callback,
                      const _char* root, const _char* prefix) {
  Entries entries;
  Collect(directory, entries);
  ReportFiles(entries, user, count, callback, root, prefix);
  return count;
}

// directory grows into the full path to list, prefix into the path relative to the start:
// C:\data\a\b.txt under C:\data is reported as a\b.txt. With files set, folders themselves are not
// reported; without it, each folder follows its own subfolders.
_dword EnumerateTree(const _char* directory, _dword& count, EnumerateCallback callback, const _char* root,
                     void* user, bool files, bool recurse, const _char* prefix) {
  // One listing of the folder serves its files and its subfolders.
  Entries entries;
  Collect(directory, entries);
  if (files) ReportFiles(entries, user, count, callback, root, prefix);
  for (const WString& name : entries.mDirectories) {
    WString sub = Prefixed(prefix, name);
    if (recurse) EnumerateTree(Format(u"%ls\\%ls", directory, name), count, callback, root, user, files, recurse, sub);
    if (!files) {
      ++count;
      if (callback) callback(sub, root, user);
    }
  }
  return count;
}

static WString TrimSeparators(const _char* directory) {
  WString d(directory);
  // The joins add their own backslash, so one at the end would double it.
  d.TrimRight(u"\\/");
  return d;
}

// root is only handed on to the callback; the folder listed is directory, and names come relative
// to that.
_dword ListFiles(void* user, const _char* root, const _char* directory, bool recurse, EnumerateCallback callback) {
  _dword count = 0;
  WString d = TrimSeparators(directory);
  if (recurse) EnumerateTree(d, count, callback, root, user, true, true, u"");
  else EnumerateFiles(user, d, count, callback, root, u"");
  return count;
}

_dword ListSubdirectories(const _char* directory, EnumerateCallback callback, const _char* root, void* user) {
  // Neither files nor recursion: the direct subfolders only.
  _dword count = 0;
  EnumerateTree(TrimSeparators(directory), count, callback, root, user, false, false, u"");
  return count;
}

// ---- directories -------------------------------------------------------------

WString GetCurrentDir() { return CurrentDirectory(); }
bool SetCurrentDir(const _char* path) { return ChangeDirectory(path); }

// Returns the earlier directory so the caller can change back to it.
WString EnterDirectory(const _char* path) {
  WString previous = CurrentDirectory();
  CreateDirectoryTree(path);
  ChangeDirectory(path);
  return previous;
}

// Lets the system resolve the path by entering it and reading the current directory back, so a
// missing folder gets created. The change is process-wide: relative paths on other threads resolve
// against path meanwhile. Lower case without a trailing separator lets results be compared as
// text.
WString GetFullDirPath(const _char* path) {
  WString previous = EnterDirectory(path);
  WString full = CurrentDirectory();
  ChangeDirectory(previous);
  full.ToLower();
  full.TrimRight(u"\\/");
  return full;
}

_qword GetDiskFreeSpace(const _char* path) {
  if (DirectoryExists(path)) return FreeSpace(path);
  // Ask about a folder that does not exist yet by making it for a moment.
  if (!CreateDirectoryTree(path)) return 0;
  _qword free = FreeSpace(path);
  DeleteDirectoryTree(path);
  return free;
}

}  // namespace Zarvo
