// The plain parts of the shell services.
#include "shell.h"

#include "format.h"
#include "strings.h"

namespace Zarvo {

// The line a.exe x y gives mFile "a.exe" and mParameters "x" "y", each word in its own quotes and
// each parameter after a space.
ShellCommand SplitOpenCommandLine(const _char* commandLine) {
  ShellCommand command;
  Array<WString> words = SplitCommandLine(commandLine);
  for (_dword i = 0; i < words.Length(); ++i) {
    if (i == 0) {
      command.mFile = Format(u"\"%ls\"", words[i]);
    } else {
      command.mParameters += Format(u" \"%ls\"", words[i]);
    }
  }
  return command;
}

// The control and the registration number the modifiers differently: 0x0341 has flags 3 (Shift and
// Control), giving modifiers 4 | 2 = 6 and key 0x41.
HotKeyBinding TranslateHotKey(_dword value) {
  _dword flags = (value >> 8) & 0xFF;
  HotKeyBinding binding;
  binding.mModifiers = 0;
  if (flags & 1) binding.mModifiers |= 4;  // Shift
  if (flags & 2) binding.mModifiers |= 2;  // Control
  if (flags & 4) binding.mModifiers |= 1;  // Alt
  binding.mVirtualKey = value & 0xFF;
  return binding;
}

WString FormatMacAddress(const _byte a[6]) {
  return Format(u"%.2X:%.2X:%.2X:%.2X:%.2X:%.2X", a[0], a[1], a[2], a[3], a[4], a[5]);
}

// A null path gives just the two quotes.
WString QuotedPath(const _char* path) { return Format(u"\"%ls\"", path ? path : u""); }

WString TrayTip(const _char* tip) {
  WString text(tip ? tip : u"");
  if (text.Length() > kTrayTipChars) text = text.Left(kTrayTipChars);
  return text;
}

// A signature that fails to verify still counts as present.
bool HasSignature(const _char* path) { return VerifySignature(path) != kTrustNoSignature; }

}  // namespace Zarvo
