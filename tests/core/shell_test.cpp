// Shell, registry and window-system services.
#include <gtest/gtest.h>

#include <chrono>

#ifdef _WIN32
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#endif

#include "core/file.h"
#include "core/format.h"
#include "core/shell.h"
#include "core/strings.h"
#include "core/system.h"
#include "core/win32_text.h"
#include "test_util.h"

using namespace Zarvo;
using ZarvoTest::U8;

namespace {
// Turns the words into UTF-8 strings, so that they compare with plain literals and a failing case
// prints readable text.
std::vector<std::string> Words(const _char* line) {
  std::vector<std::string> out;
  for (const WString& w : SplitCommandLine(line)) out.push_back(U8(w));
  return out;
}
}  // namespace

// The first word becomes the file and the rest the parameters. Each word is put back in quotes,
// and each parameter has a blank before it: a "b c" d gives "a" and then "b c" "d" with a leading
// blank. A line without words gives two empty texts, not a pair of quotes.
TEST(Shell, CommandLineWords) {
  struct Case {
    const _char* line;
    std::vector<std::string> words;
    const char* file;
    const char* parameters;
  } cases[] = {
      {u"a \"b c\" d", {"a", "b c", "d"}, "\"a\"", " \"b c\" \"d\""},
      {u"  http://x/?a=1\t\t", {"http://x/?a=1"}, "\"http://x/?a=1\"", ""},
      {u"\"C:\\Program Files\\x.exe\" -s", {"C:\\Program Files\\x.exe", "-s"}, "\"C:\\Program Files\\x.exe\"", " \"-s\""},
      {u"a\"\"b \"\" c", {"ab", "c"}, "\"ab\"", " \"c\""},  // empty words are dropped
      {u"x\"y z\"w", {"xy zw"}, "\"xy zw\"", ""},
      {u"", {}, "", ""},
      {u" \t ", {}, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Words(c.line), c.words) << U8(c.line);
    ShellCommand command = SplitOpenCommandLine(c.line);
    EXPECT_EQ(U8(command.mFile), c.file) << U8(c.line);
    EXPECT_EQ(U8(command.mParameters), c.parameters) << U8(c.line);
  }
}

TEST(Shell, MillisecondsFollowTheClock) {
  // Frame timing, flashing and the loader's stall rule count with these.
  const auto clockBefore = std::chrono::steady_clock::now();
  // The steady clock is read before this value and again after the second one, so its interval
  // encloses the measured one. That order is what makes the upper bound below hold however long
  // the sleep really takes.
  const _dword before = GetMilliseconds();
  SleepMs(300);
  // The subtraction is unsigned, so the difference stays right even if the counter wraps to 0
  // during the sleep.
  const _dword passed = GetMilliseconds() - before;
  const auto clockPassed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - clockBefore).count();
  // Both bounds leave 20 ms for a counter that moves in coarse steps: a sleep of 300 may show as
  // 280.
  EXPECT_GE(passed, 280u);
  EXPECT_LE(passed, _dword(clockPassed) + 20);
}

TEST(Shell, PlainValues) {
  struct Case {
    // The low byte of value is the key and the three bits above it are Shift 1, Ctrl 2 and Alt 4.
    // RegisterHotKey wants Alt 1, Ctrl 2 and Shift 4, so Shift and Alt change places: 0x642 has
    // flags 6, Ctrl and Alt, which become 2 | 1.
    _dword value, modifiers, key;
  } cases[] = {
      {0x642, 2 | 1, 0x42},  // Ctrl+Alt+B: MOD_CONTROL | MOD_ALT
      {0x170, 4, 0x70},      // Shift+F1
      {0x741, 7, 0x41},      // all three
      {0x200, 2, 0},         // Ctrl alone
      {0x42, 0, 0x42},
      {0xF842, 0, 0x42},  // bits above the three flags are not modifiers
      {0xFF42, 7, 0x42},
  };
  for (const Case& c : cases) {
    HotKeyBinding b = TranslateHotKey(c.value);
    EXPECT_EQ(b.mModifiers, c.modifiers) << std::hex << c.value;
    EXPECT_EQ(b.mVirtualKey, c.key) << std::hex << c.value;
  }
  const _byte mac[6] = {0x00, 0x1a, 0xB2, 0x0c, 0xff, 0x01};
  EXPECT_EQ(U8(FormatMacAddress(mac)), "00:1A:B2:0C:FF:01");
  EXPECT_EQ(U8(QuotedPath(u"C:\\a b\\c.exe")), "\"C:\\a b\\c.exe\"");
  // 200 characters are cut to 127, which with the terminator fill the 128 characters Windows has
  // for a tray tip. A short text comes back unchanged.
  WString tip;
  for (int i = 0; i < 200; ++i) tip += _char(u'a' + i % 26);
  EXPECT_EQ(TrayTip(tip).Length(), 127u);
  EXPECT_EQ(U8(TrayTip(u"天际")), "天际");
}

TEST(Shell, MacAddressForm) {
  WString mac = GetMacAddress();
  if (mac.Empty()) return;  // no adapter carries the host name's address here
  ASSERT_EQ(mac.Length(), 17u) << U8(mac);
  // Six pairs of digits and five colons make 17 characters, with the colons at 2, 5, 8, 11 and 14,
  // where i % 3 is 2. Lower-case digits fail.
  for (_dword i = 0; i < 17; ++i) {
    _char c = mac[i];
    if (i % 3 == 2)
      EXPECT_EQ(c, u':');
    else
      EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')) << U8(mac);
  }
}

#ifndef _WIN32

TEST(Shell, StandInsFail) {
  EXPECT_FALSE(CreateShortcut(u"/bin/true", u"/", u"/tmp/x.lnk", u"", u"", u""));
  EXPECT_FALSE(RunProgram(u"/bin/true", u""));
  EXPECT_FALSE(OpenCommandLine(u"/bin/true"));
  EXPECT_FALSE(RunElevated(u"/bin/true", u""));
  EXPECT_FALSE(SetAutoRun(u"/bin/true", u"x"));
  EXPECT_FALSE(AddTrayIcon(nullptr, u"x"));
  EXPECT_FALSE(SetHotKey(nullptr, 0x642));
  // The result is a code and not a bool, so failing here means the no-signature code. 0 would read
  // as a valid signature.
  EXPECT_EQ(VerifySignature(u"/bin/true"), kTrustNoSignature);
  EXPECT_FALSE(HasSignature(u"/bin/true"));
  EXPECT_TRUE(GetMacAddress().Empty());
  EXPECT_FALSE(CanOpenUserKey(u"Software"));
}

#else

namespace {

WString HelperPath(const char* name) { return ZarvoTest::BuildDir() + u"\\bin\\" + FromUtf8(name); }

// The helper writes its command line to the file ZARVO_HELPER_OUT names.
std::string RunAndCollect(bool (*start)(const WString& exe, const WString& out)) {
  // The scratch folder is emptied for each run, so the wait below can't be ended by a file from an
  // earlier start.
  WString out = ZarvoTest::ScratchDir() + u"\\args.txt";
  // Set before the start, because the helper gets the name through the environment it inherits.
  SetEnv(u"ZARVO_HELPER_OUT", out);
  if (!start(HelperPath("shell_helper.exe"), out)) return "<not started>";
  // A start returns without waiting for the helper, so the file is polled for up to 600 * 50 ms,
  // 30 seconds. The helper writes under another name and renames at the end, so once the file
  // exists it is complete. If it never comes, the comparison in the caller fails.
  for (int i = 0; i < 600 && !FileExists(out); ++i) SleepMs(50);
  SleepMs(50);
  return ZarvoTest::ReadAllBytes(out);
}

HWND MakeWindow() {
  WNDCLASSW wc;
  ZeroMemory(&wc, sizeof wc);
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(_null);
  wc.lpszClassName = L"ZarvoShellTest";
  // The result is not looked at: a second call finds the class already registered and fails here,
  // but the window can still be made from it.
  RegisterClassW(&wc);
  return CreateWindowExW(0, L"ZarvoShellTest", L"shell test", WS_POPUP, 0, 0, 10, 10, _null, _null,
                         GetModuleHandleW(_null), _null);
}

}  // namespace

TEST(Shell, StartsProgramsThroughTheShell) {
  // Each word arrives as its own argument, quotes removed.
  EXPECT_EQ(RunAndCollect([](const WString& exe, const WString&) {
              return OpenCommandLine(Format(u"%ls \"two words\" three", exe));
            }),
            "[two words][three]");
  // Here the program and its parameters are separate, and the quotes in the parameters must reach
  // the helper for "a b" to arrive as one argument.
  EXPECT_EQ(RunAndCollect([](const WString& exe, const WString&) { return RunProgram(exe, u"\"a b\" c"); }),
            "[a b][c]");
  EXPECT_EQ(RunAndCollect([](const WString& exe, const WString&) { return RunElevated(exe, u"/regserver"); }),
            "[/regserver]");
  EXPECT_FALSE(OpenCommandLine(u""));
  EXPECT_FALSE(RunProgram(u"C:\\no\\such\\program.exe", u""));
}

// The process starts with the whole line in UTF-16: a program in a folder
// with a blank and Chinese letters, Chinese and quoted arguments, and a
// line past the old 1024-character cut.
TEST(Shell, StartProcessKeepsTheWholeUnicodeLine) {
  // Static, like sLong below, because RunAndCollect takes a plain function pointer and a lambda
  // that captures does not convert to one.
  static WString sCopy;
  // Beside the scratch folder, which RunAndCollect empties.
  WString dir = ZarvoTest::BuildDir() + u"\\tmp\\游戏 目录";
  CreateDirectoryTree(dir);
  sCopy = dir + u"\\助手.exe";
  ASSERT_TRUE(CopyFileTo(HelperPath("shell_helper.exe"), sCopy));
  // 1000 letters plus the quoted path and the other arguments make more than 1024 characters. One
  // argument must stay below 1024 bytes, though, since the helper converts each into a buffer of
  // that size.
  static const std::string sLong(1000, 'y');
  // QuoteArgument has to escape the inner quotes as well as add the outer ones, or a "b" c would
  // arrive without its quotes.
  EXPECT_EQ(RunAndCollect([](const WString&, const WString&) {
              return StartProcess(Format(u"%ls 天际 %ls %ls", QuoteArgument(sCopy), QuoteArgument(u"a \"b\" c"),
                                         FromUtf8(sLong)),
                                  _null);
            }),
            "[天际][a \"b\" c][" + sLong + "]");
}

TEST(Shell, ShortcutRoundTrip) {
  WString dir = ZarvoTest::ScratchDir();
  WString link = dir + u"\\天际.lnk";
  WString target = HelperPath("shell_helper.exe");
  ASSERT_TRUE(CreateShortcut(target, dir, link, u"desc", u"-x", target));
  ASSERT_TRUE(FileExists(link));
  // Overwrites an existing link.
  ASSERT_TRUE(CreateShortcut(target, u"C:\\", link, u"", u"", u""));

  // The link is read back through the shell's own COM object, not through project code. COM must
  // be initialised on this thread before the object is created.
  CoInitialize(_null);
  IShellLinkW* shell = _null;
  ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, _null, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                         reinterpret_cast<void**>(&shell))));
  IPersistFile* file = _null;
  ASSERT_TRUE(SUCCEEDED(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))));
  ASSERT_TRUE(SUCCEEDED(file->Load(W(link.Str()), STGM_READ)));
  wchar_t buffer[MAX_PATH];
  ASSERT_TRUE(SUCCEEDED(shell->GetPath(buffer, MAX_PATH, _null, 0)));
  // Compared without case, since the shell may return the path in another case and Windows treats
  // both as the same file.
  EXPECT_TRUE(WString(U(buffer)).EqualsNoCase(target)) << U8(U(buffer));
  ASSERT_TRUE(SUCCEEDED(shell->GetWorkingDirectory(buffer, MAX_PATH)));
  EXPECT_EQ(U8(U(buffer)), "C:\\");
  ASSERT_TRUE(SUCCEEDED(shell->GetArguments(buffer, MAX_PATH)));
  EXPECT_EQ(U8(U(buffer)), "");
  // Both interfaces are released before CoUninitialize, after which their code may be unloaded.
  file->Release();
  shell->Release();
  CoUninitialize();
}

TEST(Shell, AutoRunValueIsQuoted) {
  const wchar_t* run = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  ASSERT_TRUE(SetAutoRun(u"C:\\Games\\天际\\zarvomc.exe", u"Zarvo shell test"));
  wchar_t value[512];
  // RegGetValueW takes the size in bytes, not characters, and overwrites it with the size it read.
  DWORD size = sizeof value, type = 0;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, run, L"Zarvo shell test", RRF_RT_ANY, &type, value, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_SZ));
  EXPECT_EQ(U8(U(value)), "\"C:\\Games\\天际\\zarvomc.exe\"");
  // The value was written to the user's real Run key, so it is deleted here. Left behind, it would
  // make Windows try to start that path at each logon.
  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, run, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
  RegDeleteValueW(key, L"Zarvo shell test");
  RegCloseKey(key);
  EXPECT_TRUE(CanOpenUserKey(u"Software\\Microsoft"));
  EXPECT_FALSE(CanOpenUserKey(u"Software\\Zarvo\\No Such Key"));
}

TEST(Shell, HotKeyAndTray) {
  HWND window = MakeWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(SetHotKey(window, 0x642));
  // Registering again replaces the old registration instead of failing.
  EXPECT_TRUE(SetHotKey(window, 0x642));
  // 0 names no key, so the call returns false, but it still has to drop the earlier registration.
  // The direct RegisterHotKey below would fail if Ctrl+Alt+B were still taken.
  EXPECT_FALSE(SetHotKey(window, 0));
  // After 0 the combination is free again.
  EXPECT_TRUE(RegisterHotKey(window, 1, MOD_CONTROL | MOD_ALT, 'B'));
  UnregisterHotKey(window, 1);

  EXPECT_TRUE(AddTrayIcon(window, u"天际战纪 tray"));
  EXPECT_TRUE(RemoveTrayIcon(window));
  // The icon is already gone, so a second removal reports failure.
  EXPECT_FALSE(RemoveTrayIcon(window));
  DestroyWindow(window);
}

TEST(Shell, Signatures) {
  struct Case {
    const char* file;
    // The two answers are independent: the tampered file still has a signature, so signedFile is
    // true, while its digest no longer matches and result is an error. Only 0 means that the
    // signature holds.
    _dword result;
    bool signedFile;
  } cases[] = {
      {"shell_helper.exe", kTrustNoSignature, false},
      {"shell_helper_signed.exe", 0, true},
      {"shell_helper_tampered.exe", 0x80096010u, true},  // TRUST_E_BAD_DIGEST
  };
  for (const Case& c : cases) {
    WString path = HelperPath(c.file);
    // Checked first, so that a helper that was not built shows up as a missing file and not as a
    // wrong trust code.
    ASSERT_TRUE(FileExists(path)) << c.file;
    EXPECT_EQ(VerifySignature(path), c.result) << c.file;
    EXPECT_EQ(HasSignature(path), c.signedFile) << c.file;
  }
  EXPECT_NE(VerifySignature(u"C:\\no\\such\\file.exe"), 0u);
}

#endif
