// The browser plug-ins under Windows, with both forms embedded in this test
// program: missing before, installed after installing them (the control
// through regsvr32 and its DllRegisterServer), and a control without its
// type library key counts as missing.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include "core/file.h"
#include "core/strings.h"
#include "core/system.h"
#include "game/plugins.h"
#include "tests/core/test_util.h"
#include "tests/net/wait_until.h"

using namespace Zarvo;

namespace {

const wchar_t* const kNpapiKey = L"SOFTWARE\\MozillaPlugins\\@zarvo.example/ZarvoGame,version=1.0.0.1";
const wchar_t* const kTypeLibKey = L"TypeLib\\{6F2C3B0E-5B8A-4C1D-9E4F-2A7D1C3B5E10}\\1.0";

WString LocalZarvoDir() {
  wchar_t buffer[MAX_PATH];
  SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer);
  return WString(reinterpret_cast<const _char*>(buffer)) + u"\\Zarvo";
}

WString BinDir() {
  WString program = GetModulePath();
  return program.Left(program.LastIndexOf(u'\\'));
}

void CallExport(const char* name) {
  HMODULE module = LoadLibraryW(reinterpret_cast<const wchar_t*>((BinDir() + u"\\plugin_control.dll").Str()));
  ASSERT_TRUE(module);
  auto call = reinterpret_cast<HRESULT(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  ASSERT_TRUE(call);
  call();
  FreeLibrary(module);
}

std::string UserValue(const wchar_t* name) {
  wchar_t buffer[512] = {};
  DWORD size = sizeof buffer;
  if (RegGetValueW(HKEY_CURRENT_USER, kNpapiKey, name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
    return "<none>";
  return ToUtf8(reinterpret_cast<const _char*>(buffer));
}

}  // namespace

TEST(PluginForms, MissingBeforeAndInstalledAfterInstalling) {
  WString local = LocalZarvoDir();
  DeleteFileForced(local + u"\\zarvogame.ocx");
  DeleteFileForced(local + u"\\npzarvogame.dll");
  RegDeleteTreeW(HKEY_CURRENT_USER, kNpapiKey);
  CallExport("DllUnregisterServer");

  InstalledPlugins plugins;
  EXPECT_FALSE(plugins.IsNpapiInstalled());
  EXPECT_FALSE(plugins.IsControlInstalled());

  plugins.InstallNpapi();
  EXPECT_TRUE(plugins.IsNpapiInstalled());
  EXPECT_EQ(ZarvoTest::ReadAllBytes(local + u"\\npzarvogame.dll"), ZarvoTest::ReadAllBytes(BinDir() + u"\\npzarvogame.dll"));
  EXPECT_EQ(UserValue(L"Path"), ToUtf8(local) + "\\npzarvogame.dll");
  EXPECT_EQ(UserValue(L"Description"), "Zarvo Game 1.0.0.1");

  plugins.InstallControl();  // regsvr32 runs on its own
  EXPECT_TRUE(ZarvoTest::WaitUntil([&] { return plugins.IsControlInstalled(); }));

  // The right file without its type library key counts as missing.
  RegDeleteKeyW(HKEY_CLASSES_ROOT, kTypeLibKey);
  EXPECT_FALSE(plugins.IsControlInstalled());
  CallExport("DllUnregisterServer");
}
