// Frame windows, images, controls and the message loop on Windows.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <shlwapi.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/file.h"
#include "core/shell.h"
#include "core/strings.h"
#include "core/win32_text.h"
#include "launcher/declarations.h"
#include "launcher/frames.h"
#include "launcher/methods.h"
#include "core/png_decoder.h"
#include "ui/ui.h"
#include "ui/win32_internal.h"

using namespace Zarvo;

namespace {

class Win32Ui : public ::testing::Test {
 protected:
  Win32Ui() {
    desktop.Fill(host.parts);
    host.parts.Connect(events);
  }
  ~Win32Ui() override {
    for (auto& frame : config.frameWindows) frame.reset();
  }
  std::string ClassOf(WindowHandle w) {
    wchar_t name[64];
    GetClassNameW(static_cast<HWND>(w), name, 64);
    return ToUtf8(U(name));
  }
  std::string TextOf(WindowHandle w) {
    wchar_t text[64];
    GetWindowTextW(static_cast<HWND>(w), text, 64);
    return ToUtf8(U(text));
  }

  // What the frame windows tell the client: one handler a test may set.
  struct Events : NoClientEvents {
    bool (*frameMessage)(_dword message, WParam wParam, FrameWindow& frame) = nullptr;
    bool FrameWindowEvent(FrameWindow& frame, const FrameEvent& event) override {
      return frameMessage && frameMessage(event.message.message, event.message.wParam, frame);
    }
    // Key-downs offered, by key; the key taken is kept from the window.
    bool KeyDown(const void* message) override {
      const MSG* m = static_cast<const MSG*>(message);
      offered.push_back(int(m->wParam));
      return int(m->wParam) == takenKey;
    }
    std::vector<int> offered;
    int takenKey = 0;
  };

  Win32Desktop desktop;
  Events events;
  LauncherHost host;
  LauncherConfig& config = host.config;
  MainWindow& main = config.mainWindow;
};

}  // namespace

TEST_F(Win32Ui, ImagesKeepTheirAlpha) {
  ImagePtr image = LoadSkinImage(host, u"red.png");  // 4 x 3 of (200, 30, 30) at alpha 128
  ASSERT_TRUE(image);
  EXPECT_EQ(image->Width(), 4u);
  EXPECT_EQ(image->Height(), 3u);
  Gdiplus::Bitmap* bitmap = BitmapOf(image.get());
  ASSERT_NE(bitmap, nullptr);
  Gdiplus::Color c;
  ASSERT_EQ(bitmap->GetPixel(1, 1, &c), Gdiplus::Ok);
  EXPECT_NEAR(c.GetA(), 128, 1);
  EXPECT_NEAR(c.GetR(), 200, 2);
  EXPECT_NEAR(c.GetG(), 30, 2);
  EXPECT_FALSE(LoadSkinImage(host, u"notpng.png"));
}

TEST_F(Win32Ui, SkinsDecodedAheadAreTheSkinsDecodedWhenDrawn) {
  // The launcher's skin decodes on a worker while start-up goes on: what
  // drawing finds then is what decoding it there would give, whether the
  // worker is done, half-way or not started; and a frame that goes while
  // the worker still runs takes nothing of the worker's with it.
  ImagePtr plain = LoadSkinImage(host, u"bg.png");
  const PixelImage* want = PixelsOf(plain.get());
  ASSERT_NE(want, nullptr);
  for (int wait : {0, 1, 200}) {
    ASSERT_TRUE(NewFrameWin(host, 4, u"", 0, 0, 1200, 780, 0));
    SetBackground(host, u"bg.png", 4);
    AddCloseButton(host, 10, 10, 56, 45, u"close1.png", u"close2.png", u"close3.png", 4);
    FrameWindow& frame = *config.frameWindows[4];
    host.parts.windows->DecodeAhead(frame);
    Sleep(DWORD(wait));
    const PixelImage* got = PixelsOf(frame.background.get());
    ASSERT_NE(got, nullptr) << wait;
    EXPECT_EQ(got->width, want->width);
    EXPECT_TRUE(got->pixels == want->pixels) << "after " << wait << " ms";
    EXPECT_NE(PixelsOf(frame.buttons[0].normal.get()), nullptr);
    // Asked again, nothing is started twice and the pixels stay.
    host.parts.windows->DecodeAhead(frame);
    EXPECT_EQ(PixelsOf(frame.background.get()), got);
    DestroyFrame(config, 4);
  }
  // Gone before the worker could finish.
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(NewFrameWin(host, 4, u"", 0, 0, 1200, 780, 0));
    SetBackground(host, u"bg.png", 4);
    host.parts.windows->DecodeAhead(*config.frameWindows[4]);
    DestroyFrame(config, 4);
  }
  Sleep(300);
}

TEST(Win32Fonts, ChineseFacesResolve) {
  // The prefix maps the faces the skins use (tools/winenv.sh); without that
  // GDI+ draws no text at all.
  StartGdiplus();
  for (const wchar_t* face : {L"黑体", L"幼圆", L"Arial"}) {
    Gdiplus::FontFamily family(face);
    EXPECT_EQ(family.GetLastStatus(), Gdiplus::Ok);
    EXPECT_TRUE(family.IsAvailable());
  }
}

TEST_F(Win32Ui, DemoSkinResources) {
  // Every picture the built-in script names decodes with alpha; a few of them:
  struct Case {
    const _char* name;
    _dword width, height;
  } cases[] = {{u"bg.png", 1200, 780},        {u"close1.png", 56, 45},         {u"web2.png", 110, 35},
               {u"copypg1.png", 165, 14},     {u"bg_top_l.png", 240, 52},      {u"BUTTON_BOSS_hover.png", 22, 22},
               {u"plugin2_close.png", 356, 205}, {u"setboss_bg.png", 349, 164}};
  for (const Case& c : cases) {
    ImagePtr image = LoadSkinImage(host, c.name);
    ASSERT_TRUE(image) << ToUtf8(c.name);
    EXPECT_EQ(image->Width(), c.width) << ToUtf8(c.name);
    EXPECT_EQ(image->Height(), c.height) << ToUtf8(c.name);
  }
  // Per-pixel alpha: the corner above the panel is clear, the middle opaque.
  ImagePtr bg = LoadSkinImage(host, u"bg.png");
  Gdiplus::Color corner, middle;
  BitmapOf(bg.get())->GetPixel(1199, 0, &corner);
  BitmapOf(bg.get())->GetPixel(600, 500, &middle);
  EXPECT_EQ(corner.GetA(), 0);
  EXPECT_EQ(middle.GetA(), 255);

  // The loading animation is an animated GIF, and icon 101 exists.
  FileData gif;
  ASSERT_TRUE(LoadResourceData(nullptr, u"IDR_LOADING", gif));
  IStream* stream = SHCreateMemStream(gif.Bytes(), gif.Length());
  ASSERT_NE(stream, nullptr);
  {
    Gdiplus::Image animation(stream, FALSE);
    ASSERT_EQ(animation.GetLastStatus(), Gdiplus::Ok);
    GUID time = Gdiplus::FrameDimensionTime;
    EXPECT_EQ(animation.GetFrameCount(&time), 12u);
  }
  stream->Release();
  EXPECT_NE(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101)), nullptr);
}

namespace {

// Gathers resource names into the vector whose address arrives in list. A resource may have a
// number instead of a name, and then the pointer is only that number and must not be read as text.
// Returning TRUE keeps the enumeration going.
BOOL CALLBACK CollectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR list) {
  if (!IS_INTRESOURCE(name)) reinterpret_cast<std::vector<std::wstring>*>(list)->push_back(name);
  return TRUE;
}

}  // namespace

TEST_F(Win32Ui, SkinsDecodeAsGdiplusDecodesThem) {
  // Every PNG of the demo skin is taken by our own decoder, and its pixels are
  // those GDI+ gives, premultiplied, to within rounding.
  std::vector<std::wstring> names;
  EnumResourceNamesW(GetModuleHandleW(nullptr), L"ZARVORES", CollectName, LONG_PTR(&names));
  StartGdiplus();
  int pictures = 0;
  for (const std::wstring& name : names) {
    // The length test has to come first: size() is unsigned, so for a name of three characters
    // size() - 4 would wrap and point outside the string. The comparison ignores case.
    if (name.size() < 4 || lstrcmpiW(name.c_str() + name.size() - 4, L".PNG") != 0) continue;
    FileData data;
    ASSERT_TRUE(LoadResourceData(nullptr, U(name.c_str()), data));
    if (data.Length() < 8 || data.Bytes()[0] != 0x89) continue;  // not a PNG (a test's broken one)
    PixelImage ours;
    ASSERT_EQ(DecodePng(data.Bytes(), data.Length(), ours), PngResult::Decoded) << ToUtf8(U(name.c_str()));
    IStream* stream = SHCreateMemStream(data.Bytes(), data.Length());
    ASSERT_NE(stream, nullptr);
    {
      Gdiplus::Bitmap theirs(stream, FALSE);
      ASSERT_EQ(theirs.GetLastStatus(), Gdiplus::Ok);
      ASSERT_EQ(theirs.GetWidth(), ours.width);
      ASSERT_EQ(theirs.GetHeight(), ours.height);
      Gdiplus::Rect all(0, 0, INT(ours.width), INT(ours.height));
      Gdiplus::BitmapData bits;
      // Asking for PARGB makes GDI+ premultiply and lay out the pixels as 32-bit words, so they
      // can be compared directly with our decoder's.
      ASSERT_EQ(theirs.LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &bits), Gdiplus::Ok);
      int worst = 0;
      for (_dword y = 0; y < ours.height; ++y) {
        // Stride counts bytes, so the start of the row is found on a byte pointer before it is
        // read as pixels. Our own rows follow each other without padding.
        const _dword* row = reinterpret_cast<const _dword*>(static_cast<const _byte*>(bits.Scan0) + y * bits.Stride);
        for (_dword x = 0; x < ours.width; ++x)
          for (int shift = 0; shift < 32; shift += 8) {
            // Takes one channel at a time, blue at shift 0 up to alpha at shift 24. For
            // 0x80640F0F, shift 16 gives 0x64, which is 100.
            int a = (ours.pixels[y * ours.width + x] >> shift) & 0xFF, b = (row[x] >> shift) & 0xFF;
            worst = std::max(worst, std::abs(a - b));
          }
      }
      theirs.UnlockBits(&bits);
      EXPECT_LE(worst, 1) << ToUtf8(U(name.c_str()));
    }
    stream->Release();
    ++pictures;
  }
  // Without a lower bound the test would also pass if the enumeration found nothing.
  EXPECT_GE(pictures, 60);
}

TEST_F(Win32Ui, FrameWindowsAsDeclared) {
  struct Case {
    _dword slot, type;
    DWORD style, noStyle, extended;
  } cases[] = {
      {1, 0, WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX, WS_CAPTION, WS_EX_APPWINDOW},
      {2, 2, WS_POPUP, WS_SYSMENU | WS_CAPTION, WS_EX_TOOLWINDOW},
      {3, 5, WS_CAPTION | WS_SYSMENU, WS_POPUP, 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(NewFrameWin(host, c.slot, u"面板", 10, 20, 300, 200, c.type));
    HWND w = static_cast<HWND>(config.frameWindows[c.slot]->window);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(ClassOf(w), "Zarvo Frame Window");
    EXPECT_EQ(TextOf(w), "面板");
    EXPECT_FALSE(IsWindowVisible(w));
    DWORD style = GetWindowLongW(w, GWL_STYLE), extended = GetWindowLongW(w, GWL_EXSTYLE);
    EXPECT_EQ(style & c.style, c.style) << c.type;
    EXPECT_EQ(style & c.noStyle, 0u) << c.type;
    EXPECT_EQ(extended & c.extended, c.extended) << c.type;
    RECT rc;
    GetWindowRect(w, &rc);
    EXPECT_EQ(rc.left, 10);
    EXPECT_EQ(rc.right - rc.left, 300);
    EXPECT_EQ(FrameOfWindow(w), config.frameWindows[c.slot].get());
  }
  // A layered frame takes the layered style when it is first rendered.
  ASSERT_TRUE(NewFrameWin(host, 4, u"", 0, 0, 100, 100, 0));
  FrameWindow& layered = *config.frameWindows[4];
  EXPECT_FALSE(GetWindowLongW(static_cast<HWND>(layered.window), GWL_EXSTYLE) & WS_EX_LAYERED);
  SetBackground(host, u"green.png", 4);
  EXPECT_TRUE(GetWindowLongW(static_cast<HWND>(layered.window), GWL_EXSTYLE) & WS_EX_LAYERED);

  // A region makes the window's shape and switches to ordinary painting.
  SetupRegion(host, u"region.bin", 4);
  EXPECT_EQ(layered.paintMode, 1);
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetWindowRgn(static_cast<HWND>(layered.window), region), COMPLEXREGION);
  DeleteObject(region);

  HWND gone = static_cast<HWND>(layered.window);
  DestroyFrame(config, 4);
  EXPECT_FALSE(IsWindow(gone));
}

TEST_F(Win32Ui, Controls) {
  ASSERT_TRUE(NewFrameWin(host, 2, u"boss", 0, 0, 349, 164, 2));
  FrameWindow& frame = *config.frameWindows[2];
  config.bossKeyEnabled = true;
  config.bossKey = 0x642;
  AddCheckBox(host, 0, 136, 102, 15, 15, 2);
  AddHotkeyBox(host, 0, 134, 54, 100, 26, u"黑体", 0xfff064, 12, 0xffff00, 2);
  AddComboBox(host, 3, 10, 10, 120, 60, u"黑体", 0, 18, 0, 2);
  AddComboBox(host, 4, 10, 90, 120, 300, u"黑体", 0, 18, 0, 2);
  AddComboBox(host, 5, 10, 130, 120, 60, u"黑体", 0, 30, 0, 2);
  config.bossKey = 0;

  HWND check = static_cast<HWND>(frame.checkBoxes[0].control);
  HWND hotkey = static_cast<HWND>(frame.hotkeyBoxes[0].control);
  HWND combo = static_cast<HWND>(frame.comboBoxes[0].control);
  ASSERT_TRUE(check && hotkey && combo);
  struct Expect {
    HWND window;
    const char* cls;
    const char* text;
  } expects[] = {{check, "Button", "ZARVOCHECKBOX"}, {hotkey, "msctls_hotkey32", "ZARVOHOTKEYBOX"},
                 {combo, "ComboBox", nullptr}};  // a drop-down list shows its selection as text
  for (const Expect& e : expects) {
    EXPECT_TRUE(ClassOf(e.window) == e.cls || WString(FromUtf8(ClassOf(e.window))).EqualsNoCase(FromUtf8(e.cls)))
        << ClassOf(e.window);
    if (e.text) {
      EXPECT_EQ(TextOf(e.window), e.text);
    }
    EXPECT_EQ(GetParent(e.window), static_cast<HWND>(frame.window));
    EXPECT_TRUE(GetWindowLongW(e.window, GWL_STYLE) & WS_VISIBLE);
  }
  EXPECT_TRUE(GetWindowLongW(hotkey, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  EXPECT_TRUE((GetWindowLongW(combo, GWL_STYLE) & 3) == CBS_DROPDOWNLIST);

  // The declared values, read back through the frame operations.
  EXPECT_TRUE(IsChecked(frame, 0));
  EXPECT_EQ(GetHotkey(frame, 0), 0x642);
  EXPECT_TRUE(SetBossCheck(frame, false));
  EXPECT_FALSE(IsChecked(frame, 0));
  EXPECT_TRUE(SetBossHotkey(frame, 0x241));
  EXPECT_EQ(GetHotkey(frame, 0), 0x241);
  // The selection field follows the font height, whatever the box's height.
  // (Wine reports it with its 2-pixel padding and keeps the list items'
  // height for boxes that are not owner-drawn, so compare boxes.)
  HWND tall = static_cast<HWND>(frame.comboBoxes[1].control), big = static_cast<HWND>(frame.comboBoxes[2].control);
  LRESULT field = SendMessageW(combo, CB_GETITEMHEIGHT, WPARAM(-1), 0);
  EXPECT_TRUE(field == 18 || field == 20) << field;
  EXPECT_EQ(SendMessageW(tall, CB_GETITEMHEIGHT, WPARAM(-1), 0), field);
  EXPECT_EQ(SendMessageW(big, CB_GETITEMHEIGHT, WPARAM(-1), 0), field + 12);
  Win32Desktop& windows = desktop;
  windows.AddComboItem(combo, u"一区");
  windows.AddComboItem(combo, u"二区");
  EXPECT_EQ(windows.GetComboSelection(combo), -1);
  SendMessageW(combo, CB_SETCURSEL, 1, 0);
  EXPECT_EQ(windows.GetComboSelection(combo), 1);
  windows.SelectComboItem(combo, 0);  // as the server information picks the current server
  EXPECT_EQ(windows.GetComboSelection(combo), 0);
  windows.ResetCombo(combo);
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 0);
}

namespace {
struct IdleRecord {
  int calls = 0;
  int stopAt = 0;
};
// Counts first and compares afterwards: with stopAt 3 the results are true, true, false, so the
// loop ends on the third call with calls at 3.
bool CountingIdle(_dword, void* user) {
  IdleRecord& r = *static_cast<IdleRecord*>(user);
  return ++r.calls < r.stopAt;
}
}  // namespace

TEST_F(Win32Ui, MessageLoopEnds) {
  // An idle callback that says stop ends the loop without a quit message.
  IdleRecord record;
  record.stopAt = 3;
  EXPECT_FALSE(RunMessageLoop(nullptr, CountingIdle, &record, true));
  EXPECT_EQ(record.calls, 3);
  // The quit message ends the loop that takes it.
  PostQuitMessage(0);
  EXPECT_TRUE(RunMessageLoop(nullptr, nullptr, nullptr, false));
  // Messages before the quit message are dispatched.
  ASSERT_TRUE(NewFrameWin(host, 1, u"", 0, 0, 50, 50, 1));
  static int seen = 0;
  seen = 0;
  events.frameMessage = [](_dword message, WParam, FrameWindow&) {
    if (message == WM_USER + 7) ++seen;
    return false;
  };
  PostMessageW(static_cast<HWND>(config.frameWindows[1]->window), WM_USER + 7, 0, 0);
  PostQuitMessage(0);
  EXPECT_TRUE(RunMessageLoop(config.frameWindows[1]->window, nullptr, nullptr, true));
  events.frameMessage = nullptr;
  EXPECT_EQ(seen, 1);
}

namespace {
// What a loop did, in order: idle calls and the message posted meanwhile.
struct LoopTrace {
  std::vector<std::pair<char, _dword>> steps;  // 'i' idle, 'm' message, with the tick
  HWND window = nullptr;
};
LoopTrace* gTrace = nullptr;
DWORD WINAPI PostLater(void* window) {
  Sleep(30);
  PostMessageW(static_cast<HWND>(window), WM_USER + 8, 0, 0);
  return 0;
}
bool TracingIdle(_dword, void* user) {
  LoopTrace& t = *static_cast<LoopTrace*>(user);
  t.steps.push_back({'i', GetMilliseconds()});
  if (t.steps.size() == 1) {
    // A message from another thread while the loop sleeps between idle calls.
    HANDLE thread = CreateThread(nullptr, 0, PostLater, t.window, 0, nullptr);
    if (thread) CloseHandle(thread);
  }
  return t.steps.size() < 2;
}
}  // namespace

TEST_F(Win32Ui, MessageLoopAnswersAMessageAtOnceAndKeepsItsPeriod) {
  // A minimised window sleeps 200 ms between idle calls: a message that
  // comes 30 ms into the sleep is handled then, before the next idle call,
  // and that call still comes a whole period after the first.
  ASSERT_TRUE(NewFrameWin(host, 1, u"", 0, 0, 50, 50, 1));
  HWND window = static_cast<HWND>(config.frameWindows[1]->window);
  ShowWindow(window, SW_SHOWMINNOACTIVE);
  ASSERT_TRUE(IsIconic(window));
  LoopTrace trace;
  trace.window = window;
  gTrace = &trace;
  events.frameMessage = [](_dword message, WParam, FrameWindow&) {
    if (message == WM_USER + 8) gTrace->steps.push_back({'m', GetMilliseconds()});
    return false;
  };
  EXPECT_FALSE(RunMessageLoop(window, TracingIdle, &trace, true));
  events.frameMessage = nullptr;
  gTrace = nullptr;
  ASSERT_EQ(trace.steps.size(), 3u);
  EXPECT_EQ(trace.steps[0].first, 'i');
  EXPECT_EQ(trace.steps[1].first, 'm');
  EXPECT_EQ(trace.steps[2].first, 'i');
  EXPECT_GE(trace.steps[2].second - trace.steps[0].second, 190u);
  EXPECT_LT(trace.steps[1].second - trace.steps[0].second, 150u);
}

namespace {
void CALLBACK NoCall(ULONG_PTR) {}
DWORD WINAPI QueueCallLater(void* thread) {
  Sleep(30);
  QueueUserAPC(NoCall, static_cast<HANDLE>(thread), 0);
  return 0;
}
HANDLE gLoopThread = nullptr;
bool WakeTracingIdle(_dword, void* user) {
  LoopTrace& t = *static_cast<LoopTrace*>(user);
  t.steps.push_back({'i', GetMilliseconds()});
  if (t.steps.size() == 1) {
    HANDLE thread = CreateThread(nullptr, 0, QueueCallLater, gLoopThread, 0, nullptr);
    if (thread) CloseHandle(thread);
  }
  return t.steps.size() < 2;
}
}  // namespace

TEST_F(Win32Ui, MessageLoopLooksAtOnceWhenAWorkerWakesIt) {
  // A worker that is done queues a call to the loop's thread: the idle
  // routine runs then, not at the end of the minimised window's 200 ms.
  ASSERT_TRUE(NewFrameWin(host, 1, u"", 0, 0, 50, 50, 1));
  HWND window = static_cast<HWND>(config.frameWindows[1]->window);
  ShowWindow(window, SW_SHOWMINNOACTIVE);
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &gLoopThread, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  LoopTrace trace;
  EXPECT_FALSE(RunMessageLoop(window, WakeTracingIdle, &trace, true));
  CloseHandle(gLoopThread);
  gLoopThread = nullptr;
  ASSERT_EQ(trace.steps.size(), 2u);
  EXPECT_LT(trace.steps[1].second - trace.steps[0].second, 150u);
}

namespace {
// An idle routine with nothing to do until a message says there is: the
// loop must not wake it in between, and must call it once the message came.
struct PendingTrace {
  std::vector<std::pair<char, _dword>> steps;  // 'i' idle, 'm' message
  bool pending = false;
  HWND window = nullptr;
};
PendingTrace* gPending = nullptr;
DWORD WINAPI PostMuchLater(void* window) {
  Sleep(150);
  PostMessageW(static_cast<HWND>(window), WM_USER + 9, 0, 0);
  return 0;
}
bool PendingIdle(_dword, void* user) {
  PendingTrace& t = *static_cast<PendingTrace*>(user);
  t.steps.push_back({'i', GetMilliseconds()});
  if (t.steps.size() == 1) {
    HANDLE thread = CreateThread(nullptr, 0, PostMuchLater, t.window, 0, nullptr);
    if (thread) CloseHandle(thread);
  }
  // Three calls once there is work: the period holds again.
  return !t.pending || t.steps.size() < 6;
}
bool IsPending(void* user) { return static_cast<PendingTrace*>(user)->pending; }
}  // namespace

TEST_F(Win32Ui, MessageLoopSleepsWhileTheIdleRoutineHasNothingPending) {
  ASSERT_TRUE(NewFrameWin(host, 1, u"", 0, 0, 50, 50, 1));
  HWND window = static_cast<HWND>(config.frameWindows[1]->window);
  PendingTrace trace;
  trace.window = window;
  gPending = &trace;
  events.frameMessage = [](_dword message, WParam, FrameWindow&) {
    if (message != WM_USER + 9) return false;
    gPending->steps.push_back({'m', GetMilliseconds()});
    gPending->pending = true;
    return true;
  };
  EXPECT_FALSE(RunMessageLoop(window, PendingIdle, &trace, true, events, IsPending));
  events.frameMessage = nullptr;
  gPending = nullptr;
  // One call, 150 ms of nothing (a period is 20 ms at most), the message,
  // then calls at once and a period apart.
  ASSERT_GE(trace.steps.size(), 6u);
  EXPECT_EQ(trace.steps[0].first, 'i');
  ASSERT_EQ(trace.steps[1].first, 'm');
  EXPECT_GE(trace.steps[1].second - trace.steps[0].second, 140u);
  for (size_t i = 2; i < trace.steps.size(); ++i) EXPECT_EQ(trace.steps[i].first, 'i');
  EXPECT_LT(trace.steps[2].second - trace.steps[1].second, 15u);
  EXPECT_GE(trace.steps[5].second - trace.steps[2].second, 15u);
}

// A close nobody consumes closes the frame window and ends no loop: that is
// the core's.
TEST_F(Win32Ui, FrameCloseNobodyConsumes) {
  ASSERT_TRUE(NewFrameWin(host, 1, u"", 0, 0, 50, 50, 1));
  HWND window = static_cast<HWND>(config.frameWindows[1]->window);
  SendMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(config.frameWindows[1]->window, nullptr);
  MSG msg;
  bool quit = false;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    if (msg.message == WM_QUIT) quit = true;
  EXPECT_FALSE(quit);
}

TEST_F(Win32Ui, SendMsgReachesTheFrameHook) {
  ASSERT_TRUE(NewFrameWin(host, 0, u"", 0, 0, 50, 50, 1));
  static WParam got = 0;
  events.frameMessage = [](_dword message, WParam wParam, FrameWindow& frame) {
    if (message == 1126 && frame.slot == 0) got = wParam;
    return message == 1126;
  };
  SendMsg(host, 1126, 0x30002, 0);
  events.frameMessage = nullptr;
  EXPECT_EQ(got, 2u);
}

TEST_F(Win32Ui, MessageLoopOffersKeysFirst) {
  ASSERT_TRUE(NewFrameWin(host, 1, u"", 0, 0, 50, 50, 1));
  HWND frame = static_cast<HWND>(config.frameWindows[1]->window);
  static std::vector<int> seen;
  seen.clear();
  events.frameMessage = [](_dword message, WParam wParam, FrameWindow&) {
    if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) seen.push_back(int(wParam));
    return false;
  };
  events.takenKey = 'B';
  PostMessageW(frame, WM_KEYDOWN, 'A', 0);
  PostMessageW(frame, WM_SYSKEYDOWN, 'F', 1 << 29);  // Alt+F: a page's access key
  PostMessageW(frame, WM_KEYDOWN, 'B', 0);
  PostMessageW(frame, WM_KEYUP, 'A', 0);
  PostQuitMessage(0);
  EXPECT_TRUE(RunMessageLoop(frame, nullptr, nullptr, true, events));
  events.frameMessage = nullptr;
  EXPECT_EQ(events.offered, (std::vector<int>{'A', 'F', 'B'}));
  EXPECT_EQ(seen, (std::vector<int>{'A', 'F'}));
}
