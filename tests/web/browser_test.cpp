/*
 * Tests two helpers of the browser as plain objects, with no page loaded: one clears a flag per
 * letter, the other tidies name and value pairs and stores them until a fixed capacity is used up.
 */
#include <gtest/gtest.h>

#include "core/strings.h"
#include "web/browser.h"

using namespace Zarvo;

TEST(BrowserFlags, LettersClearOneFlagEach) {
  struct Case {
    _char mLetter;
    bool mScroll, mActiveX, mBoxes, mMenu;
  } cases[] = {
      {u's', false, true, true, true}, {u'a', true, false, true, true}, {u'm', true, true, false, true},
      {u'c', true, true, true, false}, {u'x', true, true, true, true},  {u'S', true, true, true, true},
  };
  for (const Case& c : cases) {
    // New flags start out all true. An unknown letter or a capital clears nothing, as the x and S
    // rows show.
    BrowserFlags flags;
    flags.Clear(c.mLetter);
    EXPECT_EQ(flags.mScrollBars, c.mScroll);
    EXPECT_EQ(flags.mActiveX, c.mActiveX);
    EXPECT_EQ(flags.mMessageBoxes, c.mBoxes);
    EXPECT_EQ(flags.mContextMenu, c.mMenu);
  }
}

TEST(PairCollector, TrimsAndDropsWhatNoLongerFits) {
  PairCollector pairs;
  EXPECT_TRUE(pairs.Add(u" libmd5\t", u"\tabc "));
  EXPECT_TRUE(pairs.Add(u"empty", u""));
  EXPECT_TRUE(pairs.Add(u"two\nlines", u"a\r\nb"));
  ASSERT_EQ(pairs.Pairs().Length(), 3u);
  EXPECT_EQ(pairs.Pairs()[0].mName, WString(u"libmd5"));
  EXPECT_EQ(pairs.Pairs()[0].mValue, WString(u"abc"));
  EXPECT_EQ(pairs.Pairs()[1].mValue, WString(u""));
  EXPECT_EQ(pairs.Pairs()[2].mName, WString(u"two lines"));
  // 8192 characters with the terminator: "libmd5\nabc\n" (11) + "empty\n\n" (7)
  // + "two lines\na  b\n" (15) are used; a value filling the rest exactly fits.
  WString rest;
  for (_dword i = 0; i < 8192 - 1 - 11 - 7 - 15 - 2 - 2; ++i) rest += u'x';
  EXPECT_TRUE(pairs.Add(u"r", rest));
  // Even this pair needs three characters, the name and two newlines. It is refused, and the four
  // stored pairs stay.
  EXPECT_FALSE(pairs.Add(u"s", u""));
  EXPECT_TRUE(pairs.Full());
  EXPECT_EQ(pairs.Pairs().Length(), 4u);
}
