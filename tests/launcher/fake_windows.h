// A desktop (images, frame windows, controls, dialogs, loop) that records
// what the launcher asks of it, and a fixture that gives every test a fresh
// LauncherConfig with a main-window record, drawn on that desktop.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/format.h"
#include "core/strings.h"
#include "launcher/declarations.h"
#include "launcher/launcher_config.h"
#include "launcher/roles.h"

namespace ZarvoTest {

class FakeWindows : public Zarvo::SkinImages,
                    public Zarvo::FrameWindows,
                    public Zarvo::FrameControls,
                    public Zarvo::Dialogs,
                    public Zarvo::MessageLoop {
 public:
  // The desktop parts of parts become this fake.
  void Fill(Zarvo::ClientParts& parts) {
    // The parts receive plain pointers to this object, so it has to outlive the configuration that
    // uses them.
    parts.images = this;
    parts.windows = this;
    parts.controls = this;
    parts.dialogs = this;
    parts.loop = this;
  }

  struct Window {
    bool shown = false;
    Zarvo::Rect rect;
    // check and hotkey hold what a real control would remember; CreateCheckBox and CreateHotkeyBox
    // set the starting values.
    bool check = false;
    _dword hotkey = 0;
  };

  // Oldest entry first. Tests read back() for the latest request and clear the list before a step
  // that should log nothing.
  std::vector<std::string> calls;
  std::map<Zarvo::WindowHandle, Window> windows;
  // Affects frame windows alone; check, combo and hotkey boxes are still created when it is set.
  bool failCreation = false;
  bool answerYes = false;

  Zarvo::WindowHandle NewHandle() {
    // The handle comes from the number of records: with an empty map it is 0x1000, with one record
    // 0x1010. It is never zero, so it cannot be mistaken for an absent window.
    Zarvo::WindowHandle h = reinterpret_cast<Zarvo::WindowHandle>(uintptr_t(0x1000 + 0x10 * windows.size()));
    windows[h] = Window();
    return h;
  }
  // Hexadecimal without a prefix, so the first handle reads "1000" and a null one "0". Only the
  // value is formatted, which lets a test name a window that is already destroyed.
  std::string Name(Zarvo::WindowHandle h) const { return Zarvo::ToUtf8(Zarvo::Format(u"%x", uintptr_t(h))); }
  void Log(const std::string& line) { calls.push_back(line); }
  // Matches the start of a line, so "show" finds a show of any window, while "show " plus a name
  // asks for one window.
  bool Called(const std::string& prefix) const {
    for (const std::string& c : calls)
      if (c.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
  }

  bool CreateFrameWindow(Zarvo::FrameWindow& frame, const _char* title, _long x, _long y, _long width,
                         _long height, _dword type) override {
    Log("create " + Zarvo::ToUtf8(title) + " " + std::to_string(type));
    if (failCreation) return false;
    frame.window = NewHandle();
    windows[frame.window].rect = Zarvo::Rect::FromSize(x, y, width, height);
    return true;
  }
  void RenderFrame(Zarvo::FrameWindow& frame) override { Log("render " + Name(frame.window)); }
  void DrawProgressBar(Zarvo::FrameWindow& frame, const Zarvo::FrameProgressBar& bar) override {
    Log("progress " + std::to_string(int(bar.fraction * 100 + 0.5f)));
  }
  bool SetWindowRegion(Zarvo::WindowHandle window, const _byte* data, _dword length) override {
    Log("region " + std::to_string(length));
    return true;
  }
  void DestroyWindowHandle(Zarvo::WindowHandle window) override {
    Log("destroy " + Name(window));
    windows.erase(window);
  }
  void MoveAndSize(Zarvo::WindowHandle window, _long x, _long y, _long width, _long height) override {
    windows[window].rect = Zarvo::Rect::FromSize(x, y, width, height);
    Log("move " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" +
        std::to_string(height));
  }
  void MoveTo(Zarvo::WindowHandle window, _long x, _long y) override {
    Zarvo::Rect& r = windows[window].rect;
    r = Zarvo::Rect::FromSize(x, y, r.Width(), r.Height());
    Log("moveto " + std::to_string(x) + "," + std::to_string(y));
  }
  bool WindowRect(Zarvo::WindowHandle window, Zarvo::Rect& rect) override {
    auto it = windows.find(window);
    if (it == windows.end()) return false;
    rect = it->second.rect;
    return true;
  }
  bool IsShown(Zarvo::WindowHandle window) override {
    auto it = windows.find(window);
    return it != windows.end() && it->second.shown;
  }
  void ShowAndUpdate(Zarvo::WindowHandle window) override {
    windows[window].shown = true;
    Log("show " + Name(window));
  }
  void HideWindow(Zarvo::WindowHandle window) override {
    windows[window].shown = false;
    Log("hide " + Name(window));
  }
  void FocusWindow(Zarvo::WindowHandle window) override { Log("focus " + Name(window)); }
  void RepaintWindow(Zarvo::WindowHandle window) override { Log("repaint " + Name(window)); }
  void CloseWindow(Zarvo::WindowHandle window) override { Log("close " + Name(window)); }
  Zarvo::LParam SendWindowMessage(Zarvo::WindowHandle window, _dword message, Zarvo::WParam wParam,
                                  Zarvo::LParam lParam) override {
    Log("send " + Name(window) + " " + std::to_string(message) + " " + std::to_string(wParam) + " " +
        std::to_string(lParam));
    return 0;
  }
  bool AskYesNo(Zarvo::WindowHandle owner, const _char* text, const _char* caption) override {
    Log("ask " + Name(owner) + " " + Zarvo::ToUtf8(text) + " / " + Zarvo::ToUtf8(caption));
    return answerYes;
  }
  Zarvo::WindowHandle CreateCheckBox(Zarvo::WindowHandle parent, const Zarvo::Rect& rect, bool checked) override {
    Zarvo::WindowHandle h = NewHandle();
    windows[h].check = checked;
    windows[h].rect = rect;
    Log(std::string("checkbox ") + (checked ? "on" : "off"));
    return h;
  }
  Zarvo::WindowHandle CreateComboBox(Zarvo::WindowHandle parent, const Zarvo::Rect& rect, const _char* font,
                                     _long fontHeight) override {
    Log("combobox " + Zarvo::ToUtf8(font) + " " + std::to_string(fontHeight));
    return NewHandle();
  }
  Zarvo::WindowHandle CreateHotkeyBox(Zarvo::WindowHandle parent, const Zarvo::Rect& rect, const _char* font,
                                      _long fontHeight, _dword hotkey) override {
    Zarvo::WindowHandle h = NewHandle();
    windows[h].hotkey = hotkey;
    Log("hotkeybox " + std::to_string(hotkey));
    return h;
  }
  bool GetCheck(Zarvo::WindowHandle control) override { return windows[control].check; }
  void SetCheck(Zarvo::WindowHandle control, bool checked) override { windows[control].check = checked; }
  _dword GetHotkeyValue(Zarvo::WindowHandle control) override { return windows[control].hotkey; }
  void SetHotkeyValue(Zarvo::WindowHandle control, _dword hotkey) override { windows[control].hotkey = hotkey; }
};

// A fresh configuration with the fake window system installed.
class LauncherTest : public ::testing::Test {
 protected:
  LauncherTest() {
    windows.Fill(config.parts);
  }
  ~LauncherTest() override {
    for (auto& frame : config.frameWindows) frame.reset();
  }
  // A frame window made through NewFrameWin.
  Zarvo::FrameWindow& Frame(_dword slot, _dword type = 1) {
    if (!config.frameWindows[slot]) Zarvo::NewFrameWin(config, slot, u"frame", 0, 0, 400, 300, type);
    return *config.frameWindows[slot];
  }

  FakeWindows windows;  // before config: the frames go first
  Zarvo::LauncherHost config;
  Zarvo::MainWindow& mainWindow = config.mainWindow;
};

}  // namespace ZarvoTest
