// Files, directories and executable resources. Paths use "\" (both "\" and
// "/" are accepted); the POSIX build maps them at the system boundary.
// Everything reports failure by its result and never logs.
#pragma once

#include "wstring.h"

// <windows.h> maps this name to GetDiskFreeSpaceW.
#ifdef GetDiskFreeSpace
#undef GetDiskFreeSpace
#endif

namespace Zarvo {

// Bytes loaded from a file or a resource.
class FileData {
 public:
  FileData() = default;
  FileData(const FileData&) = delete;
  FileData& operator=(const FileData&) = delete;
  FileData(FileData&& other) noexcept;
  FileData& operator=(FileData&& other) noexcept;
  ~FileData() { Reset(); }

  // Frees what it owned; takes ownership of an Alloc'ed buffer (or borrows).
  void Take(_byte* bytes, _dword length, bool owns = true);
  // Copies the bytes. False when memory runs out.
  bool Assign(const void* bytes, _dword length);
  void Reset();

  const _byte* Bytes() const { return mBytes; }
  _byte* Bytes() { return mBytes; }
  _dword Length() const { return mLength; }
  bool Owns() const { return mOwns; }
  _dword Cursor() const { return mCursor; }
  void SetCursor(_dword cursor) { mCursor = cursor; }
  const WString& Name() const { return mName; }
  void SetName(const _char* name) { mName = name; }

 private:
  bool mOwns = false;
  _dword mLength = 0;
  _byte* mBytes = _null;
  _dword mCursor = 0;
  WString mName;
};

class File {
 public:
  enum TextMode { kAnsi = 0, kUtf16 = 1, kUtf8 = 2 };

  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { Close(); }

  bool Create(const _char* path);
  bool OpenRead(const _char* path);
  bool OpenUpdate(const _char* path);
  // OpenUpdate that makes this handle the file's one writer: another handle
  // opened so waits up to waitMs for it, then fails with inUse set.
  bool OpenUpdateExclusive(const _char* path, _dword waitMs, bool& inUse);
  // Opens an existing file for writing as it is: no truncation, no creation
  // (for devices and pipes).
  bool OpenWrite(const _char* path);
  void Close();
  bool IsOpen() const { return mHandle != _null; }

  _qword GetSize() const;
  bool Seek(_qword position);
  _qword Tell() const;
  bool SetLength(_qword length);
  bool Read(void* buffer, _dword count, _dword* read = _null);
  bool Write(const void* buffer, _dword count, _dword* written = _null);
  bool WriteWord(_dword value);
  bool WriteText(const _char* text);
  bool ReadAll(FileData& data);
  // Forces written bytes to the disk.
  bool Flush();

  void SetTextMode(TextMode mode) { mMode = mode; }
  TextMode GetTextMode() const { return mMode; }
  void* Handle() const { return mHandle; }

 private:
  void* mHandle = _null;
  TextMode mMode = kAnsi;
};

bool ReadFileData(FileData& data, const _char* path);
bool WriteWholeFile(const void* bytes, const _char* path, _dword count);

// What writing to a path would meet. Symbolic links are followed: final is
// the path of the file they end at, which need not exist yet.
enum OutputKind { kOutputMissing, kOutputFile, kOutputDirectory, kOutputOther };
OutputKind ResolveOutput(const _char* path, WString& final);

// Writes a file so that it holds either its old or its new bytes whatever
// happens: the bytes go to a temporary file beside the file a symbolic link
// ends at, which Commit flushes and renames over it (the link stays a link).
// Something that is not a regular file (a device, a pipe) is written in
// place and never renamed over. Without Commit the temporary file goes away.
class FileReplacement {
 public:
  FileReplacement() = default;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement() { Abandon(); }

  // False for a directory or when the output cannot be opened.
  bool Begin(const _char* path);
  File& Output() { return mFile; }
  bool Commit();
  void Abandon();

 private:
  File mFile;
  WString mTarget, mTemp;
  bool mInPlace = false;
};

// ReplaceFileAtomic writes count bytes through a FileReplacement.
bool ReplaceFileAtomic(const void* bytes, const _char* path, _dword count);
// Renames source over target in one step (same volume), replacing it.
bool RenameOver(const _char* source, const _char* target);
bool FileExists(const _char* path);
bool DirectoryExists(const _char* path);
bool CreateDirectoryTree(const _char* path);
bool DeleteDirectoryTree(const _char* path);
bool DeleteFileForced(const _char* path);
bool CopyFileTo(const _char* source, const _char* target);
bool MoveFileTo(const _char* source, const _char* target);
bool FilesEqual(const _char* a, const _char* b);

// (name, root, user word)
typedef void (*EnumerateCallback)(const _char* name, const _char* root, void* user);
_dword EnumerateFiles(void* user, const _char* directory, _dword& count, EnumerateCallback callback,
                      const _char* root, const _char* prefix);
_dword EnumerateTree(const _char* directory, _dword& count, EnumerateCallback callback, const _char* root,
                     void* user, bool files, bool recurse, const _char* prefix);
_dword ListFiles(void* user, const _char* root, const _char* directory, bool recurse, EnumerateCallback callback);
_dword ListSubdirectories(const _char* directory, EnumerateCallback callback, const _char* root, void* user);

WString GetCurrentDir();
bool SetCurrentDir(const _char* path);
WString EnterDirectory(const _char* path);
WString GetFullDirPath(const _char* path);
_qword GetDiskFreeSpace(const _char* path);

// The system's own words for why the last file call of this thread failed
// ("No space left on device"); the functions here keep it across their
// clean-up after a failure.
WString LastSystemErrorText();

// The disk the file functions here write to, asked before they change
// anything on it: the system's as it is, or in tests one that is full or
// read-only (every build, so the Windows build is tested the same way).
class Volume {
 public:
  virtual ~Volume() = default;
  // False: creating or opening files for writing, directories, renames and
  // deletions fail.
  virtual bool Writable() { return true; }
  // How many of count more bytes (a write, a file's growth) fit; a write
  // beyond them puts what fits and fails. May be asked from any thread.
  virtual _qword Room(_qword count) { return count; }
};
// Makes volume (null: the system's) the one asked from now on; returns the
// one before. The caller keeps it alive while it is in use.
Volume* UseVolume(Volume* volume);

// Named resource of type "ZARVORES" (any case) of module (null: the program).
bool LoadResourceData(void* module, const _char* name, FileData& data);

}  // namespace Zarvo
