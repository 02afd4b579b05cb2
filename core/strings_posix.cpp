// The narrow code page of the POSIX build is UTF-8.
#include "strings.h"

namespace Zarvo {

std::string ToAnsi(const _char* text) { return ToUtf8(text); }
WString FromAnsi(const char* bytes, _dword length) { return FromUtf8(bytes, length); }

}  // namespace Zarvo
