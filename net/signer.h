// The name of the signer of a signed program file (the simple display name
// of the signing certificate); empty when the file carries no readable
// signature. The POSIX build has no signatures and answers empty.
#pragma once

#include "core/wstring.h"

namespace Zarvo {

WString SignerName(const _char* path);

}  // namespace Zarvo
