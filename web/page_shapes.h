// The shapes of rounded boxes and of dotted and dashed borders, as plain
// geometry: the GDI container turns them into regions. Portable, so the
// geometry is tested without a window.
#pragma once

#include <litehtml/litehtml.h>

#include <utility>
#include <vector>

namespace Zarvo {

struct ShapePoint {
  int x, y;
};

// The radii fitted to a box as CSS fits them: none below 0, and where two
// radii along one side add up to more than the side, all of them shrink by
// the same factor.
litehtml::border_radiuses FitRadii(const litehtml::border_radiuses& radii, int width, int height);
bool HasRadii(const litehtml::border_radiuses& radii);

// The outline of box with (fitted) radii, clockwise from the top-left
// corner; each rounded corner is a few short lines.
std::vector<ShapePoint> RoundedOutline(const litehtml::position& box, const litehtml::border_radiuses& radii);

// The padding box's radii inside a border of these widths.
litehtml::border_radiuses InnerRadii(const litehtml::border_radiuses& outer, const litehtml::borders& borders);

enum class BorderSide { Top, Right, Bottom, Left };
// The part of the border box a side draws: the corners are split on the
// line from the outer to the inner corner, as browsers split them.
std::vector<ShapePoint> SideArea(const litehtml::position& box, const litehtml::borders& borders, BorderSide side);

// Where a dotted (dots as long as the border is wide) or dashed (dashes of
// three widths) side is drawn along its length: [start, end) runs, whole
// ones, spread evenly from one end to the other. A solid side is one run.
std::vector<std::pair<int, int>> DashRuns(int length, int width, litehtml::border_style style);

}  // namespace Zarvo
