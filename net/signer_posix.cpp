/*
 * Answers an empty signer name for any path, without opening the file.
 */
#include "signer.h"

namespace Zarvo {

WString SignerName(const _char*) { return WString(); }

}  // namespace Zarvo
