// Skin images: decoded by png_decoder.h when they are PNGs of the common
// forms, otherwise by GDI+.
#include "win32_internal.h"

#include <shlwapi.h>

#include <cstring>
#include <thread>

namespace Zarvo {

// Turns the encoded bytes of a skin image into premultiplied 32-bit pixels and, where GDI+ has to
// draw them, a bitmap view over those same pixels. DecodeGdiImage reads only the size of a PNG and
// keeps its bytes pending until the first Pixels call; other formats are decoded at once. Bitmap
// builds on Pixels, so asking for either one triggers the decoding. Drawing code comes in through
// PixelsOf and BitmapOf, which give null for an image of another class or one that could not be
// decoded. GDI+ is started on demand, and a failed start is tried again on the next call.
void StartGdiplus() {
  static bool started = false;
  if (started) return;
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  started = Gdiplus::GdiplusStartup(&token, &input, _null) == Gdiplus::Ok;
}

namespace {

// Any format GDI+ reads, as premultiplied pixels; false on failure.
bool DecodeWithGdiplus(const _byte* bytes, _dword length, PixelImage& image) {
  StartGdiplus();
  IStream* stream = SHCreateMemStream(bytes, length);
  if (!stream) return false;
  bool ok = false;
  {
    // The inner block ends the bitmap's life before the stream is released, because GDI+ may read
    // from the stream for as long as the bitmap exists.
    Gdiplus::Bitmap decoded(stream, FALSE);
    UINT w = decoded.GetLastStatus() == Gdiplus::Ok ? decoded.GetWidth() : 0;
    UINT h = w ? decoded.GetHeight() : 0;
    Gdiplus::Rect all(0, 0, INT(w), INT(h));
    Gdiplus::BitmapData data;
    if (w && h && decoded.LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &data) == Gdiplus::Ok) {
      ok = AllocatePixels(image, w, h);
      // Row by row, since Stride is GDI+'s choice and need not equal w * 4, while our rows are
      // packed.
      for (UINT y = 0; ok && y < h; ++y)
        std::memcpy(&image.pixels[size_t(y) * w], static_cast<const _byte*>(data.Scan0) + _large(y) * data.Stride,
                    size_t(w) * 4);
      decoded.UnlockBits(&data);
    }
  }
  stream->Release();
  return ok;
}

bool Decode(const _byte* bytes, _dword length, PixelImage& image) {
  return DecodePng(bytes, length, image) == PngResult::Decoded || DecodeWithGdiplus(bytes, length, image);
}

}  // namespace

GdiImage::GdiImage(const _byte* bytes, _dword length, _dword width, _dword height)
    : mPending(bytes, bytes + length), mWidth(width), mHeight(height) {}

GdiImage::GdiImage(PixelImage&& pixels)
    : mPixels(std::move(pixels)), mDecoded(true), mWidth(mPixels.width), mHeight(mPixels.height) {}

GdiImage::~GdiImage() = default;

const PixelImage* GdiImage::Pixels() const {
  if (!mDecoded) {
    mDecoded = true;
    if (mAhead) {
      std::lock_guard<std::mutex> hold(mAhead->lock);
      // Not reached by the worker yet: it has nothing more to do for us.
      mAhead->done = true;
      if (mAhead->decoded) mPixels = std::move(mAhead->pixels);
      else if (!Decode(mAhead->bytes.data(), _dword(mAhead->bytes.size()), mPixels)) mPixels = PixelImage();
      std::vector<_byte>().swap(mAhead->bytes);
    } else if (!Decode(mPending.data(), _dword(mPending.size()), mPixels)) {
      mPixels = PixelImage();
    }
    mAhead.reset();
    std::vector<_byte>().swap(mPending);
  }
  return mPixels.pixels.empty() ? _null : &mPixels;
}

std::shared_ptr<GdiImage::Ahead> GdiImage::DecodeAhead() {
  if (mDecoded || mAhead || mPending.empty()) return _null;
  mAhead = std::make_shared<Ahead>();
  mAhead->bytes.swap(mPending);
  return mAhead;
}

void DecodeFrameImagesAhead(const FrameWindow& frame) {
  std::vector<std::shared_ptr<GdiImage::Ahead>> work;
  auto add = [&work](const ImagePtr& image) {
    if (GdiImage* gdi = dynamic_cast<GdiImage*>(image.get()))
      if (std::shared_ptr<GdiImage::Ahead> ahead = gdi->DecodeAhead()) work.push_back(std::move(ahead));
  };
  add(frame.background);  // first: drawn first, and the largest
  for (const FrameButton& button : frame.buttons) {
    add(button.normal);
    add(button.hover);
    add(button.pressed);
  }
  for (const FrameProgressBar& bar : frame.progressBars) {
    add(bar.filled);
    add(bar.empty);
  }
  if (work.empty()) return;
  // Detached: it owns what it works on, and a process that ends meanwhile
  // needs nothing of it. GDI+ stays on the user-interface thread: a form
  // only GDI+ reads is left to Pixels().
  std::thread([work] {
    for (const std::shared_ptr<GdiImage::Ahead>& ahead : work) {
      std::lock_guard<std::mutex> hold(ahead->lock);
      if (ahead->done) continue;
      ahead->done = true;
      ahead->decoded = DecodePng(ahead->bytes.data(), _dword(ahead->bytes.size()), ahead->pixels) == PngResult::Decoded;
    }
  }).detach();
}

Gdiplus::Bitmap* GdiImage::Bitmap() const {
  const PixelImage* pixels = Pixels();
  if (!pixels) return _null;
  if (!mView) {
    StartGdiplus();
    // GDI+ draws from our pixels; the view lives no longer than they do.
    std::unique_ptr<Gdiplus::Bitmap> view(new Gdiplus::Bitmap(
        INT(pixels->width), INT(pixels->height), INT(pixels->width * 4), PixelFormat32bppPARGB,
        reinterpret_cast<BYTE*>(const_cast<_dword*>(pixels->pixels.data()))));
    // A failed view is not kept, so the next call tries again.
    if (view->GetLastStatus() != Gdiplus::Ok) return _null;
    mView = std::move(view);
  }
  return mView.get();
}

ImagePtr DecodeGdiImage(const _byte* bytes, _dword length) {
  if (!bytes || !length) return ImagePtr();
  // A PNG's size is in its header: the pixels can wait until it is drawn.
  if (ImagePtr header = DecodePngHeader(bytes, length)) return ImagePtr(new GdiImage(bytes, length, header->Width(), header->Height()));
  PixelImage pixels;
  if (!DecodeWithGdiplus(bytes, length, pixels)) return ImagePtr();
  return ImagePtr(new GdiImage(std::move(pixels)));
}

const PixelImage* PixelsOf(const SkinImage* image) {
  const GdiImage* gdi = dynamic_cast<const GdiImage*>(image);
  return gdi ? gdi->Pixels() : _null;
}

Gdiplus::Bitmap* BitmapOf(const SkinImage* image) {
  const GdiImage* gdi = dynamic_cast<const GdiImage*>(image);
  return gdi ? gdi->Bitmap() : _null;
}

}  // namespace Zarvo
