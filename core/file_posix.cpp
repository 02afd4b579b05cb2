// POSIX side of the file layer. Paths arrive with "\" separators and are
// mapped to "/" here; results go back with "\".
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "file.h"
#include "file_platform.h"
#include "strings.h"
#include "system.h"

namespace Zarvo {

static std::string SysPath(const _char* path) {
  std::string s = ToUtf8(path);
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

// Handles carry the descriptor plus one, because descriptor 0 is valid while a null mHandle means
// closed: descriptor 0 is stored as 1 and comes back as 0.
static int Fd(void* handle) { return int(intptr_t(handle)) - 1; }
static void* ToHandle(int fd) { return fd < 0 ? _null : reinterpret_cast<void*>(intptr_t(fd) + 1); }

// open succeeds on a directory when only reading is asked for, so fstat checks the descriptor and
// a directory counts as a failure. O_CLOEXEC keeps the descriptor out of programs this process
// starts; 0644 matters only with O_CREAT and is cut further by the umask.
static int OpenFd(const _char* path, int flags) {
  std::string p = SysPath(path);
  int fd = ::open(p.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool File::Create(const _char* path) {
  Close();
  if (FilePlatform::VolumeReadOnly()) return false;
  WString directory = GetDirectory(path);
  if (!directory.Empty()) CreateDirectoryTree(directory);
  FilePlatform::ClearReadOnly(path);
  mHandle = ToHandle(OpenFd(path, O_RDWR | O_CREAT | O_TRUNC));
  return IsOpen();
}

bool File::OpenRead(const _char* path) {
  Close();
  mHandle = ToHandle(OpenFd(path, O_RDONLY));
  return IsOpen();
}

bool File::OpenUpdate(const _char* path) {
  Close();
  if (FilePlatform::VolumeReadOnly()) return false;
  FilePlatform::ClearReadOnly(path);
  mHandle = ToHandle(OpenFd(path, O_RDWR));
  return IsOpen();
}

bool File::OpenUpdateExclusive(const _char* path, _dword waitMs, bool& inUse) {
  inUse = false;
  if (!OpenUpdate(path)) return false;
  // flock belongs to this open file, so another open of the same file in
  // this process is a second writer too, and a killed writer lets go.
  const _qword start = GetTicks();
  for (;;) {
    // LOCK_NB makes a held lock return at once, so the wait can be bounded here. With waitMs 0
    // there is one try; with 50 the tries come about 0, 20, 40 and 60 ms after the start, the last
    // one after the limit has passed.
    if (flock(Fd(mHandle), LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    // A file system without locks: the file is still ours to write.
    if (errno != EWOULDBLOCK) return true;
    if (TicksToMs(start, GetTicks()) >= double(waitMs)) break;
    SleepMs(20);
  }
  Close();
  inUse = true;
  errno = EWOULDBLOCK;
  return false;
}

bool File::OpenWrite(const _char* path) {
  Close();
  mHandle = ToHandle(OpenFd(path, O_WRONLY));
  return IsOpen();
}

void File::Close() {
  if (mHandle) ::close(Fd(mHandle));
  mHandle = _null;
}

_qword File::GetSize() const {
  struct stat st;
  if (!mHandle || fstat(Fd(mHandle), &st) != 0) return 0;
  return _qword(st.st_size);
}

bool File::Seek(_qword position) {
  return mHandle && lseek(Fd(mHandle), off_t(position), SEEK_SET) == off_t(position);
}

_qword File::Tell() const {
  if (!mHandle) return 0;
  off_t p = lseek(Fd(mHandle), 0, SEEK_CUR);
  return p < 0 ? 0 : _qword(p);
}

bool File::SetLength(_qword length) {
  if (!mHandle) return false;
  _qword previous = Tell(), size = GetSize();
  // Only growth takes from the simulated space: going from 100 to 260 bytes asks for 160,
  // shrinking asks for nothing. It is asked before ftruncate so that a refusal leaves the file as
  // it was.
  if (length > size && FilePlatform::TakeSpace(length - size) < length - size) return false;
  if (ftruncate(Fd(mHandle), off_t(length)) != 0) return false;
  return Seek(previous);
}

// The system may return fewer bytes than asked, so the loop goes on until count is reached or
// nothing more comes. The result depends on the read argument: with 4 bytes left and 10 asked for,
// a caller who passes it gets true and 4, one who passes null gets false.
bool File::Read(void* buffer, _dword count, _dword* read) {
  if (read) *read = 0;
  if (!mHandle) return false;
  if (count == 0) return true;
  if (!ZASSERT(buffer != _null)) return false;
  _dword done = 0;
  while (done < count) {
    ssize_t n = ::read(Fd(mHandle), static_cast<char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += _dword(n);
  }
  if (read) {
    *read = done;
    return true;
  }
  return done == count;
}

bool File::Write(const void* buffer, _dword count, _dword* written) {
  if (written) *written = 0;
  if (!mHandle) return false;
  if (count == 0) return true;
  if (!ZASSERT(buffer != _null)) return false;
  // With 30 bytes left on a limited disk and 100 asked for, room is 30: the loop writes those 30,
  // and the call reports 30 and fails, as on a disk that fills up midway.
  const _dword room = _dword(FilePlatform::TakeSpace(count));
  _dword done = 0;
  while (done < room) {
    ssize_t n = ::write(Fd(mHandle), static_cast<const char*>(buffer) + done, room - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += _dword(n);
  }
  if (room < count) {  // the volume is full
    if (written) *written = done;
    return false;
  }
  if (written) {
    *written = done;
    return done == count || done > 0;
  }
  return done == count;
}

bool File::Flush() { return mHandle && fsync(Fd(mHandle)) == 0; }

namespace FilePlatform {

// stat follows links: a link to a directory is kDirectory and a link whose target is gone is
// kMissing. Devices and pipes count as kFile.
Kind PathKind(const _char* path) {
  struct stat st;
  if (stat(SysPath(path).c_str(), &st) != 0) return kMissing;
  return S_ISDIR(st.st_mode) ? kDirectory : kFile;
}

// "Read-only" is the owner's missing write permission.
void ClearReadOnly(const _char* path) {
  std::string p = SysPath(path);
  struct stat st;
  if (stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !(st.st_mode & S_IWUSR))
    chmod(p.c_str(), st.st_mode | S_IWUSR);
}

void SetNormalAttributes(const _char* path, bool directory) {
  std::string p = SysPath(path);
  struct stat st;
  // A directory also needs its read and search bits before its entries can be listed and removed.
  if (stat(p.c_str(), &st) == 0) chmod(p.c_str(), st.st_mode | S_IWUSR | (directory ? S_IXUSR | S_IRUSR : 0));
}

bool CreateOneDirectory(const _char* path) {
  if (VolumeReadOnly()) return PathKind(path) == kDirectory;
  // An existing directory counts as success, so it does not matter if another process makes it
  // first.
  return mkdir(SysPath(path).c_str(), 0755) == 0 || PathKind(path) == kDirectory;
}
bool RemoveOneDirectory(const _char* path) { return !VolumeReadOnly() && rmdir(SysPath(path).c_str()) == 0; }
bool DeleteOneFile(const _char* path) {
  return !VolumeReadOnly() && PathKind(path) == kFile && unlink(SysPath(path).c_str()) == 0;
}

bool CopyOneFile(const _char* source, const _char* target) {
  if (VolumeReadOnly()) return false;
  int in = OpenFd(source, O_RDONLY);
  if (in < 0) return false;
  int out = ::open(SysPath(target).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    ::close(in);
    return false;
  }
  char buffer[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) { ok = false; break; }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buffer + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) { ok = false; break; }
      done += w;
    }
    if (!ok) break;
  }
  ::close(in);
  // Some file systems report a failed write only on close, so its result counts towards the copy.
  if (::close(out) != 0) ok = false;
  return ok;
}

bool MoveReplace(const _char* source, const _char* target) {
  if (VolumeReadOnly()) return false;
  std::string t = SysPath(target);
  if (rename(SysPath(source).c_str(), t.c_str()) != 0) return false;
  // Make the new name durable too.
  size_t slash = t.rfind('/');
  // The directory that holds the name is what must be synced: "/a" gives "/", "a/b" gives "a" and
  // a bare "a" gives ".".
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : t.substr(0, slash));
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    ::close(fd);
  }
  // The rename has already taken effect, so a directory that cannot be opened or synced does not
  // turn it into a failure.
  return true;
}

bool ListDirectory(const _char* directory, VisitRoutine visit, void* user) {
  std::string d = SysPath(directory);
  DIR* dir = opendir(d.empty() ? "." : d.c_str());
  if (!dir) return false;
  while (struct dirent* e = readdir(dir)) {
    bool isDirectory;
    // Some file systems leave the type unknown, and a link shows only that it is a link; stat
    // settles both by looking at what the name leads to. A dangling link counts as no directory.
    if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      struct stat st;
      isDirectory = stat((d + "/" + e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    } else {
      isDirectory = e->d_type == DT_DIR;
    }
    visit(FromUtf8(e->d_name), isDirectory, user);
  }
  closedir(dir);
  return true;
}

WString CurrentDirectory() {
  char buffer[PATH_MAX];
  if (!getcwd(buffer, sizeof buffer)) return WString();
  WString s = FromUtf8(buffer);
  s.Replace(u'/', u'\\');
  return s;
}

bool ChangeDirectory(const _char* path) { return path && path[0] && chdir(SysPath(path).c_str()) == 0; }

OutputKind ResolveOutputPath(const _char* path, WString& final) {
  std::string p = SysPath(path);
  final = path;
  // What the path ends at, links followed; devices and pipes (also behind
  // links such as /dev/stdout, whose targets are no real paths) are opened
  // by the name given.
  struct stat at;
  if (stat(p.c_str(), &at) == 0) {
    if (S_ISDIR(at.st_mode)) return kOutputDirectory;
    if (!S_ISREG(at.st_mode)) return kOutputOther;
  } else if (errno == ELOOP) {
    return kOutputOther;  // opening it says why
  }
  // A regular file or nothing yet: the file the links end at is replaced or created.
  OutputKind kind = kOutputOther;
  // Follows the links by hand, as stat gives no path and a missing target has to be named too. The
  // bound of 40 ends a chain that keeps turning, and kind then stays kOutputOther.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) {
      kind = kOutputMissing;
      break;
    }
    if (!S_ISLNK(st.st_mode)) {
      kind = S_ISREG(st.st_mode) ? kOutputFile : S_ISDIR(st.st_mode) ? kOutputDirectory : kOutputOther;
      break;
    }
    // Links in /proc can report size 0, so the buffer falls back to PATH_MAX. readlink adds no
    // terminator, hence the resize to n.
    std::string target(size_t(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
    ssize_t n = readlink(p.c_str(), &target[0], target.size());
    if (n <= 0) break;
    target.resize(size_t(n));
    size_t slash = p.rfind('/');
    // A relative target is taken from the link's own directory: "out/log" pointing to "log.1"
    // becomes "out/log.1".
    if (target[0] != '/' && slash != std::string::npos) target = p.substr(0, slash + 1) + target;
    p = target;
  }
  final = FromUtf8(p.c_str());
  return kind;
}

int CurrentError() { return errno; }
void RestoreError(int error) { errno = error; }
WString ErrorText(int error) {
  char buffer[256];
  // The GNU strerror_r returns its text, the POSIX one fills the buffer.
  auto text = [&](auto result) -> const char* {
    // The choice has to be made at compile time, since the int of the POSIX form could not be
    // returned as text.
    if constexpr (std::is_same<decltype(result), char*>::value) return result;
    else return result == 0 ? buffer : "unknown error";
  };
  return FromUtf8(text(strerror_r(error, buffer, sizeof buffer)));
}

_qword FreeSpace(const _char* path) {
  struct statvfs st;
  if (statvfs(SysPath(path).c_str(), &st) != 0) return 0;
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize; the cast comes first
  // so that the product is formed as a _qword. 0 stands for a failed query as well as a full disk.
  return _qword(st.f_bavail) * st.f_frsize;
}

}  // namespace FilePlatform
}  // namespace Zarvo
