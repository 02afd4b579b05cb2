#include <windows.h>
#include <shlobj.h>
#include <aclapi.h>
#include <sddl.h>

#include <cstring>
#include <vector>

#include "file.h"
#include "format.h"
#include "strings.h"
#include "system.h"
#include "win32_text.h"

// The start of this module's image, where the descriptors' relative
// addresses count from (the linker's symbol).
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace Zarvo {

_dword GetWindowsVersion() {
  // RtlGetVersion tells the truth whatever the manifest says.
  typedef LONG(WINAPI * RtlGetVersionFn)(OSVERSIONINFOW*);
  // ntdll is loaded in every process, so a plain handle lookup is enough and there is no reference
  // to release.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  RtlGetVersionFn get = ntdll ? reinterpret_cast<RtlGetVersionFn>(
                                    reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                              : _null;
  OSVERSIONINFOW info;
  ZeroMemory(&info, sizeof info);
  info.dwOSVersionInfoSize = sizeof info;
  // RtlGetVersion returns 0 on success; every failure ends as version 0, unknown.
  if (!get || get(&info) != 0) return 0;
  return WindowsVersionCode(info.dwMajorVersion, info.dwMinorVersion);
}

WString GetModulePath() {
  wchar_t buffer[MAX_PATH * 2];
  DWORD n = GetModuleFileNameW(_null, buffer, MAX_PATH * 2);
  // A return equal to the buffer size means the path was cut.
  if (n == 0 || n >= MAX_PATH * 2) return WString();
  return WString(U(buffer), n);
}

_qword GetTicks() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return _qword(t.QuadPart);
}

_qword TicksFrequency() {
  LARGE_INTEGER f;
  if (!QueryPerformanceFrequency(&f)) return 0;
  return _qword(f.QuadPart);
}

_dword GetProcessId() { return ::GetCurrentProcessId(); }
void SleepMs(_dword ms) { ::Sleep(ms); }

SystemTime GetLocalSystemTime() {
  SYSTEMTIME s;
  GetLocalTime(&s);
  SystemTime t;
  t.mYear = s.wYear; t.mMonth = s.wMonth; t.mDayOfWeek = s.wDayOfWeek; t.mDay = s.wDay;
  t.mHour = s.wHour; t.mMinute = s.wMinute; t.mSecond = s.wSecond; t.mMilliseconds = s.wMilliseconds;
  return t;
}

// A null value deletes the variable.
bool SetEnv(const _char* name, const _char* value) { return SetEnvironmentVariableW(W(name), W(value)) != FALSE; }

bool GetEnv(const _char* name, WString& value) {
  wchar_t buffer[1024];
  DWORD n = GetEnvironmentVariableW(W(name), buffer, 1024);
  if (n == 0) {
    // A length of 0 can mean missing or empty; the error code separates the two.
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
    value.Clear();  // exists, empty
    return true;
  }
  // When the buffer is too small, the call returns the size needed including the terminator, so
  // 1023 units is the longest value accepted.
  if (n >= 1024) return false;
  value = WString(U(buffer), n);
  return true;
}

WString GetUserProfileDir() {
  wchar_t buffer[MAX_PATH];
  if (FAILED(SHGetFolderPathW(_null, CSIDL_PROFILE, _null, SHGFP_TYPE_CURRENT, buffer))) return WString();
  return WString(U(buffer));
}

// The whole command line in UTF-16, as the caller quoted it: no code-page
// conversion and no cut. One past the system's limit of 32767 characters
// (terminator included) is refused rather than started shortened.
bool StartProcess(const _char* commandLine, const _char* workingDirectory) {
  WString line(commandLine ? commandLine : u"");
  if (line.Empty() || line.Length() >= kCommandLineLimit) return false;
  // CreateProcessW may write into the buffer it is given.
  std::vector<wchar_t> buffer(line.Length() + 1, L'\0');
  std::memcpy(buffer.data(), line.Str(), line.Length() * sizeof(wchar_t));
  const bool inDirectory = workingDirectory && *workingDirectory;
  STARTUPINFOW si;
  ZeroMemory(&si, sizeof si);
  si.cb = sizeof si;
  si.dwFlags = STARTF_FORCEOFFFEEDBACK;
  PROCESS_INFORMATION pi;
  ZeroMemory(&pi, sizeof pi);
  if (!CreateProcessW(_null, buffer.data(), _null, _null, FALSE, CREATE_UNICODE_ENVIRONMENT, _null,
                      inDirectory ? W(workingDirectory) : _null, &si, &pi))
    return false;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

WString SystemFilePath(const _char* name) {
  wchar_t folder[MAX_PATH];
  UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return WString();
  return WString(U(folder), n) + u"\\" + name;
}

void* LoadSystemLibrary(const _char* name) {
  WString path = SystemFilePath(name);
  if (path.Empty()) return _null;
  return LoadLibraryExW(W(path), _null, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void RestrictDllSearch() {
  typedef BOOL(WINAPI * SetDefaultFn)(DWORD);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto setDefault = reinterpret_cast<SetDefaultFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR |
                               LOAD_LIBRARY_SEARCH_USER_DIRS))
    return;
  SetDllDirectoryW(L"");
}

namespace {

// A delay-import descriptor with relative addresses (the only form the
// linker's delay-import libraries make).
struct DelayDescriptor {
  DWORD attributes;  // 1: the fields below are relative addresses
  DWORD dllName, module, slots, names, boundSlots, unloadSlots, timeStamp;
};

}  // namespace

void* ResolveDelayedImport(const void* descriptor, void** slot) {
  const DelayDescriptor* d = static_cast<const DelayDescriptor*>(descriptor);
  if (!d || !slot || !(d->attributes & 1)) return _null;
  const char* base = reinterpret_cast<const char*>(&__ImageBase);
  const char* dll = base + d->dllName;
  HMODULE* module = reinterpret_cast<HMODULE*>(const_cast<char*>(base + d->module));
  void** slots = reinterpret_cast<void**>(const_cast<char*>(base + d->slots));
  const IMAGE_THUNK_DATA32* names = reinterpret_cast<const IMAGE_THUNK_DATA32*>(base + d->names);
  if (slot < slots) return _null;
  size_t index = size_t(slot - slots);
  HMODULE loaded = static_cast<HMODULE>(InterlockedCompareExchangePointer(reinterpret_cast<void**>(module), _null, _null));
  if (!loaded) {
    // A plain file name in ASCII, no folder or drive: the descriptor is the
    // link's own.
    WString name;
    for (const char* c = dll; *c; ++c) {
      if (*c == '\\' || *c == '/' || *c == ':' || static_cast<unsigned char>(*c) >= 0x80) return _null;
      name += _char(*c);
    }
    loaded = static_cast<HMODULE>(LoadSystemLibrary(name.Str()));
    if (!loaded) return _null;
    // Two threads may get here at once: one handle is kept.
    void* before = InterlockedCompareExchangePointer(reinterpret_cast<void**>(module), loaded, _null);
    if (before) {
      FreeLibrary(loaded);
      loaded = static_cast<HMODULE>(before);
    }
  }
  const IMAGE_THUNK_DATA32& entry = names[index];
  FARPROC found;
  if (IMAGE_SNAP_BY_ORDINAL32(entry.u1.Ordinal)) {
    found = GetProcAddress(loaded, MAKEINTRESOURCEA(IMAGE_ORDINAL32(entry.u1.Ordinal)));
  } else {
    const IMAGE_IMPORT_BY_NAME* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + entry.u1.AddressOfData);
    found = GetProcAddress(loaded, reinterpret_cast<const char*>(byName->Name));
  }
  void* address = reinterpret_cast<void*>(found);
  if (address) InterlockedExchangePointer(slot, address);
  return address;
}

bool ReadVersionNames(const _char* path, VersionNames& names) {
  typedef DWORD(WINAPI * SizeFn)(LPCWSTR, LPDWORD);
  typedef BOOL(WINAPI * InfoFn)(LPCWSTR, DWORD, DWORD, LPVOID);
  typedef BOOL(WINAPI * QueryFn)(LPCVOID, LPCWSTR, LPVOID*, PUINT);
  HMODULE version = static_cast<HMODULE>(LoadSystemLibrary(u"version.dll"));
  if (!version) return false;
  auto size = reinterpret_cast<SizeFn>(reinterpret_cast<void (*)()>(GetProcAddress(version, "GetFileVersionInfoSizeW")));
  auto info = reinterpret_cast<InfoFn>(reinterpret_cast<void (*)()>(GetProcAddress(version, "GetFileVersionInfoW")));
  auto query = reinterpret_cast<QueryFn>(reinterpret_cast<void (*)()>(GetProcAddress(version, "VerQueryValueW")));
  if (!size || !info || !query) return false;
  DWORD ignored = 0;
  DWORD n = size(W(path), &ignored);
  if (n == 0) return false;
  std::vector<_byte> block(n);
  if (!info(W(path), 0, n, block.data())) return false;
  struct Translation {
    WORD language, codePage;
  }* translation = _null;
  UINT length = 0;
  if (!query(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) ||
      length < sizeof(Translation))
    return false;
  auto Read = [&](const _char* key) {
    WString item = Format(u"\\StringFileInfo\\%.4x%.4x\\%ls", translation->language, translation->codePage, key);
    wchar_t* text = _null;
    UINT chars = 0;
    if (!query(block.data(), W(item), reinterpret_cast<void**>(&text), &chars) || !text) return WString();
    return WString(U(text));
  };
  names.productName = Read(u"ProductName");
  names.originalFilename = Read(u"OriginalFilename");
  return true;
}

bool CreateOwnFolder(const _char* path) {
  const bool existed = DirectoryExists(path);
  CreateDirectoryTree(path);
  if (!DirectoryExists(path)) return false;
  if (existed || InUserProfile(path)) return true;
  // "D:P": protected, nothing inherited; full control to the user, the
  // administrators and the system, for the folder and all below it.
  HANDLE token = _null;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return true;
  _byte buffer[256];
  DWORD size = 0;
  wchar_t* sid = _null;
  if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size))
    ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid);
  CloseHandle(token);
  if (!sid) return true;
  WString sddl = Format(u"D:P(A;OICI;FA;;;%ls)(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", U(sid));
  LocalFree(sid);
  PSECURITY_DESCRIPTOR descriptor = _null;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(W(sddl), SDDL_REVISION_1, &descriptor, _null))
    return true;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = _null;
  if (GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) && present)
    SetNamedSecurityInfoW(const_cast<wchar_t*>(W(path)), SE_FILE_OBJECT,
                          DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, _null, _null, dacl, _null);
  LocalFree(descriptor);
  return true;
}

}  // namespace Zarvo

// The delay-import libraries' thunks call this (stdcall, two arguments) on
// the first call of each delay-imported function. A system DLL or function
// that is missing leaves nothing to call: the process ends through the
// crash handler with the code the Windows SDK's helper uses.
extern "C" FARPROC WINAPI __delayLoadHelper2(const void* descriptor, FARPROC* slot) {
  void* address = Zarvo::ResolveDelayedImport(descriptor, reinterpret_cast<void**>(slot));
  if (!address) {
    OutputDebugStringA("[MC] A delay-loaded system DLL or function is missing");
    RaiseException(0xC06D007E, EXCEPTION_NONCONTINUABLE, 0, _null);
  }
  return reinterpret_cast<FARPROC>(address);
}
