/*
 * Computes MD5 digests of buffers and files, converts them to and from text, and hashes names
 * without regard to ASCII case. Md5 and FileMd5 both go through Md5Continue, which runs whole
 * blocks through Md5Blocks and pads the message at its last chunk. Between chunks a Digest carries
 * the raw running state, so it is not yet a digest of anything. The name hashes are independent of
 * MD5; MakeNameKey bundles the three of them.
 */
#include "digest.h"

#include <cstring>

#include "file.h"
#include "format.h"
#include "strings.h"

namespace Zarvo {

namespace {

// c must lie in 1 to 31, since a shift by 32 is undefined; the steps below use 4 to 23.
inline _dword Rotl(_dword x, int c) { return (x << c) | (x >> (32 - c)); }
// memcpy because p may sit at any address, as a caller's buffer need not be aligned.
inline _dword LoadLe(const _byte* p) {
  _dword v;
  std::memcpy(&v, p, 4);  // little-endian hosts only (x86)
  return v;
}

// The message word and constant are added first so that sum does not wait
// for the round function; G is written with an addition for the same reason.
#define MD5_STEP(f, a, b, c, d, x, t, s) \
  a += (x) + (t);                        \
  a += f(b, c, d);                       \
  a = Rotl(a, s) + b;
// Takes y's bit where x has a 1 and z's bit where it has a 0, with one operation fewer than the
// textbook form.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
// One term has bits only where z is 1, the other only where z is 0, so the addition never carries
// and equals an OR.
#define MD5_G(x, y, z) (((x) & (z)) + ((y) & ~(z)))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))

// Reads blocks * 64 bytes from p and updates state in place. With zero blocks p is not read and
// state stays as it was.
void Md5Blocks(_dword state[4], const _byte* p, size_t blocks) {
  _dword a = state[0], b = state[1], c = state[2], d = state[3];
  for (; blocks; --blocks, p += 64) {
    _dword x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLe(p + 4 * i);
    // The values from before the block, added back after its 64 steps.
    _dword sa = a, sb = b, sc = c, sd = d;
    // Instead of moving values between registers, each step names them in rotated order. The four
    // rounds of 16 steps take the words in different orders: 0, 1, 2; then 1, 6, 11; then 5, 8,
    // 11; then 0, 7, 14, and so on modulo 16.
    MD5_STEP(MD5_F, a, b, c, d, x[0], 0xd76aa478, 7) MD5_STEP(MD5_F, d, a, b, c, x[1], 0xe8c7b756, 12)
    MD5_STEP(MD5_F, c, d, a, b, x[2], 0x242070db, 17) MD5_STEP(MD5_F, b, c, d, a, x[3], 0xc1bdceee, 22)
    MD5_STEP(MD5_F, a, b, c, d, x[4], 0xf57c0faf, 7) MD5_STEP(MD5_F, d, a, b, c, x[5], 0x4787c62a, 12)
    MD5_STEP(MD5_F, c, d, a, b, x[6], 0xa8304613, 17) MD5_STEP(MD5_F, b, c, d, a, x[7], 0xfd469501, 22)
    MD5_STEP(MD5_F, a, b, c, d, x[8], 0x698098d8, 7) MD5_STEP(MD5_F, d, a, b, c, x[9], 0x8b44f7af, 12)
    MD5_STEP(MD5_F, c, d, a, b, x[10], 0xffff5bb1, 17) MD5_STEP(MD5_F, b, c, d, a, x[11], 0x895cd7be, 22)
    MD5_STEP(MD5_F, a, b, c, d, x[12], 0x6b901122, 7) MD5_STEP(MD5_F, d, a, b, c, x[13], 0xfd987193, 12)
    MD5_STEP(MD5_F, c, d, a, b, x[14], 0xa679438e, 17) MD5_STEP(MD5_F, b, c, d, a, x[15], 0x49b40821, 22)
    MD5_STEP(MD5_G, a, b, c, d, x[1], 0xf61e2562, 5) MD5_STEP(MD5_G, d, a, b, c, x[6], 0xc040b340, 9)
    MD5_STEP(MD5_G, c, d, a, b, x[11], 0x265e5a51, 14) MD5_STEP(MD5_G, b, c, d, a, x[0], 0xe9b6c7aa, 20)
    MD5_STEP(MD5_G, a, b, c, d, x[5], 0xd62f105d, 5) MD5_STEP(MD5_G, d, a, b, c, x[10], 0x02441453, 9)
    MD5_STEP(MD5_G, c, d, a, b, x[15], 0xd8a1e681, 14) MD5_STEP(MD5_G, b, c, d, a, x[4], 0xe7d3fbc8, 20)
    MD5_STEP(MD5_G, a, b, c, d, x[9], 0x21e1cde6, 5) MD5_STEP(MD5_G, d, a, b, c, x[14], 0xc33707d6, 9)
    MD5_STEP(MD5_G, c, d, a, b, x[3], 0xf4d50d87, 14) MD5_STEP(MD5_G, b, c, d, a, x[8], 0x455a14ed, 20)
    MD5_STEP(MD5_G, a, b, c, d, x[13], 0xa9e3e905, 5) MD5_STEP(MD5_G, d, a, b, c, x[2], 0xfcefa3f8, 9)
    MD5_STEP(MD5_G, c, d, a, b, x[7], 0x676f02d9, 14) MD5_STEP(MD5_G, b, c, d, a, x[12], 0x8d2a4c8a, 20)
    MD5_STEP(MD5_H, a, b, c, d, x[5], 0xfffa3942, 4) MD5_STEP(MD5_H, d, a, b, c, x[8], 0x8771f681, 11)
    MD5_STEP(MD5_H, c, d, a, b, x[11], 0x6d9d6122, 16) MD5_STEP(MD5_H, b, c, d, a, x[14], 0xfde5380c, 23)
    MD5_STEP(MD5_H, a, b, c, d, x[1], 0xa4beea44, 4) MD5_STEP(MD5_H, d, a, b, c, x[4], 0x4bdecfa9, 11)
    MD5_STEP(MD5_H, c, d, a, b, x[7], 0xf6bb4b60, 16) MD5_STEP(MD5_H, b, c, d, a, x[10], 0xbebfbc70, 23)
    MD5_STEP(MD5_H, a, b, c, d, x[13], 0x289b7ec6, 4) MD5_STEP(MD5_H, d, a, b, c, x[0], 0xeaa127fa, 11)
    MD5_STEP(MD5_H, c, d, a, b, x[3], 0xd4ef3085, 16) MD5_STEP(MD5_H, b, c, d, a, x[6], 0x04881d05, 23)
    MD5_STEP(MD5_H, a, b, c, d, x[9], 0xd9d4d039, 4) MD5_STEP(MD5_H, d, a, b, c, x[12], 0xe6db99e5, 11)
    MD5_STEP(MD5_H, c, d, a, b, x[15], 0x1fa27cf8, 16) MD5_STEP(MD5_H, b, c, d, a, x[2], 0xc4ac5665, 23)
    MD5_STEP(MD5_I, a, b, c, d, x[0], 0xf4292244, 6) MD5_STEP(MD5_I, d, a, b, c, x[7], 0x432aff97, 10)
    MD5_STEP(MD5_I, c, d, a, b, x[14], 0xab9423a7, 15) MD5_STEP(MD5_I, b, c, d, a, x[5], 0xfc93a039, 21)
    MD5_STEP(MD5_I, a, b, c, d, x[12], 0x655b59c3, 6) MD5_STEP(MD5_I, d, a, b, c, x[3], 0x8f0ccc92, 10)
    MD5_STEP(MD5_I, c, d, a, b, x[10], 0xffeff47d, 15) MD5_STEP(MD5_I, b, c, d, a, x[1], 0x85845dd1, 21)
    MD5_STEP(MD5_I, a, b, c, d, x[8], 0x6fa87e4f, 6) MD5_STEP(MD5_I, d, a, b, c, x[15], 0xfe2ce6e0, 10)
    MD5_STEP(MD5_I, c, d, a, b, x[6], 0xa3014314, 15) MD5_STEP(MD5_I, b, c, d, a, x[13], 0x4e0811a1, 21)
    MD5_STEP(MD5_I, a, b, c, d, x[4], 0xf7537e82, 6) MD5_STEP(MD5_I, d, a, b, c, x[11], 0xbd3af235, 10)
    MD5_STEP(MD5_I, c, d, a, b, x[2], 0x2ad7d2bb, 15) MD5_STEP(MD5_I, b, c, d, a, x[9], 0xeb86d391, 21)
    a += sa; b += sb; c += sc; d += sd;
  }
  state[0] = a; state[1] = b; state[2] = c; state[3] = d;
}

}  // namespace

Digest Md5Continue(const Digest& sofar, const void* bytes, size_t length, _qword processed, _qword totalLength) {
  _dword state[4] = {sofar.mA, sofar.mB, sofar.mC, sofar.mD};
  // The first chunk starts from MD5's fixed initial state and ignores sofar.
  if (processed == 0) {
    state[0] = 0x67452301; state[1] = 0xEFCDAB89; state[2] = 0x98BADCFE; state[3] = 0x10325476;
  }
  const _byte* p = static_cast<const _byte*>(bytes);
  // Bytes past the last whole block are used only by the final-chunk branch below; in an earlier
  // chunk they would drop out of the digest, hence the multiple-of-64 rule.
  size_t blocks = length / 64;
  Md5Blocks(state, p, blocks);
  if (processed + length >= totalLength) {
    // The last chunk: the tail, 0x80, zeros and the bit length.
    _byte tail[128] = {0};
    size_t rest = length - blocks * 64;
    if (rest) std::memcpy(tail, p + blocks * 64, rest);
    tail[rest] = 0x80;
    // The 0x80 byte and the 8-byte length need nine bytes: a rest of 55 just fits in one block,
    // while 56 needs a second.
    size_t padded = rest < 56 ? 64 : 128;
    _qword bits = totalLength * 8;
    // The length goes in lowest byte first: a 3-byte message has 24 bits, so tail[56] is 0x18 and
    // the other seven are 0.
    for (int i = 0; i < 8; ++i) tail[padded - 8 + i] = _byte(bits >> (8 * i));
    Md5Blocks(state, tail, padded / 64);
  }
  Digest d;
  d.mA = state[0]; d.mB = state[1]; d.mC = state[2]; d.mD = state[3];
  return d;
}

// One call is both first and last chunk. A null pointer will do when length is 0, as nothing is
// then read.
Digest Md5(const void* bytes, size_t length) { return Md5Continue(Digest(), bytes, length, 0, length); }

// Returns the zero digest when the file cannot be opened or read, memory runs out, or the size
// changes during reading; callers can test for that with IsZero.
Digest FileMd5(const _char* path) {
  File file;
  if (!file.OpenRead(path)) return Digest();
  // Taken once up front, because Md5Continue needs the total to know which chunk gets the padding.
  _qword size = file.GetSize();
  static const _dword kChunk = 65536;
  _byte* buffer = static_cast<_byte*>(Alloc(kChunk));
  if (!buffer) return Digest();
  Digest running;
  _qword done = 0;
  bool changed = false;
  for (;;) {
    _dword n = 0;
    if (!file.Read(buffer, kChunk, &n)) {
      Free(buffer);
      return Digest();
    }
    if (n == 0) break;
    // Every chunk but the last must fill whole MD5 blocks; a file that grows
    // or shrinks while we read cannot be digested as one message.
    if (done + n > size || (done + n < size && n % 64 != 0)) {
      changed = true;
      break;
    }
    running = Md5Continue(running, buffer, n, done, size);
    done += n;
  }
  Free(buffer);
  // Also catches a file that ended early on a block boundary, where running was never padded.
  if (changed || (done != 0 && done != size)) return Digest();
  // With nothing read the loop never called Md5Continue, so the empty message's digest is made
  // here.
  if (done == 0) return Md5(_null, 0);
  return running;
}

// This is the usual MD5 text with its 16 bytes reversed: the empty message gives
// 7e42f8ec980980e904b2008fd98c1dd4, not d41d8cd98f00b204e9800998ecf8427e.
WString DigestToText(const Digest& d) { return Format(u"%.8x%.8x%.8x%.8x", d.mD, d.mC, d.mB, d.mA); }

// Cuts the text into groups of eight from the right, so short text fills the low words: ten
// characters put the last eight in A and the first two in B, leaving C and D zero. Past 32
// characters only the first 32 count.
Digest TextToDigest(const _char* text) {
  WString t(text);
  if (t.Length() > 32) t = t.Left(32);
  _dword words[4] = {0, 0, 0, 0};  // A, B, C, D from the right
  _dword end = t.Length();
  for (int i = 0; i < 4 && end > 0; ++i) {
    _dword start = end >= 8 ? end - 8 : 0;
    words[i] = ParseHex(t.SubString(start, end - start));
    end = start;
  }
  Digest d;
  d.mA = words[0]; d.mB = words[1]; d.mC = words[2]; d.mD = words[3];
  return d;
}

WString WordToText(_dword value) { return Format(u"%.8x", value); }

_dword NameHash(const _char* name) {
  _dword s1 = 0x7FED7FED, s2 = 0xEEEEEEEE;
  for (const _char* p = name; p && *p; ++p) {
    _dword c = AsciiUpper(*p);
    s1 = (s1 + s2) ^ c;
    // Uses the s1 just computed, so the two lines cannot change places. A null or empty name
    // returns the starting s1.
    s2 = c + s1 + s2 + (s2 << 5) + 3;
  }
  return s1;
}

// Wraps modulo 2^32; "AB" gives 65 * 31 + 66 = 2081.
_dword NameHash2(const _char* name) {
  _dword h = 0;
  for (const _char* p = name; p && *p; ++p) h = h * 31 + AsciiUpper(*p);
  return h;
}

_dword NameLaneSum(const _char* name) {
  _dword lanes[4] = {0, 0, 0, 0};
  _dword i = 0;
  for (const _char* p = name; p && *p; ++p, ++i) lanes[i % 4] += AsciiUpper(*p) & 0xFF;
  // Lanes are not cut to eight bits: a sum above 255 also sets bits in the next lane's byte, and
  // that is part of the hash. In "ABCDE" lane 0 holds 65 + 69 = 134.
  return lanes[0] | (lanes[1] << 8) | (lanes[2] << 16) | (lanes[3] << 24);
}

// Equality of keys compares all three hashes, so names that collide in one of them still differ as
// keys.
NameKey MakeNameKey(const _char* name) {
  NameKey k;
  k.mHash1 = NameHash(name);
  k.mHash2 = NameHash2(name);
  k.mHash3 = NameLaneSum(name);
  return k;
}

}  // namespace Zarvo
