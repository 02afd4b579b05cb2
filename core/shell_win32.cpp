// Shell, registry and window-system services on Windows.
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <softpub.h>
#include <wintrust.h>

#include "shell.h"
#include "strings.h"
#include "system.h"
#include "win32_text.h"

namespace Zarvo {

namespace {

// Releases a COM interface when it goes out of scope.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  // A reference that was never filled holds null and releases nothing.
  ~ComRef() {
    if (mPointer) mPointer->Release();
  }
  // For calls that return an interface through a pointer; use it only while empty, since
  // overwriting a held pointer would not release it.
  T** Out() { return &mPointer; }
  T* operator->() const { return mPointer; }
  T* Get() const { return mPointer; }

 private:
  T* mPointer = _null;
};

// CoInitialize for the thread while alive (balanced only when it worked).
class ComScope {
 public:
  ComScope() : mResult(CoInitialize(_null)) {}
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  ~ComScope() {
    // S_FALSE, meaning COM was already initialised on this thread, also counts as success and
    // needs its own CoUninitialize; a failed call must not be balanced.
    if (SUCCEEDED(mResult)) CoUninitialize();
  }

 private:
  HRESULT mResult;
};

// A function of a system library that only a few features use. The library
// is loaded when one of them first runs, not with the program: every library
// loaded at start-up adds to the time before the first window shows. Null
// when the library or the function is missing.
template <typename Function>
Function LibraryFunction(const wchar_t* library, const char* name) {
  // From the system folder by full path; stays loaded for the process.
  HMODULE module = static_cast<HMODULE>(LoadSystemLibrary(U(library)));
  if (!module) return _null;
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Common path of the three launchers. A null verb selects the file type's default verb, and
// failures show no system dialog, only the false result.
bool ShellRun(const _char* verb, const _char* file, const _char* parameters, int show) {
  SHELLEXECUTEINFOW info;
  // Clears the fields not set below, which the call would otherwise read as stack contents.
  ZeroMemory(&info, sizeof info);
  info.cbSize = sizeof info;
  // NOASYNC makes the call finish its work before returning, so it also works from a thread that
  // ends soon afterwards or has no message loop.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = verb ? W(verb) : _null;
  info.lpFile = W(file ? file : u"");
  info.lpParameters = parameters && *parameters ? W(parameters) : _null;
  info.nShow = show;
  return ShellExecuteExW(&info) != FALSE;
}

}  // namespace

bool CreateShortcut(const _char* target, const _char* workingDirectory, const _char* linkPath,
                    const _char* description, const _char* arguments, const _char* iconPath) {
  // Must stay the first local: destruction runs in reverse, so both interfaces are released before
  // COM is shut down for the thread.
  ComScope com;
  ComRef<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, _null, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(link.Out()))))
    return false;
  ComRef<IPersistFile> file;
  // The link object itself implements IPersistFile; what is set through link is what file saves.
  if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.Out())))) return false;
  link->SetPath(W(target ? target : u""));
  link->SetArguments(W(arguments ? arguments : u""));
  link->SetDescription(W(description ? description : u""));
  link->SetWorkingDirectory(W(workingDirectory ? workingDirectory : u""));
  if (iconPath && *iconPath) link->SetIconLocation(W(iconPath), 0);
  // Only the outcome of saving is reported; results of the setters above are not checked.
  return SUCCEEDED(file->Save(W(linkPath ? linkPath : u""), TRUE));
}

bool RunElevated(const _char* file, const _char* parameters) {
  // The runas verb asks for elevation, so the user may see a consent prompt.
  const _char* verb = GetWindowsVersion() >= 4 ? u"runas" : u"open";
  return ShellRun(verb, file, parameters, SW_HIDE);
}

bool OpenCommandLine(const _char* commandLine) {
  ShellCommand command = SplitOpenCommandLine(commandLine);
  // A line without words leaves mFile empty, and nothing is started.
  if (command.mFile.Empty()) return false;
  return ShellRun(u"open", command.mFile, command.mParameters, SW_SHOWNORMAL);
}

bool RunProgram(const _char* file, const _char* parameters) {
  return ShellRun(_null, file, parameters, SW_SHOWNORMAL);
}

bool SetAutoRun(const _char* programPath, const _char* valueName) {
  HKEY key;
  // Opens the key, or creates it when absent, with just the right to set values.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, _null, 0,
                      KEY_SET_VALUE, _null, &key, _null) != ERROR_SUCCESS)
    return false;
  WString value = QuotedPath(programPath);
  // The size is in bytes and includes the terminator: C:\a.exe has 8 characters, 10 with quotes,
  // so 11 * 2 = 22 bytes are stored.
  LONG result = RegSetValueExW(key, W(valueName ? valueName : u""), 0, REG_SZ,
                               reinterpret_cast<const BYTE*>(value.Str()), (value.Length() + 1) * sizeof(_char));
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

bool AddTrayIcon(void* window, const _char* tip) {
  NOTIFYICONDATAW data;
  ZeroMemory(&data, sizeof data);
  // This structure size tells the shell which layout to expect; it is the one whose tip field
  // holds 128 characters, 127 plus the terminator.
  data.cbSize = NOTIFYICONDATAW_V2_SIZE;
  data.hWnd = static_cast<HWND>(window);
  data.uID = 0;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kTrayNotifyMessage;
  // LoadIconW returns a shared icon, which must not be destroyed here.
  data.hIcon = LoadIconW(GetModuleHandleW(_null), MAKEINTRESOURCEW(kProgramIconId));
  WString text = TrayTip(tip);
  lstrcpynW(data.szTip, W(text.Str()), ARRAYSIZE(data.szTip));
  return Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
}

// The shell finds the icon by window and identifier, so both must equal those given to
// AddTrayIcon.
bool RemoveTrayIcon(void* window) {
  NOTIFYICONDATAW data;
  ZeroMemory(&data, sizeof data);
  data.cbSize = NOTIFYICONDATAW_V2_SIZE;
  data.hWnd = static_cast<HWND>(window);
  data.uID = 0;
  return Shell_NotifyIconW(NIM_DELETE, &data) != FALSE;
}

bool SetHotKey(void* window, _dword value) {
  HWND hwnd = static_cast<HWND>(window);
  // Identifier 0 is reused for each new key, so the old registration goes first; the result is
  // ignored because there may be none yet.
  UnregisterHotKey(hwnd, 0);
  if (value == 0) return false;
  HotKeyBinding binding = TranslateHotKey(value);
  return RegisterHotKey(hwnd, 0, binding.mModifiers, binding.mVirtualKey) != FALSE;
}

// Resolves the host name to its first IPv4 address, then looks for the adapter that carries this
// address as text. Any step that fails gives an empty string.
WString GetMacAddress() {
  auto startup = LibraryFunction<int(WINAPI*)(WORD, LPWSADATA)>(L"ws2_32.dll", "WSAStartup");
  auto hostName = LibraryFunction<int(WINAPI*)(char*, int)>(L"ws2_32.dll", "gethostname");
  auto hostByName = LibraryFunction<hostent*(WINAPI*)(const char*)>(L"ws2_32.dll", "gethostbyname");
  auto addressText = LibraryFunction<char*(WINAPI*)(in_addr)>(L"ws2_32.dll", "inet_ntoa");
  auto adaptersInfo = LibraryFunction<ULONG(WINAPI*)(PIP_ADAPTER_INFO, PULONG)>(L"iphlpapi.dll", "GetAdaptersInfo");
  if (!startup || !hostName || !hostByName || !addressText || !adaptersInfo) return WString();
  WSADATA wsa;
  if (startup(MAKEWORD(2, 2), &wsa) != 0) return WString();
  char host[256];
  if (hostName(host, sizeof host) != 0) return WString();
  hostent* entry = hostByName(host);
  if (!entry || entry->h_addrtype != AF_INET || !entry->h_addr_list || !entry->h_addr_list[0]) return WString();
  in_addr first;
  memcpy(&first, entry->h_addr_list[0], sizeof first);
  const char* wanted = addressText(first);
  if (!wanted) return WString();
  // Fits the longest dotted address, 15 characters plus the terminator. The copy is needed because
  // inet_ntoa returns a buffer that later socket calls may overwrite.
  char address[16];
  lstrcpynA(address, wanted, sizeof address);

  ULONG size = 0;
  // The first call passes no buffer and is expected to fail with the required size.
  if (adaptersInfo(_null, &size) != ERROR_BUFFER_OVERFLOW || size == 0) return WString();
  IP_ADAPTER_INFO* adapters = static_cast<IP_ADAPTER_INFO*>(Alloc(size));
  if (!adapters) return WString();
  WString result;
  if (adaptersInfo(adapters, &size) == NO_ERROR) {
    for (IP_ADAPTER_INFO* a = adapters; a; a = a->Next) {
      // Compares just the first address in each adapter's list; the first match ends the search,
      // even when its hardware address is shorter than 6 bytes and the result stays empty.
      if (lstrcmpA(a->IpAddressList.IpAddress.String, address) != 0) continue;
      if (a->AddressLength >= 6) result = FormatMacAddress(a->Address);
      break;
    }
  }
  Free(adapters);
  return result;
}

_dword VerifySignature(const _char* path) {
  auto verify = LibraryFunction<LONG(WINAPI*)(HWND, GUID*, LPVOID)>(L"wintrust.dll", "WinVerifyTrust");
  // Without the trust service nothing can be verified: an unverified signature.
  if (!verify) return _dword(TRUST_E_SYSTEM_ERROR);
  WINTRUST_FILE_INFO file;
  ZeroMemory(&file, sizeof file);
  file.cbStruct = sizeof file;
  // The file and data structures must stay alive until the closing call below, which uses them
  // again.
  file.pcwszFilePath = W(path ? path : u"");
  WINTRUST_DATA data;
  ZeroMemory(&data, sizeof data);
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwProvFlags = WTD_REVOCATION_CHECK_NONE;
  // Verify, then close the state: the pair every trust provider implements
  // (Wine answers the one-step cached action with success for any file).
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  // INVALID_HANDLE_VALUE tells the trust provider that there is no interactive user.
  HWND noWindow = static_cast<HWND>(INVALID_HANDLE_VALUE);
  LONG result = verify(noWindow, &action, &data);
  // Uses the same data, where the first call left its state handle, to release that state. The
  // result to return was saved before, and this call's own result is dropped.
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  verify(noWindow, &action, &data);
  return _dword(result);
}

WString GetDesktopDir() {
  // SHGetFolderPathW takes no length and requires room for MAX_PATH characters.
  wchar_t buffer[MAX_PATH];
  if (FAILED(SHGetFolderPathW(_null, CSIDL_DESKTOPDIRECTORY, _null, SHGFP_TYPE_CURRENT, buffer))) return WString();
  return WString(U(buffer));
}

bool CanOpenUserKey(const _char* key) {
  HKEY handle;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, W(key ? key : u""), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  // Only the ability to open matters, so the handle is closed at once.
  RegCloseKey(handle);
  return true;
}

// Milliseconds from the performance counter, wrapping like timeGetTime:
// winmm, for this one call, would load the sound drivers into every start.
_dword GetMilliseconds() {
  // The frequency is fixed while the system runs, so one query is enough.
  static const _qword frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return _qword(f.QuadPart);
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  const _qword ticks = _qword(now.QuadPart);
  // Whole seconds and the remainder are scaled apart, because ticks * 1000 could overflow 64 bits.
  // With a frequency of 10000000, 25000000 ticks give 2 * 1000 + 500 = 2500. The cast then keeps
  // the low 32 bits, which makes the value wrap.
  return _dword((ticks / frequency) * 1000 + (ticks % frequency) * 1000 / frequency);
}
int GetScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }
int GetScreenHeight() { return GetSystemMetrics(SM_CYSCREEN); }

}  // namespace Zarvo
