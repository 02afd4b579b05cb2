// The decisions of the skinned frame windows and the message loop, as plain
// functions over the records, the same in both builds. The Win32 window
// procedure (frame_window_win32.cpp) is a thin caller of these.
#pragma once

#include "core/wstring.h"
#include "launcher/records.h"

namespace Zarvo {

// The image a button draws for its state: Hover -> hover, Pressed ->
// pressed, anything else -> normal; the normal image when the picked one is
// absent; null when that is absent too.
SkinImage* ButtonImage(const FrameButton& button);

const _long kHitClient = 1;   // HTCLIENT: only buttons receive clicks
const _long kHitCaption = 2;  // HTCAPTION: everywhere else drags the window

// Hit test at (x, y) in client coordinates: every button becomes Hover when
// the point is inside it (edges excluded), Normal otherwise. The indexes of
// buttons whose state changed are appended to changed. Returns kHitClient
// over a button, else kHitCaption.
_long HitTestButtons(FrameWindow& frame, _long x, _long y, Array<_dword>& changed);

// Left button down (Pressed) or up (Hover) for every button holding the
// point. Indexes of the buttons that hold it are appended to hit, those whose
// state changed to changed. The caller calls the button handler for each hit
// on release, then redraws the changed ones.
void PressButtons(FrameWindow& frame, _long x, _long y, bool down, Array<_dword>& hit, Array<_dword>& changed);

enum class FrameCursor { Default, Arrow, Hand };
// Over a button: its hand or the arrow; elsewhere the default handling.
FrameCursor CursorAt(const FrameWindow& frame, _long x, _long y);

// "%3.0f%%" of fraction * 100: 0.5 -> " 50%", 0 -> "  0%", 1 -> "100%".
WString ProgressText(float fraction);
// Width of the filled part of a bar W pixels wide: W * fraction, truncated
// and kept within 0..W.
_long ProgressSplit(_long width, float fraction);

// Label alignment as drawn: 0 left, 1 centre, 2 right; anything else 0.
_dword LabelAlignment(_dword alignment);
// Progress-text alignment as drawn: 0 near, 1 centre, 2 far; else near.
_dword ProgressAlignment(_dword alignment);
// The face a label or bar draws with: its own, "黑体" when empty.
WString DrawingFace(const WString& font);

// The message loop's pause between idle calls, in milliseconds: 200 while the
// window is minimised, 20 while it is not the foreground window, else 10
// with shortSleep, else 0.
_dword IdleSleepMs(bool minimised, bool foreground, bool shortSleep);

}  // namespace Zarvo
