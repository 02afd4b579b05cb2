// The decisions of game loading, as plain functions over plain values: the
// cache folder, the loader download's host and address, when an attempt has
// stalled, the block list, the game parameters and when they are complete,
// the plug-in-version mark, the trust verdict and the platform helper's
// message. The Win32 plumbing in loader.cpp and game_win32.cpp calls them.
#pragma once

#include <vector>

#include "core/array.h"
#include "core/digest.h"
#include "core/trust.h"
#include "core/wstring.h"

namespace Zarvo {

// ---- the cache folder ----------------------------------------------------------

// Free space available to the caller on each drive, in whole megabytes;
// -1 where the drive cannot be asked. Index 0 is "c:", 23 is "z:".
const _dword kCacheDrives = 24;
struct DriveSpace {
  long long freeMB[kCacheDrives];
};
// "<profile>\zarvo\<name>" when c: has more than sizeMB free, else the first
// of d: to z: with more than sizeMB free ("d:\zarvo\<name>"), else the
// profile folder again. (An "install.inf" naming an existing folder wins
// before this is asked.)
WString ChooseCacheFolder(const _char* profile, const _char* name, long long sizeMB, const DriveSpace& space);
// The folder named by the text of "install.inf", as read (blanks, line ends
// and trailing slashes trimmed); empty when it names nothing.
WString MarkedFolder(const _char* text);
// The application name without any directory part.
WString AppFolderName(const _char* name);

// ---- the loader download ----------------------------------------------------------

// The first "/"-separated component, blanks and tabs trimmed, that is not
// empty and does not begin with "http"; empty when there is none.
WString UrlHost(const _char* url);
// The address of attempt hostIndex: with 1 <= hostIndex <= hosts and host
// hostIndex-1 not empty, every occurrence of host replaced by that entry;
// always followed by "?pv=10004".
WString AttemptUrl(const _char* url, const _char* host, _dword hostIndex, const Array<WString>& hosts);
// The host index after hostIndex: 0, 1, ..., hostCount, 0, ...
_dword NextHostIndex(_dword hostIndex, _dword hostCount);
// The most the loader download may deliver: the needed size the game page
// declares ("size", whole megabytes) and a little more for the framing of a
// compressed block. 0 when nothing is declared (the download layer's own
// bound then applies); sizes past 4 GiB give the largest value.
const _dword kLoaderSizeMargin = 64 * 1024;
_dword LoaderDownloadLimit(long long sizeMB);
const _dword kStallMs = 5000;
// An attempt that has received nothing for more than 5000 ms has stalled.
bool AttemptStalled(float progress, _dword nowMs, _dword attemptStartMs);
// "<path without extension>-<thread id, 8 hex digits>.<extension>".
WString LockedLoaderName(const _char* path, _dword threadId);
// Case-insensitive: whether the text form of digest is expected.
bool DigestMatches(const Digest& digest, const _char* expected);
// Whether the source names a local file: "local:\\" or "local://", any case.
bool IsLocalSource(const _char* url);
// The path after those eight characters.
WString LocalSourcePath(const _char* url);
// Whether the game page may name this loader address: only a download
// address (http or https). A "local:" file is the script's choice alone
// (loaderPath, startLoader), never the page's.
bool PageMayNameLoaderSource(const _char* url);

// ---- the block list ------------------------------------------------------------------

struct BlockRecord {
  Digest digest;
  bool hasMessage = false;
  WString message;
};
// Records until fewer than 16 bytes remain. A count larger than what remains
// takes no text and reading goes on right after the count.
Array<BlockRecord> ParseBlockList(const _byte* bytes, _dword length);
// The 16 digest bytes in standard MD5 order as the four words.
Digest DigestFromBytes(const _byte bytes[16]);
// The text the block list shows for a loader with this digest, when a record
// names it (the last such record's), with the default text for a record
// without one. False when no record names it (or the list is too short).
bool BlockListVerdict(const _byte* bytes, _dword length, const Digest& loader, const _char* support,
                      WString& message);

// ---- the game parameters -----------------------------------------------------------------

struct GameParameter {
  WString name;
  WString value;
};
// addGameParameter's split: a value with "=" gives the name before the first
// "=" and the value after it. A "cdnip" parameter's value, split at every
// "|" with blanks and tabs trimmed, is appended to hosts (empty pieces too).
GameParameter SplitGameParameter(const _char* name, const _char* value, Array<WString>* hosts);

// What a page's param pairs offer.
struct ParameterScan {
  bool enough = false;     // two pairs or more
  bool complete = false;   // enough, with a digest and a loader address
  WString digest, url;     // "libmd5", "liburl"
  long sizeMB = 0;         // "size"; 0 when absent
};
// Names compared case-sensitively; a later pair overrides an earlier one.
ParameterScan ScanGameParameters(const Array<GameParameter>& pairs);
// What the parameter wait does with a page that offers too few pairs.
enum class WaitAction { KeepWaiting, Reload, StopWaiting };
// waitStartMs 0 means the wait has just begun (the caller sets it).
WaitAction TimeoutAction(_dword nowMs, _dword waitStartMs, _dword timeoutMs, bool pageIsFrameUrl);
bool StartsWithAny(const _char* text, const Array<WString>& prefixes);

// The "foaparam" value with the plug-in-version mark: "|" trimmed from both
// ends, "|" appended when not empty, then "pluginver|0x00010004".
WString WithPluginVersion(const _char* value);

// ---- trust ----------------------------------------------------------------------------------

// "Invalid loader, contact ..." for an unsigned loader of no accepted
// digest, "Invalid signature of loader, contact ..." for every other
// refusal; empty for a trusted loader.
WString TrustErrorText(TrustVerdict verdict, const _char* support);

// ---- the platform helper's message -------------------------------------------------------------

const _dword kPlatformMessageBuffer = 65540;
const _dword kPlatformFirstTextMax = 63;
const _dword kPlatformSecondTextMax = 2047;
// Fills message (resized to the whole zero-filled buffer) and gives the size
// to send, 2 x (P + Q + 12) + 8. Texts are cut at their limits in UTF-8 bytes.
_dword BuildPlatformMessage(_long first, _long second, const _char* text1, const _char* text2,
                            std::vector<_byte>& message);
// The argument of connecting: UTF-8, at most 2047 bytes, in a zero-filled 2048.
void BuildConnectArgument(const _char* arg, _byte buffer[2048]);

}  // namespace Zarvo
