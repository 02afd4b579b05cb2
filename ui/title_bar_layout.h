// The decisions of the main window and its custom title bar as plain
// functions over the MainWindow record: where items go, which item the
// pointer is over, what a double click does, where a maximised window goes,
// how the client area is inset, when the IM item flashes. The Win32 window
// procedure (main_window_win32.cpp) is a thin caller of these.
#pragma once

#include <vector>

#include "launcher/records.h"

namespace Zarvo {

// The window-state bit an item's visibilityMask is matched against.
const _byte kStateMaximised = 1;
const _byte kStateNormal = 2;
inline _byte WindowStateBit(bool maximised) { return maximised ? kStateMaximised : kStateNormal; }
inline bool ItemShown(const TitleBarItem& item, _byte stateBit) { return (item.visibilityMask & stateBit) != 0; }

// The rectangle of an item that takes no room.
const Rect kHiddenItemRect = {-100, -100, -100, -100};

struct TextExtent {
  _long width = 0, height = 0;
};

// Measures item texts in the item font (whole pixels of the rendered text's
// bounds).
class TextMeasure {
 public:
  virtual ~TextMeasure() = default;
  virtual TextExtent Measure(const WString& text) = 0;
};

// The image an item draws in its state (hover in Hover, else normal) and the
// background behind its text (the hover background in Hover, else the
// normal one); either may be null.
const SkinImage* ItemImage(const TitleBarItem& item);
const SkinImage* ItemTextBackground(const TitleBarItem& item);

// Where the parts of one laid-out item are drawn, in window coordinates.
struct ItemPlacement {
  _dword index = 0;  // in its list
  _long imageX = 0, imageY = 0;
  _long textX = 0, textY = 0;  // textY includes the text offset
  Rect background;             // the text background, stretched (empty without text)
};

// Text block width: the text width plus 15, 0 without text.
_long TextBlockWidth(const TitleBarItem& item, TextMeasure& measure);

// Lays one list out from x at y, left to right or right to left, with the
// spacing before each item, setting every item's rectangle: hidden items
// (mask not matching stateBit) get kHiddenItemRect and take no room; items
// with neither an image for their state nor a text keep their rectangle and
// are skipped. Appends what is drawn to placed; returns the x reached.
_long LayoutItems(Array<TitleBarItem>& items, bool rightToLeft, _long x, _long y, _long spacing, _byte stateBit,
                  TextMeasure& measure, std::vector<ItemPlacement>& placed);

// The three lists of the title bar laid out for a window W pixels wide whose
// title strip begins t pixels from its top-left (t: the border width, or the
// caption's distance from the top when maximised).
struct TitleBarPlacement {
  std::vector<ItemPlacement> captionButtons, leftItems, rightItems;
};
TitleBarPlacement LayoutTitleBar(MainWindow& main, _long windowWidth, _long t, bool maximised, TextMeasure& measure);

// How many middle tiles fill the strip between the left and right images:
// (W - 2t - LW - RW) / MW + 1, none when that is below 1 or MW is 0.
_long MiddleTileCount(_long windowWidth, _long t, _long leftWidth, _long rightWidth, _long middleWidth);

// ---- pointer -----------------------------------------------------------------

enum class PointerEvent { Move, Down, Up, Leave };

// What the pointer did to the title bar: the item it is inside (its list's
// first such item, caption buttons before left before right items), whether
// any item's state changed (the title bar is then redrawn) and, for Down,
// the command to run.
struct PointerOutcome {
  const TitleBarItem* inside = _null;
  bool changed = false;
  bool click = false;  // Down inside an item: run inside->command
};

// x, y in window coordinates (edges excluded). Move makes the item inside
// Hover; every other item whose state is not Normal goes back to Normal. Once
// an item has taken the point no further item in any list reacts. Leave
// tests no point: everything goes back to Normal.
PointerOutcome TrackPointer(MainWindow& main, _long x, _long y, PointerEvent event);

// Non-client hit-test answer of the main window: with the custom title bar
// the system's minimise, maximise and close answers (8, 9, 20) become the
// caption (2), and so does "nowhere" (0) above the client area: the title
// strip reaches below the system's caption bar, and its item row must get
// the non-client mouse messages too. Everything else stays.
_long MainWindowHitCode(_long systemCode, bool customTitleBar, bool aboveClient);

enum class DoubleClick { Ignore, Maximise, Default };
// A non-client double click at y (from the window's top): below the line t +
// top margin it is ignored (the item row); above it a normal window is
// maximised and a maximised one gets default handling (restore).
DoubleClick DoubleClickAction(_long y, _long t, _long topMargin, bool maximised);

// ---- placement and size ----------------------------------------------------------

// The maximised window: the work area grown by the sizing frame (fx, fy) on
// every side, so the frame lies just outside it and the taskbar stays.
Rect MaximisedRect(const Rect& workArea, _long frameX, _long frameY);

// The minimum tracking size, only when both minimum width and height are set.
bool MinimumTrackSize(const MainWindow& main, _long& width, _long& height);

// System frame measures for the client-area calculation.
struct FrameMetrics {
  _long frameX = 0, frameY = 0;  // sizing frame with thickFrame, else dialog frame
  _long caption = 0;             // caption bar height
};

// The title height adjustment: border + left title image height - frame
// height - caption height.
_long TitleHeightAdjustment(_long borderWidth, _long titleImageHeight, const FrameMetrics& metrics);

// The proposed window rectangle adjusted before the default client-area
// calculation (which takes the frame off every side and the caption off the
// top), so that the client area ends up inset by the border on the left,
// right and bottom and by border + title image height at the top; when
// maximised only the top moves: the client starts at frame + title image
// height below the window's top.
Rect AdjustForClientArea(const Rect& proposed, _long borderWidth, _long adjustment, _long titleImageHeight,
                         bool maximised, const FrameMetrics& metrics);

// Where the logo goes in the client area: centred on the window's size.
void LogoPosition(_long windowWidth, _long windowHeight, _long logoWidth, _long logoHeight, _long& x, _long& y);

// ---- flashing ------------------------------------------------------------------------

const _dword kFlashPhaseMs = 500;

// startFlash: true when the previous flash item was left covered (an odd
// number of phases drawn) and must be drawn normally again. Then the command
// (0 stops) becomes the flash item, its phase count and timer start afresh.
bool StartFlash(MainWindow& main, _long command);

struct FlashPhase {
  bool draw = false;
  bool covered = false;  // phase 0: the item is covered by its text background
};
// One flash step at the millisecond tick now: nothing unless an item flashes,
// the custom title bar is in force and the right list has items. The first
// step starts the timer; a step 500 ms or more after it draws the next phase
// (covered and uncovered in turn) and stops the timer again.
FlashPhase FlashStep(MainWindow& main, _dword now);

// Command of the first item with it, left list before right list; null when
// none.
const TitleBarItem* FindItem(const MainWindow& main, CommandId command);

// The window's style bits for the flags (windowFlags) and whether a custom
// title bar is declared: caption (0x01) or a bare popup; without a custom
// title bar 0x10 system menu, 0x20 maximise box, 0x40 minimise box; a sizing
// frame unless 0x80.
struct MainWindowStyle {
  bool caption = false, popup = false, systemMenu = false, maximiseBox = false, minimiseBox = false;
  bool sizingFrame = false;
};
MainWindowStyle StyleForFlags(_dword flags, bool customTitleBar);

// The menu bar under a custom title bar is drawn by the window itself (the
// system would draw it inside the title strip, where it is covered). One
// entry: its width and whether it starts the right-justified part (it and
// every entry after it sit against the row's right end, as the system's
// menu bar puts them).
struct MenuRowEntry {
  _long width = 0;
  bool rightJustified = false;
};
// The entries' rectangles in the row (left, top, right, bottom), left to
// right, the right-justified run packed against right. Entries that do not
// fit keep their place and are cut by the row's end.
std::vector<Rect> LayoutMenuRow(const std::vector<MenuRowEntry>& entries, const Rect& row);
// Index of the entry containing (x, y), -1 for none.
_long MenuRowEntryAt(const std::vector<Rect>& placed, _long x, _long y);

}  // namespace Zarvo
