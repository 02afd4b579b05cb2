// The main window's plain decisions: the title-bar layout in both window
// states, the pointer over overlapping items, the hit test, the double-click
// rule, the maximised rectangle, the client-area inset, the minimum size and
// the flash phases.
#include <gtest/gtest.h>

#include "launcher/roles.h"
#include "ui/title_bar_layout.h"

using namespace Zarvo;

namespace {

// Every character is 7 pixels wide and the text 12 high.
class FixedMeasure : public TextMeasure {
 public:
  TextExtent Measure(const WString& text) override {
    TextExtent e;
    e.width = _long(text.Length()) * 7;
    e.height = 12;
    return e;
  }
};

ImagePtr Image(_dword w, _dword h) { return ImagePtr(new PlainImage(w, h)); }

TitleBarItem Item(_long command, _dword w, _dword h, const char16_t* text = u"", _byte mask = kShowAlways) {
  TitleBarItem item;
  item.command = CommandId(command);
  if (w) {
    item.normal = Image(w, h);
    item.hover = Image(w, h);
    item.pressed = Image(w, h);
  }
  item.text = text;
  item.visibilityMask = mask;
  return item;
}

// The demo's title bar in small: close, maximise/restore sharing index 2,
// minimise; two left items, two right items.
struct Bar {
  MainWindow main;
  Bar() {
    main.titleLeft = Image(240, 52);
    main.titleMiddle = Image(8, 52);
    main.titleRight = Image(240, 52);
    main.topMargin = 24;
    main.leftMargin = 150;
    main.rightMargin = 97;
    main.itemSpacing = 2;
    main.captionButtons.Append(Item(1007, 40, 22));
    main.captionButtons.Append(Item(1008, 30, 22, u"", kShowNotMaximised));
    main.captionButtons.Append(Item(1009, 30, 22, u"", kShowMaximised));
    main.captionButtons.Append(Item(1010, 30, 22));
    main.leftItems.Append(Item(0, 22, 22, u"ab"));   // text block 2*7+15 = 29
    main.leftItems.Append(Item(1015, 22, 22, u"x", kShowNever));
    main.leftItems.Append(Item(1014, 22, 22));
    main.rightItems.Append(Item(1017, 22, 22, u"boss"));  // 28+15 = 43
    main.rightItems.Append(Item(1012, 22, 22, u"", kShowNever));
    main.rightItems.Append(Item(1001, 22, 22, u"r"));  // 7+15 = 22
  }
};

Rect R(_long l, _long t, _long r, _long b) { return Rect{l, t, r, b}; }

}  // namespace

TEST(TitleBarLayout, ListsInBothWindowStates) {
  struct Case {
    bool maximised;
    _long t;
    Rect close, max, restore, min, left0, left1, left2, right0, right1, right2;
  };
  const Rect H = kHiddenItemRect;
  const Case cases[] = {
      // W = 1000, border 2: caption buttons from 998 right to left at y 2.
      {false, 2, R(956, 2, 996, 24), R(924, 2, 954, 24), H, R(892, 2, 922, 24),
       // left from 2 + 150, y 26: 154..154+22+29; the user item is hidden; the drop-down after it
       R(154, 26, 205, 48), H, R(207, 26, 229, 48),
       // right from 1000 - 97 - 2 = 901: boss 901-2-43 = 856 .. image 834
       R(834, 26, 899, 48), H, R(788, 26, 832, 48)},
      // Maximised, t = 4: the restore button lands where the maximise button was (shifted by t).
      {true, 4, R(954, 4, 994, 26), H, R(922, 4, 952, 26), R(890, 4, 920, 26), R(156, 28, 207, 50), H,
       R(209, 28, 231, 50), R(832, 28, 897, 50), H, R(786, 28, 830, 50)},
  };
  for (const Case& c : cases) {
    Bar bar;
    FixedMeasure measure;
    TitleBarPlacement placed = LayoutTitleBar(bar.main, 1000, c.t, c.maximised, measure);
    SCOPED_TRACE(c.maximised ? "maximised" : "normal");
    EXPECT_EQ(bar.main.captionButtons[0].rect, c.close);
    EXPECT_EQ(bar.main.captionButtons[1].rect, c.max);
    EXPECT_EQ(bar.main.captionButtons[2].rect, c.restore);
    EXPECT_EQ(bar.main.captionButtons[3].rect, c.min);
    EXPECT_EQ(bar.main.leftItems[0].rect, c.left0);
    EXPECT_EQ(bar.main.leftItems[1].rect, c.left1);
    EXPECT_EQ(bar.main.leftItems[2].rect, c.left2);
    EXPECT_EQ(bar.main.rightItems[0].rect, c.right0);
    EXPECT_EQ(bar.main.rightItems[1].rect, c.right1);
    EXPECT_EQ(bar.main.rightItems[2].rect, c.right2);
    EXPECT_EQ(placed.captionButtons.size(), 3u);
    EXPECT_EQ(placed.leftItems.size(), 2u);
    ASSERT_EQ(placed.rightItems.size(), 2u);
    // The boss item: image left of its text, background over the text block.
    const ItemPlacement& boss = placed.rightItems[0];
    EXPECT_EQ(boss.imageX, c.right0.left);
    EXPECT_EQ(boss.textX, c.right0.left + 22);
    EXPECT_EQ(boss.background, Rect::FromSize(boss.textX, c.right0.top, 43, 22));
  }
  // With the same index the two buttons share one place in their two states.
  Bar normal, maximised;
  FixedMeasure measure;
  LayoutTitleBar(normal.main, 1000, 3, false, measure);
  LayoutTitleBar(maximised.main, 1000, 3, true, measure);
  EXPECT_EQ(normal.main.captionButtons[1].rect, maximised.main.captionButtons[2].rect);
}

TEST(TitleBarLayout, ItemsWithoutImageOrTextAndTextBlocks) {
  FixedMeasure measure;
  struct Case {
    _dword imageWidth;
    const char16_t* text;
    _long block;
    bool placed;
  } cases[] = {
      {0, u"", 0, false},      // nothing to draw: skipped, rectangle kept
      {0, u"abc", 36, true},   // text only
      {20, u"", 0, true},      // image only
      {20, u"abcd", 43, true}, // both
  };
  for (const Case& c : cases) {
    Array<TitleBarItem> items;
    items.Append(Item(5, c.imageWidth, 20, c.text));
    items[0].rect = R(1, 2, 3, 4);
    std::vector<ItemPlacement> placed;
    _long end = LayoutItems(items, false, 10, 0, 0, kStateNormal, measure, placed);
    EXPECT_EQ(TextBlockWidth(items[0], measure), c.block);
    EXPECT_EQ(placed.size(), c.placed ? 1u : 0u);
    if (!c.placed) {
      EXPECT_EQ(items[0].rect, R(1, 2, 3, 4));
      EXPECT_EQ(end, 10);
    } else {
      EXPECT_EQ(end, 10 + _long(c.imageWidth) + c.block);
      EXPECT_EQ(items[0].rect.Height(), c.imageWidth ? 20 : 12);
    }
  }
}

TEST(TitleBarLayout, MiddleTiles) {
  struct Case {
    _long w, t, lw, rw, mw, n;
  } cases[] = {
      {1000, 2, 240, 240, 8, 65},  // (1000-4-480)/8 = 64.5 -> 64, + 1
      {484, 2, 240, 240, 8, 1},    // nothing left between: one tile still
      {470, 2, 240, 240, 8, 0},    // (-14)/8 = -1 -> 0 tiles
      {1000, 0, 240, 240, 0, 0},   // no middle width
  };
  for (const Case& c : cases) EXPECT_EQ(MiddleTileCount(c.w, c.t, c.lw, c.rw, c.mw), c.n) << c.w;
}

TEST(TitleBarPointer, HoverClickAndOverlap) {
  Bar bar;
  FixedMeasure measure;
  LayoutTitleBar(bar.main, 1000, 2, false, measure);
  // A right item lying under the close button: only the button reacts.
  bar.main.rightItems[2].rect = bar.main.captionButtons[0].rect;
  PointerOutcome over = TrackPointer(bar.main, 970, 10, PointerEvent::Move);
  EXPECT_EQ(over.inside, &bar.main.captionButtons[0]);
  EXPECT_TRUE(over.changed);
  EXPECT_EQ(bar.main.captionButtons[0].state, ButtonState::Hover);
  EXPECT_EQ(bar.main.rightItems[2].state, ButtonState::Normal);
  // Moving on within it changes nothing; onto the edge leaves it.
  EXPECT_FALSE(TrackPointer(bar.main, 971, 10, PointerEvent::Move).changed);
  PointerOutcome edge = TrackPointer(bar.main, 956, 10, PointerEvent::Move);
  EXPECT_EQ(edge.inside, nullptr);
  EXPECT_TRUE(edge.changed);
  EXPECT_EQ(bar.main.captionButtons[0].state, ButtonState::Normal);
  // A press inside the boss item clicks it.
  PointerOutcome down = TrackPointer(bar.main, 850, 30, PointerEvent::Down);
  ASSERT_TRUE(down.click);
  EXPECT_EQ(Number(down.inside->command), 1017);
  // Hover, then leave: back to Normal.
  TrackPointer(bar.main, 850, 30, PointerEvent::Move);
  EXPECT_EQ(bar.main.rightItems[0].state, ButtonState::Hover);
  EXPECT_TRUE(TrackPointer(bar.main, 0, 0, PointerEvent::Leave).changed);
  EXPECT_EQ(bar.main.rightItems[0].state, ButtonState::Normal);
  // Hidden items are never hit at their (-100, ...) rectangle.
  EXPECT_EQ(TrackPointer(bar.main, -100, -100, PointerEvent::Down).inside, nullptr);
}

TEST(MainWindowRules, HitCodesAndDoubleClicks) {
  struct Hit {
    _long system;
    bool custom, aboveClient;
    _long answer;
  } hits[] = {{8, true, true, 2},   {9, true, true, 2},   {20, true, false, 2}, {8, false, true, 8},
              {20, false, true, 20}, {1, true, false, 1}, {12, true, true, 12}, {2, true, true, 2},
              {0, true, true, 2},    {0, true, false, 0}, {0, false, true, 0}};
  for (const Hit& h : hits)
    EXPECT_EQ(MainWindowHitCode(h.system, h.custom, h.aboveClient), h.answer) << h.system << " " << h.aboveClient;

  struct Click {
    _long y;
    bool maximised;
    DoubleClick action;
  } clicks[] = {
      {10, false, DoubleClick::Maximise}, {26, false, DoubleClick::Maximise},  // on the line: above it
      {27, false, DoubleClick::Ignore},   {40, true, DoubleClick::Ignore},
      {5, true, DoubleClick::Default},
  };
  for (const Click& c : clicks) EXPECT_EQ(DoubleClickAction(c.y, 2, 24, c.maximised), c.action) << c.y;
}

TEST(MainWindowRules, PlacementSizeAndClientArea) {
  EXPECT_EQ(MaximisedRect(R(0, 0, 1280, 994), 4, 4), R(-4, -4, 1284, 998));
  EXPECT_EQ(MaximisedRect(R(1280, 30, 2560, 1024), 3, 5), R(1277, 25, 2563, 1029));

  struct Size {
    _long w, h;
    bool set;
  } sizes[] = {{970, 700, true}, {970, 0, false}, {0, 700, false}, {0, 0, false}};
  for (const Size& s : sizes) {
    MainWindow main;
    main.minWidth = s.w;
    main.minHeight = s.h;
    _long w = -1, h = -1;
    EXPECT_EQ(MinimumTrackSize(main, w, h), s.set);
    if (s.set) {
      EXPECT_EQ(w, s.w);
      EXPECT_EQ(h, s.h);
    }
  }

  // The default calculation takes the frame off each side and frame +
  // caption off the top; after the adjustment the client is inset by the
  // border and border + title image.
  FrameMetrics m;
  m.frameX = 4;
  m.frameY = 4;
  m.caption = 19;
  auto byDefault = [&](Rect r) { return Rect{r.left + m.frameX, r.top + m.frameY + m.caption, r.right - m.frameX,
                                             r.bottom - m.frameY}; };
  _long adjustment = TitleHeightAdjustment(2, 52, m);
  EXPECT_EQ(adjustment, 2 + 52 - 4 - 19);
  Rect window = R(100, 50, 1100, 750);
  EXPECT_EQ(byDefault(AdjustForClientArea(window, 2, adjustment, 52, false, m)), R(102, 104, 1098, 748));
  Rect maximised = R(-4, -4, 1284, 998);
  EXPECT_EQ(byDefault(AdjustForClientArea(maximised, 2, adjustment, 52, true, m)), R(0, 52, 1280, 994));

  _long x, y;
  LogoPosition(1000, 700, 201, 100, x, y);
  EXPECT_EQ(x, 400);
  EXPECT_EQ(y, 300);
}

TEST(MainWindowRules, StyleForFlags) {
  struct Case {
    _dword flags;
    bool custom;
    bool caption, systemMenu, maxBox, minBox, sizing;
  } cases[] = {
      {0x71, false, true, true, true, true, true},
      {0x71, true, true, false, false, false, true},  // the title bar draws its own buttons
      {0x80, false, false, false, false, false, false},
      {0x11, false, true, true, false, false, true},
  };
  for (const Case& c : cases) {
    MainWindowStyle s = StyleForFlags(c.flags, c.custom);
    EXPECT_EQ(s.caption, c.caption) << c.flags;
    EXPECT_EQ(s.popup, !c.caption);
    EXPECT_EQ(s.systemMenu, c.systemMenu);
    EXPECT_EQ(s.maximiseBox, c.maxBox);
    EXPECT_EQ(s.minimiseBox, c.minBox);
    EXPECT_EQ(s.sizingFrame, c.sizing);
  }
}

TEST(TitleBarFlash, PhasesEvery500Ms) {
  Bar bar;
  EXPECT_FALSE(StartFlash(bar.main, 1012));
  struct Step {
    _dword now;
    bool draw, covered;
  } steps[] = {
      {1000, false, false},  // starts the timer
      {1499, false, false},  {1500, true, true},    // covered
      {1510, false, false},  // the timer starts again
      {2009, false, false},  {2010, true, false},   // drawn normally
      {2020, false, false},  {2600, true, true},
  };
  for (const Step& s : steps) {
    FlashPhase p = FlashStep(bar.main, s.now);
    EXPECT_EQ(p.draw, s.draw) << s.now;
    EXPECT_EQ(p.covered, s.covered) << s.now;
  }
  // Left covered: a new start (or a stop) must draw it back.
  EXPECT_TRUE(StartFlash(bar.main, 0));
  EXPECT_FALSE(FlashStep(bar.main, 5000).draw);
  EXPECT_FALSE(FlashStep(bar.main, 9000).draw);
  // Nothing flashes without the custom title bar or without right items.
  StartFlash(bar.main, 1012);
  bar.main.titleLeft.reset();
  FlashStep(bar.main, 100);
  EXPECT_FALSE(FlashStep(bar.main, 900).draw);
}

TEST(MenuRow, EntriesLeftToRightAndTheRightJustifiedRunAtTheEnd) {
  Rect row{3, 55, 903, 75};
  std::vector<MenuRowEntry> entries = {{40, false}, {50, false}, {30, true}, {20, false}};
  std::vector<Rect> placed = LayoutMenuRow(entries, row);
  ASSERT_EQ(placed.size(), 4u);
  EXPECT_EQ(placed[0], (Rect{3, 55, 43, 75}));
  EXPECT_EQ(placed[1], (Rect{43, 55, 93, 75}));
  // The right-justified entry and every one after it sit against the end.
  EXPECT_EQ(placed[2], (Rect{853, 55, 883, 75}));
  EXPECT_EQ(placed[3], (Rect{883, 55, 903, 75}));
  EXPECT_EQ(MenuRowEntryAt(placed, 3, 55), 0);
  EXPECT_EQ(MenuRowEntryAt(placed, 43, 60), 1);
  EXPECT_EQ(MenuRowEntryAt(placed, 500, 60), -1);  // between the runs
  EXPECT_EQ(MenuRowEntryAt(placed, 900, 75), -1);  // below the row
  // A row too narrow for both runs: the right run starts after the left one.
  placed = LayoutMenuRow(entries, Rect{0, 0, 100, 20});
  EXPECT_EQ(placed[2].left, 90);
  EXPECT_EQ(placed[3].right, 140);
  EXPECT_TRUE(LayoutMenuRow({}, row).empty());
}
