/*
 * Reads the signer's display name from the signature embedded in a program file. SignerName opens
 * the file's certificate store and signed message, takes the first signer's issuer and serial
 * number from the message, and looks up the matching certificate in the store. It does not check
 * that the signature verifies; a caller must establish that separately.
 */
#include "signer.h"

#include <windows.h>
#include <wincrypt.h>

#include <vector>

namespace Zarvo {

namespace {

struct StoreAndMessage {
  HCERTSTORE store = _null;
  HCRYPTMSG message = _null;
  // Runs on each return path of SignerName, so either handle may still be null here.
  ~StoreAndMessage() {
    if (message) CryptMsgClose(message);
    if (store) CertCloseStore(store, 0);
  }
};

}  // namespace

WString SignerName(const _char* path) {
  StoreAndMessage found;
  DWORD encoding = 0, content = 0, format = 0;
  if (!path || !CryptQueryObject(CERT_QUERY_OBJECT_FILE, reinterpret_cast<const wchar_t*>(path),
                                 CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED, CERT_QUERY_FORMAT_FLAG_BINARY, 0,
                                 &encoding, &content, &format, &found.store, &found.message, _null))
    return WString();
  // The first call only asks for the size, the second fills the buffer.
  DWORD size = 0;
  if (!CryptMsgGetParam(found.message, CMSG_SIGNER_INFO_PARAM, 0, _null, &size) || size == 0) return WString();
  std::vector<_byte> buffer(size);
  if (!CryptMsgGetParam(found.message, CMSG_SIGNER_INFO_PARAM, 0, buffer.data(), &size)) return WString();
  const CMSG_SIGNER_INFO* signer = reinterpret_cast<const CMSG_SIGNER_INFO*>(buffer.data());
  CERT_INFO info = {};
  // These blobs point into buffer, which must therefore outlive the certificate lookup.
  info.Issuer = signer->Issuer;
  info.SerialNumber = signer->SerialNumber;
  PCCERT_CONTEXT certificate = CertFindCertificateInStore(found.store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                                          CERT_FIND_SUBJECT_CERT, &info, _null);
  if (!certificate) return WString();
  wchar_t name[256] = {0};
  DWORD length = CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, _null, name, 256);
  CertFreeCertificateContext(certificate);
  // The length counts the terminating null, so 1 means an empty name.
  if (length <= 1) return WString();
  return WString(reinterpret_cast<const _char*>(name));
}

}  // namespace Zarvo
