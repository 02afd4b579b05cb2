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

namespace Zarvo {

_dword GetWindowsVersion() {
  // RtlGetVersion tells the truth whatever the manifest says.
  typedef LONG(WINAPI * RtlGetVersionFn)(OSVERSIONINFOW*);
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  RtlGetVersionFn get = ntdll ? reinterpret_cast<RtlGetVersionFn>(
                                    reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                              : _null;
  OSVERSIONINFOW info;
  ZeroMemory(&info, sizeof info);
  info.dwOSVersionInfoSize = sizeof info;
  if (!get || get(&info) != 0) return 0;
  return WindowsVersionCode(info.dwMajorVersion, info.dwMinorVersion);
}

WString GetModulePath() {
  wchar_t buffer[MAX_PATH * 2];
  DWORD n = GetModuleFileNameW(_null, buffer, MAX_PATH * 2);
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

bool SetEnv(const _char* name, const _char* value) { return SetEnvironmentVariableW(W(name), W(value)) != FALSE; }

bool GetEnv(const _char* name, WString& value) {
  wchar_t buffer[1024];
  DWORD n = GetEnvironmentVariableW(W(name), buffer, 1024);
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
    value.Clear();  // exists, empty
    return true;
  }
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
