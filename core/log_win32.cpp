/*
 * Gives the log its Windows outputs; the casts rely on wchar_t being 16 bits wide there.
 */
#include <windows.h>

#include <clocale>
#include <cstdio>

#include "log.h"

namespace Zarvo {

void PlatformDebugOutput(const _char* text) { OutputDebugStringW(reinterpret_cast<const wchar_t*>(text)); }

void ConsoleWrite(const _char* text, bool newline) {
  // Makes %ls convert to the user's character set.
  setlocale(LC_CTYPE, "");
  printf("%ls", reinterpret_cast<const wchar_t*>(text));
  if (newline) printf("\n");
  fflush(_null);
}

bool IsDebuggerAttached() { return IsDebuggerPresent() != FALSE; }

}  // namespace Zarvo
