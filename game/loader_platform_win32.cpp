/*
 * Wraps the Win32 calls that load modules, hold a file unchanged and read the name behind a file's
 * signature. Modules and held files travel as plain pointers, with null for failure, and each goes
 * back to the release function of its own kind. A signer is found in steps: the embedded signature
 * message gives the issuer and serial number, these pick the certificate from the store that came
 * with the message, and the certificate gives the name.
 */
#include <windows.h>
#include <wincrypt.h>

#include "core/log.h"
#include "core/win32_text.h"
#include "loader_platform.h"

namespace Zarvo {

void* LoadModuleFile(const _char* path) { return LoadLibraryW(W(path)); }

void* FindModuleExport(void* module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void FreeModuleFile(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }

_dword CurrentThreadWord() { return GetCurrentThreadId(); }

void* HoldFileUnchanged(const _char* path) {
  // Sharing reads alone makes later opens for writing or deleting fail while this handle lives,
  // and makes this open fail if a writer is already there.
  HANDLE file = CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ, _null, OPEN_EXISTING, 0, _null);
  // CreateFileW signals failure with INVALID_HANDLE_VALUE, which is not null, so it is mapped to
  // the null that callers test.
  return file == INVALID_HANDLE_VALUE ? _null : file;
}

void ReleaseHeldFile(void* handle) {
  if (handle) CloseHandle(static_cast<HANDLE>(handle));
}

namespace {

// The store and message of a query, closed on every path.
struct SignedObject {
  HCERTSTORE store = _null;
  HCRYPTMSG message = _null;
  ~SignedObject() {
    if (message) CryptMsgClose(message);
    if (store) CertCloseStore(store, 0);
  }
};

}  // namespace

WString ReadSignerName(const _char* path) {
  SignedObject object;
  DWORD encoding = 0, content = 0, format = 0;
  if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, W(path), CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                        CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding, &content, &format, &object.store,
                        &object.message, _null)) {
    Trace(u"[FG] CryptQueryObject fail %x", _dword(GetLastError()));
    return WString();
  }
  DWORD size = 0;
  // With a null buffer the call only reports the size, which varies with the lengths of the issuer
  // and other fields.
  if (!CryptMsgGetParam(object.message, CMSG_SIGNER_INFO_PARAM, 0, _null, &size) || size == 0) {
    Trace(u"[FG] CryptMsgGetParam size fail %x", _dword(GetLastError()));
    return WString();
  }
  HANDLE heap = GetProcessHeap();
  auto* info = static_cast<CMSG_SIGNER_INFO*>(HeapAlloc(heap, 0, size));
  if (!info) return WString();
  WString name;
  if (!CryptMsgGetParam(object.message, CMSG_SIGNER_INFO_PARAM, 0, info, &size)) {
    Trace(u"[FG] CryptMsgGetParam fail %x", _dword(GetLastError()));
  } else {
    CERT_INFO wanted = {};
    // The search compares only issuer and serial number, so the other fields stay zero. Both point
    // into info, which must therefore be freed after the search.
    wanted.Issuer = info->Issuer;
    wanted.SerialNumber = info->SerialNumber;
    PCCERT_CONTEXT certificate = CertFindCertificateInStore(object.store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING,
                                                            0, CERT_FIND_SUBJECT_CERT, &wanted, _null);
    if (!certificate) {
      Trace(u"[FG] CertFindCertificateInStore fail %x", _dword(GetLastError()));
    } else {
      wchar_t buffer[1024] = {};
      CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, _null, buffer, 1024);
      name = U(buffer);
      CertFreeCertificateContext(certificate);
    }
  }
  HeapFree(heap, 0, info);
  return name;
}

}  // namespace Zarvo
