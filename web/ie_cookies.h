// The Internet Explorer engine's cookie store (WinINet), as the client's
// requests made on the pages' behalf need it.
#pragma once

#include "core/wstring.h"

namespace Zarvo {

// Every cookie WinINet holds for url, HTTP-only ones included, as one
// "name=value; ..." text; "" when there are none or the store cannot be
// asked. Never logged.
WString IeCookies(const WString& url);

}  // namespace Zarvo
