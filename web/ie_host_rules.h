// The Internet Explorer host's decisions as plain functions: which keys the
// control sees and which it is kept from, which commands of the control the
// host answers, the document mode it asks for, and the arguments of a call
// through window.external. ie_browser_win32.cpp only carries them out.
#pragma once

#include "core/array.h"
#include "core/wstring.h"

namespace Zarvo {

// ---- keys ----

// The window class names from a key's window up through its parents.
// Game: the key is the game's (its window or one of its children lies
// below the page window): the browser never sees it. Page: it is in a page
// window. None: not in a page.
enum class KeyTarget { None, Game, Page };
KeyTarget KeyTargetOf(const Array<WString>& classChain);
extern const _char* const kPageWindowClass;  // "Zarvo Web Window"
extern const _char* const kGameWindowClass;  // "Zarvo Game View"

// The message numbers and keys the host looks at (the system's values).
const unsigned kKeyDownMessage = 0x0100, kSysKeyDownMessage = 0x0104;

// What the host answers when the control offers it a key. Kept: reported
// handled, the page does not act on it (Backspace and the side arrows would
// go back or forward a page). Blocked: new window, open, print, find would
// leave the client or open a box of the control's own. Reload: the host
// reloads the page itself (not under a running game). Page: the page has it.
enum class HostKey { Page, Kept, Blocked, Reload };
HostKey HostAnswerForKey(unsigned message, unsigned key, bool control, bool shift, bool alt);

// ---- commands (IOleCommandTarget::Exec) ----

// ContinueScripts: handled, the out value is true (a script error shows no
// box and the page's scripts go on). Handled: no box. NotSupported: the
// control does what it does by default.
enum class ExecAnswer { ContinueScripts, Handled, NotSupported };
// docHostGroup: the command is of the document host's group
// (CGID_DocHostCommandHandler); the command numbers of no other group mean
// these commands.
ExecAnswer AnswerExec(bool docHostGroup, unsigned command, bool messageBoxes);

// ---- document mode ----

// The control's document mode for the running program (the value of
// FEATURE_BROWSER_EMULATION): Internet Explorer 11's standards mode
// (11000) unless the edition asks for one of the modes the control knows.
const _dword kDefaultDocumentMode = 11000;
bool IsDocumentMode(_long mode);
_dword DocumentModeFor(_long editionMode);

// ---- window.external ----

// The arguments a call passes by position (named ones, such as a property
// put's value, are not).
unsigned PositionalArguments(unsigned count, unsigned named);

}  // namespace Zarvo
