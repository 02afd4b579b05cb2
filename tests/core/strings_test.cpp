// Strings, formatting, splitting, paths, the UTF-8 codec, the generator and
// the small containers.
#include <gtest/gtest.h>

#include "core/containers.h"
#include "core/format.h"
#include "core/lock.h"
#include "core/random.h"
#include "core/shared_block.h"
#include "core/singleton.h"
#include "core/strings.h"
#include "test_util.h"

using namespace Zarvo;
using ZarvoTest::LogCapture;
using ZarvoTest::U8;

namespace {

// Makes the pieces comparable with the UTF-8 literals in the tables. Empty pieces are kept, so
// their number and place count too.
std::vector<std::string> Words(const Array<WString>& a) {
  std::vector<std::string> out;
  for (const WString& w : a) out.push_back(U8(w));
  return out;
}

}  // namespace

// Integers are read as 32 bits whatever their sign: -1 prints as ffffffff with %x, and 0xFFFFFFFF
// as -1 with %d. %ls takes wide text and %s narrow text, a null text prints as (null), and a lone
// % at the end stays.
TEST(Format, ConversionsAndLimits) {
  struct Case {
    WString got;
    const char* want;
  } cases[] = {
      {Format(u"%d|%u|%x|%.8x|%X", -5, 7u, 255, 0x1a, 0xabcU), "-5|7|ff|0000001a|ABC"},
      {Format(u"%x %d", -1, 0xFFFFFFFFu), "ffffffff -1"},
      {Format(u"%3.2f|%f|%5d|%-3d|", 3.14159, 0.5, 42, 7), "3.14|0.500000|   42|7  |"},
      {Format(u"%3.0f%%", 50.0), " 50%"},
      {Format(u"[%ls] [%s] [%c]", u"wide", "narrow", u'W'), "[wide] [narrow] [W]"},
      {Format(u"%ls", WString(u"\u4e2d\u6587")), "\xe4\xb8\xad\xe6\x96\x87"},
      {Format(u"%lld %I64d", 1234567890123LL, -2LL), "1234567890123 -2"},
      {Format(u"%ls", static_cast<const _char*>(_null)), "(null)"},
      {Format(u"100%"), "100%"},
  };
  for (const Case& c : cases) EXPECT_EQ(U8(c.got), c.want);

  WString big;
  for (int i = 0; i < 9000; ++i) big += u'x';
  // One result holds at most 8191 characters; the rest of the 9000 is cut without failing.
  EXPECT_EQ(Format(u"%ls", big).Length(), 8191u);

  _char small[5];
  // The length counts the terminator but the result does not: 5 places hold 1234 and the 0, and 4
  // is returned.
  EXPECT_EQ(FormatInto(small, 5, u"%d", 123456), 4u);
  EXPECT_EQ(U8(small), "1234");
}

TEST(Format, NullArgumentsAreReported) {
  // The capture has to exist before the calls it observes. Null arguments are reported to the
  // error log, and the program goes on with an empty result.
  LogCapture log;
  EXPECT_TRUE(Format(static_cast<const _char*>(_null)).Empty());
  EXPECT_NE(log.Error().find("Assertion Failed : format != _null"), std::string::npos);
  _char buffer[4] = {u'z', 0, 0, 0};
  // With length 0 there is no room even for a terminator, so this is reported like a null buffer.
  FormatInto(buffer, 0, u"x");
  EXPECT_NE(log.Error().find("Assertion Failed : buffer != _null && length != 0 && format != _null"),
            std::string::npos);
}

TEST(WString, ExactStorage) {
  WString s;
  // Capacity counts the terminator and grows to the exact need: 0 without text, 4 for abc, 6 for
  // abcde. Shorter text keeps the storage, but assigning an empty text gives it up.
  EXPECT_EQ(s.Capacity(), 0u);
  s = u"abc";
  EXPECT_EQ(s.Capacity(), 4u);
  s += u"de";
  EXPECT_EQ(s.Capacity(), 6u);
  EXPECT_EQ(U8(s), "abcde");
  s = u"xy";  // fits: no reallocation
  EXPECT_EQ(s.Capacity(), 6u);
  s = u"";
  EXPECT_EQ(s.Capacity(), 0u);
  EXPECT_TRUE(s.Empty());
  s = u"abc";
  // Source and target are the same storage here, and it has to grow from 4 to 7. The old
  // characters must stay readable until they have been copied.
  s += s;  // appending itself
  EXPECT_EQ(U8(s), "abcabc");
}

TEST(WString, CaseFoldingIsAsciiOnly) {
  EXPECT_EQ(StrCmpNoCase(u"Hello", u"hELLO"), 0);
  EXPECT_NE(StrCmpNoCase(u"\u00c4", u"\u00e4"), 0);
  WString s(u"AbC\u00c4");
  s.ToLower();
  EXPECT_TRUE(s.Equals(u"abc\u00c4"));
  WString t(u"path\\\\//");
  // The second argument is a set of characters, not a suffix, so the two backslashes and two
  // slashes go in any order.
  t.TrimRight(u"\\/");
  EXPECT_EQ(U8(t), "path");
}

// Each character of separators divides by itself. Empty pieces at the start, in the middle and
// after a last comma are kept: a,,b, gives four. Empty text gives no piece at all, and neither
// does a last piece made only of trim characters, as in the final case.
TEST(Split, Pieces) {
  struct Case {
    const _char* text;
    const _char* separators;
    const _char* trim;
    std::vector<std::string> want;
  } cases[] = {
      {u"a,,b,", u",", u"", {"a", "", "b", ""}},
      {u" a , b ,c ", u",", u" ", {"a", "b", "c"}},
      {u",a", u",", u"", {"", "a"}},
      {u"", u",", u"", {}},
      {u"x;y|z", u";|", u"", {"x", "y", "z"}},
      {u"a, ", u",", u" ", {"a"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Words(Split(c.text, c.separators, c.trim)), c.want) << U8(c.text);

  LogCapture log;
  // Without a separator there is nothing to divide by: the call reports it and returns no pieces,
  // not the whole text as one.
  EXPECT_EQ(Split(u"a,b", u"").Length(), 0u);
  EXPECT_NE(log.Error().find("division != L\"\""), std::string::npos);
}

TEST(ReplaceAll, EveryPlaceOnceFromTheLeft) {
  struct Case {
    const _char *text, *what, *with;
    const char* want;
  } cases[] = {
      {u"id={sid}&k={sid}", u"{sid}", u"12", "id=12&k=12"},
      {u"aaa", u"aa", u"b", "ba"},          // not overlapping
      {u"{sid}", u"{sid}", u"{sid}{sid}", "{sid}{sid}"},  // the replacement is not searched again
      {u"none here", u"{sid}", u"1", "none here"},
      {u"", u"x", u"y", ""},
      {u"keep", u"", u"y", "keep"},         // nothing to look for
      {u"a{x}b", u"{x}", u"", "ab"},
  };
  // In aaa the first two letters become b and the search goes on behind them, where the single a
  // left over no longer matches, hence ba. An empty search text leaves the text as it is.
  for (const Case& c : cases) EXPECT_EQ(U8(ReplaceAll(c.text, c.what, c.with)), c.want) << U8(c.text);
}

// Quotes only switch blanks between dividing and belonging to the word, so a"b c"d is the one word
// ab cd. An empty pair of quotes makes no word.
TEST(Split, CommandLine) {
  struct Case {
    const _char* text;
    std::vector<std::string> want;
  } cases[] = {
      {u"a \"b c\" d", {"a", "b c", "d"}},
      {u"  x\t y  ", {"x", "y"}},
      {u"\"\" a", {"a"}},
      {u"a\"b c\"d", {"ab cd"}},
      {u"", {}},
      {u"http://h/p?a=1 /noshortcut", {"http://h/p?a=1", "/noshortcut"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Words(SplitCommandLine(c.text)), c.want) << U8(c.text);
}

// The literal "a\x80" "b" is in two parts because b is a hex digit and would otherwise be read as
// part of the escape.
TEST(Utf8, Decoding) {
  struct Case {
    std::string bytes;
    std::u16string want;
  } cases[] = {
      {"A", u"A"},
      {"\xc3\xa9", u"\u00e9"},
      {"\xe4\xb8\xad", u"\u4e2d"},
      {"\xf0\x9f\x98\x80" "x", u"x"},   // four-byte sequence: nothing for it
      {"ab\xe4\xb8", u"ab"},            // incomplete at the end: dropped
      {"a\x80" "b", u"ab"},             // stray continuation byte skipped
      {"\xc3", u""},
  };
  for (const Case& c : cases) {
    // The size is passed along, so a sequence cut off at the end is found by the count and not by
    // a terminator.
    WString got = FromUtf8(c.bytes.data(), _dword(c.bytes.size()));
    EXPECT_EQ(std::u16string(got.Str(), got.Length()), c.want) << c.bytes;
  }
  _char buffer[3];
  bool truncated = false;
  // 3 places hold two characters and the terminator, so c and d are dropped and truncated is set.
  EXPECT_EQ(FromUtf8("abcd", 4, buffer, 3, &truncated), 2u);
  EXPECT_TRUE(truncated);
  EXPECT_EQ(U8(buffer), "ab");
}

TEST(Utf8, Encoding) {
  EXPECT_EQ(ToUtf8(u"A\u00e9\u4e2d"), "A\xc3\xa9\xe4\xb8\xad");
  // Surrogates are encoded one by one (three bytes each).
  EXPECT_EQ(ToUtf8(u"\xd83d\xde00").size(), 6u);
  char buffer[4];
  bool truncated = false;
  // The a and the three bytes would fill all 4 places and leave none for the terminator. The
  // character is dropped whole, so the output never ends inside a sequence.
  EXPECT_EQ(ToUtf8(u"a\u4e2d", 2, buffer, 4, &truncated), 1u);  // the 3-byte char does not fit
  EXPECT_TRUE(truncated);
  EXPECT_STREQ(buffer, "a");
}

// GetDirectory cuts at a slash only when there is no backslash: a\b/c gives a, but a/b/c gives
// a/b. JoinPath also lowers case, turns slashes into backslashes and resolves dots, and a second
// path that starts at a drive or server replaces the first. For an http address NormalisePath
// drops the scheme and puts # for each slash and colon.
TEST(Paths, Operations) {
  struct Case {
    WString got;
    const char* want;
  } cases[] = {
      {GetDirectory(u"a\\b/c"), "a"},
      {GetDirectory(u"a/b/c"), "a/b"},
      {GetDirectory(u"a\\b\\c", false), "a"},
      {GetDirectory(u"c:x"), "c"},
      {GetDirectory(u"x"), ""},
      {GetFileName(u"d\\f.txt"), "f.txt"},
      {GetFileName(u"d\\f.txt", false, false), "f"},
      {GetFileName(u"d/f.tar.gz", false, false), "f.tar"},
      {GetFileName(u"d\\f.txt", true, false), "d\\f"},
      {StripExtension(u"a.b.c"), "a.b"},
      {StripExtension(u"abc"), "abc"},
      {GetExtension(u"a.b.LUA"), "LUA"},
      {GetExtension(u"abc"), ""},
      {JoinPath(u"Dir", u"File.TXT"), "dir\\file.txt"},
      {JoinPath(u"", u"X"), "x"},
      {JoinPath(u".", u"A/B"), "a\\b"},
      {JoinPath(u"d", u"C:\\X"), "c:\\x"},
      {JoinPath(u"d", u"\\\\Srv\\x"), "\\\\srv\\x"},
      {JoinPath(u"a\\b", u"..\\c"), "a\\c"},
      {NormalisePath(u"a/b/../c"), "a\\c"},
      {NormalisePath(u"http://h/x:1/y"), "h#x#1#y"},
      {NormalisePath(u"./a/./b"), "a\\b"},
      {CleanPath(u".\\A/B\\\\"), "a\\b"},
  };
  for (const Case& c : cases) EXPECT_EQ(U8(c.got), c.want);
}

TEST(Numbers, HexAndIntegers) {
  EXPECT_EQ(ParseHex(u"1a"), 26u);
  // Parsing stops at the first character that is not a hex digit, so FFg1 is 0xFF and the 1 is not
  // read.
  EXPECT_EQ(ParseHex(u"FFg1"), 255u);
  // Starts as true, so the check below shows that the call itself cleared it. The flag tells a
  // text without digits from a real 0.
  bool any = true;
  EXPECT_EQ(ParseHex(u"zz", &any), 0u);
  EXPECT_FALSE(any);
  EXPECT_EQ(ParseInt(u" -42x"), -42);
}

TEST(Random, MatchesTheClassicGenerator) {
  // Seeding first makes the numbers independent of earlier tests. These three are what rand() of
  // the Windows C runtime gives after srand(0).
  SeedRandom(0);
  EXPECT_EQ(Random(), 38u);
  EXPECT_EQ(Random(), 7719u);
  EXPECT_EQ(Random(), 21238u);
}

TEST(Containers, ArrayGrowthAndBadIndex) {
  Array<int> a;
  for (int i = 0; i < 17; ++i) a.Append(i);
  // Capacity doubles when the array is full: the 17th item takes it from 16 to 32, and below the
  // sixth takes 5 to 10.
  EXPECT_EQ(a.Capacity(), 32u);
  Array<int> b(5);
  for (int i = 0; i < 6; ++i) b.Append(i);
  EXPECT_EQ(b.Capacity(), 10u);
  // Inserting at the front moves each item up by one, so the 5 goes from index 5 to 6 and the
  // length becomes 7.
  b.Insert(0, 99);
  EXPECT_EQ(b[0], 99);
  EXPECT_EQ(b[6], 5);
  LogCapture log;
  b.RemoveAt(100);
  EXPECT_NE(log.Error().find("Assertion Failed : IsIndexValid( index )"), std::string::npos);
  EXPECT_EQ(b.Length(), 7u);
  // A bad index reads a default value and writes nowhere in the array.
  EXPECT_EQ(b[7], 0);
  // The write must land in a spare value outside the array, and the spare must be cleared again on
  // the next bad access, or b[7] would then read 42 or 43.
  b[7] = 42;
  b[1000] = 43;
  EXPECT_EQ(b[7], 0);
  const Array<int>& constant = b;
  EXPECT_EQ(constant[8], 0);
  EXPECT_EQ(b.Length(), 7u);
  EXPECT_EQ(b[6], 5);
}

TEST(Containers, HashKeepsInsertionOrderAndFoldsCase) {
  Hash<WString, int> h;
  const _char* names[] = {u"zeta", u"Alpha", u"mid", u"beta", u"Omega"};
  for (int i = 0; i < 5; ++i) h.Set(names[i], i);
  ASSERT_NE(h.Find(u"ALPHA"), nullptr);
  EXPECT_EQ(*h.Find(u"ALPHA"), 1);
  // MID finds the existing mid, so only the value changes: the count stays 5, and the key keeps
  // its first spelling and its place in the order.
  h.Set(u"MID", 20);
  EXPECT_EQ(h.Count(), 5u);
  EXPECT_TRUE(h.Remove(u"zeta"));
  EXPECT_FALSE(h.Remove(u"zeta"));
  std::vector<std::string> order;
  for (auto* n = h.First(); n; n = Hash<WString, int>::Next(n)) order.push_back(U8(n->mKey));
  EXPECT_EQ(order, (std::vector<std::string>{"Alpha", "mid", "beta", "Omega"}));
  EXPECT_EQ(*h.Find(u"mid"), 20);

  LogCapture log;
  // A size of 0 would mean dividing by 0 when a slot is chosen. It is reported, and the table
  // still stores and finds values.
  Hash<_dword, int> bad(0);
  bad.Set(1, 1);
  EXPECT_NE(log.Error().find("divisor > 0"), std::string::npos);
  EXPECT_EQ(*bad.Find(1), 1);
}

TEST(Containers, QueueWrapsAndGrows) {
  Queue<int> q(3);
  q.Enqueue(1);
  q.Enqueue(2);
  q.Dequeue();
  q.Enqueue(3);
  q.Enqueue(4);  // wraps around the 4 slots
  q.Enqueue(5);  // full: grows by 16 and re-lays from index 0
  // The queue was full with 2, 3 and 4, so the 5 raised the capacity from 3 to 3 + 16. The loop
  // below shows that the order survived the move.
  EXPECT_EQ(q.Capacity(), 19u);
  std::vector<int> got;
  int v;
  while (q.Count()) {
    q.Dequeue(&v);
    got.push_back(v);
  }
  EXPECT_EQ(got, (std::vector<int>{2, 3, 4, 5}));
  LogCapture log;
  q.Front();
  EXPECT_NE(log.Error().find("IsIndexValid( mFront )"), std::string::npos);
}

TEST(Containers, StackSortedLinkSingleton) {
  LogCapture log;
  Stack<int> s;
  s.Push(1);
  EXPECT_EQ(s.Pop(), 1);
  s.Pop();
  EXPECT_NE(log.Error().find("mLength > 0"), std::string::npos);

  // Compares only the first number, so the second can show which of two equal keys was inserted
  // earlier.
  struct ByFirst {
    bool operator()(const std::pair<int, int>& a, const std::pair<int, int>& b) const { return a.first < b.first; }
  };
  SortedArray<std::pair<int, int>, ByFirst> up;
  up.Insert({2, 0});
  up.Insert({1, 0});
  up.Insert({2, 1});  // equal key goes after the existing one
  up.Insert({3, 0});
  EXPECT_EQ(up[1], std::make_pair(2, 0));
  EXPECT_EQ(up[2], std::make_pair(2, 1));
  SortedArray<int> down(SortedArray<int>::kDescending);
  for (int x : {1, 3, 2}) down.Insert(x);
  EXPECT_EQ(down[0], 3);
  EXPECT_EQ(down[2], 1);

  struct Node : LinkNode<Node> {};
  Link<Node> link;
  Node n1, n2;
  link.InsertTail(&n1);
  link.InsertHead(&n2);
  EXPECT_EQ(link.First(), &n2);
  link.Remove(&n2);
  EXPECT_EQ(link.First(), &n1);
  // A null node is reported and not linked, so the count stays at the one node left.
  link.InsertTail(nullptr);
  EXPECT_NE(log.Error().find("node != _null"), std::string::npos);
  EXPECT_EQ(link.Count(), 1u);

  struct App : Singleton<App> {};
  {
    App first;
    // A second instance is reported but does not take over: Instance() still gives the first.
    App second;
    EXPECT_EQ(App::Instance(), &first);
  }
  EXPECT_NE(log.Error().find("sSingleton == _null"), std::string::npos);
}

TEST(Containers, SharedBlockCounts) {
  _byte* b = SharedBlockCreate(10);
  ASSERT_NE(b, nullptr);
  // A new block has one reference and this makes two. Release returns true only when it gives up
  // the last one, after which b must not be used.
  SharedBlockAddRef(b);
  EXPECT_FALSE(SharedBlockRelease(b));
  EXPECT_TRUE(SharedBlockRelease(b));
  LogCapture log;
  _byte fake[16] = {0};
  // The block's header lies in front of the pointer that callers hold. Passing fake + 8 keeps that
  // read inside the array, where the zeros fail the check for the mark.
  SharedBlockAddRef(fake + 8);
  EXPECT_NE(log.Error().find("( (_dword*) realbuffer )[0] == 0x4642544E"), std::string::npos);
}

TEST(Containers, LockCanBeSwitchedOff) {
  Lock lock(false);
  lock.Enter();
  lock.Enter();  // no-op: would deadlock a non-recursive lock if it locked
  lock.Leave();
  // From here on the lock really locks. It is switched on while nobody is inside, and a lock left
  // held by the calls above would hang the next line.
  lock.Enable(true);
  { LockOwner owner(lock); }
  SUCCEED();
}
