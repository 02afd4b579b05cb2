// The main window's decisions, the same in both builds.
#include "title_bar_layout.h"

#include <algorithm>

namespace Zarvo {

namespace {

// Computes title bar geometry, pointer hits, window sizes and flash timing from the arguments and
// the MainWindow record alone, without calling the window system. LayoutItems stores each placed
// item's rectangle in the item, and TrackPointer later tests the pointer against those stored
// rectangles, so a layout has to come first and again after a resize. TrackPointer in turn sets
// the hover state by which ItemImage and ItemTextBackground choose, so a state change can alter
// widths at the next layout. StartFlash and FlashStep share the flash item, count and tick kept in
// the record.
_long ImageWidth(const SkinImage* image) { return image ? _long(image->Width()) : 0; }
_long ImageHeight(const SkinImage* image) { return image ? _long(image->Height()) : 0; }

// Height of the text background: the image's, or the background's own
// without an image.
_long BackgroundHeight(const TitleBarItem& item) {
  // A hovered item without a hover image takes the hover background's height, not its normal
  // image's; with neither the height is 0.
  const SkinImage* image = ItemImage(item);
  return image ? ImageHeight(image) : ImageHeight(ItemTextBackground(item));
}

}  // namespace

const SkinImage* ItemImage(const TitleBarItem& item) {
  return item.state == ButtonState::Hover ? item.hover.get() : item.normal.get();
}

const SkinImage* ItemTextBackground(const TitleBarItem& item) {
  return item.state == ButtonState::Hover ? item.textHoverBackground.get() : item.textBackground.get();
}

_long TextBlockWidth(const TitleBarItem& item, TextMeasure& measure) {
  // LayoutItems repeats this sum because it needs the text height as well; the two must change
  // together.
  return item.text.Empty() ? 0 : measure.Measure(item.text).width + 15;
}

_long LayoutItems(Array<TitleBarItem>& items, bool rightToLeft, _long x, _long y, _long spacing, _byte stateBit,
                  TextMeasure& measure, std::vector<ItemPlacement>& placed) {
  for (_dword i = 0; i < items.Length(); ++i) {
    TitleBarItem& item = items[i];
    const SkinImage* image = ItemImage(item);
    // Tested before visibility, so an item with nothing to draw in its present state keeps its
    // last rectangle even when the mask hides it.
    if (!image && item.text.Empty()) continue;
    if (!ItemShown(item, stateBit)) {
      item.rect = kHiddenItemRect;
      continue;
    }
    _long iw = ImageWidth(image), ih = ImageHeight(image);
    TextExtent text;
    if (!item.text.Empty()) text = measure.Measure(item.text);
    _long block = item.text.Empty() ? 0 : text.width + 15;
    _long height = std::max(ih, text.height);
    ItemPlacement p;
    p.index = i;
    if (!rightToLeft) {
      // From x = 10 with spacing 5, image width 20 and text width 30 (block 45): image at 15, text
      // at 35, right edge and next x 80.
      x += spacing;
      p.imageX = x;
      p.textX = x + iw;
      item.rect = Rect{x, y, x + iw + block, y + height};
      x += iw + block;
    } else {
      // The same item from x = 200: h = 200 - 5 - 45 = 150, image at 130, rectangle 130 to 195,
      // next x 130. The image stays left of its text in both directions.
      _long h = x - spacing - block;
      p.imageX = h - iw;
      p.textX = h;
      item.rect = Rect{h - iw, y, h + block, y + height};
      x = h - iw;
    }
    p.imageY = y;
    p.textY = y + item.textOffset;
    if (block) p.background = Rect::FromSize(p.textX, y, block, BackgroundHeight(item));
    placed.push_back(p);
  }
  return x;
}

TitleBarPlacement LayoutTitleBar(MainWindow& main, _long windowWidth, _long t, bool maximised, TextMeasure& measure) {
  TitleBarPlacement out;
  _byte state = WindowStateBit(maximised);
  _long spacing = main.itemSpacing, row = t + main.topMargin;
  // In the right-to-left lists the first item ends up rightmost. Caption buttons start at t, the
  // other two lists topMargin lower.
  LayoutItems(main.captionButtons, true, windowWidth - t, t, spacing, state, measure, out.captionButtons);
  LayoutItems(main.leftItems, false, t + main.leftMargin, row, spacing, state, measure, out.leftItems);
  LayoutItems(main.rightItems, true, windowWidth - main.rightMargin - t, row, spacing, state, measure,
              out.rightItems);
  return out;
}

_long MiddleTileCount(_long windowWidth, _long t, _long leftWidth, _long rightWidth, _long middleWidth) {
  if (middleWidth <= 0) return 0;
  // With 600 pixels to fill and tiles of 50 this gives 13: the added tile covers any remainder. A
  // gap of -30 truncates to 0 and still gives one tile, -50 gives none.
  _long n = (windowWidth - 2 * t - leftWidth - rightWidth) / middleWidth + 1;  // truncates toward zero
  return n < 1 ? 0 : n;
}

PointerOutcome TrackPointer(MainWindow& main, _long x, _long y, PointerEvent event) {
  PointerOutcome out;
  if (event == PointerEvent::Leave) x = y = -200;
  Array<TitleBarItem>* lists[] = {&main.captionButtons, &main.leftItems, &main.rightItems};
  for (Array<TitleBarItem>* list : lists) {
    for (TitleBarItem& item : *list) {
      if (item.rect.Holds(x, y)) {
        out.inside = &item;
        if (event == PointerEvent::Down) out.click = true;
        // Down or Up over an item in Normal leaves its state alone, so a click can be reported
        // without a redraw.
        if (event == PointerEvent::Move && item.state == ButtonState::Normal) {
          item.state = ButtonState::Hover;
          out.changed = true;
        }
        // No further item in any list reacts to this message.
        x = y = -200;
      } else if (item.state != ButtonState::Normal) {
        // The loop runs on after a hit instead of returning, so that an item further along still
        // in Hover is reset here.
        item.state = ButtonState::Normal;
        out.changed = true;
      }
    }
  }
  return out;
}

_long MainWindowHitCode(_long systemCode, bool customTitleBar, bool aboveClient) {
  const _long kNowhere = 0, kMinButton = 8, kMaxButton = 9, kCloseButton = 20, kCaption = 2;
  if (!customTitleBar) return systemCode;
  if (systemCode == kMinButton || systemCode == kMaxButton || systemCode == kCloseButton) return kCaption;
  if (systemCode == kNowhere && aboveClient) return kCaption;
  return systemCode;
}

DoubleClick DoubleClickAction(_long y, _long t, _long topMargin, bool maximised) {
  // The line itself still counts as the strip: with t = 4 and topMargin = 20, y = 24 acts and y =
  // 25 is ignored.
  if (y > t + topMargin) return DoubleClick::Ignore;
  return maximised ? DoubleClick::Default : DoubleClick::Maximise;
}

Rect MaximisedRect(const Rect& workArea, _long frameX, _long frameY) {
  return Rect{workArea.left - frameX, workArea.top - frameY, workArea.right + frameX, workArea.bottom + frameY};
}

bool MinimumTrackSize(const MainWindow& main, _long& width, _long& height) {
  // One zero switches off both limits, and width and height are then left as the caller set them.
  if (main.minWidth == 0 || main.minHeight == 0) return false;
  width = main.minWidth;
  height = main.minHeight;
  return true;
}

_long TitleHeightAdjustment(_long borderWidth, _long titleImageHeight, const FrameMetrics& metrics) {
  return borderWidth + titleImageHeight - metrics.frameY - metrics.caption;
}

Rect AdjustForClientArea(const Rect& proposed, _long borderWidth, _long adjustment, _long titleImageHeight,
                         bool maximised, const FrameMetrics& metrics) {
  Rect r = proposed;
  if (maximised) {
    // The default takes frame + caption off the top; the client starts at
    // frame + title image height.
    r.top += titleImageHeight - metrics.caption;
    return r;
  }
  // With border 4, frame 8, caption 22 and image 30, left moves by -4 and the default adds 8,
  // giving 4. The adjustment is 4 + 30 - 8 - 22 = 4, and the default's 30 brings the top inset to
  // 34.
  r.left += borderWidth - metrics.frameX;
  r.right -= borderWidth - metrics.frameX;
  r.bottom -= borderWidth - metrics.frameY;
  r.top += adjustment;
  return r;
}

void LogoPosition(_long windowWidth, _long windowHeight, _long logoWidth, _long logoHeight, _long& x, _long& y) {
  x = windowWidth / 2 - logoWidth / 2;
  y = windowHeight / 2 - logoHeight / 2;
}

bool StartFlash(MainWindow& main, _long command) {
  // Read before the reset below. FlashStep counts a phase after choosing it, so a count of 3 means
  // phase 2, a covered one, was drawn last.
  bool restore = main.flashItem != 0 && main.flashCount % 2 == 1;
  main.flashItem = command;
  main.flashCount = 0;
  main.flashTick = 0;
  return restore;
}

FlashPhase FlashStep(MainWindow& main, _dword now) {
  FlashPhase phase;
  if (main.flashItem == 0 || !main.HasCustomTitleBar() || main.rightItems.Length() == 0) return phase;
  if (main.flashTick == 0) {
    main.flashTick = now ? now : 1;  // 0 means "not started"
    return phase;
  }
  // A start at 0xFFFFFF00 and now at 0x100 differ by 0x200, or 512 ms, so the phase is due.
  if (now - main.flashTick < kFlashPhaseMs) return phase;  // unsigned: right across the tick's wrap
  // The next step only restarts the timer, so a phase lasts 500 ms plus the gap between steps.
  main.flashTick = 0;
  phase.draw = true;
  phase.covered = main.flashCount % 2 == 0;
  ++main.flashCount;
  return phase;
}

const TitleBarItem* FindItem(const MainWindow& main, CommandId command) {
  for (const TitleBarItem& item : main.leftItems)
    if (item.command == command) return &item;
  for (const TitleBarItem& item : main.rightItems)
    if (item.command == command) return &item;
  return _null;
}

MainWindowStyle StyleForFlags(_dword flags, bool customTitleBar) {
  MainWindowStyle style;
  style.caption = (flags & 0x01) != 0;
  style.popup = !style.caption;
  // With a custom title bar these three stay false whatever the flags say. Flags 0x31 without one
  // give caption, system menu, maximise box and, as 0x80 is clear, a sizing frame.
  if (!customTitleBar) {
    style.systemMenu = (flags & 0x10) != 0;
    style.maximiseBox = (flags & 0x20) != 0;
    style.minimiseBox = (flags & 0x40) != 0;
  }
  style.sizingFrame = (flags & 0x80) == 0;
  return style;
}

std::vector<Rect> LayoutMenuRow(const std::vector<MenuRowEntry>& entries, const Rect& row) {
  std::vector<Rect> placed(entries.size());
  size_t split = entries.size();
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].rightJustified) {
      split = i;
      break;
    }
  _long x = row.left;
  for (size_t i = 0; i < split; ++i) {
    placed[i] = Rect{x, row.top, x + entries[i].width, row.bottom};
    x += entries[i].width;
  }
  _long tail = 0;
  for (size_t i = split; i < entries.size(); ++i) tail += entries[i].width;
  // The right-hand run never slides over the left one.
  _long right = std::max(x, row.right - tail);
  for (size_t i = split; i < entries.size(); ++i) {
    placed[i] = Rect{right, row.top, right + entries[i].width, row.bottom};
    right += entries[i].width;
  }
  return placed;
}

_long MenuRowEntryAt(const std::vector<Rect>& placed, _long x, _long y) {
  for (size_t i = 0; i < placed.size(); ++i)
    if (x >= placed[i].left && x < placed[i].right && y >= placed[i].top && y < placed[i].bottom) return _long(i);
  return -1;
}

}  // namespace Zarvo
