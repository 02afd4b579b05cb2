// The Internet Explorer host's decisions.
#include "ie_host_rules.h"

namespace Zarvo {

const _char* const kPageWindowClass = u"Zarvo Web Window";
const _char* const kGameWindowClass = u"Zarvo Game View";

namespace {
const unsigned kBack = 0x08, kLeft = 0x25, kRight = 0x27, kF3 = 0x72, kF5 = 0x74, kBrowserBack = 0xA6,
               kBrowserForward = 0xA7, kBrowserRefresh = 0xA8;
}  // namespace

// The chain runs from the inner window outwards, so a game window counts only when it comes before
// the page window. {game, page} gives Game, {page, game} gives Page, and {game} alone gives None
// because the loop ends without meeting a page.
KeyTarget KeyTargetOf(const Array<WString>& classChain) {
  bool game = false;
  for (const WString& name : classChain) {
    if (name.Equals(kGameWindowClass)) game = true;
    if (name.Equals(kPageWindowClass)) return game ? KeyTarget::Game : KeyTarget::Page;
  }
  return KeyTarget::None;
}

HostKey HostAnswerForKey(unsigned message, unsigned key, bool control, bool shift, bool alt) {
  (void)shift;
  if (message != kKeyDownMessage && message != kSysKeyDownMessage) return HostKey::Page;
  if (key == kBack || key == kBrowserBack || key == kBrowserForward) return HostKey::Kept;
  // Left and Right alone move the caret; with Alt they are back and forward.
  if ((key == kLeft || key == kRight) && (message == kKeyDownMessage || alt)) return HostKey::Kept;
  // Control together with Alt is left to the page, since Windows reports AltGr that way on many
  // keyboard layouts and the key may be typing a character.
  if (key == kF5 || key == kBrowserRefresh || (control && !alt && key == 'R')) return HostKey::Reload;
  if (key == kF3) return HostKey::Blocked;
  if (control && !alt && (key == 'N' || key == 'O' || key == 'L' || key == 'P' || key == 'F')) return HostKey::Blocked;
  return HostKey::Page;
}

ExecAnswer AnswerExec(bool docHostGroup, unsigned command, bool messageBoxes) {
  const unsigned kShowScriptError = 40, kShowMessage = 41;
  if (!docHostGroup) return ExecAnswer::NotSupported;
  if (command == kShowScriptError) return ExecAnswer::ContinueScripts;
  if (command == kShowMessage && !messageBoxes) return ExecAnswer::Handled;
  return ExecAnswer::NotSupported;
}

bool IsDocumentMode(_long mode) {
  static const _long kModes[] = {7000, 8000, 8888, 9000, 9999, 10000, 10001, 11000, 11001};
  for (_long known : kModes)
    if (mode == known) return true;
  return false;
}

// An unlisted mode falls back to the default: 9000 stays 9000, while 0 or 9500 gives 11000.
_dword DocumentModeFor(_long editionMode) {
  return IsDocumentMode(editionMode) ? _dword(editionMode) : kDefaultDocumentMode;
}

// The comparison keeps the unsigned subtraction from wrapping: 3 and 1 give 2, while 1 and 2 give
// 0 instead of a huge count.
unsigned PositionalArguments(unsigned count, unsigned named) { return count > named ? count - named : 0; }

}  // namespace Zarvo
