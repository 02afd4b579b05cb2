/*
 * Finds the local application-data folder, probes class keys and writes a plug-in's registration
 * for the current user. Failures come back as an empty path or false, and registry handles are
 * closed before each function returns. Registration writes its text values first and the MIME type
 * key last, and reports success only when both are there.
 */
#include <windows.h>
#include <shlobj.h>

#include "core/win32_text.h"
#include "plugin_platform.h"

namespace Zarvo {

namespace {

bool SetText(HKEY key, const wchar_t* name, const _char* value) {
  const wchar_t* v = W(value);
  // The registry wants bytes, not characters: "1.0" is 4 characters with its terminator, so 8
  // bytes.
  DWORD bytes = DWORD((wcslen(v) + 1) * sizeof(wchar_t));  // the terminator counts
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v), bytes) == ERROR_SUCCESS;
}

}  // namespace

WString LocalAppDataDir() {
  wchar_t buffer[MAX_PATH];
  if (FAILED(SHGetFolderPathW(_null, CSIDL_LOCAL_APPDATA, _null, SHGFP_TYPE_CURRENT, buffer))) return WString();
  return WString(U(buffer));
}

bool CanOpenClassesKey(const _char* key) {
  HKEY handle;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, W(key), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

bool WriteNpapiRegistration(const _char* pluginId, const _char* vendor, const _char* dllPath) {
  WString name = WString(u"MozillaPlugins\\@") + pluginId;
  HKEY software, key, mime;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE", 0, KEY_CREATE_SUB_KEY, &software) != ERROR_SUCCESS) return false;
  // Opens the key when it already exists, so registering again overwrites the old values.
  LONG made = RegCreateKeyExW(software, W(name), 0, _null, REG_OPTION_NON_VOLATILE,
                              KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, _null, &key, _null);
  RegCloseKey(software);
  if (made != ERROR_SUCCESS) return false;
  // The chain stops at the first failed write; values written before it stay in the registry.
  bool ok = SetText(key, L"Description", u"Zarvo Game 1.0.0.1") && SetText(key, L"ProductName", u"Zarvo Game") &&
            SetText(key, L"Version", u"1.0.0.1") && SetText(key, L"Vendor", vendor) &&
            SetText(key, L"Path", dllPath);
  // Only a backslash separates registry keys, so the MIME type with its "/" is a single key below
  // MimeTypes.
  if (ok && RegCreateKeyExW(key, L"MimeTypes\\application/zarvo-npruntime-zarvo3d-plugin", 0, _null,
                            REG_OPTION_NON_VOLATILE, KEY_READ, _null, &mime, _null) == ERROR_SUCCESS)
    RegCloseKey(mime);
  else
    ok = false;
  RegCloseKey(key);
  return ok;
}

}  // namespace Zarvo
