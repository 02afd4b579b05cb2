#include <gtest/gtest.h>

#include <string>

#include "core/strings.h"
#include "core/shell.h"
#include "net/upgrade_rules.h"

using namespace Zarvo;

namespace {

bool Disabled(const std::string& text) {
  return UpgradeDisabledByConfig(reinterpret_cast<const _byte*>(text.data()), _dword(text.size()));
}

TEST(UpgradeRules, NoAutoUpgradeOnlyOnTheFirstLineAndInLowerCase) {
  struct Case {
    const char* text;
    bool disabled;
  } cases[] = {
      {"noautoupgrade", true},
      {"mclog noautoupgrade\r\n", true},
      {"xxnoautoupgradexx\nmore", true},
      {"mclog\nnoautoupgrade\n", false},
      {"NoAutoUpgrade\n", false},
      {"", false},
      {"\nnoautoupgrade", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Disabled(c.text), c.disabled) << c.text;
  // The same words in a UTF-16 file with its mark.
  std::string wide("\xFF\xFE", 2);
  for (char c : std::string("noautoupgrade")) wide += std::string{c, '\0'};
  EXPECT_TRUE(Disabled(wide));
}

TEST(UpgradeRules, OnlyAnExactDigestTextIsUsable) {
  struct Case {
    const char16_t* text;
    bool usable;
  } cases[] = {
      {u"7e42f8ec980980e904b2008fd98c1dd4", true},
      {u"7E42F8EC980980E904B2008FD98C1DD4", true},  // usable, it simply never matches ours
      {u"7e42f8ec980980e904b2008fd98c1dd4\n", false},
      {u"7e42f8ec980980e904b2008fd98c1dd4\r\n", false},
      {u"7e42f8ec980980e904b2008fd98c1dd", false},
      {u"", false},
      {u"..\\..\\..\\..\\Windows\\System32\\x", false},
      {u"7e42f8ec980980e904b2008fd98c1dzz", false},
      {u"<html>not found</html>0000000000", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsDigestText(c.text), c.usable) << ToUtf8(c.text);
  EXPECT_FALSE(IsDigestText(nullptr));
}

TEST(UpgradeRules, PathsAndRelayCommandLines) {
  EXPECT_EQ(ToUtf8(NewExecutablePath(u"C:\\users\\p", u"demo", u"0123456789abcdef0123456789abcdef")),
            "C:\\users\\p\\zarvo\\demo\\demo[0123456789abcdef0123456789abcdef].exe");
  struct Case {
    const char16_t* passArgs;
    const char* copy;
  } cases[] = {
      {u"", "\"C:\\n\\new.exe\" /copy C:\\o\\old.exe"},
      {u"-x 1", "\"C:\\n\\new.exe\" -x 1 /copy C:\\o\\old.exe"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToUtf8(CopyRelayCommand(u"C:\\n\\new.exe", c.passArgs, u"C:\\o\\old.exe")), c.copy);
  }
}

TEST(UpgradeRules, AStallEndsTheWaitAfterMoreThan5000Ms) {
  struct Step {
    float progress;
    _dword now;
    bool ended;
  };
  // At 0.0 from 1000: over at 6001, not at 6000.
  Step steps[] = {{0.0f, 1000, false}, {0.0f, 6000, false}, {0.0f, 6001, true}};
  _dword start = 0;
  for (const Step& s : steps) EXPECT_EQ(StallEnded(s.progress, start, s.now), s.ended) << s.now;
  // Progress between clears the stall; 0.5 counts as a stall too.
  Step moving[] = {{0.5f, 100, false}, {0.3f, 5000, false}, {0.5f, 6000, false}, {0.5f, 11000, false},
                   {0.5f, 11001, true}, {0.7f, 20000, false}, {1.0f, 90000, false}};
  start = 0;
  for (const Step& s : moving) EXPECT_EQ(StallEnded(s.progress, start, s.now), s.ended) << s.now;
  EXPECT_EQ(start, 0u);
}

}  // namespace
