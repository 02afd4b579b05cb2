// The trust lists this build was configured with.
#include "loader.h"

namespace Zarvo {

TrustLists BuiltInTrustLists() {
  TrustLists lists;
  for (const _char* name : {ZARVO_TRUST_PUBLISHER1, ZARVO_TRUST_PUBLISHER2, ZARVO_TRUST_PUBLISHER3})
    if (*name) lists.publishers.Append(name);
  for (const _char* text : {ZARVO_TRUST_DIGEST1, ZARVO_TRUST_DIGEST2, ZARVO_TRUST_DIGEST3, ZARVO_TRUST_DIGEST4})
    if (*text) lists.digests.Append(TextToDigest(text));
  lists.support = ZARVO_SUPPORT_ADDRESS;
  return lists;
}

WString BuiltInBlockListUrl() { return ZARVO_BLOCKLIST_URL; }

}  // namespace Zarvo
