// The frame windows' decisions, without a window.
#include <gtest/gtest.h>

#include "core/strings.h"
#include "launcher/roles.h"
#include "ui/frame_logic.h"

using namespace Zarvo;

namespace {

// Each image has its own width, 1 for normal, 2 for hover and 3 for pressed, so a test can tell by
// the width which one was chosen. A false flag leaves that image pointer empty.
FrameButton Button(Rect rect, bool normal, bool hover, bool pressed, _dword hand = 0) {
  FrameButton b;
  b.rect = rect;
  if (normal) b.normal.reset(new PlainImage(1, 1));
  if (hover) b.hover.reset(new PlainImage(2, 2));
  if (pressed) b.pressed.reset(new PlainImage(3, 3));
  b.handCursor = hand;
  return b;
}

// Copied into a vector so that the test library can compare and print the indexes.
std::vector<_dword> List(const Array<_dword>& a) { return std::vector<_dword>(a.begin(), a.end()); }

}  // namespace

// A missing hover or pressed image falls back to the normal one, and so does a state outside the
// enumeration, such as 7. Without a normal image nothing is drawn, even where the image for the
// state exists: the row {false, false, true} with Hover gives 0.
TEST(FrameLogic, ButtonImageForState) {
  struct Case {
    bool normal, hover, pressed;
    ButtonState state;
    _dword width;  // of the image drawn; 0 = none
  } cases[] = {
      {true, true, true, ButtonState::Normal, 1},   {true, true, true, ButtonState::Hover, 2},
      {true, true, true, ButtonState::Pressed, 3},  {true, false, false, ButtonState::Hover, 1},
      {true, false, false, ButtonState::Pressed, 1}, {false, true, true, ButtonState::Normal, 0},
      {false, false, true, ButtonState::Hover, 0},  {true, true, true, ButtonState(7), 1},
  };
  for (const Case& c : cases) {
    FrameButton b = Button(Rect{0, 0, 1, 1}, c.normal, c.hover, c.pressed);
    b.state = c.state;
    SkinImage* image = ButtonImage(b);
    EXPECT_EQ(image ? image->Width() : 0u, c.width) << int(c.state) << c.normal << c.hover << c.pressed;
  }
}

// A point hits a button only strictly inside its rectangle. For (10, 20, 40, 60) that means x from
// 11 to 39 and y from 21 to 59, so the shared edge x = 40 belongs to neither button. Points
// outside the buttons count as caption, which lets the window be dragged there.
TEST(FrameLogic, HitTestExcludesEdges) {
  FrameWindow frame;
  frame.buttons.Append(Button(Rect::FromSize(10, 20, 30, 40), true, true, true));  // (10, 20, 40, 60)
  frame.buttons.Append(Button(Rect::FromSize(40, 20, 10, 10), true, true, true));  // shares the edge x = 40
  struct Case {
    _long x, y, code;
    ButtonState first, second;
  } cases[] = {
      {11, 21, kHitClient, ButtonState::Hover, ButtonState::Normal},
      {10, 30, kHitCaption, ButtonState::Normal, ButtonState::Normal},  // on the left edge: drags
      {39, 59, kHitClient, ButtonState::Hover, ButtonState::Normal},
      {40, 25, kHitCaption, ButtonState::Normal, ButtonState::Normal},  // both edges
      {41, 25, kHitClient, ButtonState::Normal, ButtonState::Hover},
      {25, 20, kHitCaption, ButtonState::Normal, ButtonState::Normal},  // top edge
      {25, 60, kHitCaption, ButtonState::Normal, ButtonState::Normal},  // bottom edge
      {-5, -5, kHitCaption, ButtonState::Normal, ButtonState::Normal},
  };
  // The frame is kept from case to case, so the order matters: (40, 25) follows a hover over the
  // first button and also checks that this hover is taken back.
  for (const Case& c : cases) {
    Array<_dword> changed;
    EXPECT_EQ(HitTestButtons(frame, c.x, c.y, changed), c.code) << c.x << "," << c.y;
    EXPECT_EQ(frame.buttons[0].state, c.first) << c.x << "," << c.y;
    EXPECT_EQ(frame.buttons[1].state, c.second) << c.x << "," << c.y;
  }
  // Only buttons whose state moved are reported for redrawing.
  Array<_dword> changed;
  // The last case above left both buttons Normal, so entering the first one changes that button
  // alone.
  HitTestButtons(frame, 20, 30, changed);
  EXPECT_EQ(List(changed), (std::vector<_dword>{0}));
  changed.Clear();
  // Still inside the same button: its state stays Hover, so nothing needs redrawing.
  HitTestButtons(frame, 21, 31, changed);
  EXPECT_TRUE(List(changed).empty());
  // Moving straight from one button to the other changes two states, as the first loses its hover
  // and the second gains it.
  HitTestButtons(frame, 45, 25, changed);
  EXPECT_EQ(List(changed), (std::vector<_dword>{0, 1}));
}

TEST(FrameLogic, PressAndRelease) {
  FrameWindow frame;
  frame.buttons.Append(Button(Rect::FromSize(0, 0, 100, 100), true, true, true));
  frame.buttons.Append(Button(Rect::FromSize(50, 50, 100, 100), true, true, true));  // overlaps the first
  frame.buttons.Append(Button(Rect::FromSize(300, 300, 10, 10), true, true, true));
  Array<_dword> hit, changed;
  // The fourth argument tells a press (true) from a release (false). The point (60, 60) lies in
  // both overlapping buttons, 0 to 100 and 50 to 150, and both are pressed and reported; the upper
  // one does not hide the lower.
  PressButtons(frame, 60, 60, true, hit, changed);
  EXPECT_EQ(List(hit), (std::vector<_dword>{0, 1}));
  EXPECT_EQ(List(changed), (std::vector<_dword>{0, 1}));
  EXPECT_EQ(frame.buttons[1].state, ButtonState::Pressed);
  // Release over a button whose press started elsewhere still reports it.
  hit.Clear();
  changed.Clear();
  // The third button was never pressed, yet the release reports it and leaves it in Hover, since
  // the pointer is over it.
  PressButtons(frame, 305, 305, false, hit, changed);
  EXPECT_EQ(List(hit), (std::vector<_dword>{2}));
  EXPECT_EQ(frame.buttons[2].state, ButtonState::Hover);
  EXPECT_EQ(frame.buttons[0].state, ButtonState::Pressed);  // left alone until the next hit test
  hit.Clear();
  // x = 300 is the left edge of the third button, which is outside for clicks just as for the hit
  // test.
  PressButtons(frame, 300, 305, false, hit, changed);  // the edge
  EXPECT_TRUE(List(hit).empty());
}

// Inside a button its handCursor flag picks Hand or Arrow. Elsewhere the answer is Default, both
// in the gap at x = 15 and on the second button's left edge at x = 20.
TEST(FrameLogic, Cursor) {
  FrameWindow frame;
  frame.buttons.Append(Button(Rect::FromSize(0, 0, 10, 10), true, false, false, 1));
  frame.buttons.Append(Button(Rect::FromSize(20, 0, 10, 10), true, false, false, 0));
  EXPECT_EQ(CursorAt(frame, 5, 5), FrameCursor::Hand);
  EXPECT_EQ(CursorAt(frame, 25, 5), FrameCursor::Arrow);
  EXPECT_EQ(CursorAt(frame, 20, 5), FrameCursor::Default);
  EXPECT_EQ(CursorAt(frame, 15, 5), FrameCursor::Default);
}

// The number is padded to three places, so texts below 100% keep the same length. The split is cut
// down to whole pixels: 0.5 of 165 is 82.5 and gives 82, 0.95 gives 156.75 and so 156. Fractions
// outside 0 to 1 limit the split to the bar, but not the text, which reads "150%" or "-10%".
TEST(FrameLogic, ProgressTextAndSplit) {
  struct Case {
    float fraction;
    const char* text;
    _long split;  // of a 165-pixel bar
  } cases[] = {
      {0.0f, "  0%", 0},   {0.5f, " 50%", 82},  {1.0f, "100%", 165}, {0.95f, " 95%", 156},
      {0.99f, " 99%", 163}, {0.3f, " 30%", 49}, {0.004f, "  0%", 0}, {1.5f, "150%", 165},
      {-0.1f, "-10%", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToUtf8(ProgressText(c.fraction)), c.text) << c.fraction;
    EXPECT_EQ(ProgressSplit(165, c.fraction), c.split) << c.fraction;
  }
  // A bar without width has nothing to divide, whatever the fraction.
  EXPECT_EQ(ProgressSplit(0, 0.5f), 0);
}

// The values 0, 1 and 2 are kept and the others tried become 0. The whole value counts, not its
// low bits: 5 ends in the bits 01 but gives 0, not 1.
TEST(FrameLogic, AlignmentAndFace) {
  struct Case {
    _dword given, drawn;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {5, 0}, {7, 0}, {0xFFFFFFFF, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(LabelAlignment(c.given), c.drawn) << c.given;
    EXPECT_EQ(ProgressAlignment(c.given), c.drawn) << c.given;
  }
  // An empty face name is replaced by the default face; a given name is used unchanged.
  EXPECT_EQ(ToUtf8(DrawingFace(WString())), "黑体");
  EXPECT_EQ(ToUtf8(DrawingFace(u"幼圆")), "幼圆");
}

// Being minimised outweighs the other flags and gives 200 ms. A visible window in the background
// sleeps 20 ms whether or not shortSleep is set. That flag matters only in the foreground, where
// it chooses between 10 ms and no sleep.
TEST(FrameLogic, IdleSleep) {
  struct Case {
    bool minimised, foreground, shortSleep;
    _dword ms;
  } cases[] = {
      {true, true, true, 200},    {true, false, false, 200}, {false, false, true, 20},
      {false, false, false, 20},  {false, true, true, 10},   {false, true, false, 0},
  };
  // The three flags are printed with a failure, as in 101, to show which row it was.
  for (const Case& c : cases)
    EXPECT_EQ(IdleSleepMs(c.minimised, c.foreground, c.shortSleep), c.ms)
        << c.minimised << c.foreground << c.shortSleep;
}
