// The portable half of trust: publisher keys, the edition's lists, the
// judge and the path rules.
#include "trust.h"

#include <cstring>

#include "log.h"
#include "shell.h"
#include "strings.h"

namespace Zarvo {

namespace {

int HexValue(_char c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

bool PublisherKey::SameKey(const PublisherKey& other) const {
  return std::memcmp(key, other.key, kPublisherKeyBytes) == 0;
}

bool ParsePublisherKey(const _char* text, PublisherKey& out) {
  WString t(text ? text : u"");
  t.Trim(u" \t");
  if (t.Length() < 2 * kPublisherKeyBytes) return false;
  PublisherKey key;
  for (_dword i = 0; i < kPublisherKeyBytes; ++i) {
    int high = HexValue(t[2 * i]), low = HexValue(t[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    key.key[i] = _byte(high << 4 | low);
  }
  if (t.Length() > 2 * kPublisherKeyBytes) {
    _char after = t[2 * kPublisherKeyBytes];
    if (after != u' ' && after != u'\t') return false;
  }
  WString name = t.SubString(2 * kPublisherKeyBytes);
  key.name = name.Trim(u" \t");
  out = key;
  return true;
}

WString PublisherKeyText(const _byte key[kPublisherKeyBytes]) {
  static const char digits[] = "0123456789abcdef";
  WString text;
  for (_dword i = 0; i < kPublisherKeyBytes; ++i) {
    text += _char(digits[key[i] >> 4]);
    text += _char(digits[key[i] & 15]);
  }
  return text;
}

void ApplyEditionTrust(const char* text, size_t length, TrustLists& lists, WString& blockListUrl) {
  Array<PublisherKey> publishers;
  Array<Digest> digests;
  bool namedPublishers = false, namedDigests = false;
  const WString all = FromUtf8(text ? text : "", text ? _dword(length) : 0);
  for (const WString& line : Split(all, u"\r\n")) {
    if (line.Empty()) continue;
    const _dword equals = line.IndexOf(u'=');
    const WString key = line.Left(equals);
    const WString value = equals == WString::npos ? WString() : line.SubString(equals + 1);
    PublisherKey publisher;
    if (key == u"publisherKey" && ParsePublisherKey(value, publisher)) {
      publishers.Append(publisher);
      namedPublishers = true;
    } else if (key == u"loaderDigest" && value.Length() == 32) {
      digests.Append(TextToDigest(value));
      namedDigests = true;
    } else if (key == u"blockListUrl" && !value.Empty()) {
      blockListUrl = value;
    } else if (key == u"supportUrl" && !value.Empty()) {
      lists.support = value;
    } else if (key == u"startFolderConfig" && (value == u"no" || value == u"yes")) {
      lists.startFolderConfig = value == u"yes";
    } else {
      Trace(u"[MC] Edition trust line skipped: %ls", line);
    }
  }
  if (namedPublishers) lists.publishers = publishers;
  if (namedDigests) lists.digests = digests;
}

TrustVerdict JudgeFile(const FileExamination& found, const TrustLists& lists, bool digestsAllowed) {
  if (found.verifyResult == kTrustNoSignature) {
    if (digestsAllowed)
      for (const Digest& accepted : lists.digests)
        if (accepted == found.md5) return TrustVerdict::Trusted;
    return TrustVerdict::Unsigned;
  }
  if (found.verifyResult == kTrustRevoked) return TrustVerdict::Revoked;
  if (found.verifyResult != 0 || !found.signerRead) return TrustVerdict::BadSignature;
  if (lists.publishers.Length() == 0) return TrustVerdict::NoPublisherList;
  for (const PublisherKey& pinned : lists.publishers)
    if (pinned.SameKey(found.signer)) return TrustVerdict::Trusted;
  return TrustVerdict::UnknownPublisher;
}

const _char* TrustVerdictText(TrustVerdict verdict) {
  switch (verdict) {
    case TrustVerdict::Trusted: return u"trusted";
    case TrustVerdict::NotHeld: return u"cannot be held unchanged";
    case TrustVerdict::NotLocal: return u"not on a local fixed drive";
    case TrustVerdict::Unsigned: return u"not signed";
    case TrustVerdict::BadSignature: return u"signature does not verify";
    case TrustVerdict::Revoked: return u"signer's certificate revoked";
    case TrustVerdict::UnknownPublisher: return u"signer's key not on the publisher list";
    case TrustVerdict::NoPublisherList: return u"no publisher key in this build";
  }
  return u"";
}

bool IsDriveLetterPath(const _char* finalPath) {
  WString p(finalPath ? finalPath : u"");
  if (p.StartsWith(u"\\\\?\\")) p = p.SubString(4);
  if (p.Length() < 3) return false;
  _char drive = AsciiLower(p[0]);
  return drive >= u'a' && drive <= u'z' && p[1] == u':' && (p[2] == u'\\' || p[2] == u'/');
}

bool IsPlainLocalPath(const _char* path) {
  WString p(path ? path : u"");
  if (p.Empty()) return false;
  // "\\server\share", "//server/share", "\\?\UNC\...", "\\.\device",
  // "\\?\Volume{...}" and the mixed forms all begin with two separators.
  if (p.Length() >= 2 && (p[0] == u'\\' || p[0] == u'/') && (p[1] == u'\\' || p[1] == u'/')) return false;
  // A WebDAV address, or any other scheme the system might resolve.
  if (p.IndexOf(u"://") != WString::npos || p.StartsWithNoCase(u"http:") || p.StartsWithNoCase(u"file:"))
    return false;
  // "NUL", "COM1:" and their kind are devices; a colon only as the drive's.
  for (_dword i = 0; i < p.Length(); ++i)
    if (p[i] == u':' && i != 1) return false;
  return true;
}

HeldFile::~HeldFile() { Close(); }

TrustVerdict HeldFile::Judge(const _char* path, const TrustLists& lists, bool digestsAllowed, FileExamination* out) {
  if (!Open(path)) return mFailure;
  FileExamination found = Examine(digestsAllowed);
  if (out) *out = found;
  TrustVerdict verdict = JudgeFile(found, lists, digestsAllowed);
  if (verdict != TrustVerdict::Trusted)
    Trace(u"[FG] %ls refused: %ls (%x, signer %ls %ls)", mFinalPath, TrustVerdictText(verdict), found.verifyResult,
          found.signer.name, found.signerRead ? PublisherKeyText(found.signer.key) : WString());
  return verdict;
}

}  // namespace Zarvo

namespace Zarvo {

namespace {

// One DER element at p (before end): its tag, the start and length of its
// contents, and where the next element begins.
struct DerElement {
  _byte tag = 0;
  const _byte* start = _null;  // the element itself
  const _byte* contents = _null;
  _dword length = 0;           // of the contents
  const _byte* next = _null;
};

bool ReadDer(const _byte* p, const _byte* end, DerElement& e) {
  if (!p || end - p < 2) return false;
  e.start = p;
  e.tag = *p++;
  _dword length = *p++;
  if (length & 0x80) {
    _dword count = length & 0x7f;
    if (count == 0 || count > 4 || _dword(end - p) < count) return false;
    length = 0;
    while (count--) length = length << 8 | *p++;
  }
  if (_dword(end - p) < length) return false;
  e.contents = p;
  e.length = length;
  e.next = p + length;
  return true;
}

}  // namespace

bool FindSubjectPublicKeyInfo(const _byte* certificate, _dword length, const _byte** spki, _dword* spkiLength) {
  const _byte* end = certificate + length;
  DerElement outer, tbs, e;
  if (!ReadDer(certificate, end, outer) || outer.tag != 0x30) return false;
  if (!ReadDer(outer.contents, outer.next, tbs) || tbs.tag != 0x30) return false;
  const _byte* p = tbs.contents;
  if (!ReadDer(p, tbs.next, e)) return false;
  if (e.tag == 0xA0) p = e.next;  // [0] version
  // serial, signature algorithm, issuer, validity, subject, then the key.
  for (int i = 0; i < 5; ++i) {
    if (!ReadDer(p, tbs.next, e)) return false;
    p = e.next;
  }
  if (!ReadDer(p, tbs.next, e) || e.tag != 0x30) return false;
  *spki = e.start;
  *spkiLength = _dword(e.next - e.start);
  return true;
}

}  // namespace Zarvo
