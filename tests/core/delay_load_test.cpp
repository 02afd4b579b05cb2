// Delay-loaded system DLLs: this program links msimg32 through a
// delay-import library, as the client links the DLLs its first window does
// not need. The DLL loads on the first call, from the system folder; a
// descriptor naming a DLL or a function that is missing resolves nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>

#include "core/system.h"
#include "core/strings.h"
#include "core/win32_text.h"

using namespace Zarvo;

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

bool SamePath(const wchar_t* a, const WString& b) {
  const _char* s = b.Str();
  for (; *a && *s; ++a, ++s)
    if (std::towlower(*a) != std::towlower(wchar_t(*s))) return false;
  return *a == 0 && *s == 0;
}

TEST(DelayLoad, TheDllLoadsFromTheSystemFolderOnItsFirstCall) {
  ASSERT_EQ(GetModuleHandleW(L"msimg32.dll"), nullptr) << "something loaded msimg32 before its first call";
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = 4;
  info.bmiHeader.biHeight = -1;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // Pure green across the row, twice: through the helper, then through the slot.
  TRIVERTEX corners[2] = {{0, 0, 0, 0xFF00, 0, 0}, {4, 1, 0, 0xFF00, 0, 0}};
  GRADIENT_RECT rect = {0, 1};
  for (int call = 0; call < 2; ++call) {
    static_cast<DWORD*>(bits)[3] = 0;
    EXPECT_TRUE(GradientFill(dc, corners, 2, &rect, 1, GRADIENT_FILL_RECT_H)) << "call " << call;
    GdiFlush();
    EXPECT_EQ(static_cast<DWORD*>(bits)[3] & 0xFFFFFF, 0x00FF00u) << "call " << call;
  }
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  HMODULE loaded = GetModuleHandleW(L"msimg32.dll");
  ASSERT_NE(loaded, nullptr);
  wchar_t path[MAX_PATH];
  ASSERT_NE(GetModuleFileNameW(loaded, path, MAX_PATH), 0u);
  EXPECT_TRUE(SamePath(path, SystemFilePath(u"msimg32.dll"))) << ToUtf8(U(path));
}

// A descriptor as the linker's delay-import libraries lay it out, with
// relative addresses into this program's image.
struct Descriptor {
  DWORD attributes, dllName, module, slots, names, boundSlots, unloadSlots, timeStamp;
};
struct Name {
  WORD hint;
  char text[32];
};

DWORD Rva(const void* p) {
  return DWORD(reinterpret_cast<const char*>(p) - reinterpret_cast<const char*>(&__ImageBase));
}

TEST(DelayLoad, ADescriptorResolvesOnlyWhatTheSystemFolderHas) {
  struct Case {
    const char* dll;
    const char* function;
    bool found;
  };
  const Case cases[] = {
      {"kernel32.dll", "GetTickCount", true},
      {"zarvo_no_such.dll", "GetTickCount", false},
      {"kernel32.dll", "ZarvoNoSuchFunction", false},
      // Only a plain file name in the system folder.
      {"..\\system32\\kernel32.dll", "GetTickCount", false},
  };
  for (const Case& c : cases) {
    static char dll[64];
    static Name name;
    static HMODULE module;
    static void* slots[2];
    static IMAGE_THUNK_DATA32 names[2];
    lstrcpynA(dll, c.dll, sizeof dll);
    lstrcpynA(name.text, c.function, sizeof name.text);
    module = nullptr;
    slots[0] = slots[1] = reinterpret_cast<void*>(1);
    names[0].u1.AddressOfData = Rva(&name);
    names[1].u1.AddressOfData = 0;
    Descriptor d = {1, Rva(dll), Rva(&module), Rva(slots), Rva(names), 0, 0, 0};
    void* resolved = ResolveDelayedImport(&d, &slots[0]);
    if (c.found) {
      void* expected = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), c.function));
      EXPECT_EQ(resolved, expected) << c.dll;
      EXPECT_EQ(slots[0], expected) << c.dll;
      EXPECT_EQ(module, GetModuleHandleW(L"kernel32.dll")) << c.dll;
    } else {
      EXPECT_EQ(resolved, nullptr) << c.dll << " " << c.function;
      EXPECT_EQ(slots[0], reinterpret_cast<void*>(1)) << c.dll << " " << c.function;
    }
    EXPECT_EQ(slots[1], reinterpret_cast<void*>(1)) << "the next slot is not touched";
  }
}

}  // namespace
