// The "Zarvo Frame Window": layered per-pixel-alpha rendering or ordinary
// painting of a frame record, button states, dragging, cursors and the
// attached page.
#include <cstring>
#include <memory>
#include <vector>

#include "core/win32_text.h"
#include "core/win32_window.h"
#include "frame_logic.h"
#include "pixel_blend.h"
#include "window_events.h"
#include "win32_internal.h"

namespace Zarvo {

namespace {

const wchar_t kFrameClass[] = L"Zarvo Frame Window";

Gdiplus::Color Opaque(_dword rgb) {
  return Gdiplus::Color(255, BYTE((rgb >> 16) & 0xFF), BYTE((rgb >> 8) & 0xFF), BYTE(rgb & 0xFF));
}

Gdiplus::StringAlignment Alignment(_dword alignment) {
  switch (alignment) {
    case 1:
      return Gdiplus::StringAlignmentCenter;
    case 2:
      return Gdiplus::StringAlignmentFar;
    default:
      return Gdiplus::StringAlignmentNear;
  }
}

}  // namespace

// The generic sans-serif face, or a face every system has; null when even
// those are missing (then no text is drawn).
std::unique_ptr<Gdiplus::FontFamily> SansSerif() {
  if (const Gdiplus::FontFamily* generic = Gdiplus::FontFamily::GenericSansSerif())
    return std::unique_ptr<Gdiplus::FontFamily>(generic->Clone());
  for (const wchar_t* name : {L"Arial", L"Tahoma", L"Liberation Sans"}) {
    std::unique_ptr<Gdiplus::FontFamily> family(new Gdiplus::FontFamily(name));
    if (family->GetLastStatus() == Gdiplus::Ok && family->IsAvailable()) return family;
  }
  return _null;
}

// The whole image stretched into the rectangle. Tiling the edge pixels keeps
// stretched borders from fading into transparency.
void DrawStretched(Gdiplus::Graphics& g, const SkinImage* image, _long left, _long top, _long width, _long height) {
  Gdiplus::Bitmap* bitmap = BitmapOf(image);
  if (!bitmap || width <= 0 || height <= 0) return;
  INT w = INT(bitmap->GetWidth()), h = INT(bitmap->GetHeight());
  Gdiplus::Rect target(left, top, width, height);
  if (w == width && h == height) {
    g.DrawImage(bitmap, target, 0, 0, w, h, Gdiplus::UnitPixel);
    return;
  }
  Gdiplus::ImageAttributes attributes;
  attributes.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
  g.DrawImage(bitmap, target, 0, 0, w, h, Gdiplus::UnitPixel, &attributes);
}

namespace {

void DrawLabel(Gdiplus::Graphics& g, HDC fontDc, const FrameLabel& label) {
  if (label.text.Empty()) return;
  LOGFONTW font;
  ZeroMemory(&font, sizeof font);
  font.lfHeight = label.fontHeight;
  font.lfCharSet = DEFAULT_CHARSET;
  WString face = DrawingFace(label.font);
  lstrcpynW(font.lfFaceName, W(face.Str()), LF_FACESIZE);
  std::unique_ptr<Gdiplus::Font> drawing(new Gdiplus::Font(fontDc, &font));
  if (drawing->GetLastStatus() != Gdiplus::Ok) {
    std::unique_ptr<Gdiplus::FontFamily> family = SansSerif();
    if (!family) return;
    _long size = label.fontHeight < 0 ? -label.fontHeight : label.fontHeight;
    drawing.reset(new Gdiplus::Font(family.get(), Gdiplus::REAL(size ? size : 12), Gdiplus::FontStyleRegular,
                                    Gdiplus::UnitPixel));
  }
  Gdiplus::StringFormat format;
  format.SetAlignment(Alignment(LabelAlignment(label.alignment)));
  Gdiplus::SolidBrush brush(Opaque(label.colour));
  Gdiplus::RectF box(Gdiplus::REAL(label.rect.left), Gdiplus::REAL(label.rect.top),
                     Gdiplus::REAL(label.rect.Width()), Gdiplus::REAL(label.rect.Height()));
  g.DrawString(W(label.text.Str()), INT(label.text.Length()), drawing.get(), box, &format, &brush);
}

// The bar on a surface of its own: the filled image's part left of the
// split, the empty image's part right of it, then the percentage.
std::unique_ptr<Gdiplus::Bitmap> DrawBarSurface(const FrameProgressBar& bar) {
  _long width = bar.rect.Width(), height = bar.rect.Height();
  if (width <= 0 || height <= 0) return _null;
  std::unique_ptr<Gdiplus::Bitmap> surface(new Gdiplus::Bitmap(width, height, PixelFormat32bppPARGB));
  if (surface->GetLastStatus() != Gdiplus::Ok) return _null;
  Gdiplus::Graphics g(surface.get());
  g.Clear(Gdiplus::Color(0, 0, 0, 0));
  _long split = ProgressSplit(width, bar.fraction);
  if (Gdiplus::Bitmap* filled = BitmapOf(bar.filled.get()))
    if (split > 0) g.DrawImage(filled, Gdiplus::Rect(0, 0, split, height), 0, 0, split, height, Gdiplus::UnitPixel);
  if (Gdiplus::Bitmap* empty = BitmapOf(bar.empty.get()))
    if (split < width)
      g.DrawImage(empty, Gdiplus::Rect(split, 0, width - split, height), split, 0, width - split, height,
                  Gdiplus::UnitPixel);

  WString face = DrawingFace(bar.font);
  std::unique_ptr<Gdiplus::FontFamily> family(new Gdiplus::FontFamily(W(face.Str())));
  if (family->GetLastStatus() != Gdiplus::Ok || !family->IsAvailable()) family = SansSerif();
  if (!family) return surface;
  Gdiplus::Font font(family.get(), Gdiplus::REAL(bar.fontSize), Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
  Gdiplus::StringFormat format;
  format.SetAlignment(Alignment(ProgressAlignment(bar.alignment)));
  format.SetLineAlignment(Gdiplus::StringAlignmentNear);
  Gdiplus::SolidBrush brush(Opaque(bar.textColour));
  g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
  WString text = ProgressText(bar.fraction);
  g.DrawString(W(text.Str()), INT(text.Length()), &font,
               Gdiplus::RectF(0, 0, Gdiplus::REAL(width), Gdiplus::REAL(height)), &format, &brush);
  return surface;
}

void DrawBar(Gdiplus::Graphics& g, const FrameProgressBar& bar) {
  std::unique_ptr<Gdiplus::Bitmap> surface = DrawBarSurface(bar);
  if (!surface) return;
  g.DrawImage(surface.get(), Gdiplus::Rect(bar.rect.left, bar.rect.top, bar.rect.Width(), bar.rect.Height()), 0,
              0, bar.rect.Width(), bar.rect.Height(), Gdiplus::UnitPixel);
}

// The pixels of a surface being composed, with a GDI+ view of them made
// only when something needs GDI+ (scaled images, text, progress bars).
class Canvas {
 public:
  Canvas(void* bits, _long width, _long height, HDC fontDc)
      : mSurface{static_cast<_dword*>(bits), width, height, width}, mFontDc(fontDc) {}
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  PixelSurface& Pixels() {
    // What GDI+ drew must be in the pixels before they are written directly.
    if (mGraphics) mGraphics->Flush(Gdiplus::FlushIntentionSync);
    return mSurface;
  }
  Gdiplus::Graphics& Graphics() {
    if (!mGraphics) {
      mView.reset(new Gdiplus::Bitmap(mSurface.width, mSurface.height, mSurface.stride * 4, PixelFormat32bppPARGB,
                                      reinterpret_cast<BYTE*>(mSurface.pixels)));
      mGraphics.reset(new Gdiplus::Graphics(mView.get()));
      mGraphics->SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    }
    return *mGraphics;
  }
  HDC FontDc() const { return mFontDc; }

 private:
  PixelSurface mSurface;
  HDC mFontDc;
  std::unique_ptr<Gdiplus::Bitmap> mView;
  std::unique_ptr<Gdiplus::Graphics> mGraphics;  // goes before the view
};

// An image drawn at its own size is blended straight into the pixels; a
// scaled one goes through GDI+.
void DrawImage(Canvas& canvas, const SkinImage* image, _long left, _long top, _long width, _long height) {
  const PixelImage* pixels = PixelsOf(image);
  if (!pixels || width <= 0 || height <= 0) return;
  if (_long(pixels->width) == width && _long(pixels->height) == height) {
    BlendImage(canvas.Pixels(), *pixels, left, top);
    return;
  }
  DrawStretched(canvas.Graphics(), image, left, top, width, height);
}

// Background, buttons, labels, progress bars, each in declaration order, on
// pixels cleared to transparent (or a copy of a background of their size).
void Compose(Canvas& canvas, const FrameWindow& frame) {
  PixelSurface& pixels = canvas.Pixels();
  const PixelImage* background = PixelsOf(frame.background.get());
  size_t count = size_t(pixels.stride) * size_t(pixels.height);
  if (background && _long(background->width) == pixels.width && _long(background->height) == pixels.height &&
      pixels.stride == pixels.width) {
    // Over a clear surface a background of its size is the surface.
    std::memcpy(pixels.pixels, background->pixels.data(), count * sizeof(_dword));
  } else {
    std::memset(pixels.pixels, 0, count * sizeof(_dword));
    DrawImage(canvas, frame.background.get(), 0, 0, pixels.width, pixels.height);
  }
  for (const FrameButton& button : frame.buttons)
    DrawImage(canvas, ButtonImage(button), button.rect.left, button.rect.top, button.rect.Width(),
              button.rect.Height());
  for (const FrameLabel& label : frame.labels)
    if (!label.text.Empty()) DrawLabel(canvas.Graphics(), canvas.FontDc(), label);
  for (const FrameProgressBar& bar : frame.progressBars) DrawBar(canvas.Graphics(), bar);
}

// A 32-bit top-down DIB selected into a memory DC.
class Surface {
 public:
  Surface(HDC reference, _long width, _long height) : mWidth(width), mHeight(height) {
    BITMAPINFO info;
    ZeroMemory(&info, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    mDc = CreateCompatibleDC(reference);
    mBitmap = CreateDIBSection(reference, &info, DIB_RGB_COLORS, &mBits, _null, 0);
    if (mDc && mBitmap) mOld = SelectObject(mDc, mBitmap);
  }
  ~Surface() {
    if (mOld) SelectObject(mDc, mOld);
    if (mBitmap) DeleteObject(mBitmap);
    if (mDc) DeleteDC(mDc);
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  bool Ok() const { return mDc && mBitmap && mBits; }
  HDC Dc() const { return mDc; }
  const _dword* Pixels() const { return static_cast<const _dword*>(mBits); }
  void Draw(const FrameWindow& frame) {
    GdiFlush();  // the pixels are written behind GDI's back
    Canvas canvas(mBits, mWidth, mHeight, mDc);
    Compose(canvas, frame);
  }

 private:
  _long mWidth, mHeight;
  HDC mDc = _null;
  HBITMAP mBitmap = _null;
  HGDIOBJ mOld = _null;
  void* mBits = _null;
};

bool gRendering = false;  // UpdateLayeredWindow can send WM_SIZE back to us

void MakeLayered(HWND window) {
  LONG style = GetWindowLongW(window, GWL_EXSTYLE);
  if (!(style & WS_EX_LAYERED)) SetWindowLongW(window, GWL_EXSTYLE, style | WS_EX_LAYERED);
}

enum class Push {
  IfShown,  // a hidden window only takes the layered style: it is drawn when shown
  Showing,  // the window is about to be shown
  Ahead,    // a hidden window that will soon be shown: its pixels go now
};

// The pixels pushed to a hidden layered frame ahead of its showing: when it
// is shown unchanged they are not pushed again.
struct PushedAhead {
  HWND window = _null;
  _long width = 0, height = 0;
  std::vector<_dword> pixels;

  bool Holds(HWND w, _long cx, _long cy, const _dword* bits) const {
    return window == w && width == cx && height == cy &&
           std::memcmp(pixels.data(), bits, pixels.size() * sizeof(_dword)) == 0;
  }
  void Forget() {
    window = _null;
    std::vector<_dword>().swap(pixels);
  }
};
PushedAhead sPushedAhead;

// Draws the frame's surface and pushes it with per-pixel alpha. A hidden
// window shows nothing, so unless asked to go ahead its surface waits until
// it is about to be shown.
void RenderLayered(FrameWindow& frame, Push push = Push::IfShown) {
  HWND window = static_cast<HWND>(frame.window);
  RECT rc;
  if (!window || !GetWindowRect(window, &rc)) return;
  bool shown = IsWindowVisible(window);
  if (push == Push::IfShown && !shown) {
    MakeLayered(window);
    return;
  }
  if (push == Push::Ahead && shown) push = Push::IfShown;
  _long width = rc.right - rc.left, height = rc.bottom - rc.top;
  if (width <= 0 || height <= 0) return;
  HDC screen = GetDC(_null);
  {
    Surface surface(screen, width, height);
    if (surface.Ok()) {
      surface.Draw(frame);
      MakeLayered(window);
      bool pushed = push == Push::Showing && sPushedAhead.Holds(window, width, height, surface.Pixels());
      if (sPushedAhead.window == window) sPushedAhead.Forget();
      if (!pushed) {
        POINT destination = {rc.left, rc.top}, source = {0, 0};
        SIZE size = {width, height};
        BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        gRendering = true;
        pushed = UpdateLayeredWindow(window, screen, &destination, &size, surface.Dc(), &source, 0, &blend,
                                     ULW_ALPHA) != FALSE;
        gRendering = false;
        if (pushed && push == Push::Ahead) {
          sPushedAhead.window = window;
          sPushedAhead.width = width;
          sPushedAhead.height = height;
          sPushedAhead.pixels.assign(surface.Pixels(), surface.Pixels() + size_t(width) * size_t(height));
        }
      }
    }
  }
  ReleaseDC(_null, screen);
}

void PaintOrdinary(FrameWindow& frame, HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT rc;
  if (dc && frame.paintMode != 0 && GetWindowRect(window, &rc)) {
    _long width = rc.right - rc.left, height = rc.bottom - rc.top;
    Surface surface(dc, width, height);
    if (surface.Ok()) {
      surface.Draw(frame);
      BitBlt(dc, 0, 0, width, height, surface.Dc(), 0, 0, SRCCOPY);
    }
  }
  EndPaint(window, &paint);
}

void RedrawButtons(FrameWindow& frame, const Array<_dword>& changed) {
  if (changed.Length() == 0) return;
  if (frame.paintMode == 0) {
    RenderLayered(frame);
    return;
  }
  // The paint cycle redraws what lies under the buttons too, so images with
  // soft edges do not pile up on each other. One cycle covers them all: it
  // composes the whole frame whatever it repaints.
  HWND window = static_cast<HWND>(frame.window);
  for (_dword index : changed) {
    if (!frame.buttons.IsIndexValid(index)) continue;
    const Rect& r = frame.buttons[index].rect;
    RECT area = {r.left, r.top, r.right, r.bottom};
    InvalidateRect(window, &area, FALSE);
  }
  UpdateWindow(window);
}

void FollowFrame(FrameWindow& frame) {
  if (frame.attachedPage && frame.followFrame) PositionAttachedPage(frame, frame.attachedPage);
}

ClientEvents& EventsOf(const FrameWindow& frame) {
  return frame.parts ? *frame.parts->events : NoClientEvents::Get();
}

void PressAndRelease(HWND window, FrameWindow* frame, _long x, _long y, bool down) {
  Array<_dword> hit, changed;
  PressButtons(*frame, x, y, down, hit, changed);
  if (!down) {
    for (_dword index : hit) {
      frame = FrameOfWindow(window);
      if (!frame || !frame->buttons.IsIndexValid(index)) return;  // the handler took the window away
      const FrameButton& button = frame->buttons[index];
      EventsOf(*frame).FrameButton(*frame, button.kind, button.buttonObject);
    }
    frame = FrameOfWindow(window);
    if (!frame) return;
  }
  RedrawButtons(*frame, changed);
}

LRESULT CALLBACK FrameProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  NoteLoopWindowMessage(window, message, wParam);
  FrameWindow* frame = FrameOfWindow(window);
  if (!frame) return DefWindowProcW(window, message, wParam, lParam);
  // Hit tests use where the pointer is now, not what the message says.
  POINT pointer;
  GetCursorPos(&pointer);
  ScreenToClient(window, &pointer);
  if (EventsOf(*frame).FrameWindowEvent(*frame, ReadFrameMessage(message, wParam, lParam))) return 0;
  frame = FrameOfWindow(window);  // the handler may have destroyed it
  if (!frame) return DefWindowProcW(window, message, wParam, lParam);

  // A close the core did not consume (none is connected) closes the window
  // by default handling; ending a loop is the core's.
  switch (message) {
    case WM_NCPAINT:
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      PaintOrdinary(*frame, window);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      PressAndRelease(window, frame, pointer.x, pointer.y, message == WM_LBUTTONDOWN);
      break;
    case WM_NCHITTEST: {
      Array<_dword> changed;
      _long code = HitTestButtons(*frame, pointer.x, pointer.y, changed);
      RedrawButtons(*frame, changed);
      return code;
    }
    case WM_MOVE:
    case WM_MOUSEACTIVATE:
      FollowFrame(*frame);
      break;
    case WM_ACTIVATE:
      if (wParam) FollowFrame(*frame);
      break;
    case WM_SETCURSOR:
      switch (CursorAt(*frame, pointer.x, pointer.y)) {
        case FrameCursor::Hand:
          SetCursor(LoadCursorW(_null, IDC_HAND));
          return TRUE;
        case FrameCursor::Arrow:
          SetCursor(LoadCursorW(_null, IDC_ARROW));
          return TRUE;
        default:
          break;
      }
      break;
    case WM_SHOWWINDOW:
      // Rendered now, with everything declared so far, before it is shown.
      if (wParam && frame->paintMode == 0) RenderLayered(*frame, Push::Showing);
      break;
    case WM_SIZE:
      if (frame->paintMode == 0 && !gRendering) RenderLayered(*frame);
      break;
    case WM_NCDESTROY:
      if (sPushedAhead.window == window) sPushedAhead.Forget();
      frame->window = _null;  // closed by default handling; the record stays
      SetWindowRecord(window, _null);
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Registers the frame class unless it exists (then registering again would
// only fail, after loading its icon and cursor once more).
ATOM sFrameClass = 0;

void RegisterFrameClass() {
  // A failure shows when the window is created.
  if (!sFrameClass) sFrameClass = EnsureWindowClass(WindowClassSpec{kFrameClass, FrameProcedure});
}

}  // namespace

FrameWindow* FrameOfWindow(WindowHandle window) {
  HWND hwnd = static_cast<HWND>(window);
  if (!hwnd || !sFrameClass || GetClassLongPtrW(hwnd, GCW_ATOM) != sFrameClass) return _null;
  return WindowRecord<FrameWindow>(hwnd);
}

void ForgetFrame(WindowHandle window) { SetWindowRecord(static_cast<HWND>(window), _null); }

bool CreateFrameWindowFor(FrameWindow& frame, Win32Desktop&, const _char* title, _long x, _long y, _long width,
                          _long height, _dword type) {
  HINSTANCE instance = GetModuleHandleW(_null);
  RegisterFrameClass();

  DWORD style, extended = 0;
  if (type == 0 || type == 1) {
    style = WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX;
    extended = WS_EX_APPWINDOW;
  } else if (type == 2) {
    style = WS_POPUP;
    extended = WS_EX_TOOLWINDOW;
  } else {
    style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_BORDER;
  }
  style |= WS_CLIPCHILDREN;  // the skin is painted around the child controls, not over them
  HWND window = CreateWindowExW(extended, kFrameClass, W(WString(title)), style, x, y, width, height, _null, _null,
                                instance, _null);
  frame.window = window;
  if (window) SetWindowRecord(window, &frame);
  return window != _null;
}

void RenderFrameNow(FrameWindow& frame) {
  HWND window = static_cast<HWND>(frame.window);
  if (!window) return;
  if (frame.paintMode == 0) {
    RenderLayered(frame);
    return;
  }
  InvalidateRect(window, _null, FALSE);
  UpdateWindow(window);
}

void PrepareFrameNow(FrameWindow& frame) {
  if (frame.paintMode == 0) {
    RenderLayered(frame, Push::Ahead);
    return;
  }
  PixelsOf(frame.background.get());
  for (const FrameButton& button : frame.buttons) PixelsOf(ButtonImage(button));
  for (const FrameProgressBar& bar : frame.progressBars) {
    PixelsOf(bar.filled.get());
    PixelsOf(bar.empty.get());
  }
}

void DrawProgressBarNow(FrameWindow& frame, const FrameProgressBar& bar) {
  HWND window = static_cast<HWND>(frame.window);
  if (!window) return;
  // A layered window shows only its rendered surface: render it again.
  if (frame.paintMode == 0) {
    RenderLayered(frame);
    return;
  }
  RECT rc;
  if (!GetWindowRect(window, &rc)) return;
  HDC dc = GetDC(window);
  if (!dc) return;
  {
    Gdiplus::Graphics g(dc);
    // What lies under the bar first, so soft image edges do not pile up.
    g.SetClip(Gdiplus::Rect(bar.rect.left, bar.rect.top, bar.rect.Width(), bar.rect.Height()));
    DrawStretched(g, frame.background.get(), 0, 0, rc.right - rc.left, rc.bottom - rc.top);
    DrawBar(g, bar);
  }
  ReleaseDC(window, dc);
}

void PositionAttachedPage(FrameWindow& frame, WindowHandle page) {
  RECT rc;
  if (!page || !frame.window || !GetWindowRect(static_cast<HWND>(frame.window), &rc)) return;
  SetWindowPos(static_cast<HWND>(page), HWND_TOP, rc.left + frame.pageX, rc.top + frame.pageY, frame.pageWidth,
               frame.pageHeight, SWP_NOSENDCHANGING | SWP_NOACTIVATE);
}

}  // namespace Zarvo
