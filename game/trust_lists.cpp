// The trust lists this build was configured with, and the edition's own
// lists where the program carries them (editions share the compiled code,
// so their lists are a resource read at run time).
#include "core/file.h"
#include "loader.h"

namespace Zarvo {

namespace {

void ReadTrustLists(TrustLists& lists, WString& blockListUrl) {
  for (const _char* name : {ZARVO_TRUST_PUBLISHER1, ZARVO_TRUST_PUBLISHER2, ZARVO_TRUST_PUBLISHER3})
    if (*name) lists.publishers.Append(name);
  for (const _char* text : {ZARVO_TRUST_DIGEST1, ZARVO_TRUST_DIGEST2, ZARVO_TRUST_DIGEST3, ZARVO_TRUST_DIGEST4})
    if (*text) lists.digests.Append(TextToDigest(text));
  lists.support = ZARVO_SUPPORT_ADDRESS;
  blockListUrl = ZARVO_BLOCKLIST_URL;
  FileData edition;
  if (LoadResourceData(_null, u"TRUST.TXT", edition))
    ApplyEditionTrust(reinterpret_cast<const char*>(edition.Bytes()), edition.Length(), lists, blockListUrl);
}

}  // namespace

TrustLists BuiltInTrustLists() {
  TrustLists lists;
  WString blockListUrl;
  ReadTrustLists(lists, blockListUrl);
  return lists;
}

WString BuiltInBlockListUrl() {
  TrustLists lists;
  WString blockListUrl;
  ReadTrustLists(lists, blockListUrl);
  return blockListUrl;
}

}  // namespace Zarvo
