// What file.cpp needs from the operating system; file_win32.cpp and
// file_posix.cpp provide it.
#pragma once

#include "file.h"

namespace Zarvo {
namespace FilePlatform {

enum Kind { kMissing = 0, kFile = 1, kDirectory = 2 };
Kind PathKind(const _char* path);
void ClearReadOnly(const _char* path);
void SetNormalAttributes(const _char* path, bool directory);
bool CreateOneDirectory(const _char* path);
bool RemoveOneDirectory(const _char* path);
bool DeleteOneFile(const _char* path);
bool CopyOneFile(const _char* source, const _char* target);
bool MoveReplace(const _char* source, const _char* target);
// Calls visit(name, isDirectory) for every entry, "." and ".." included.
typedef void (*VisitRoutine)(const _char* name, bool isDirectory, void* user);
bool ListDirectory(const _char* directory, VisitRoutine visit, void* user);
WString CurrentDirectory();
bool ChangeDirectory(const _char* path);
_qword FreeSpace(const _char* path);
OutputKind ResolveOutputPath(const _char* path, WString& final);
// The last system error of this thread, kept across clean-up.
int CurrentError();
void RestoreError(int error);
WString ErrorText(int error);

// What the volume in use allows (UseVolume in file.h), asked by the
// platform files before they change anything on disk.
bool VolumeReadOnly();
// How many of count bytes still fit; takes them from what is left.
_qword TakeSpace(_qword count);

}  // namespace FilePlatform
}  // namespace Zarvo
