// Shared by the Win32 files of ui/: GDI+ images, frame-window rendering and
// the child controls. Not for use outside ui/.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "ui.h"

namespace Zarvo {

// A skin image: a 32-bit premultiplied GDI+ bitmap of its own. A PNG keeps
// its bytes and is decoded when it is first drawn, so the many images a
// script declares cost little until they are shown.
class GdiImage : public SkinImage {
 public:
  explicit GdiImage(Gdiplus::Bitmap* bitmap) : mBitmap(bitmap), mWidth(bitmap->GetWidth()), mHeight(bitmap->GetHeight()) {}
  GdiImage(const _byte* bytes, _dword length, _dword width, _dword height);
  ~GdiImage() override;
  GdiImage(const GdiImage&) = delete;
  GdiImage& operator=(const GdiImage&) = delete;
  _dword Width() const override { return mWidth; }
  _dword Height() const override { return mHeight; }
  // Null when the bytes do not decode.
  Gdiplus::Bitmap* Bitmap() const;

 private:
  mutable Gdiplus::Bitmap* mBitmap = _null;
  mutable _byte* mPending = _null;
  _dword mPendingLength = 0;
  _dword mWidth, mHeight;
};

void StartGdiplus();
// Decodes PNG (or any format GDI+ reads) into a GdiImage; null on failure.
SkinImage* DecodeGdiImage(const _byte* bytes, _dword length);
// The bitmap of an image made by DecodeGdiImage, else null.
Gdiplus::Bitmap* BitmapOf(const SkinImage* image);

// Frame windows (frame_window_win32.cpp).
bool CreateFrameWindowFor(FrameWindow& frame, const _char* title, _long x, _long y, _long width, _long height,
                          _dword type);
void RenderFrameNow(FrameWindow& frame);
void DrawProgressBarNow(FrameWindow& frame, const FrameProgressBar& bar);

// Child controls (controls_win32.cpp).
HWND CreateCheckBoxControl(HWND parent, const Rect& rect, bool checked);
HWND CreateComboBoxControl(HWND parent, const Rect& rect, const _char* font, _long fontHeight);
HWND CreateHotkeyControl(HWND parent, const Rect& rect, const _char* font, _long fontHeight, _dword hotkey);

}  // namespace Zarvo
