// The window system as the launcher sees it: the few window, image and
// control operations its declarations and panels need. ui/ installs the
// Win32 implementation at start-up (InstallWin32WindowSystem, ui/ui.h); until
// then, and in the native build, the default implementation stands in: it
// makes headless frame windows (CreateFrameWindow succeeds, the handle stays
// null), creates no other windows, answers false / 0 / null, and decodes only
// the size of a PNG, so declarations still land in their records. Tests
// install fakes.
#pragma once

#include "records.h"

namespace Zarvo {

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  // Images: null when the bytes do not decode.
  virtual SkinImage* DecodeImage(const _byte* bytes, _dword length);

  // Frame windows. CreateFrameWindow makes the hidden "Zarvo Frame Window"
  // for the record (style by type: 0 and 1 popup with system menu and
  // minimise box in the taskbar, 2 popup tool window, else overlapped) and
  // stores its handle in frame.window; false when that fails.
  virtual bool CreateFrameWindow(FrameWindow& frame, const _char* title, _long x, _long y, _long width,
                                 _long height, _dword type);
  // Renders the frame with everything declared so far. A hidden frame may
  // wait: showing it (ShowAndUpdate) renders it.
  virtual void RenderFrame(FrameWindow& frame);
  // Gets a hidden frame that will soon be shown ready, so that showing it is
  // quick (decodes its images, draws ahead what can be). Nothing shows until
  // it is shown.
  virtual void PrepareFrame(FrameWindow& frame);
  // Draws the bar at once into the window (setProgress).
  virtual void DrawProgressBar(FrameWindow& frame, const FrameProgressBar& bar);
  // Makes the region data (RGNDATA layout) the window's shape.
  virtual bool SetWindowRegion(WindowHandle window, const _byte* data, _dword length);

  // Any window.
  virtual void DestroyWindowHandle(WindowHandle window);
  virtual void MoveAndSize(WindowHandle window, _long x, _long y, _long width, _long height);  // repaints
  virtual void MoveTo(WindowHandle window, _long x, _long y);  // keeps the size
  virtual bool WindowRect(WindowHandle window, Rect& rect);     // screen coordinates
  virtual bool IsShown(WindowHandle window);
  virtual void ShowAndUpdate(WindowHandle window);
  virtual void HideWindow(WindowHandle window);
  virtual void FocusWindow(WindowHandle window);
  virtual void RepaintWindow(WindowHandle window);  // invalidate and paint now
  virtual LParam SendWindowMessage(WindowHandle window, _dword message, WParam wParam, LParam lParam);
  virtual void MinimiseWindow(WindowHandle window);
  virtual void SetWindowTitle(WindowHandle window, const _char* title);
  // The executable's icon resource 101 as the window's large icon.
  virtual void SetProgramIcon(WindowHandle window);
  // Posts the quit message to this thread (it ends the innermost loop).
  virtual void PostQuit();
  // A Yes/No question box; true for Yes.
  virtual bool AskYesNo(WindowHandle owner, const _char* text, const _char* caption);

  // Child controls of a frame window; null when creation fails.
  virtual WindowHandle CreateCheckBox(WindowHandle parent, const Rect& rect, bool checked);
  virtual WindowHandle CreateComboBox(WindowHandle parent, const Rect& rect, const _char* font, _long fontHeight);
  virtual WindowHandle CreateHotkeyBox(WindowHandle parent, const Rect& rect, const _char* font, _long fontHeight,
                                       _dword hotkey);
  virtual bool GetCheck(WindowHandle control);  // the set state only, not indeterminate
  virtual void SetCheck(WindowHandle control, bool checked);
  virtual _dword GetHotkeyValue(WindowHandle control);
  virtual void SetHotkeyValue(WindowHandle control, _dword hotkey);
  virtual _long GetComboSelection(WindowHandle control);  // -1 when none
  virtual void ResetCombo(WindowHandle control);
  virtual void AddComboItem(WindowHandle control, const _char* text);
};

// The installed window system (the default stand-in unless one is set).
WindowSystem& Windows();
// Installs system (not owned; it must outlive its use); null restores the
// stand-in.
void SetWindowSystem(WindowSystem* system);

// The stand-in's image: the size read from a PNG header.
class PlainImage : public SkinImage {
 public:
  PlainImage(_dword width, _dword height) : mWidth(width), mHeight(height) {}
  _dword Width() const override { return mWidth; }
  _dword Height() const override { return mHeight; }

 private:
  _dword mWidth, mHeight;
};
// Null unless the bytes begin with a PNG signature and header chunk.
SkinImage* DecodePngHeader(const _byte* bytes, _dword length);

}  // namespace Zarvo
