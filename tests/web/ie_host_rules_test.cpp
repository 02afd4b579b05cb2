// The Internet Explorer host's decisions: which keys reach the control,
// which commands of the control the host answers, the document mode, the
// positional arguments of window.external.
#include <gtest/gtest.h>

#include <string>

#include "core/strings.h"
#include "web/ie_host_rules.h"

using namespace Zarvo;

namespace {

Array<WString> Chain(std::initializer_list<const char*> names) {
  Array<WString> chain;
  for (const char* name : names) chain.Append(FromUtf8(name));
  return chain;
}

}  // namespace

TEST(IeHostRules, KeysOfTheGameNeverReachThePage) {
  // From the key's window up to the top.
  EXPECT_EQ(KeyTargetOf(Chain({"Internet Explorer_Server", "Shell DocObject View", "Shell Embedding",
                               "Zarvo Web Window", "Zarvo Main Window"})),
            KeyTarget::Page);
  EXPECT_EQ(KeyTargetOf(Chain({"Zarvo Game View", "Internet Explorer_Server", "Shell DocObject View",
                               "Shell Embedding", "Zarvo Web Window", "Zarvo Main Window"})),
            KeyTarget::Game);
  EXPECT_EQ(KeyTargetOf(Chain({"Edit", "Zarvo Game View", "Internet Explorer_Server", "Zarvo Web Window"})),
            KeyTarget::Game);
  EXPECT_EQ(KeyTargetOf(Chain({"Zarvo Main Window"})), KeyTarget::None);
  EXPECT_EQ(KeyTargetOf(Chain({"Zarvo Game View", "Zarvo Main Window"})), KeyTarget::None);
  EXPECT_EQ(KeyTargetOf(Chain({})), KeyTarget::None);
  // The first page window counts (the IM window inside nothing else).
  EXPECT_EQ(KeyTargetOf(Chain({"zarvo web window"})), KeyTarget::None);
}

TEST(IeHostRules, KeysTheHostAnswers) {
  const unsigned down = kKeyDownMessage, sys = kSysKeyDownMessage, up = 0x0101;
  struct Case {
    unsigned message, key;
    bool control, shift, alt;
    HostKey answer;
  } cases[] = {
      {down, 0x08, false, false, false, HostKey::Kept},     // Backspace: not back a page
      {down, 0x25, false, false, false, HostKey::Kept},     // Left
      {down, 0x27, false, false, false, HostKey::Kept},     // Right
      {sys, 0x25, false, false, true, HostKey::Kept},       // Alt+Left: back
      {sys, 0x27, false, false, true, HostKey::Kept},       // Alt+Right: forward
      {down, 0xA6, false, false, false, HostKey::Kept},     // the browser-back key
      {down, 0x09, false, false, false, HostKey::Page},     // Tab
      {down, 0x2E, false, false, false, HostKey::Page},     // Delete
      {down, 'A', false, false, false, HostKey::Page},
      {down, 'C', true, false, false, HostKey::Page},       // Ctrl+C copies in the page
      {down, 'V', true, false, false, HostKey::Page},
      {down, 0x74, false, false, false, HostKey::Reload},   // F5
      {down, 0x74, true, false, false, HostKey::Reload},    // Ctrl+F5
      {down, 'R', true, false, false, HostKey::Reload},
      {down, 0xA8, false, false, false, HostKey::Reload},   // the browser-refresh key
      {down, 'N', true, false, false, HostKey::Blocked},    // new window
      {down, 'O', true, false, false, HostKey::Blocked},    // open
      {down, 'L', true, false, false, HostKey::Blocked},
      {down, 'P', true, false, false, HostKey::Blocked},    // print
      {down, 'F', true, false, false, HostKey::Blocked},    // find
      {down, 0x72, false, false, false, HostKey::Blocked},  // F3: find
      {down, 'N', false, false, false, HostKey::Page},      // a plain N is typed
      {sys, 'F', false, false, true, HostKey::Page},        // Alt+F: the page's access key
      {sys, 'S', false, false, true, HostKey::Page},
      {up, 0x08, false, false, false, HostKey::Page},       // releases are the page's
      {up, 'N', true, false, false, HostKey::Page},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HostAnswerForKey(c.message, c.key, c.control, c.shift, c.alt), c.answer)
        << std::hex << c.message << " " << c.key << " ctrl " << c.control << " alt " << c.alt;
}

TEST(IeHostRules, CommandsAnsweredOnlyInTheDocumentHostsGroup) {
  struct Case {
    bool group;
    unsigned command;
    bool boxes;
    ExecAnswer answer;
  } cases[] = {
      {true, 40, true, ExecAnswer::ContinueScripts}, {true, 40, false, ExecAnswer::ContinueScripts},
      {true, 41, false, ExecAnswer::Handled},        {true, 41, true, ExecAnswer::NotSupported},
      {true, 42, false, ExecAnswer::NotSupported},   {false, 40, true, ExecAnswer::NotSupported},
      {false, 41, false, ExecAnswer::NotSupported},  {false, 2, false, ExecAnswer::NotSupported},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AnswerExec(c.group, c.command, c.boxes), c.answer) << c.group << " " << c.command << " " << c.boxes;
}

TEST(IeHostRules, DocumentMode) {
  EXPECT_EQ(DocumentModeFor(0), 11000u);
  EXPECT_EQ(DocumentModeFor(11000), 11000u);
  EXPECT_EQ(DocumentModeFor(9000), 9000u);
  EXPECT_EQ(DocumentModeFor(8888), 8888u);
  EXPECT_EQ(DocumentModeFor(7000), 7000u);
  EXPECT_EQ(DocumentModeFor(9), 11000u);
  EXPECT_EQ(DocumentModeFor(-1), 11000u);
  EXPECT_EQ(DocumentModeFor(12000), 11000u);
}

TEST(IeHostRules, PositionalArguments) {
  EXPECT_EQ(PositionalArguments(1, 0), 1u);
  EXPECT_EQ(PositionalArguments(2, 1), 1u);  // a property put: the value is named
  EXPECT_EQ(PositionalArguments(1, 1), 0u);
  EXPECT_EQ(PositionalArguments(0, 0), 0u);
  EXPECT_EQ(PositionalArguments(0, 1), 0u);
}
