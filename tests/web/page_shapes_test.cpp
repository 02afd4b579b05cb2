// The geometry of rounded boxes and of dotted and dashed borders.
#include <gtest/gtest.h>

#include "web/page_shapes.h"

using namespace Zarvo;

namespace {

litehtml::border_radiuses Radii(int all) {
  litehtml::border_radiuses r;
  r.top_left_x = r.top_left_y = r.top_right_x = r.top_right_y = all;
  r.bottom_right_x = r.bottom_right_y = r.bottom_left_x = r.bottom_left_y = all;
  return r;
}

litehtml::position Box(int x, int y, int w, int h) {
  litehtml::position p;
  p.x = x, p.y = y, p.width = w, p.height = h;
  return p;
}

// Even-odd test of a point against a polygon.
bool Inside(const std::vector<ShapePoint>& poly, double x, double y) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const ShapePoint &a = poly[i], &b = poly[j];
    if ((a.y > y) != (b.y > y) && x < double(b.x - a.x) * (y - a.y) / double(b.y - a.y) + a.x) in = !in;
  }
  return in;
}

TEST(PageShapes, RadiiShrinkTogetherToFitTheBox) {
  litehtml::border_radiuses fitted = FitRadii(Radii(60), 100, 40);  // 120 > 100 across, 120 > 40 down
  EXPECT_EQ(fitted.top_left_x, 20);
  EXPECT_EQ(fitted.top_left_y, 20);
  EXPECT_EQ(fitted.bottom_right_x, 20);
  litehtml::border_radiuses one = Radii(0);
  one.top_left_x = 10;  // no vertical radius: a square corner
  EXPECT_FALSE(HasRadii(FitRadii(one, 100, 100)));
  litehtml::border_radiuses negative = Radii(-5);
  EXPECT_FALSE(HasRadii(FitRadii(negative, 100, 100)));
  EXPECT_EQ(FitRadii(Radii(10), 100, 100).top_right_y, 10);
}

TEST(PageShapes, RoundedOutlineCutsTheCorners) {
  std::vector<ShapePoint> outline = RoundedOutline(Box(10, 20, 100, 50), FitRadii(Radii(20), 100, 50));
  EXPECT_FALSE(Inside(outline, 11.5, 21.5));    // the very corner is outside
  EXPECT_TRUE(Inside(outline, 60, 45));         // the middle inside
  EXPECT_TRUE(Inside(outline, 30, 21.5));       // the top edge past the rounding
  EXPECT_TRUE(Inside(outline, 11.5, 45));       // the left edge past the rounding
  EXPECT_FALSE(Inside(outline, 108.5, 68.5));   // the bottom-right corner
  std::vector<ShapePoint> square = RoundedOutline(Box(0, 0, 10, 10), Radii(0));
  ASSERT_EQ(square.size(), 4u);
  EXPECT_EQ(square[2].x, 10);
  EXPECT_EQ(square[2].y, 10);
}

TEST(PageShapes, EachSideOwnsItsPartOfTheCorners) {
  litehtml::borders borders;
  borders.top.width = borders.left.width = borders.right.width = borders.bottom.width = 4;
  litehtml::position box = Box(0, 0, 100, 60);
  std::vector<ShapePoint> top = SideArea(box, borders, BorderSide::Top);
  std::vector<ShapePoint> left = SideArea(box, borders, BorderSide::Left);
  // Equal widths split the corner on its diagonal.
  EXPECT_TRUE(Inside(top, 3, 1.5));
  EXPECT_FALSE(Inside(left, 3, 1.5));
  EXPECT_TRUE(Inside(left, 1.5, 3));
  EXPECT_FALSE(Inside(top, 1.5, 3));
  EXPECT_TRUE(Inside(top, 50, 2));
  EXPECT_FALSE(Inside(top, 50, 40));
  // No left border: the top owns its whole corner.
  borders.left.width = 0;
  EXPECT_TRUE(Inside(SideArea(box, borders, BorderSide::Top), 0.5, 3));
}

TEST(PageShapes, DotsAndDashesSpreadEvenlyFromEndToEnd) {
  struct Case {
    int mLength, mWidth;
    litehtml::border_style mStyle;
    size_t mRuns;
    int mRunLength;
  } cases[] = {
      {100, 2, litehtml::border_style_dotted, 26, 2},  // 2 on, about 2 off
      {100, 1, litehtml::border_style_dashed, 17, 3},  // 3 on, about 3 off
      {100, 3, litehtml::border_style_solid, 1, 100},
      {5, 3, litehtml::border_style_dashed, 1, 5},     // shorter than one dash
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mLength * 100 + c.mWidth);
    std::vector<std::pair<int, int>> runs = DashRuns(c.mLength, c.mWidth, c.mStyle);
    ASSERT_EQ(runs.size(), c.mRuns);
    EXPECT_EQ(runs.front().first, 0);
    EXPECT_EQ(runs.back().second, c.mLength);
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].second - runs[i].first, c.mRunLength);
      if (i) {
        EXPECT_GT(runs[i].first, runs[i - 1].second);  // a gap between
      }
    }
  }
}

}  // namespace
