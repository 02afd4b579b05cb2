// Trust in code this client runs: the loader, the new client of an upgrade,
// the helper programs it downloads and the running executable itself.
//
// A publisher is a key: the SHA-256 of the signing certificate's
// SubjectPublicKeyInfo. Its name is kept for messages and logs only; a
// certificate with the same name and another key is someone else.
//
// A file is judged through one handle: HeldFile opens it with writing and
// deleting shared with nobody, so the bytes checked are the bytes that are
// then loaded or started; the signature, the signer and the digest all come
// from that handle, never from a second open by path.
#pragma once

#include "array.h"
#include "digest.h"
#include "wstring.h"

namespace Zarvo {

const _dword kPublisherKeyBytes = 32;

struct PublisherKey {
  _byte key[kPublisherKeyBytes] = {};
  WString name;  // for messages only
  bool SameKey(const PublisherKey& other) const;
};

struct TrustLists {
  Array<PublisherKey> publishers;  // pinned signer keys
  Array<Digest> digests;           // accepted unsigned loader files
  WString support;                 // the address the loader's error texts give
  // Whether start-up runs a "config.lua" file it finds in the start folder
  // (code anyone who can write there chooses); an edition can switch it off.
  bool startFolderConfig = true;
};

// "<64 hex digits>" optionally followed by blanks and the publisher's name.
bool ParsePublisherKey(const _char* text, PublisherKey& out);
// 64 lower-case hex digits.
WString PublisherKeyText(const _byte key[kPublisherKeyBytes]);

// An edition's own lists, the "TRUST.TXT" resource the edition build
// writes: UTF-8 lines "publisherKey=<64 hex digits> NAME", "loaderDigest=
// DIGEST" (engine text form), "blockListUrl=URL", "supportUrl=ADDRESS",
// "startFolderConfig=no". A
// list the edition names replaces the build's; what it does not name stays
// the build's. Any other line (a bare "publisher=NAME" too: a name trusts
// nothing) is skipped with a log line.
void ApplyEditionTrust(const char* text, size_t length, TrustLists& lists, WString& blockListUrl);

// The lists this build was configured with, with the edition's "TRUST.TXT"
// resource over them; read once.
const TrustLists& BuiltInTrustLists();
const WString& BuiltInBlockListUrl();

// WinVerifyTrust's results this module tells apart.
const _dword kTrustRevoked = 0x800B010Cu;             // CERT_E_REVOKED
const _dword kTrustRevocationOffline = 0x80092013u;   // CRYPT_E_REVOCATION_OFFLINE
const _dword kTrustNoRevocationCheck = 0x80092012u;   // CRYPT_E_NO_REVOCATION_CHECK

// What one look at a held file found.
struct FileExamination {
  _dword verifyResult = 0;  // WinVerifyTrust's; kTrustNoSignature when unsigned
  bool signerRead = false;  // a signed file's signing certificate was found
  PublisherKey signer;      // its key and simple display name
  Digest md5;               // of the held bytes (when asked for)
};

enum class TrustVerdict {
  Trusted,
  NotHeld,           // the file could not be opened and held unchanged
  NotLocal,          // not on a local fixed drive (a share, a device, WebDAV, removable)
  Unsigned,          // no signature, and no accepted digest
  BadSignature,      // a signature that does not verify
  Revoked,           // the signer's certificate is revoked
  UnknownPublisher,  // verifies, but the signer's key is not pinned
  NoPublisherList,   // this build pins no publisher
};
// The rule: a signature that verifies, by a signer whose key is on the list.
// With digestsAllowed an unsigned file passes when its digest is accepted
// (the loader's second way in; programs have none).
TrustVerdict JudgeFile(const FileExamination& found, const TrustLists& lists, bool digestsAllowed);
const _char* TrustVerdictText(TrustVerdict verdict);

// Whether a path names something on a local drive by a drive letter, as
// GetFinalPathNameByHandleW gives it ("\\?\C:\..."): not a share
// ("\\?\UNC\", "\\server\"), not a device or volume name ("\\.\", "\\?\Volume{").
// The drive's type is the platform's question (HeldFile asks it).
bool IsDriveLetterPath(const _char* finalPath);
// Whether a path given by a script or a setting may be read as code at all:
// no share, device or WebDAV form ("\\", "//", "\\?\UNC", "\\.\", "http:").
bool IsPlainLocalPath(const _char* path);

// A file opened for reading with write and delete sharing denied, kept so
// until the object goes: nobody can change, replace or delete it meanwhile,
// while the system may still open it to map or start it.
class HeldFile {
 public:
  HeldFile() = default;
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // False with a verdict (NotHeld, NotLocal) and a "[FG]" log line.
  bool Open(const _char* path);
  bool IsOpen() const { return mHandle != _null; }
  TrustVerdict OpenFailure() const { return mFailure; }
  // The path the system resolved the handle to.
  const WString& FinalPath() const { return mFinalPath; }
  // Verifies the signature through the handle and reads its signer from
  // the same verification; the MD5 of the bytes when withDigest.
  FileExamination Examine(bool withDigest);
  // Open + Examine + JudgeFile, with one "[FG]" line for a refusal.
  TrustVerdict Judge(const _char* path, const TrustLists& lists, bool digestsAllowed, FileExamination* found = _null);
  void Close();

 private:
  void* mHandle = _null;
  WString mPath, mFinalPath;
  TrustVerdict mFailure = TrustVerdict::NotHeld;
};

}  // namespace Zarvo

namespace Zarvo {

// The DER bytes of the SubjectPublicKeyInfo inside a DER X.509 certificate
// (the seventh element of its TBSCertificate, after the optional version);
// false when the bytes are not shaped so.
bool FindSubjectPublicKeyInfo(const _byte* certificate, _dword length, const _byte** spki, _dword* spkiLength);

}  // namespace Zarvo
