// Our text unit and Windows' wchar_t are both UTF-16 there.
#pragma once

#include "base.h"

namespace Zarvo {
inline const wchar_t* W(const _char* text) { return reinterpret_cast<const wchar_t*>(text); }
inline wchar_t* W(_char* text) { return reinterpret_cast<wchar_t*>(text); }
inline const _char* U(const wchar_t* text) { return reinterpret_cast<const _char*>(text); }
inline _char* U(wchar_t* text) { return reinterpret_cast<_char*>(text); }
}  // namespace Zarvo
