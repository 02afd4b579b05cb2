// A stand-in for the game's ActiveX control: registering it writes the
// class and type library keys the client's plug-in check reads, and
// unregistering removes them. It implements no control.
#include <windows.h>
#include <olectl.h>

namespace {

HMODULE sModule = nullptr;

const wchar_t* const kKeys[] = {
    L"CLSID\\{" ZARVO_PLUGIN_CLSID1 L"}\\InprocServer32",
    L"TypeLib\\{" ZARVO_PLUGIN_TYPELIB L"}\\1.0",
};
const wchar_t* const kRoots[] = {L"CLSID\\{" ZARVO_PLUGIN_CLSID1 L"}", L"TypeLib\\{" ZARVO_PLUGIN_TYPELIB L"}"};

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) sModule = instance;
  return TRUE;
}

__declspec(dllexport) HRESULT DllRegisterServer() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(sModule, path, MAX_PATH);
  for (const wchar_t* name : kKeys) {
    HKEY key;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, name, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
      return SELFREG_E_CLASS;
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path), (n + 1) * sizeof(wchar_t));
    RegCloseKey(key);
  }
  return S_OK;
}

__declspec(dllexport) HRESULT DllUnregisterServer() {
  for (const wchar_t* name : kKeys) RegDeleteKeyW(HKEY_CLASSES_ROOT, name);
  for (const wchar_t* name : kRoots) RegDeleteKeyW(HKEY_CLASSES_ROOT, name);
  return S_OK;
}

}  // extern "C"
