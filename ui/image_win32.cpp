// Skin images decoded by GDI+.
#include "win32_internal.h"

#include <shlwapi.h>

#include <cstdlib>
#include <cstring>

namespace Zarvo {

void StartGdiplus() {
  static bool started = false;
  if (started) return;
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  started = Gdiplus::GdiplusStartup(&token, &input, _null) == Gdiplus::Ok;
}

namespace {

// Our own 32-bit premultiplied copy of the decoded bytes; null on failure.
Gdiplus::Bitmap* DecodeBitmap(const _byte* bytes, _dword length) {
  StartGdiplus();
  IStream* stream = SHCreateMemStream(bytes, length);
  if (!stream) return _null;
  Gdiplus::Bitmap* copy = _null;
  {
    // GDI+ may read the stream lazily: draw it into a bitmap of our own so
    // the stream and the bytes can go now.
    Gdiplus::Bitmap decoded(stream, FALSE);
    if (decoded.GetLastStatus() == Gdiplus::Ok && decoded.GetWidth() && decoded.GetHeight()) {
      UINT w = decoded.GetWidth(), h = decoded.GetHeight();
      copy = new Gdiplus::Bitmap(INT(w), INT(h), PixelFormat32bppPARGB);
      if (copy->GetLastStatus() == Gdiplus::Ok) {
        Gdiplus::Graphics g(copy);
        g.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
        g.DrawImage(&decoded, Gdiplus::Rect(0, 0, INT(w), INT(h)), 0, 0, INT(w), INT(h), Gdiplus::UnitPixel);
      } else {
        delete copy;
        copy = _null;
      }
    }
  }
  stream->Release();
  return copy;
}

}  // namespace

GdiImage::GdiImage(const _byte* bytes, _dword length, _dword width, _dword height)
    : mPending(static_cast<_byte*>(std::malloc(length))), mPendingLength(length), mWidth(width), mHeight(height) {
  if (mPending) std::memcpy(mPending, bytes, length);
}

GdiImage::~GdiImage() {
  delete mBitmap;
  std::free(mPending);
}

Gdiplus::Bitmap* GdiImage::Bitmap() const {
  if (mPending) {
    mBitmap = DecodeBitmap(mPending, mPendingLength);
    std::free(mPending);
    mPending = _null;
  }
  return mBitmap;
}

SkinImage* DecodeGdiImage(const _byte* bytes, _dword length) {
  if (!bytes || !length) return _null;
  // A PNG's size is in its header: the pixels can wait until it is drawn.
  if (SkinImage* header = DecodePngHeader(bytes, length)) {
    _dword w = header->Width(), h = header->Height();
    delete header;
    return new GdiImage(bytes, length, w, h);
  }
  Gdiplus::Bitmap* bitmap = DecodeBitmap(bytes, length);
  return bitmap ? new GdiImage(bitmap) : _null;
}

Gdiplus::Bitmap* BitmapOf(const SkinImage* image) {
  const GdiImage* gdi = dynamic_cast<const GdiImage*>(image);
  return gdi ? gdi->Bitmap() : _null;
}

}  // namespace Zarvo
