// Shared by the Win32 files of ui/: GDI+ images, frame-window rendering and
// the child controls. Not for use outside ui/.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <memory>
#include <mutex>
#include <vector>

#include "core/png_decoder.h"
#include "ui.h"

namespace Zarvo {

// A skin image: premultiplied 32-bit pixels of its own. It keeps its encoded
// bytes and is decoded when it is first drawn, so the many images a script
// declares cost little until they are shown. PNGs of the common forms are
// decoded by png_decoder.h, everything else by GDI+.
class GdiImage : public SkinImage {
 public:
  GdiImage(const _byte* bytes, _dword length, _dword width, _dword height);
  explicit GdiImage(PixelImage&& pixels);
  ~GdiImage() override;
  GdiImage(const GdiImage&) = delete;
  GdiImage& operator=(const GdiImage&) = delete;
  _dword Width() const override { return mWidth; }
  _dword Height() const override { return mHeight; }
  // Null when the bytes do not decode.
  const PixelImage* Pixels() const;
  // A GDI+ view of the pixels, for scaled and partial drawing; null when the
  // bytes do not decode.
  Gdiplus::Bitmap* Bitmap() const;

  // The bytes of an image not decoded yet, handed to a worker that decodes
  // them (png_decoder.h only) while this thread goes on; null when there is
  // nothing to decode. The worker shares only this record with the image,
  // so either may go first; Pixels() takes what the worker made, waiting
  // for it when it is half-way, or decodes the bytes itself.
  struct Ahead {
    std::mutex lock;
    bool done = false;
    bool decoded = false;
    std::vector<_byte> bytes;
    PixelImage pixels;
  };
  std::shared_ptr<Ahead> DecodeAhead();

 private:
  mutable PixelImage mPixels;
  mutable std::unique_ptr<Gdiplus::Bitmap> mView;
  mutable std::vector<_byte> mPending;
  mutable std::shared_ptr<Ahead> mAhead;
  mutable bool mDecoded = false;
  _dword mWidth, mHeight;
};

// Decodes the skin images of frame (background, buttons, progress bars) on
// a worker thread of their own, so that drawing it later finds them ready.
void DecodeFrameImagesAhead(const FrameWindow& frame);

// Passes a window's activation messages to the message loops watching it
// (message_loop_win32.cpp); the frame and main window procedures call it.
void NoteLoopWindowMessage(HWND window, UINT message, WPARAM wParam);

void StartGdiplus();
// Decodes PNG (or any format GDI+ reads) into a GdiImage; null on failure.
ImagePtr DecodeGdiImage(const _byte* bytes, _dword length);
// The pixels of an image made by DecodeGdiImage, else null.
const PixelImage* PixelsOf(const SkinImage* image);
// The GDI+ view of an image made by DecodeGdiImage, else null.
Gdiplus::Bitmap* BitmapOf(const SkinImage* image);

// The generic sans-serif face, or a face every system has; null when even
// those are missing (then no text is drawn).
std::unique_ptr<Gdiplus::FontFamily> SansSerif();
// The whole image stretched into the rectangle (edge pixels tiled).
void DrawStretched(Gdiplus::Graphics& g, const SkinImage* image, _long left, _long top, _long width, _long height);

// A box of the client's own with the caption, the text and the buttons
// (labels with "&" before their key letter; the first is the default):
// the index of the button the player chose; cancel for Escape or the close
// button, or when the box cannot be made. Modal to owner (may be null).
int ShowBox(HWND owner, const _char* text, const _char* caption, const wchar_t* const* labels, int count,
            int cancel);

// This process's audio session mute (audio_mute_win32.cpp): false with the
// failing result in error when there is no audio session to reach.
bool GetSessionMute(bool& muted, _dword& error);
bool SetSessionMute(bool muted);

// Frame windows (frame_window_win32.cpp).
// The window finds its record through its user data, from creation until
// ForgetFrame (or its own destruction).
bool CreateFrameWindowFor(FrameWindow& frame, Win32Desktop& desktop, const _char* title, _long x, _long y,
                          _long width, _long height, _dword type);
void ForgetFrame(WindowHandle window);
void RenderFrameNow(FrameWindow& frame);
// Gets a frame that will soon be shown ready: a layered frame's surface is
// drawn and pushed while it is hidden (showing it unchanged then pushes
// nothing again); for one painted ordinarily the images it will draw are
// decoded.
void PrepareFrameNow(FrameWindow& frame);
void DrawProgressBarNow(FrameWindow& frame, const FrameProgressBar& bar);

// Child controls (controls_win32.cpp).
HWND CreateCheckBoxControl(HWND parent, const Rect& rect, bool checked);
HWND CreateComboBoxControl(HWND parent, const Rect& rect, const _char* font, _long fontHeight);
HWND CreateHotkeyControl(HWND parent, const Rect& rect, const _char* font, _long fontHeight, _dword hotkey);

}  // namespace Zarvo
