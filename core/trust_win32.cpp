// Trust through the held handle: WinVerifyTrust over the handle, the signer
// from the same verification's provider data, the digest from the same
// handle, and the final path the system resolved it to.
#include <windows.h>
#include <wincrypt.h>
#include <wintrust.h>
#include <softpub.h>

#include <cstddef>

#include "log.h"
#include "shell.h"
#include "system.h"
#include "trust.h"
#include "win32_text.h"

namespace Zarvo {

namespace {

typedef LONG(WINAPI* VerifyTrustFn)(HWND, GUID*, LPVOID);
typedef CRYPT_PROVIDER_DATA*(WINAPI* ProvDataFn)(HANDLE);
typedef CRYPT_PROVIDER_SGNR*(WINAPI* ProvSignerFn)(CRYPT_PROVIDER_DATA*, DWORD, BOOL, DWORD);
typedef DWORD(WINAPI* FinalPathFn)(HANDLE, LPWSTR, DWORD, DWORD);

template <typename Function>
Function SystemFunction(const _char* library, const char* name) {
  void* module = LoadSystemLibrary(library);
  if (!module) return _null;
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(static_cast<HMODULE>(module), name)));
}

// The path the handle resolves to; the given path made full where the
// system cannot say (before Vista).
WString FinalPathOf(HANDLE file, const _char* path) {
  static const FinalPathFn finalPath = reinterpret_cast<FinalPathFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetFinalPathNameByHandleW")));
  wchar_t buffer[2048];
  if (finalPath) {
    DWORD n = finalPath(file, buffer, 2048, 0 /* FILE_NAME_NORMALIZED | VOLUME_NAME_DOS */);
    if (n == 0 || n >= 2048) return WString();
    WString resolved(U(buffer), n);
    // "\\?\C:\..." as the plain "C:\..." that loading and starting take.
    if (resolved.StartsWith(u"\\\\?\\") && IsDriveLetterPath(resolved)) resolved = resolved.SubString(4);
    return resolved;
  }
  DWORD n = GetFullPathNameW(W(path), 2048, buffer, _null);
  if (n == 0 || n >= 2048) return WString();
  return WString(U(buffer), n);
}

bool OnLocalFixedDrive(const WString& finalPath) {
  if (!IsDriveLetterPath(finalPath)) return false;
  WString p = finalPath.StartsWith(u"\\\\?\\") ? finalPath.SubString(4) : finalPath;
  wchar_t root[4] = {wchar_t(p[0]), L':', L'\\', 0};
  return GetDriveTypeW(root) == DRIVE_FIXED;
}

bool Rewind(HANDLE file) {
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  return SetFilePointerEx(file, zero, _null, FILE_BEGIN) != FALSE;
}

Digest HandleMd5(HANDLE file) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size) || !Rewind(file)) return Digest();
  const _qword total = _qword(size.QuadPart);
  static const _dword kChunk = 65536;
  _byte* buffer = static_cast<_byte*>(Alloc(kChunk));
  if (!buffer) return Digest();
  Digest running;
  _qword done = 0;
  bool whole = true;
  while (done < total) {
    DWORD n = 0;
    if (!ReadFile(file, buffer, kChunk, &n, _null) || n == 0 || done + n > total ||
        (done + n < total && n % 64 != 0)) {
      whole = false;
      break;
    }
    running = Md5Continue(running, buffer, n, done, total);
    done += n;
  }
  if (total == 0) running = Md5("", 0);
  Free(buffer);
  return whole ? running : Digest();
}

bool ReadSigner(PCCERT_CONTEXT certificate, PublisherKey& out) {
  const _byte* spki = _null;
  _dword spkiLength = 0;
  if (!FindSubjectPublicKeyInfo(certificate->pbCertEncoded, certificate->cbCertEncoded, &spki, &spkiLength)) {
    Trace(u"[FG] Signer certificate has no readable public key");
    return false;
  }
  DWORD size = kPublisherKeyBytes;
  if (!CryptHashCertificate2(L"SHA256", 0, _null, spki, spkiLength, out.key, &size) || size != kPublisherKeyBytes) {
    Trace(u"[FG] Signer key digest fail %x", _dword(GetLastError()));
    return false;
  }
  wchar_t name[1024] = {};
  CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, _null, name, 1024);
  out.name = U(name);
  return true;
}

// Reads exactly n bytes at offset of the held file.
bool ReadAt(HANDLE file, _dword offset, void* buffer, _dword n) {
  OVERLAPPED at;
  ZeroMemory(&at, sizeof at);
  at.Offset = offset;
  DWORD got = 0;
  return ReadFile(file, buffer, n, &got, &at) && got == n;
}

// True only for a PE image whose headers say it carries no certificate
// table: WinVerifyTrust could only answer "no signature" for it, and asking
// costs a few system libraries' loading (wintrust, crypt32, imagehlp) and
// tens of milliseconds under Wine. Anything it cannot read as a PE goes to
// WinVerifyTrust as before.
bool CarriesNoCertificate(HANDLE file) {
  IMAGE_DOS_HEADER dos;
  if (!ReadAt(file, 0, &dos, sizeof dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew <= 0 ||
      dos.e_lfanew > 0x10000000)
    return false;
  _dword at = _dword(dos.e_lfanew);
  DWORD signature = 0;
  IMAGE_FILE_HEADER header;
  WORD magic = 0;
  if (!ReadAt(file, at, &signature, sizeof signature) || signature != IMAGE_NT_SIGNATURE ||
      !ReadAt(file, at + 4, &header, sizeof header) || !ReadAt(file, at + 24, &magic, sizeof magic))
    return false;
  // The data directories follow the optional header's fixed part.
  _dword directories, count;
  if (magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
    directories = at + 24 + offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory);
    IMAGE_OPTIONAL_HEADER32 optional;
    if (header.SizeOfOptionalHeader < sizeof optional || !ReadAt(file, at + 24, &optional, sizeof optional)) return false;
    count = optional.NumberOfRvaAndSizes;
  } else if (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
    directories = at + 24 + offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory);
    IMAGE_OPTIONAL_HEADER64 optional;
    if (header.SizeOfOptionalHeader < sizeof optional || !ReadAt(file, at + 24, &optional, sizeof optional)) return false;
    count = optional.NumberOfRvaAndSizes;
  } else {
    return false;
  }
  if (count <= IMAGE_DIRECTORY_ENTRY_SECURITY) return false;
  IMAGE_DATA_DIRECTORY security;
  if (!ReadAt(file, directories + IMAGE_DIRECTORY_ENTRY_SECURITY * sizeof security, &security, sizeof security))
    return false;
  return security.VirtualAddress == 0 && security.Size == 0;
}

// One WinVerifyTrust over the handle; with a signer wanted, read from the
// verification's own state before it is closed.
LONG VerifyHandle(HANDLE file, const WString& path, bool revocation, FileExamination* signer) {
  static const VerifyTrustFn verify = SystemFunction<VerifyTrustFn>(u"wintrust.dll", "WinVerifyTrust");
  static const ProvDataFn provData = SystemFunction<ProvDataFn>(u"wintrust.dll", "WTHelperProvDataFromStateData");
  static const ProvSignerFn provSigner =
      SystemFunction<ProvSignerFn>(u"wintrust.dll", "WTHelperGetProvSignerFromChain");
  if (!verify) return LONG(TRUST_E_SYSTEM_ERROR);
  if (!Rewind(file)) return LONG(TRUST_E_SYSTEM_ERROR);
  WINTRUST_FILE_INFO info;
  ZeroMemory(&info, sizeof info);
  info.cbStruct = sizeof info;
  info.pcwszFilePath = W(path);
  info.hFile = file;
  WINTRUST_DATA data;
  ZeroMemory(&data, sizeof data);
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &info;
  // Revocation from what the system has cached: never a wait on the network.
  data.fdwRevocationChecks = revocation ? WTD_REVOKE_WHOLECHAIN : WTD_REVOKE_NONE;
  data.dwProvFlags = revocation ? (WTD_CACHE_ONLY_URL_RETRIEVAL | WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT)
                                : (WTD_CACHE_ONLY_URL_RETRIEVAL | WTD_REVOCATION_CHECK_NONE);
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  HWND noWindow = static_cast<HWND>(INVALID_HANDLE_VALUE);
  LONG result = verify(noWindow, &action, &data);
  if (signer && result == 0 && provData && provSigner && data.hWVTStateData) {
    CRYPT_PROVIDER_DATA* prov = provData(data.hWVTStateData);
    CRYPT_PROVIDER_SGNR* first = prov ? provSigner(prov, 0, FALSE, 0) : _null;
    if (first && first->csCertChain > 0 && first->pasCertChain && first->pasCertChain[0].pCert)
      signer->signerRead = ReadSigner(first->pasCertChain[0].pCert, signer->signer);
    else
      Trace(u"[FG] Signer of %ls not found in its verification", path);
  }
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  verify(noWindow, &action, &data);
  return result;
}

}  // namespace

bool HeldFile::Open(const _char* path) {
  Close();
  mPath = path ? path : u"";
  mFinalPath.Clear();
  if (!IsPlainLocalPath(mPath)) {
    mFailure = TrustVerdict::NotLocal;
    Trace(u"[FG] %ls refused: %ls", mPath, TrustVerdictText(mFailure));
    return false;
  }
  HANDLE file = CreateFileW(W(mPath), GENERIC_READ, FILE_SHARE_READ, _null, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, _null);
  if (file == INVALID_HANDLE_VALUE) {
    mFailure = TrustVerdict::NotHeld;
    Trace(u"[FG] %ls cannot be held unchanged (%x)", mPath, _dword(GetLastError()));
    return false;
  }
  mFinalPath = FinalPathOf(file, mPath);
  if (!OnLocalFixedDrive(mFinalPath)) {
    CloseHandle(file);
    mFailure = TrustVerdict::NotLocal;
    Trace(u"[FG] %ls refused: %ls (%ls)", mPath, TrustVerdictText(mFailure), mFinalPath);
    return false;
  }
  mHandle = file;
  return true;
}

void HeldFile::Close() {
  if (mHandle) CloseHandle(static_cast<HANDLE>(mHandle));
  mHandle = _null;
}

FileExamination HeldFile::Examine(bool withDigest) {
  FileExamination found;
  if (!mHandle) {
    found.verifyResult = _dword(TRUST_E_SYSTEM_ERROR);
    return found;
  }
  HANDLE file = static_cast<HANDLE>(mHandle);
  const WString& path = mFinalPath.Empty() ? mPath : mFinalPath;
  LONG result = CarriesNoCertificate(file) ? LONG(TRUST_E_NOSIGNATURE) : VerifyHandle(file, path, true, &found);
  if (_dword(result) == kTrustRevocationOffline || _dword(result) == kTrustNoRevocationCheck) {
    // Nothing cached says whether the certificate was revoked: noted, and
    // the signature judged on its own.
    Trace(u"[FG] No revocation data for the signer of %ls (%x)", path, _dword(result));
    result = VerifyHandle(file, path, false, &found);
  }
  found.verifyResult = _dword(result);
  if (withDigest && found.verifyResult == kTrustNoSignature) found.md5 = HandleMd5(file);
  return found;
}

}  // namespace Zarvo
