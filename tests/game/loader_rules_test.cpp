// The decisions of game loading: cache folder, hosts and addresses, stalls,
// the block list, game parameters, the plug-in-version mark, trust and the
// platform helper's message.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/strings.h"
#include "game/loader_rules.h"

using namespace Zarvo;

namespace {

std::string S(const WString& text) { return ToUtf8(text); }

// Free megabytes for the named drives, with -1 for the rest. The array is indexed from 'c', so
// letters must be lower case and not before 'c': 'f' lands in slot 3, 'z' in slot 23.
DriveSpace Space(std::initializer_list<std::pair<char, long long>> drives) {
  DriveSpace space;
  for (long long& mb : space.freeMB) mb = -1;
  for (auto& d : drives) space.freeMB[d.first - 'c'] = d.second;
  return space;
}

// Low byte first, whatever the host's byte order: 0x7FFFFFFF becomes FF FF FF 7F.
void PutWord(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += char(v >> (8 * i));
}

std::string DigestBytes(const Digest& d) {
  std::string out;
  PutWord(out, d.mA);
  PutWord(out, d.mB);
  PutWord(out, d.mC);
  PutWord(out, d.mD);
  return out;
}

// One block list entry: 16 digest bytes and, when message is not null, a count of UTF-16 units
// followed by two bytes for each unit. "Blocked build" has 13 units, so its entry takes 16 + 4 +
// 26 = 46 bytes. A null message writes no count at all, which differs from a count of zero.
std::string Record(const Digest& d, const std::u16string* message) {
  std::string out = DigestBytes(d);
  if (message) {
    PutWord(out, uint32_t(message->size()));
    for (char16_t c : *message) {
      out += char(c & 0xFF);
      out += char(c >> 8);
    }
  }
  return out;
}

// Borrows the string's buffer without copying, so the string must outlive the use of the pointer
// and stay unchanged meanwhile.
const _byte* B(const std::string& s) { return reinterpret_cast<const _byte*>(s.data()); }

}  // namespace

// Free space must exceed the size, and drives are tried in letter order: with f at 2000 and g at
// 5000, f wins although g has more room. Drive c stands for the profile folder P, which is also
// the fallback. With no drives and size 0, the -1 entries are still not greater than 0, so the
// fallback applies.
TEST(CacheFolder, ChoosesByFreeSpace) {
  struct Case {
    DriveSpace space;
    long long size;
    const char* folder;
  } cases[] = {
      {Space({{'c', 901}}), 900, "P\\zarvo\\game"},
      {Space({{'c', 900}, {'d', 901}}), 900, "d:\\zarvo\\game"},  // exactly the size is too small
      {Space({{'c', 10}, {'d', 10}, {'f', 2000}, {'g', 5000}}), 900, "f:\\zarvo\\game"},
      {Space({{'c', 10}, {'z', 2000}}), 900, "z:\\zarvo\\game"},
      {Space({{'c', 10}, {'d', 20}}), 900, "P\\zarvo\\game"},  // nothing qualifies: the profile
      {Space({}), 0, "P\\zarvo\\game"},
  };
  for (const Case& c : cases) EXPECT_EQ(S(ChooseCacheFolder(u"P", u"game", c.size, c.space)), c.folder);
}

TEST(CacheFolder, MarkerTextAndName) {
  // The leading blank, the line end and the closing backslash all go, so that a folder read from a
  // marker can be joined with a name.
  EXPECT_EQ(S(MarkedFolder(u" D:\\games\\x\\\r\n")), "D:\\games\\x");
  EXPECT_EQ(S(MarkedFolder(u"")), "");
  // What follows the last separator is the name, and the backslash, slash and colon all separate.
  EXPECT_EQ(S(AppFolderName(u"a\\b/c:game")), "game");
  EXPECT_EQ(S(AppFolderName(u"game")), "game");
}

TEST(LoaderDownload, HostAndAttemptAddress) {
  // The host ends at the first slash after the scheme; blanks and tabs around it are dropped, and
  // an address without a host gives an empty text.
  EXPECT_EQ(S(UrlHost(u"http://cdn.example.com/game/zarvo3d.lod")), "cdn.example.com");
  EXPECT_EQ(S(UrlHost(u"https:// \tcdn.example.com\t/x")), "cdn.example.com");
  EXPECT_EQ(S(UrlHost(u"")), "");
  EXPECT_EQ(S(UrlHost(u"http://")), "");

  Array<WString> hosts;
  hosts.Append(u"10.0.0.1");
  hosts.Append(u"");
  // The host name also appears in the path, which shows that the replacement covers each
  // occurrence and not just the one after the scheme. The address has a query already, yet the
  // version is still appended with its own question mark.
  const _char* url = u"http://cdn.example.com/a/cdn.example.com.lod?x=1";
  struct Case {
    _dword index;
    const char* address;
  } cases[] = {
      {0, "http://cdn.example.com/a/cdn.example.com.lod?x=1?pv=10004"},
      {1, "http://10.0.0.1/a/10.0.0.1.lod?x=1?pv=10004"},
      {2, "http://cdn.example.com/a/cdn.example.com.lod?x=1?pv=10004"},  // empty entry: unchanged
      {3, "http://cdn.example.com/a/cdn.example.com.lod?x=1?pv=10004"},  // beyond the list
  };
  for (const Case& c : cases) EXPECT_EQ(S(AttemptUrl(url, u"cdn.example.com", c.index, hosts)), c.address);
}

TEST(LoaderDownload, RotationStallAndNames) {
  std::vector<_dword> seen;
  _dword index = 0;
  for (int i = 0; i < 4; ++i) {
    seen.push_back(index);
    index = NextHostIndex(index, 2);
  }
  EXPECT_EQ(seen, (std::vector<_dword>{0, 1, 2, 0}));
  EXPECT_EQ(NextHostIndex(0, 0), 0u);

  EXPECT_FALSE(AttemptStalled(0.0f, 6000, 1000));  // exactly 5000 ms
  EXPECT_TRUE(AttemptStalled(0.0f, 6001, 1000));
  EXPECT_FALSE(AttemptStalled(0.1f, 60000, 1000));  // something arrived
  EXPECT_TRUE(AttemptStalled(0.0f, 5000, 0xFFFFF000u));  // across the timer's wrap

  const struct {
    long long sizeMB;
    _dword bytes;
  } limits[] = {{0, 0}, {-3, 0}, {1, 1048576 + 65536}, {50, 50 * 1048576 + 65536},
                {4094, 4094u * 1048576 + 65536}, {4095, 0xFFFFFFFFu}, {1ll << 40, 0xFFFFFFFFu}};
  for (const auto& l : limits) EXPECT_EQ(LoaderDownloadLimit(l.sizeMB), l.bytes) << l.sizeMB;

  EXPECT_EQ(S(LockedLoaderName(u"C:\\cache\\zarvo3d.lod", 0x1a2b)), "C:\\cache\\zarvo3d-00001a2b.lod");
  EXPECT_TRUE(IsLocalSource(u"LOCAL:\\\\C:\\x.lod"));
  EXPECT_TRUE(IsLocalSource(u"local://x.lod"));
  EXPECT_FALSE(IsLocalSource(u"local:x"));
  EXPECT_EQ(S(LocalSourcePath(u"local:\\\\C:\\x.lod")), "C:\\x.lod");
  EXPECT_EQ(S(LocalSourcePath(u"local:\\\\")), "");
  // The page names download addresses only; a local file is the script's.
  for (const char16_t* url : {u"http://cdn/x.lod", u" HTTPS://cdn/x.lod"})
    EXPECT_TRUE(PageMayNameLoaderSource(url)) << S(url);
  for (const char16_t* url : {u"local:\\\\C:\\x.lod", u"local://\\\\evil\\share\\x.lod", u"\\\\evil\\share\\x.lod",
                              u"file:///C:/x.lod", u"ftp://cdn/x.lod", u""})
    EXPECT_FALSE(PageMayNameLoaderSource(url)) << S(url);

  Digest d = Md5("abc", 3);
  WString upper = DigestToText(d);
  upper.ToUpper();
  EXPECT_TRUE(DigestMatches(d, upper));
  EXPECT_FALSE(DigestMatches(d, u""));
}

TEST(BlockList, Records) {
  Digest one = Md5("one", 3), two = Md5("two", 3), three = Md5("three", 5);
  std::u16string text = u"Blocked build";
  std::string list = Record(one, &text) + Record(two, nullptr);
  Array<BlockRecord> records = ParseBlockList(B(list), _dword(list.size()));
  ASSERT_EQ(records.Length(), 2u);
  EXPECT_TRUE(records[0].digest == one);
  EXPECT_TRUE(records[0].hasMessage);
  EXPECT_EQ(S(records[0].message), "Blocked build");
  EXPECT_TRUE(records[1].digest == two);
  EXPECT_FALSE(records[1].hasMessage);  // exactly 16 bytes at the end

  // A count beyond the end takes no text; reading goes on after the count.
  std::string big = DigestBytes(one);
  // The count claims 0x7FFFFFFF units in a list of 36 bytes. Doubled it is 0xFFFFFFFE, and adding
  // the offset 20 in 32 bits would wrap to 18 and seem to fit, so this row guards the length check
  // against overflow.
  PutWord(big, 0x7FFFFFFF);
  big += DigestBytes(three);
  records = ParseBlockList(B(big), _dword(big.size()));
  ASSERT_EQ(records.Length(), 2u);
  EXPECT_FALSE(records[0].hasMessage);
  // Found at offset 20, directly behind the refused count.
  EXPECT_TRUE(records[1].digest == three);

  // The digest bytes are the standard MD5 order.
  const _byte known[16] = {0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04,
                           0xe9, 0x80, 0x09, 0x98, 0xec, 0xf8, 0x42, 0x7e};
  // The lists above are built by DigestBytes, so a byte order swapped in both writer and reader
  // would pass there; fixed bytes pin the order on their own.
  EXPECT_TRUE(DigestFromBytes(known) == Md5("", 0));
}

TEST(BlockList, Verdict) {
  Digest loader = Md5("loader", 6), other = Md5("other", 5);
  std::u16string text = u"This loader is withdrawn";
  struct Case {
    std::string list;
    bool listed;
    const char* message;
  } cases[] = {
      {Record(other, &text), false, ""},
      {Record(loader, &text), true, "This loader is withdrawn"},
      {Record(other, &text) + Record(loader, nullptr), true, "Illegle loader, contact help@x"},
      {Record(loader, nullptr).substr(0, 15), false, ""},  // 15 bytes: ignored
      {"", false, ""},
  };
  // A listed loader without a text of its own gets the standard message with the support contact,
  // even when another entry in the same list carries a text.
  for (const Case& c : cases) {
    WString message;
    EXPECT_EQ(BlockListVerdict(B(c.list), _dword(c.list.size()), loader, u"help@x", message), c.listed);
    EXPECT_EQ(S(message), c.message);
  }
}

TEST(GameParameters, Split) {
  Array<WString> hosts;
  // The split is at the first equals sign, so later ones stay in the value, and the name before it
  // replaces the one passed in.
  GameParameter p = SplitGameParameter(u"param1", u"server=s1=x", &hosts);
  EXPECT_EQ(S(p.name), "server");
  EXPECT_EQ(S(p.value), "s1=x");
  p = SplitGameParameter(u"param2", u"plain", &hosts);
  EXPECT_EQ(S(p.name), "param2");
  EXPECT_EQ(S(p.value), "plain");
  p = SplitGameParameter(u"", u"plain", &hosts);  // direct mode: an empty name
  EXPECT_EQ(S(p.name), "");
  EXPECT_EQ(hosts.Length(), 0u);
  // Three bars make four entries. Empty ones are kept, so the positions used as host indices do
  // not shift.
  p = SplitGameParameter(u"param3", u"cdnip= 10.0.0.1 |\t10.0.0.2||", &hosts);
  EXPECT_EQ(S(p.name), "cdnip");
  ASSERT_EQ(hosts.Length(), 4u);
  EXPECT_EQ(S(hosts[0]), "10.0.0.1");
  EXPECT_EQ(S(hosts[1]), "10.0.0.2");
  EXPECT_EQ(S(hosts[2]), "");
  EXPECT_EQ(S(hosts[3]), "");
}

TEST(GameParameters, Completeness) {
  auto pairs = [](std::initializer_list<std::pair<const char16_t*, const char16_t*>> list) {
    Array<GameParameter> out;
    for (auto& p : list) out.Append(GameParameter{p.first, p.second});
    return out;
  };
  struct Case {
    Array<GameParameter> pairs;
    bool enough, complete;
    long size;
  } cases[] = {
      {pairs({{u"libmd5", u"abc"}}), false, false, 0},  // one element counts as none
      {pairs({{u"libmd5", u"abc"}, {u"liburl", u"http://x/l"}}), true, true, 0},
      {pairs({{u"libmd5", u"abc"}, {u"liburl", u"http://x/l"}, {u"size", u"300"}}), true, true, 300},
      {pairs({{u"libmd5", u"abc"}, {u"param1", u"x=1"}}), true, false, 0},  // no address: keep waiting
      {pairs({{u"LIBMD5", u"abc"}, {u"liburl", u"u"}}), true, false, 0},   // names are case-sensitive
      {pairs({{u"libmd5", u"abc"}, {u"liburl", u"u"}, {u"libmd5", u""}}), true, false, 0},  // later wins
  };
  // Two elements are enough to be judged, but completeness also needs a digest and an address that
  // are not empty. In the last row the later, empty libmd5 overrides the earlier one, so the scan
  // is incomplete. A missing size reads as 0.
  for (const Case& c : cases) {
    ParameterScan scan = ScanGameParameters(c.pairs);
    EXPECT_EQ(scan.enough, c.enough);
    EXPECT_EQ(scan.complete, c.complete);
    EXPECT_EQ(scan.sizeMB, c.size);
  }
}

TEST(GameParameters, TimeoutAndFrameUrls) {
  EXPECT_EQ(TimeoutAction(1000, 0, 3000, false), WaitAction::KeepWaiting);
  // 4000 - 1000 equals the 3000 ms limit and still waits; one millisecond more acts, and the last
  // argument then chooses between reloading and giving up.
  EXPECT_EQ(TimeoutAction(4000, 1000, 3000, false), WaitAction::KeepWaiting);
  EXPECT_EQ(TimeoutAction(4001, 1000, 3000, false), WaitAction::Reload);
  EXPECT_EQ(TimeoutAction(4001, 1000, 3000, true), WaitAction::StopWaiting);
  Array<WString> frames;
  frames.Append(u"http://login.example/");
  EXPECT_TRUE(StartsWithAny(u"http://login.example/a", frames));
  EXPECT_FALSE(StartsWithAny(u"HTTP://login.example/a", frames));
}

TEST(GameParameters, PluginVersionMark) {
  // Outer bars are stripped before the mark is joined on, so no empty elements arise and an empty
  // text gets no leading bar.
  EXPECT_EQ(S(WithPluginVersion(u"a|b||")), "a|b|pluginver|0x00010004");
  EXPECT_EQ(S(WithPluginVersion(u"|x|")), "x|pluginver|0x00010004");
  EXPECT_EQ(S(WithPluginVersion(u"")), "pluginver|0x00010004");
  EXPECT_EQ(S(WithPluginVersion(u"||")), "pluginver|0x00010004");
}

TEST(Trust, LoaderErrorTexts) {
  EXPECT_EQ(S(TrustErrorText(TrustVerdict::Unsigned, u"help@x")), "Invalid loader, contact help@x");
  for (TrustVerdict v : {TrustVerdict::BadSignature, TrustVerdict::UnknownPublisher, TrustVerdict::Revoked,
                         TrustVerdict::NotLocal, TrustVerdict::NotHeld, TrustVerdict::NoPublisherList})
    EXPECT_EQ(S(TrustErrorText(v, u"help@x")), "Invalid signature of loader, contact help@x");
  EXPECT_EQ(S(TrustErrorText(TrustVerdict::Trusted, u"help@x")), "");
}

TEST(PlatformMessage, Layout) {
  std::vector<_byte> m;
  _dword size = BuildPlatformMessage(7, 9, u"ab", u"xyz", m);
  ASSERT_EQ(m.size(), 65540u);
  // The buffer has a fixed size, while the returned size covers the record: 2 * 17 + 8 = 42 here.
  // The 17, both text lengths plus 12, is also stored at offset 4.
  EXPECT_EQ(size, 2u * (2 + 3 + 12) + 8);
  // Four 32-bit words come first, the second argument ahead of the first, then each text as a
  // 16-bit length and one byte per character.
  const _byte head[] = {3, 0, 0, 0, 17, 0, 0, 0, 9, 0, 0, 0, 7, 0, 0, 0, 2, 0, 'a', 'b', 3, 0, 'x', 'y', 'z', 0};
  EXPECT_EQ(std::memcmp(m.data(), head, sizeof head), 0);

  size = BuildPlatformMessage(1, 2, u"", u"", m);
  EXPECT_EQ(size, 32u);
  EXPECT_EQ(m[4], 12);

  std::u16string hundred(100, u'a'), long2(5000, u'b');
  size = BuildPlatformMessage(1, 2, reinterpret_cast<const _char*>(hundred.c_str()),
                              reinterpret_cast<const _char*>(long2.c_str()), m);
  // The texts are cut to 63 and 2047 characters, and the stored lengths are the cut ones, low byte
  // first. The second length follows the first text, at 16 + 2 + 63 = 81.
  EXPECT_EQ(m[16] | m[17] << 8, 63);
  EXPECT_EQ(m[18 + 63] | m[19 + 63] << 8, 2047);
  EXPECT_EQ(size, 2u * (63 + 2047 + 12) + 8);
  EXPECT_EQ(m[20 + 63 + 2047], 0);  // nothing after the record

  // Left uninitialised on purpose of the checks below: the text can be read back as a C string
  // because BuildConnectArgument writes the terminator, and the last byte must be zero as well.
  _byte arg[2048];
  BuildConnectArgument(u"room=1", arg);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(arg)), "room=1");
  EXPECT_EQ(arg[2047], 0);
}
