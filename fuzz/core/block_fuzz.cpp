// Arbitrary bytes as a compressed block, in memory and as a stream. With the
// block header forced on, every input reaches the codecs.
#include <cstring>

#include "core/compress.h"
#include "core/log.h"

using namespace Zarvo;

namespace {
struct Source {
  const _byte* mBytes;
  size_t mLength;
  size_t mPos;
  size_t mStep;
};
bool Read(void* c, void* buffer, _dword& count) {
  Source* s = static_cast<Source*>(c);
  size_t n = s->mLength - s->mPos;
  if (n > count) n = count;
  if (n > s->mStep) n = s->mStep;
  std::memcpy(buffer, s->mBytes + s->mPos, n);
  s->mPos += n;
  count = _dword(n);
  return true;
}
bool Write(void* c, void*, _dword& count) {
  size_t* total = static_cast<size_t*>(c);
  *total += count;
  return *total < (64u << 20);  // a runaway stream stops here
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Log().mEnabled = false;
  if (size < 2) return 0;
  // First byte picks the method, the rest is the block (signature forced).
  bool lzma = data[0] & 1;
  std::string block(reinterpret_cast<const char*>(data + 1), size - 1);
  if (block.size() < 20) block.resize(20, '\0');
  static const unsigned char kSig[8] = {0xF7, 0xF4, 0xE4, 0xC8, 0xCA, 0xD7, 0xD5, 0xC2};
  std::memcpy(&block[0], kSig, 8);
  block[15] = lzma ? 0 : char(0xC2);
  if (lzma) block[8] = char(_byte(block[8]) % 225);  // valid lc/lp/pb so decoding starts
  // Keep claimed sizes modest so the fuzzer spends its time decoding.
  block[19] = 0;
  block[18] = char(_byte(block[18]) & 0x3F);

  FileData d;
  d.Assign(block.data(), _dword(block.size()));
  std::string before = block;
  if (!Decompress(d)) {
    if (d.Length() != before.size() || std::memcmp(d.Bytes(), before.data(), before.size()) != 0) __builtin_trap();
  }
  Source s{reinterpret_cast<const _byte*>(block.data()), block.size(), 0, size_t(1 + (data[0] >> 1))};
  size_t total = 0;
  DecompressStream(Read, &s, Write, &total);
  return 0;
}
