/*
 * Reads a command's whole input and writes its output, printing one line and setting a status of 1
 * on failure. An Output is used in the order Open, writes, Commit. Open settles whether the target
 * may be replaced before a replacement is begun, and a failed write abandons it.
 */
#include "files.h"

#include "command.h"

using namespace Zarvo;

namespace ZarvoTool {

static std::string SystemReason() { return Text(LastSystemErrorText()); }

bool ReadInput(const std::string& name, FileData& data, int& status) {
  if (DirectoryExists(Path(name))) {
    status = Fail("cannot read " + name + ": it is a directory");
    return false;
  }
  File file;
  if (!file.OpenRead(Path(name))) {
    status = Fail("cannot read " + name + ": " + SystemReason());
    return false;
  }
  // Checked before ReadAll so that an oversized file is never loaded; 2147483647 bytes pass and
  // one more is refused.
  if (file.GetSize() >= 0x80000000ull) {
    status = Fail("cannot read " + name + ": it is 2 GiB or larger, too large for the format");
    return false;
  }
  if (!file.ReadAll(data)) {
    status = Fail("cannot read " + name + ": " + SystemReason());
    return false;
  }
  return true;
}

bool Output::Open(const std::string& name, bool force, int& status) {
  mName = name;
  WString final;
  switch (ResolveOutput(Path(name), final)) {
    case kOutputDirectory:
      status = Fail("cannot write " + name + ": it is a directory");
      return false;
    case kOutputFile:
      if (!force) {
        status = Fail(name + " already exists; -f (--force) replaces it");
        return false;
      }
      break;
    default:
      break;
  }
  if (mOut.Begin(Path(name))) return true;
  status = Fail("cannot write " + name + ": " + SystemReason());
  return false;
}

bool Output::Write(const void* bytes, _dword count, int& status) {
  // An empty write succeeds without touching the file.
  if (count == 0 || mOut.Output().Write(bytes, count)) return true;
  status = WriteFailed();
  return false;
}

int Output::WriteFailed() {
  // The reason is taken first, because Abandon could change the system's last error.
  std::string reason = SystemReason();
  mOut.Abandon();
  return Fail("cannot write " + mName + ": " + reason);
}

bool Output::Commit(int& status) {
  if (mOut.Commit()) return true;
  status = Fail("cannot write " + mName + ": " + SystemReason());
  return false;
}

}  // namespace ZarvoTool
