// The decisions of the self-upgrade as plain functions: whether "mc.cfg"
// switches it off, whether a published digest may be used, where the new
// executable goes, the hand-over command lines, when a download counts as
// stalled. (Whether a downloaded program may start is core/trust.h's.)
#pragma once

#include "core/array.h"
#include "core/wstring.h"

namespace Zarvo {

// True when the first line of "mc.cfg" (its loaded bytes, any text
// encoding) holds "noautoupgrade", case-sensitive.
bool UpgradeDisabledByConfig(const _byte* bytes, _dword length);

// The published digest names the downloaded file, so only the exact form of
// a digest text passes: 32 hexadecimal digits and nothing else (no line
// break, no path characters).
bool IsDigestText(const _char* text);

// "<profile>\zarvo\<appName>\<appName>[<digest>].exe".
WString NewExecutablePath(const _char* profile, const _char* appName, const _char* digest);

// The new client's command line: the new path, " <passArgs>" when passArgs
// is not empty, then " /copy <old path>". The program's own path is quoted
// so that a blank in it cannot make the system start another program; the
// text the new client reads after its name is unchanged.
WString CopyRelayCommand(const _char* newPath, const _char* passArgs, const _char* oldPath);
// (The way back, "<old> <passArgs> /delete <new>", is the copy step's:
// client/self_copy.h.)

// A download slot whose progress sits at exactly 0.0 or 0.5 is stalled; the
// wait for it ends once the stall has lasted more than 5000 ms.
const _dword kStallLimitMs = 5000;
// Updates stallStart (0 = no stall) for the progress seen at nowMs and
// answers whether the wait is over because of a stall.
bool StallEnded(float progress, _dword& stallStart, _dword nowMs);

}  // namespace Zarvo
