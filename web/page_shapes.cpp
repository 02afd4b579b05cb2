/*
 * Computes the polygons and dash positions a painter needs for rounded, bordered boxes, in whole
 * pixels with y growing downwards. No state is kept: results depend on the arguments alone. Radii
 * are meant to pass through FitRadii before RoundedOutline, which does no fitting itself, while
 * SideArea fits the border's radii on its own. InnerRadii derives the radii for the inner edge
 * from the outer ones.
 */
#include "page_shapes.h"

#include <algorithm>
#include <cmath>

namespace Zarvo {

namespace {

const double kPi = 3.14159265358979323846;

// Adds the corner arc around (cx, cy) from angle a0 to a1 (degrees, y down).
void Arc(std::vector<ShapePoint>& points, int cx, int cy, int rx, int ry, int a0, int a1) {
  if (rx <= 0 || ry <= 0) return;
  // Larger arcs get more lines, from 2 to 16: radii of 10 and 10 give 5 lines, so 6 points.
  int steps = std::max(2, std::min(16, (rx + ry) / 4));
  for (int i = 0; i <= steps; ++i) {
    double a = (a0 + (a1 - a0) * double(i) / steps) * kPi / 180;
    points.push_back({int(std::lround(cx + rx * std::cos(a))), int(std::lround(cy + ry * std::sin(a)))});
  }
}

}  // namespace

bool HasRadii(const litehtml::border_radiuses& r) {
  return (r.top_left_x > 0 && r.top_left_y > 0) || (r.top_right_x > 0 && r.top_right_y > 0) ||
         (r.bottom_right_x > 0 && r.bottom_right_y > 0) || (r.bottom_left_x > 0 && r.bottom_left_y > 0);
}

litehtml::border_radiuses FitRadii(const litehtml::border_radiuses& radii, int width, int height) {
  litehtml::border_radiuses r = radii;
  int* all[] = {&r.top_left_x, &r.top_left_y, &r.top_right_x, &r.top_right_y,
                &r.bottom_right_x, &r.bottom_right_y, &r.bottom_left_x, &r.bottom_left_y};
  // Negatives go first, because square below tests for exactly 0.
  for (int* v : all) *v = std::max(0, *v);
  // A corner with one radius 0 is square.
  auto square = [](int& x, int& y) {
    if (x == 0 || y == 0) x = y = 0;
  };
  // Done before the sums are taken, so a corner that is square anyway does not make its neighbours
  // shrink.
  square(r.top_left_x, r.top_left_y);
  square(r.top_right_x, r.top_right_y);
  square(r.bottom_right_x, r.bottom_right_y);
  square(r.bottom_left_x, r.bottom_left_y);
  // One factor serves all four sides, so the tightest side decides. With top radii of 80 and 80 on
  // a width of 100, f is 100 / 160 = 0.625 and both become 50. Rounding down keeps the sums within
  // the side.
  double f = 1;
  auto fit = [&](int a, int b, int side) {
    if (a + b > side && a + b > 0) f = std::min(f, double(std::max(0, side)) / (a + b));
  };
  fit(r.top_left_x, r.top_right_x, width);
  fit(r.bottom_left_x, r.bottom_right_x, width);
  fit(r.top_left_y, r.bottom_left_y, height);
  fit(r.top_right_y, r.bottom_right_y, height);
  if (f < 1)
    for (int* v : all) *v = int(std::floor(*v * f));
  return r;
}

std::vector<ShapePoint> RoundedOutline(const litehtml::position& box, const litehtml::border_radiuses& r) {
  std::vector<ShapePoint> points;
  int l = box.x, t = box.y, rt = box.x + box.width, b = box.y + box.height;
  // The x radius alone picks the branch, so a positive x needs a positive y: Arc adds nothing for
  // a zero radius and the corner would have no point.
  if (r.top_left_x > 0)
    Arc(points, l + r.top_left_x, t + r.top_left_y, r.top_left_x, r.top_left_y, 180, 270);
  else
    points.push_back({l, t});
  if (r.top_right_x > 0)
    Arc(points, rt - r.top_right_x, t + r.top_right_y, r.top_right_x, r.top_right_y, 270, 360);
  else
    points.push_back({rt, t});
  if (r.bottom_right_x > 0)
    Arc(points, rt - r.bottom_right_x, b - r.bottom_right_y, r.bottom_right_x, r.bottom_right_y, 0, 90);
  else
    points.push_back({rt, b});
  if (r.bottom_left_x > 0)
    Arc(points, l + r.bottom_left_x, b - r.bottom_left_y, r.bottom_left_x, r.bottom_left_y, 90, 180);
  else
    points.push_back({l, b});
  return points;
}

litehtml::border_radiuses InnerRadii(const litehtml::border_radiuses& o, const litehtml::borders& b) {
  litehtml::border_radiuses r;
  // A border wider than the radius leaves 0: radii of 10 and 10 inside a left border of 4 and a
  // top border of 12 become 6 and 0, which HasRadii counts as square.
  r.top_left_x = std::max(0, o.top_left_x - b.left.width);
  r.top_left_y = std::max(0, o.top_left_y - b.top.width);
  r.top_right_x = std::max(0, o.top_right_x - b.right.width);
  r.top_right_y = std::max(0, o.top_right_y - b.top.width);
  r.bottom_right_x = std::max(0, o.bottom_right_x - b.right.width);
  r.bottom_right_y = std::max(0, o.bottom_right_y - b.bottom.width);
  r.bottom_left_x = std::max(0, o.bottom_left_x - b.left.width);
  r.bottom_left_y = std::max(0, o.bottom_left_y - b.bottom.width);
  return r;
}

std::vector<ShapePoint> SideArea(const litehtml::position& box, const litehtml::borders& borders, BorderSide side) {
  int l = box.x, t = box.y, r = box.x + box.width, b = box.y + box.height;
  litehtml::border_radiuses radii = FitRadii(borders.radius, box.width, box.height);
  // Each corner's split point: from the outer corner towards the inner one,
  // past the rounding, but never beyond the box's middle.
  auto split = [&](int cx, int cy, int dx, int dy, int wx, int wy, int rx, int ry) {
    if (wx <= 0 && wy <= 0) return ShapePoint{cx, cy};
    // k counts border widths from the outer corner. A radius of 20 with borders of 10 gives k = 3,
    // a point 30 in from both edges; without a radius k is 1, the inner corner.
    double k = double(std::max(rx, ry) + std::max(wx, wy)) / std::max(wx, wy);
    k = std::max(k, 1.0);
    // Applied last, so k may drop below 1 where borders are wider than half the box.
    if (wx > 0) k = std::min(k, box.width / 2.0 / wx);
    if (wy > 0) k = std::min(k, box.height / 2.0 / wy);
    return ShapePoint{int(std::lround(cx + dx * wx * k)), int(std::lround(cy + dy * wy * k))};
  };
  int L = borders.left.width, T = borders.top.width, R = borders.right.width, B = borders.bottom.width;
  ShapePoint tl = split(l, t, 1, 1, L, T, radii.top_left_x, radii.top_left_y);
  ShapePoint tr = split(r, t, -1, 1, R, T, radii.top_right_x, radii.top_right_y);
  ShapePoint br = split(r, b, -1, -1, R, B, radii.bottom_right_x, radii.bottom_right_y);
  ShapePoint bl = split(l, b, 1, -1, L, B, radii.bottom_left_x, radii.bottom_left_y);
  switch (side) {
    // Outer edge first, then back over the split points. Neighbouring sides use the same split
    // point, so their areas meet along one line.
    case BorderSide::Top: return {{l, t}, {r, t}, tr, tl};
    case BorderSide::Right: return {{r, t}, {r, b}, br, tr};
    case BorderSide::Bottom: return {{r, b}, {l, b}, bl, br};
    case BorderSide::Left: return {{l, b}, {l, t}, tl, bl};
  }
  return {};
}

std::vector<std::pair<int, int>> DashRuns(int length, int width, litehtml::border_style style) {
  std::vector<std::pair<int, int>> runs;
  if (length <= 0) return runs;
  // Keeps the dash above 0, which below stands for a style drawn as one run.
  width = std::max(1, width);
  int dash = style == litehtml::border_style_dotted ? width : style == litehtml::border_style_dashed ? 3 * width : 0;
  if (dash == 0 || dash >= length) {
    runs.push_back({0, length});
    return runs;
  }
  int gap = dash;
  // Whole dashes from end to end, the gaps stretched or squeezed to fit.
  int n = std::max(2, int(std::lround(double(length + gap) / (dash + gap))));
  while (n > 2 && n * dash > length) --n;
  for (int i = 0; i < n; ++i) {
    // The last start is length - dash, so the last run ends exactly at length; n is at least 2, so
    // the divisor is never 0. A dashed side of length 100 and width 4 has dashes of 12, n = 5 and
    // starts at 0, 22, 44, 66 and 88.
    int start = int(std::lround(double(i) * (length - dash) / (n - 1)));
    runs.push_back({start, start + dash});
  }
  return runs;
}

}  // namespace Zarvo
