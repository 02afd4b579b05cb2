// The POSIX build runs no downloaded code: nothing it holds is signed, and
// the digest comes from the held descriptor.
#include <fcntl.h>
#include <unistd.h>

#include "log.h"
#include "shell.h"
#include "strings.h"
#include "trust.h"

namespace Zarvo {


bool HeldFile::Open(const _char* path) {
  Close();
  mPath = path ? path : u"";
  mFinalPath = mPath;
  std::string system = ToUtf8(mPath);
  for (char& c : system)
    if (c == '\\') c = '/';
  int fd = open(system.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    mFailure = TrustVerdict::NotHeld;
    Trace(u"[FG] %ls cannot be held unchanged", mPath);
    return false;
  }
  // Stored as descriptor plus one, since descriptor 0 is valid but would read as null, meaning not
  // open: 0 is kept as 1, 3 as 4. Close and Examine subtract the one again.
  mHandle = reinterpret_cast<void*>(intptr_t(fd) + 1);
  return true;
}

void HeldFile::Close() {
  if (mHandle) close(int(reinterpret_cast<intptr_t>(mHandle) - 1));
  mHandle = _null;
}

FileExamination HeldFile::Examine(bool withDigest) {
  FileExamination found;
  found.verifyResult = kTrustNoSignature;
  if (!mHandle || !withDigest) return found;
  int fd = int(reinterpret_cast<intptr_t>(mHandle) - 1);
  // The end offset gives the size; going back to 0 lets a repeated call hash from the first byte.
  off_t size = lseek(fd, 0, SEEK_END);
  if (size < 0 || lseek(fd, 0, SEEK_SET) != 0) return found;
  _byte* bytes = static_cast<_byte*>(Alloc(size ? _dword(size) : 1));
  if (!bytes) return found;
  off_t got = 0;
  // A read may return less than asked, so it repeats; an error or early end leaves got short and
  // md5 at its default.
  while (got < size) {
    ssize_t n = read(fd, bytes + got, size_t(size - got));
    if (n <= 0) break;
    got += n;
  }
  if (got == size) found.md5 = Md5(bytes, size_t(size));
  Free(bytes);
  return found;
}

}  // namespace Zarvo
