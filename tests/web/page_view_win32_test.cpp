// The scripted engine's pages as a player sees them under Wine: drawn into
// their window as the CSS says (pictures of the window checked pixel by
// pixel), form fields as real controls on their laid-out boxes, typing and
// Enter sending the form, link and script clicks navigating, and scrolling.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/strings.h"
#include "tests/web/page_fixture.h"

using namespace Zarvo;
using ZarvoTest::EventLog;
using ZarvoTest::PumpUntil;
using ZarvoTest::PumpUntilIdle;
using ZarvoTest::RecordedRequest;
using ZarvoTest::TestServer;
using ZarvoTest::TraceLines;

namespace {

const int kWidth = 600, kHeight = 400;

std::string SourceDir() {
  const char* dir = std::getenv("ZARVO_SOURCE_DIR");
  return dir ? dir : ".";
}

// A picture of a window's client area, as it paints it.
struct Picture {
  std::vector<DWORD> mBits;
  int mWidth = 0, mHeight = 0;
  DWORD At(int x, int y) const { return mBits[size_t(y) * size_t(mWidth) + size_t(x)] & 0xFFFFFF; }
  // Saved as a .bmp beside the test's output, for a person to look at.
  void Save(const std::string& name) const {
    std::string path = ZarvoTest::TestOutputDir() + "/" + name + ".bmp";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return;
    BITMAPFILEHEADER header = {};
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof(info);
    info.biWidth = mWidth;
    info.biHeight = -mHeight;
    info.biPlanes = 1;
    info.biBitCount = 32;
    header.bfType = 0x4D42;
    header.bfOffBits = sizeof(header) + sizeof(info);
    header.bfSize = header.bfOffBits + DWORD(mBits.size() * 4);
    std::fwrite(&header, sizeof(header), 1, file);
    std::fwrite(&info, sizeof(info), 1, file);
    // GDI leaves the fourth byte 0; a viewer would read that as transparent.
    std::vector<DWORD> opaque(mBits);
    for (DWORD& pixel : opaque) pixel |= 0xFF000000u;
    std::fwrite(opaque.data(), 4, opaque.size(), file);
    std::fclose(file);
  }
};

bool Near(DWORD got, DWORD want, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    int a = int((got >> shift) & 0xFF), b = int((want >> shift) & 0xFF);
    if (std::abs(a - b) > tolerance) return false;
  }
  return true;
}

// A point of a page's picture and the colour it must have (within
// tolerance on each channel).
struct Spot {
  const char* mWhat;
  int mX, mY;
  DWORD mColour;
  int mTolerance = 0;
};

std::string Hex(DWORD colour);

template <size_t N>
void ExpectSpots(const Picture& picture, const Spot (&spots)[N]) {
  for (const Spot& spot : spots)
    EXPECT_TRUE(Near(picture.At(spot.mX, spot.mY), spot.mColour, spot.mTolerance))
        << spot.mWhat << ": " << Hex(picture.At(spot.mX, spot.mY)) << " at " << spot.mX << "," << spot.mY;
}

std::string Hex(DWORD colour) {
  char text[16];
  std::snprintf(text, sizeof text, "%06lx", static_cast<unsigned long>(colour));
  return text;
}

LRESULT CALLBACK HostProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

class PageViewWin32 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mServer.Start({"--root", ZarvoTest::ServerPath(SourceDir() + "/tests/web/pages")}));
    mEvents.reset(new EventLog(mServer.Url("")));
    WNDCLASSW type = {};
    type.lpfnWndProc = HostProcedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"Page View Test Host";
    RegisterClassW(&type);
    RECT frame = {0, 0, kWidth, kHeight};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    mWindow = CreateWindowW(L"Page View Test Host", L"page view test", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE,
                            0, 0, frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(mWindow, nullptr);
    mBrowser = CreatePageEngineBrowser(*mEvents, mWindow);
    ASSERT_TRUE(mBrowser);
    mView = FindWindowExW(mWindow, nullptr, L"Zarvo Page View", nullptr);
    ASSERT_NE(mView, nullptr);
  }
  void TearDown() override {
    mBrowser.reset();
    if (mWindow) DestroyWindow(mWindow);
    mServer.Stop();
  }

  // Loads the page and waits for it, its style sheets and its pictures.
  void Load(const std::string& target) {
    size_t before = mEvents->Events().size();
    mBrowser->Navigate(FromUtf8(mServer.Url(target)));
    ASSERT_TRUE(PumpUntil([&] { return Completed(target, before); })) << Dump();
    Settle();
  }
  bool Completed(const std::string& target, size_t since) const {
    const std::vector<std::string>& events = mEvents->Events();
    for (size_t i = since; i < events.size(); ++i)
      if (events[i] == "complete " + target) return true;
    return false;
  }
  void Settle() {
    for (int i = 0; i < 20; ++i) {
      PumpUntilIdle();
      ZarvoTest::PumpPageEvents();
    }
  }
  std::string Dump() const {
    std::string text;
    for (const std::string& e : mEvents->Events()) text += "  " + e + "\n";
    return "events:\n" + text;
  }

  Picture Take() {
    Picture picture;
    picture.mWidth = kWidth;
    picture.mHeight = kHeight;
    picture.mBits.assign(size_t(kWidth) * kHeight, 0);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = -kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SendMessageW(mView, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    GdiFlush();
    std::memcpy(picture.mBits.data(), bits, picture.mBits.size() * 4);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return picture;
  }

  struct Child {
    HWND mWindow;
    std::wstring mClass;
    RECT mRect;  // in the view
    LONG mStyle;
  };
  std::vector<Child> Controls() const {
    std::vector<Child> found;
    for (HWND child = GetWindow(mView, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      wchar_t name[32] = {};
      GetClassNameW(child, name, 32);
      RECT r;
      GetWindowRect(child, &r);
      MapWindowPoints(nullptr, mView, reinterpret_cast<POINT*>(&r), 2);
      found.push_back({child, name, r, LONG(GetWindowLongPtrW(child, GWL_STYLE))});
    }
    return found;
  }

  void Click(int x, int y) {
    SendMessageW(mView, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(mView, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }
  void Type(HWND field, const char* text) {
    SetFocus(field);
    for (const char* c = text; *c; ++c) SendMessageW(field, WM_CHAR, WPARAM(*c), 1);
  }

  TestServer mServer;
  std::unique_ptr<EventLog> mEvents;
  HWND mWindow = nullptr;
  HWND mView = nullptr;
  BrowserPtr mBrowser;
};

TEST_F(PageViewWin32, DrawsThePageAsItsCssSays) {
  Load("/pages/drawn.html");
  Picture picture = Take();
  picture.Save("page_view_drawn");
  const Spot spots[] = {
      {"background from <style>", 300, 20, 0x3366cc, 0},
      {"background from the linked style sheet", 300, 55, 0x00aa00, 0},
      {"PNG picture", 20, 110, 0xdc1414, 2},
      {"JPEG picture", 50, 110, 0x1428dc, 16},
      {"GIF picture", 110, 110, 0x339933, 0},
      {"broken picture's frame", 70, 110, 0xa0a0a0, 0},
      {"inside the broken picture", 80, 102, 0xffffff, 0},
      {"page background", 400, 300, 0xffffff, 0},
  };
  ExpectSpots(picture, spots);

  // The fields are real controls where the layout put them.
  std::vector<Child> controls = Controls();
  ASSERT_EQ(controls.size(), 3u);
  EXPECT_EQ(controls[0].mClass, L"Edit");
  EXPECT_EQ(controls[0].mRect.left, 0);
  EXPECT_EQ(controls[0].mRect.top, 140);
  EXPECT_EQ(controls[0].mRect.right - controls[0].mRect.left, 100);
  EXPECT_EQ(controls[0].mRect.bottom - controls[0].mRect.top, 22);
  EXPECT_EQ(controls[1].mClass, L"Edit");
  EXPECT_TRUE(controls[1].mStyle & ES_PASSWORD);
  EXPECT_EQ(controls[1].mRect.left, 100);
  EXPECT_EQ(controls[2].mClass, L"Button");
  EXPECT_EQ(controls[2].mRect.left, 200);
  // A field shows the text in the page's font (16px here).
  LOGFONTW font = {};
  HFONT shown = reinterpret_cast<HFONT>(SendMessageW(controls[0].mWindow, WM_GETFONT, 0, 0));
  ASSERT_TRUE(shown && GetObjectW(shown, sizeof(font), &font));
  EXPECT_EQ(font.lfHeight, -16);
}

// A picture's name is read against the style sheet that gives it: the same
// name in the page and in a sheet of another folder is two pictures.
TEST_F(PageViewWin32, PicturesOfOneNameFromTwoFoldersAreTwo) {
  Load("/pages/skinned.html");
  Picture picture = Take();
  EXPECT_EQ(picture.At(20, 20), 0xcc0000u) << "the page's mark.png: " << Hex(picture.At(20, 20));
  EXPECT_EQ(picture.At(70, 20), 0x00aa00u) << "skin/mark.png: " << Hex(picture.At(70, 20));
}

TEST_F(PageViewWin32, TypingAndEnterSendTheForm) {
  TraceLines trace;
  Load("/pages/drawn.html");
  std::vector<Child> controls = Controls();
  ASSERT_EQ(controls.size(), 3u);
  Type(controls[0].mWindow, "ann");
  Type(controls[1].mWindow, "s3cret word");
  SendMessageW(controls[2].mWindow, BM_CLICK, 0, 0);  // the check box
  size_t before = mEvents->Events().size();
  SendMessageW(controls[1].mWindow, WM_KEYDOWN, VK_RETURN, 1);
  ASSERT_TRUE(PumpUntil([&] { return Completed("/pages/plain.html?sent=1", before); })) << Dump();
  std::vector<RecordedRequest> posts;
  for (const RecordedRequest& r : mServer.Requests())
    if (r.mMethod == "POST") posts.push_back(r);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].mBody, "user=ann&pass=s3cret+word&keep=on");
  EXPECT_TRUE(trace.With("s3cret").empty());
}

TEST_F(PageViewWin32, TabMovesThroughTheFieldsInDocumentOrder) {
  Load("/pages/drawn.html");
  std::vector<Child> controls = Controls();
  ASSERT_EQ(controls.size(), 3u);
  SetFocus(mView);
  SendMessageW(mView, WM_KEYDOWN, VK_TAB, 1);
  EXPECT_EQ(GetFocus(), controls[0].mWindow);
  for (size_t i = 1; i <= 3; ++i) {
    SendMessageW(GetFocus(), WM_KEYDOWN, VK_TAB, 1);
    EXPECT_EQ(GetFocus(), controls[i % 3].mWindow) << i;
  }
}

TEST_F(PageViewWin32, ValuesLiveInTheDocument) {
  Load("/pages/values.html");
  ASSERT_TRUE(PumpUntil([&] {
    std::vector<Child> controls = Controls();
    wchar_t text[64] = {};
    if (!controls.empty()) GetWindowTextW(controls[0].mWindow, text, 64);
    return std::wstring(text) == L"from script";
  }));
  std::vector<Child> controls = Controls();
  ASSERT_EQ(controls.size(), 3u);
  EXPECT_EQ(SendMessageW(controls[1].mWindow, BM_GETCHECK, 0, 0), BST_CHECKED);  // set by the script
  EXPECT_EQ(controls[2].mClass, L"ComboBox");
  // What the player does is what the page's script reads.
  SendMessageW(controls[0].mWindow, EM_SETSEL, 11, 11);
  Type(controls[0].mWindow, "!");
  SendMessageW(controls[1].mWindow, BM_CLICK, 0, 0);
  SendMessageW(controls[2].mWindow, CB_SETCURSEL, 1, 0);
  SendMessageW(mView, WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE), reinterpret_cast<LPARAM>(controls[2].mWindow));
  Click(10, 108);
  ASSERT_TRUE(PumpUntil([&] { return mEvents->Has("console value from script! two false"); })) << Dump();
}

TEST_F(PageViewWin32, LinkAndScriptClicksNavigate) {
  Load("/pages/drawn.html");
  size_t before = mEvents->Events().size();
  Click(20, 208);  // "next page"
  ASSERT_TRUE(PumpUntil([&] { return Completed("/pages/plain.html", before); })) << Dump();
  std::vector<std::string> events(mEvents->Events().begin() + long(before), mEvents->Events().end());
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0], "before /pages/plain.html");
  Load("/pages/drawn.html");
  before = mEvents->Events().size();
  Click(220, 208);  // the span with a click listener
  ASSERT_TRUE(PumpUntil([&] { return Completed("/pages/utf8.html", before); })) << Dump();
}

TEST_F(PageViewWin32, HoverRestylesTheLink) {
  Load("/pages/drawn.html");
  EXPECT_EQ(Take().At(2, 201), 0xffffffu);
  SendMessageW(mView, WM_MOUSEMOVE, 0, MAKELPARAM(20, 208));
  Settle();
  Picture over = Take();
  EXPECT_EQ(over.At(2, 201), 0xff00ffu) << Hex(over.At(2, 201));
  EXPECT_EQ(over.At(300, 20), 0x3366ccu);
  SendMessageW(mView, WM_MOUSELEAVE, 0, 0);
  Settle();
  EXPECT_EQ(Take().At(2, 201), 0xffffffu);
}

TEST_F(PageViewWin32, KeysScrollTheContent) {
  Load("/pages/drawn.html");
  EXPECT_EQ(Take().At(300, 20), 0x3366ccu);
  SendMessageW(mView, WM_KEYDOWN, VK_END, 1);
  Settle();
  Picture end = Take();
  end.Save("page_view_scrolled");
  EXPECT_EQ(end.At(300, 20), 0xcc3300u) << Hex(end.At(300, 20));
  EXPECT_EQ(end.At(300, kHeight - 10), 0xcc3300u);
  // The fields went up with the page, out of sight.
  std::vector<Child> controls = Controls();
  ASSERT_FALSE(controls.empty());
  EXPECT_LT(controls[0].mRect.top, 0);
  SendMessageW(mView, WM_KEYDOWN, VK_HOME, 1);
  Settle();
  EXPECT_EQ(Take().At(300, 20), 0x3366ccu);
  EXPECT_EQ(Controls()[0].mRect.top, 140);
  // The page is taller than the window: a scroll bar, which scrolls it too.
  EXPECT_TRUE(GetWindowLongPtrW(mView, GWL_STYLE) & WS_VSCROLL);
  SendMessageW(mView, WM_VSCROLL, SB_BOTTOM, 0);
  Settle();
  EXPECT_EQ(Take().At(300, 20), 0xcc3300u);
  EXPECT_EQ(GetScrollPos(mView, SB_VERT), 1400 - kHeight);
}

TEST_F(PageViewWin32, NoScrollBarsWhenThePageMayHaveNone) {
  mBrowser->ClearFlag(u's');
  Load("/pages/drawn.html");
  EXPECT_FALSE(GetWindowLongPtrW(mView, GWL_STYLE) & WS_VSCROLL);
  SendMessageW(mView, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA * 20), 0);
  Settle();
  EXPECT_EQ(Take().At(300, 20), 0xcc3300u);  // the wheel still scrolls
}

// The player picks options in real list boxes with the mouse (a click
// picks one, Ctrl+click adds one); what is sent is what was picked.
TEST_F(PageViewWin32, ListBoxesAreListBoxControls) {
  Load("/pages/lists.html");
  std::vector<Child> controls = Controls();
  ASSERT_EQ(controls.size(), 4u);
  EXPECT_EQ(controls[0].mClass, L"ListBox");
  EXPECT_TRUE(controls[0].mStyle & LBS_EXTENDEDSEL);
  EXPECT_EQ(controls[1].mClass, L"ListBox");
  EXPECT_FALSE(controls[1].mStyle & LBS_EXTENDEDSEL);
  EXPECT_EQ(controls[2].mClass, L"ComboBox");
  HWND multiple = controls[0].mWindow, sized = controls[1].mWindow;
  // Four rows without a size, three with size=3.
  int row = int(SendMessageW(multiple, LB_GETITEMHEIGHT, 0, 0));
  int height = controls[0].mRect.bottom - controls[0].mRect.top;
  EXPECT_GE(height, 4 * row);
  EXPECT_LT(height, 5 * row);
  height = controls[1].mRect.bottom - controls[1].mRect.top;
  EXPECT_GE(height, 3 * row);
  EXPECT_LT(height, 4 * row);
  EXPECT_EQ(SendMessageW(multiple, LB_GETCOUNT, 0, 0), 4);
  EXPECT_GT(SendMessageW(multiple, LB_GETSEL, 1, 0), 0);  // <option selected>
  EXPECT_EQ(SendMessageW(sized, LB_GETCURSEL, 0, 0), LB_ERR);  // nothing chosen yet
  auto click = [](HWND list, int item, WPARAM keys) {
    RECT r = {};
    SendMessageW(list, LB_GETITEMRECT, WPARAM(item), reinterpret_cast<LPARAM>(&r));
    LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON | keys, at);
    SendMessageW(list, WM_LBUTTONUP, keys, at);
  };
  click(multiple, 0, 0);           // a alone
  click(multiple, 2, MK_CONTROL);  // and c
  click(sized, 1, 0);              // y
  Settle();
  EXPECT_EQ(SendMessageW(multiple, LB_GETSELCOUNT, 0, 0), 2);
  size_t before = mEvents->Events().size();
  SendMessageW(controls[3].mWindow, WM_KEYDOWN, VK_RETURN, 1);
  ASSERT_TRUE(PumpUntil([&] { return Completed("/pages/plain.html?lists=1", before); })) << Dump();
  std::vector<std::string> bodies;
  for (const RecordedRequest& r : mServer.Requests())
    if (r.mMethod == "POST") bodies.push_back(r.mBody);
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0], "m=a&m=cv&s=y&d=first&t=");
}

// Rounded boxes are drawn rounded, dotted and dashed borders in dots and
// dashes (a solid one unbroken).
TEST_F(PageViewWin32, RoundedDottedAndDashedBordersAreDrawnSo) {
  Load("/pages/borders.html");
  Picture picture = Take();
  picture.Save("page_view_borders");
  const Spot spots[] = {
      {"outside the rounded corner", 21, 21, 0xffffff},
      {"inside the rounded background", 70, 50, 0x3366cc},
      {"the rounded background's left edge", 21, 50, 0x3366cc},
      {"the rounded background's top edge", 70, 21, 0x3366cc},
      {"outside the rounded border's corner", 151, 21, 0xffffff},
      {"the rounded border's top", 204, 21, 0x00aa00},
      {"the rounded border's left", 151, 54, 0x00aa00},
      {"inside the rounded border", 204, 54, 0xffffff},
      {"the rounded border along its curve", 157, 27, 0x00aa00},
  };
  ExpectSpots(picture, spots);
  // Along a side: how much of it is drawn, and in how many pieces.
  auto along = [&](int y, int from, int to, DWORD colour, int* pieces) {
    int drawn = 0;
    bool last = false;
    *pieces = 0;
    for (int x = from; x < to; ++x) {
      bool on = picture.At(x, y) == colour;
      drawn += on;
      if (on && !last) ++*pieces;
      last = on;
    }
    return drawn * 100 / (to - from);
  };
  int pieces = 0;
  int percent = along(21, 300, 504, 0xcc0000, &pieces);  // dashed, 2 px
  EXPECT_GT(pieces, 12);
  EXPECT_GT(percent, 30);
  EXPECT_LT(percent, 70);
  EXPECT_EQ(picture.At(300, 21), 0xcc0000u);  // a dash at each end
  EXPECT_EQ(picture.At(503, 21), 0xcc0000u);
  percent = along(102, 300, 508, 0x0000cc, &pieces);  // dotted, 4 px
  EXPECT_GT(pieces, 20);
  EXPECT_GT(percent, 30);
  EXPECT_LT(percent, 70);
  percent = along(181, 300, 504, 0xcc0000, &pieces);  // solid
  EXPECT_EQ(pieces, 1);
  EXPECT_EQ(percent, 100);
}

// A frame's document is drawn in its box, clipped to it; a click in the box
// is the frame's, and what the frame then shows is drawn there.
TEST_F(PageViewWin32, FramesAreDrawnInTheirBoxes) {
  Load("/pages/framed_drawn.html");
  ASSERT_TRUE(PumpUntil([&] { return Take().At(100, 80) == 0x22aa44u; })) << Hex(Take().At(100, 80));
  Picture picture = Take();
  picture.Save("page_view_frame");
  EXPECT_EQ(picture.At(150, 30), 0xaa2244u) << "the frame's link";
  EXPECT_EQ(picture.At(205, 105), 0x22aa44u) << "the frame's bottom-right corner";
  EXPECT_EQ(picture.At(215, 50), 0xffffffu) << "right of the frame";
  EXPECT_EQ(picture.At(100, 115), 0xffffffu) << "below the frame: its taller page is clipped";
  EXPECT_EQ(picture.At(320, 30), 0x3366ccu) << "the page around the frame";
  // A frame's own frame unless frameborder="0" (or CSS) takes it away.
  EXPECT_EQ(picture.At(10, 170), 0xa0a0a0u) << "a frame's default border: " << Hex(picture.At(10, 170));
  EXPECT_EQ(picture.At(60, 190), 0x22aa44u) << "inside it";
  EXPECT_EQ(picture.At(150, 199), 0x22aa44u) << "frameborder=0: " << Hex(picture.At(150, 199));
  EXPECT_EQ(picture.At(300, 199), 0x22aa44u) << "border: none: " << Hex(picture.At(300, 199));
  size_t before = mEvents->Events().size();
  Click(150, 25);
  ASSERT_TRUE(PumpUntil([&] {
    const std::vector<std::string>& events = mEvents->Events();
    for (size_t i = before; i < events.size(); ++i)
      if (events[i] == "frame complete /pages/plain.html?inframe=1") return true;
    return false;
  })) << Dump();
  Settle();
  EXPECT_EQ(mBrowser->CurrentAddress(), FromUtf8(mServer.Url("/pages/framed_drawn.html")));
  picture = Take();
  EXPECT_EQ(picture.At(100, 80), 0xffffffu) << "the frame's new page: " << Hex(picture.At(100, 80));
  EXPECT_EQ(picture.At(320, 30), 0x3366ccu);
}

// A form inside a frame has real controls too, at its place in the frame's
// box: what the player types there is sent by the frame's form.
TEST_F(PageViewWin32, AFramesFieldsAreRealControls) {
  Load("/pages/framed_form.html");
  ASSERT_TRUE(PumpUntil([&] { return Controls().size() == 2; })) << Controls().size();
  std::vector<Child> controls = Controls();
  EXPECT_EQ(controls[0].mRect.left, 0);
  EXPECT_EQ(controls[1].mClass, L"Edit");
  EXPECT_EQ(controls[1].mRect.left, 50);
  EXPECT_EQ(controls[1].mRect.top, 100);
  EXPECT_EQ(controls[1].mRect.right - controls[1].mRect.left, 100);
  Type(controls[1].mWindow, "in frame");
  size_t before = mEvents->Events().size();
  SendMessageW(controls[1].mWindow, WM_KEYDOWN, VK_RETURN, 1);
  ASSERT_TRUE(PumpUntil([&] {
    const std::vector<std::string>& events = mEvents->Events();
    for (size_t i = before; i < events.size(); ++i)
      if (events[i] == "frame complete /pages/plain.html?fromframe=1") return true;
    return false;
  })) << Dump();
  std::vector<std::string> bodies;
  for (const RecordedRequest& r : mServer.Requests())
    if (r.mMethod == "POST") bodies.push_back(r.mBody);
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0], "who=in+frame");
  // The frame shows its new page: its field is gone, the page's stays.
  ASSERT_TRUE(PumpUntil([&] { return Controls().size() == 1; })) << Controls().size();
  EXPECT_EQ(mBrowser->CurrentAddress(), FromUtf8(mServer.Url("/pages/framed_form.html")));
}

}  // namespace
