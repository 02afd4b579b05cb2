// The trust lists this build was configured with (ZARVO_TRUST_* settings),
// and the edition's own lists where the program carries them (editions
// share the compiled code, so their lists are a resource read at run time).
#include "file.h"
#include "trust.h"

namespace Zarvo {

namespace {

struct ConfiguredTrust {
  TrustLists lists;
  WString blockListUrl;
};

const ConfiguredTrust& Configured() {
  static const ConfiguredTrust configured = [] {
    ConfiguredTrust c;
    for (const _char* text : {ZARVO_TRUST_PUBLISHER_KEY1, ZARVO_TRUST_PUBLISHER_KEY2, ZARVO_TRUST_PUBLISHER_KEY3}) {
      PublisherKey key;
      if (ParsePublisherKey(text, key)) c.lists.publishers.Append(key);
    }
    for (const _char* text : {ZARVO_TRUST_DIGEST1, ZARVO_TRUST_DIGEST2, ZARVO_TRUST_DIGEST3, ZARVO_TRUST_DIGEST4})
      if (*text) c.lists.digests.Append(TextToDigest(text));
    c.lists.support = ZARVO_SUPPORT_ADDRESS;
    c.blockListUrl = ZARVO_BLOCKLIST_URL;
    FileData edition;
    if (LoadResourceData(_null, u"TRUST.TXT", edition))
      ApplyEditionTrust(reinterpret_cast<const char*>(edition.Bytes()), edition.Length(), c.lists, c.blockListUrl);
    return c;
  }();
  return configured;
}

}  // namespace

const TrustLists& BuiltInTrustLists() { return Configured().lists; }

const WString& BuiltInBlockListUrl() { return Configured().blockListUrl; }

}  // namespace Zarvo
