/*
 * Works out how a frame window's buttons, cursor and progress bar respond, without drawing
 * anything. HitTestButtons and PressButtons update button states and append the index of each
 * button that changed; ButtonImage then picks the picture for a state. The remaining functions
 * only compute a result from their arguments.
 */
#include "frame_logic.h"

#include "core/format.h"

namespace Zarvo {

SkinImage* ButtonImage(const FrameButton& button) {
  SkinImage* picked;
  switch (button.state) {
    case ButtonState::Hover:
      picked = button.hover.get();
      break;
    case ButtonState::Pressed:
      picked = button.pressed.get();
      break;
    default:
      picked = button.normal.get();
      break;
  }
  // A state without a picture falls back to the normal one, which may itself be null.
  return picked ? picked : button.normal.get();
}

// Sets every button, so one the pointer has left returns to Normal and a Pressed one under it
// becomes Hover.
_long HitTestButtons(FrameWindow& frame, _long x, _long y, Array<_dword>& changed) {
  bool over = false;
  for (_dword i = 0; i < frame.buttons.Length(); ++i) {
    FrameButton& button = frame.buttons[i];
    bool inside = button.rect.Holds(x, y);
    ButtonState state = inside ? ButtonState::Hover : ButtonState::Normal;
    over = over || inside;
    if (button.state != state) {
      button.state = state;
      changed.Append(i);
    }
  }
  return over ? kHitClient : kHitCaption;
}

void PressButtons(FrameWindow& frame, _long x, _long y, bool down, Array<_dword>& hit, Array<_dword>& changed) {
  for (_dword i = 0; i < frame.buttons.Length(); ++i) {
    FrameButton& button = frame.buttons[i];
    // Buttons elsewhere keep their state; overlapping ones under the point are all hit.
    if (!button.rect.Holds(x, y)) continue;
    hit.Append(i);
    ButtonState state = down ? ButtonState::Pressed : ButtonState::Hover;
    if (button.state != state) {
      button.state = state;
      changed.Append(i);
    }
  }
}

FrameCursor CursorAt(const FrameWindow& frame, _long x, _long y) {
  // Where buttons overlap, the first in the array decides.
  for (const FrameButton& button : frame.buttons)
    if (button.rect.Holds(x, y)) return button.handCursor ? FrameCursor::Hand : FrameCursor::Arrow;
  return FrameCursor::Default;
}

WString ProgressText(float fraction) { return Format(u"%3.0f%%", double(fraction) * 100.0); }

_long ProgressSplit(_long width, float fraction) {
  if (width <= 0) return 0;
  double filled = double(width) * double(fraction);
  if (!(filled > 0.0)) return 0;  // also NaN
  // Clamped before the cast, which is undefined for values out of range. Width 200 at 0.25 gives
  // 50; fractions of a pixel are dropped.
  if (filled >= double(width)) return width;
  return _long(filled);
}

_dword LabelAlignment(_dword alignment) { return alignment <= 2 ? alignment : 0; }
_dword ProgressAlignment(_dword alignment) { return alignment <= 2 ? alignment : 0; }

WString DrawingFace(const WString& font) { return font.Empty() ? WString(u"黑体") : font; }

_dword IdleSleepMs(bool minimised, bool foreground, bool shortSleep) {
  // Tested first, so a minimised window sleeps 200 ms whatever the other flags say.
  if (minimised) return 200;
  if (!foreground) return 20;
  return shortSleep ? 10 : 0;
}

}  // namespace Zarvo
