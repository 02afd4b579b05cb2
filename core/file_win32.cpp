/*
 * Implements File and the FilePlatform functions on Win32 file calls. A File holds one kernel
 * handle, null while closed; the opening methods first close what they held, and reads, writes and
 * seeks share the handle's file pointer. Sharing modes decide who may open a file at the same
 * time: Create and OpenUpdate let others read but not write, and OpenUpdateExclusive waits on that
 * refusal. Growth and writes ask TakeSpace, and creating, removing, copying and moving ask
 * VolumeReadOnly, before the system is called, which is how simulated disk faults reach callers.
 */
#include <windows.h>

#include "file.h"
#include "file_platform.h"
#include "format.h"
#include "strings.h"
#include "system.h"
#include "win32_text.h"

namespace Zarvo {

// CreateFileW reports failure as INVALID_HANDLE_VALUE, which is not null; turning it into null
// keeps one closed state for IsOpen and Close to test.
static void* Keep(HANDLE h) { return h == INVALID_HANDLE_VALUE ? _null : h; }

bool File::Create(const _char* path) {
  Close();
  if (FilePlatform::VolumeReadOnly()) return false;
  WString directory = GetDirectory(path);
  if (!directory.Empty()) CreateDirectoryTree(directory);
  FilePlatform::ClearReadOnly(path);
  mHandle = Keep(CreateFileW(W(path), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, _null, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, _null));
  return IsOpen();
}

bool File::OpenRead(const _char* path) {
  Close();
  // Sharing for writing as well lets a reader open a file that Create or OpenUpdate holds; without
  // it the open would clash with the writer's access.
  mHandle = Keep(CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, _null, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, _null));
  return IsOpen();
}

bool File::OpenUpdate(const _char* path) {
  Close();
  if (FilePlatform::VolumeReadOnly()) return false;
  FilePlatform::ClearReadOnly(path);
  mHandle = Keep(CreateFileW(W(path), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, _null, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, _null));
  return IsOpen();
}

bool File::OpenUpdateExclusive(const _char* path, _dword waitMs, bool& inUse) {
  inUse = false;
  // OpenUpdate shares the file for reading only, so a second writer is
  // refused by the sharing mode; it waits here for the first to finish.
  const _qword start = GetTicks();
  for (;;) {
    // A failed OpenUpdate leaves mHandle null, so each round starts closed and nothing has to be
    // released when time runs out. The error is read right after it, before the clock or the sleep
    // can replace it.
    if (OpenUpdate(path)) return true;
    DWORD error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) return false;
    if (TicksToMs(start, GetTicks()) >= double(waitMs)) break;
    SleepMs(20);
  }
  inUse = true;
  ::SetLastError(ERROR_SHARING_VIOLATION);
  return false;
}

bool File::OpenWrite(const _char* path) {
  Close();
  mHandle = Keep(CreateFileW(W(path), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, _null, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, _null));
  return IsOpen();
}

void File::Close() {
  if (mHandle) CloseHandle(mHandle);
  mHandle = _null;
}

_qword File::GetSize() const {
  LARGE_INTEGER size;
  if (!mHandle || !GetFileSizeEx(mHandle, &size)) return 0;
  return _qword(size.QuadPart);
}

bool File::Seek(_qword position) {
  LARGE_INTEGER p;
  p.QuadPart = LONGLONG(position);
  return mHandle && SetFilePointerEx(mHandle, p, _null, FILE_BEGIN);
}

_qword File::Tell() const {
  LARGE_INTEGER zero, p;
  zero.QuadPart = 0;
  if (!mHandle || !SetFilePointerEx(mHandle, zero, &p, FILE_CURRENT)) return 0;
  return _qword(p.QuadPart);
}

bool File::SetLength(_qword length) {
  if (!mHandle) return false;
  _qword previous = Tell(), size = GetSize();
  if (length > size && FilePlatform::TakeSpace(length - size) < length - size) return false;
  // SetEndOfFile cuts or extends at the file pointer, so the pointer goes to the new end first and
  // back afterwards. After shrinking 100 bytes to 40 from position 70 the pointer is again at 70,
  // past the end.
  if (!Seek(length) || !SetEndOfFile(mHandle)) return false;
  return Seek(previous);
}

bool File::Read(void* buffer, _dword count, _dword* read) {
  if (read) *read = 0;
  if (!mHandle) return false;
  if (count == 0) return true;
  if (!ZASSERT(buffer != _null)) return false;
  DWORD done = 0;
  BOOL ok = ReadFile(mHandle, buffer, count, &done, _null);
  if (read) {
    *read = done;
    return ok != FALSE;
  }
  return ok && done == count;
}

bool File::Write(const void* buffer, _dword count, _dword* written) {
  if (written) *written = 0;
  if (!mHandle) return false;
  if (count == 0) return true;
  if (!ZASSERT(buffer != _null)) return false;
  const DWORD room = DWORD(FilePlatform::TakeSpace(count));
  DWORD done = 0;
  // With no room left nothing is sent to the system; count is above 0 here, so the test below
  // still makes the call fail.
  BOOL ok = room == 0 || WriteFile(mHandle, buffer, room, &done, _null);
  if (room < count) {  // the volume is full
    if (written) *written = done;
    return false;
  }
  if (written) {
    *written = done;
    return ok != FALSE;
  }
  return ok && done == count;
}

bool File::Flush() { return mHandle && FlushFileBuffers(mHandle); }

namespace FilePlatform {

Kind PathKind(const _char* path) {
  DWORD a = GetFileAttributesW(W(path));
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit among them, so it must be ruled
  // out before that bit is tested.
  if (a == INVALID_FILE_ATTRIBUTES) return kMissing;
  return (a & FILE_ATTRIBUTE_DIRECTORY) ? kDirectory : kFile;
}

void ClearReadOnly(const _char* path) {
  DWORD a = GetFileAttributesW(W(path));
  if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesW(W(path), a & ~DWORD(FILE_ATTRIBUTE_READONLY));
}

void SetNormalAttributes(const _char* path, bool directory) {
  // Replaces the whole set, so hidden and system go along with read-only.
  SetFileAttributesW(W(path), directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL);
}

bool CreateOneDirectory(const _char* path) {
  if (VolumeReadOnly()) return PathKind(path) == kDirectory;
  return CreateDirectoryW(W(path), _null) || PathKind(path) == kDirectory;
}
bool RemoveOneDirectory(const _char* path) { return !VolumeReadOnly() && RemoveDirectoryW(W(path)) != FALSE; }
bool DeleteOneFile(const _char* path) { return !VolumeReadOnly() && DeleteFileW(W(path)) != FALSE; }
bool CopyOneFile(const _char* source, const _char* target) {
  return !VolumeReadOnly() && CopyFileW(W(source), W(target), FALSE) != FALSE;
}

bool MoveReplace(const _char* source, const _char* target) {
  if (VolumeReadOnly()) return false;
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy,
  // which would not be one step. MOVEFILE_WRITE_THROUGH holds the return until the move is on the
  // disk.
  return MoveFileExW(W(source), W(target), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool ListDirectory(const _char* directory, VisitRoutine visit, void* user) {
  WString pattern = Format(u"%ls\\*.*", directory);
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(W(pattern), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  do {
    // The name lies in data, which the next FindNextFileW overwrites, so a visitor must copy what
    // it keeps.
    visit(U(data.cFileName), (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, user);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return true;
}

WString CurrentDirectory() {
  wchar_t buffer[MAX_PATH * 2];
  DWORD n = GetCurrentDirectoryW(MAX_PATH * 2, buffer);
  // A buffer that is too small gives the size needed instead of a length, so n at or above the
  // buffer size means there is no usable text.
  if (n == 0 || n >= MAX_PATH * 2) return WString();
  return WString(U(buffer), n);
}

bool ChangeDirectory(const _char* path) { return path && path[0] && SetCurrentDirectoryW(W(path)); }

// The path a handle's file has after every link (Vista and later; Wine
// answers it for Unix symbolic links too); empty when unknown.
static WString FinalPath(HANDLE h) {
  typedef DWORD(WINAPI * GetFinalPath)(HANDLE, LPWSTR, DWORD, DWORD);
  // Looked up at run time because kernel32 before Vista lacks it and a direct import would keep
  // the program from starting there; the static keeps the result for later calls.
  static GetFinalPath get = reinterpret_cast<GetFinalPath>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetFinalPathNameByHandleW")));
  wchar_t buffer[MAX_PATH * 4];
  DWORD n = get ? get(h, buffer, MAX_PATH * 4, 0) : 0;
  if (n == 0 || n >= MAX_PATH * 4) return WString();
  WString p(U(buffer), n);
  // The longer prefix is tested first because it also begins with the shorter one. From
  // \\?\UNC\srv\pub\a the tail at index 7 is \srv\pub\a, and one more backslash makes it
  // \\srv\pub\a again.
  if (p.Left(8) == u"\\\\?\\UNC\\") return u"\\" + p.SubString(7, p.Length() - 7);
  if (p.Left(4) == u"\\\\?\\") return p.SubString(4, p.Length() - 4);
  return p;
}

// Devices ("NUL", "CON") and pipes are no disk files; they are written in
// place. A disk file is replaced at the path its links end at.
OutputKind ResolveOutputPath(const _char* path, WString& final) {
  final = path;
  DWORD a = GetFileAttributesW(W(path));
  if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) return kOutputDirectory;
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // Access 0 asks only about the file and, with full sharing, does not clash with the access of
  // other handles. Links are followed, so the handle is that of the file at their end.
  HANDLE h = CreateFileW(W(path), 0, share, _null, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, _null);
  // The console opens only with an access right.
  if (h == INVALID_HANDLE_VALUE) h = CreateFileW(W(path), GENERIC_WRITE, share, _null, OPEN_EXISTING, 0, _null);
  if (h == INVALID_HANDLE_VALUE) return a == INVALID_FILE_ATTRIBUTES ? kOutputMissing : kOutputFile;
  OutputKind kind = GetFileType(h) == FILE_TYPE_DISK ? kOutputFile : kOutputOther;
  if (kind == kOutputFile) {
    WString resolved = FinalPath(h);
    if (!resolved.Empty()) final = resolved;
  }
  CloseHandle(h);
  return kind;
}

int CurrentError() { return int(GetLastError()); }
void RestoreError(int error) { ::SetLastError(DWORD(error)); }
WString ErrorText(int error) {
  wchar_t* text = _null;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           _null, DWORD(error), 0, reinterpret_cast<wchar_t*>(&text), 0, _null);
  WString result = n && text ? WString(U(text), n) : Format(u"system error %d", error);
  if (text) LocalFree(text);
  // System messages usually end in a full stop and a line break, which would spoil a sentence
  // built around them.
  result.TrimRight(u"\r\n. ");
  return result;
}

_qword FreeSpace(const _char* path) {
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExW(W(path), &available, _null, _null)) return 0;
  return _qword(available.QuadPart);
}

}  // namespace FilePlatform
}  // namespace Zarvo
