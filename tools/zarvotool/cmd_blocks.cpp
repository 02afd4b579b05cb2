// digest, pack and unpack: what operators need to publish loader packages.
#include <cstring>

#include "command.h"
#include "core/compress.h"
#include "core/digest.h"
#include "core/file.h"
#include "core/format.h"
#include "core/log.h"
#include "core/system.h"

using namespace Zarvo;

namespace ZarvoTool {
namespace {

// The codec's last log line becomes part of the one-line reason.
std::string sLastLog;
void KeepLast(const _char* text, void*, bool) { sLastLog = Text(text); }
void QuietLog() {
  Log().mTrace.mWrite = KeepLast;
  Log().mError.mWrite = KeepLast;
  Log().mTimestamp = false;
}
std::string Why() { return sLastLog.empty() ? std::string() : ": " + sLastLog; }

int Digest(int argc, char** argv) {
  if (argc < 1) return Usage("digest");
  int status = 0;
  for (int i = 0; i < argc; ++i) {
    // A file that cannot be opened or read through gives the zero digest.
    Zarvo::Digest d = FileMd5(Path(argv[i]));
    if (d.IsZero()) {
      status = Fail(std::string("cannot read ") + argv[i]);
      continue;
    }
    Out(Text(DigestToText(d)) + "  " + argv[i]);
  }
  return status;
}

int Pack(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[0], "--zlib") != 0 && std::strcmp(argv[0], "--lzma") != 0)) return Usage("pack");
  QuietLog();
  FileData data;
  if (!ReadFileData(data, Path(argv[1]))) return Fail(std::string("cannot read ") + argv[1]);
  if (!Compress(data, std::strcmp(argv[0], "--lzma") == 0)) return Fail("compression failed" + Why());
  if (!ReplaceFileAtomic(data.Bytes(), Path(argv[2]), data.Length()))
    return Fail(std::string("cannot write ") + argv[2]);
  return 0;
}

bool ReadFrom(void* context, void* buffer, _dword& count) {
  return static_cast<File*>(context)->Read(buffer, count, &count);
}
bool WriteTo(void* context, void* buffer, _dword& count) { return static_cast<File*>(context)->Write(buffer, count); }

int Unpack(int argc, char** argv) {
  if (argc != 2) return Usage("unpack");
  QuietLog();
  WString in = Path(argv[0]), out = Path(argv[1]);
  File source;
  if (!source.OpenRead(in)) return Fail(std::string("cannot read ") + argv[0]);
  WString temp = Format(u"%ls.%x.part", out, GetProcessId());
  if (!IsCompressedFile(in)) {
    source.Close();
    if (!CopyFileTo(in, temp) || !RenameOver(temp, out)) {
      DeleteFileForced(temp);
      return Fail(std::string("cannot write ") + argv[1]);
    }
    return 0;
  }
  bool ok;
  {
    File target;
    if (!target.Create(temp)) return Fail(std::string("cannot write ") + argv[1]);
    ok = DecompressStream(ReadFrom, &source, WriteTo, &target) && target.Flush();
  }
  if (!ok) {
    DeleteFileForced(temp);
    return Fail(std::string("cannot unpack ") + argv[0] + Why());
  }
  if (!RenameOver(temp, out)) {
    DeleteFileForced(temp);
    return Fail(std::string("cannot write ") + argv[1]);
  }
  return 0;
}

}  // namespace

ZARVOTOOL_COMMAND(kDigest, "digest", "digest FILE...", Digest);
ZARVOTOOL_COMMAND(kPack, "pack", "pack --zlib|--lzma IN OUT", Pack);
ZARVOTOOL_COMMAND(kUnpack, "unpack", "unpack IN OUT", Unpack);

}  // namespace ZarvoTool
