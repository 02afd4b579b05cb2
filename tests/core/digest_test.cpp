// MD5 digests, their text form and the name hashes.
#include <gtest/gtest.h>

#include <string>

#include "core/digest.h"
#include "core/file.h"
#include "test_util.h"

using namespace Zarvo;
using ZarvoTest::U8;

namespace {

// The usual hex digest, byte for byte reversed: the engine's text form.
std::string Reversed(const std::string& hex) {
  // Walks back from the end two characters at a time, so "7160b8" gives "b86071". The index is
  // unsigned, so the loop ends below 2 and does not count past zero.
  std::string out;
  for (size_t i = hex.size(); i >= 2; i -= 2) out += hex.substr(i - 2, 2);
  return out;
}

// Byte i is (i * mul + add) % 256, so 7 and 3 give 3, 10, 17 and so on. The same arguments give
// the same bytes, which lets the tests compare with fixed digests.
std::string Pattern(size_t n, int mul, int add) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char((i * mul + add) % 256);
  return s;
}

}  // namespace

TEST(Digest, Rfc1321AroundBlockBoundaries) {
  EXPECT_EQ(U8(DigestToText(Md5("", 0))), "7e42f8ec980980e904b2008fd98c1dd4");
  // MD5 pads with one byte of 0x80 and eight bytes of length. 55 + 1 + 8 fills one block of 64
  // exactly, while 56 needs a second block; 63, 64 and 65 straddle the block size itself.
  struct Case {
    size_t length;
    const char* md5;
  } cases[] = {
      {55, "52c0e574e1198de5fe3f8f11440dcb1b"}, {56, "46c9907fc908ee68b1e7b8e71286a518"},
      {63, "a62f6d59e837867693f042f5b8f5a236"}, {64, "7160b8fb5e9e4023d549c3971fbaeead"},
      {65, "70bd662e7aefbda85a0f7244167b7897"},
  };
  for (const Case& c : cases) {
    std::string input = Pattern(c.length, 7, 3);
    EXPECT_EQ(U8(DigestToText(Md5(input.data(), input.size()))), Reversed(c.md5)) << c.length;
  }
}

TEST(Digest, ChunkedEqualsWhole) {
  std::string input = Pattern(1000, 13, 1);
  Digest d;
  // After the data come its size, its offset and the total length. The first two sizes are
  // multiples of the 64-byte block; only the last piece, 768 + 232 = 1000, ends inside one.
  d = Md5Continue(d, input.data(), 128, 0, input.size());
  d = Md5Continue(d, input.data() + 128, 640, 128, input.size());
  d = Md5Continue(d, input.data() + 768, 232, 768, input.size());
  EXPECT_EQ(d, Md5(input.data(), input.size()));
}

TEST(Digest, FilesAroundTheReadWindow) {
  WString dir = ZarvoTest::ScratchDir();
  struct Case {
    size_t length;
    const char* md5;
  } cases[] = {{65536, "5efd02636fb52c7ff470eacc1074d6f7"}, {65537, "f4eb6520b99d6daa032bdaf40f86090d"}};
  for (const Case& c : cases) {
    WString path = dir + u"\\f.bin";
    ASSERT_TRUE(ZarvoTest::WriteBytes(path, Pattern(c.length, 31, 5)));
    EXPECT_EQ(U8(DigestToText(FileMd5(path))), Reversed(c.md5)) << c.length;
  }
  ASSERT_TRUE(ZarvoTest::WriteBytes(dir + u"\\empty", ""));
  EXPECT_EQ(U8(DigestToText(FileMd5(dir + u"\\empty"))), "7e42f8ec980980e904b2008fd98c1dd4");
  // A file that cannot be read gives the zero digest, which differs from the digest of an empty
  // file above.
  EXPECT_TRUE(FileMd5(dir + u"\\missing").IsZero());
}

TEST(Digest, TextForms) {
  // Short text counts as the low digits of the number: it lands in mA, and the text form pads it
  // with zeros to 32 digits.
  Digest d = TextToDigest(u"00abcd");
  EXPECT_EQ(d.mA, 0xabcdu);
  EXPECT_EQ(d.mB | d.mC | d.mD, 0u);
  EXPECT_EQ(U8(DigestToText(d)), "0000000000000000000000000000abcd");
  Digest full = TextToDigest(u"0123456789abcdefFEDCBA9876543210");
  EXPECT_EQ(full.mD, 0x01234567u);
  EXPECT_EQ(full.mC, 0x89abcdefu);
  EXPECT_EQ(full.mB, 0xfedcba98u);
  EXPECT_EQ(full.mA, 0x76543210u);
  EXPECT_EQ(U8(DigestToText(full)), "0123456789abcdeffedcba9876543210");
  EXPECT_EQ(U8(WordToText(0x1a)), "0000001a");
}

TEST(Digest, NameHashes) {
  struct Case {
    const _char* name;
    _dword h1, h2, h3;
  } cases[] = {
      {u"", 0x7FED7FED, 0, 0},
      {u"abc", 0x05dc025a, 0xfc42, 0x434241},
      {u"data\\bg.png", 0xcdb94935, 0x1161cd52, 0x6fe2d1f0},
      {u"\u4e2d\u6587zz", 0xd1d81776, 0x250691ba, 0x5a5a872d},
  };
  for (const Case& c : cases) {
    NameKey k = MakeNameKey(c.name);
    EXPECT_EQ(k.mHash1, c.h1) << U8(c.name);
    EXPECT_EQ(k.mHash2, c.h2) << U8(c.name);
    EXPECT_EQ(k.mHash3, c.h3) << U8(c.name);
  }
  // ASCII case is folded before hashing, but the pair below shows that letters outside ASCII are
  // hashed as they are.
  EXPECT_EQ(MakeNameKey(u"Abc"), MakeNameKey(u"aBC"));
  NameKey lower = MakeNameKey(u"\u00e4"), upper = MakeNameKey(u"\u00c4");
  EXPECT_NE(lower.mHash1, upper.mHash1);
  EXPECT_NE(lower.mHash2, upper.mHash2);
  EXPECT_NE(lower.mHash3, upper.mHash3);
}
