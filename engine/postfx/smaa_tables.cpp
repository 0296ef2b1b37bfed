#include "engine/postfx/smaa_tables.h"

#include <algorithm>
#include <cmath>

namespace HighDynamicRange {
namespace smaa {

namespace {

struct Point {
  double x;
  double y;
};

// Orthogonal lines longer than this many pixels are not rounded off at
// their U-shaped ends.
constexpr double kSmoothMaxDistance = 32.0;
// Samples along each side of a pixel when measuring diagonal coverage.
constexpr int kDiagSamples = 30;

Area Scaled(Area a, double s) { return {a.r * s, a.g * s}; }
Area Sum(Area a, Area b) { return {a.r + b.r, a.g + b.g}; }

// The area between the line p1 -> p2 and the pixel's edge over the pixel
// x .. x + 1: below the edge into R, above it into G. Where the line
// crosses the edge inside the pixel, the two triangles go one to each side.
Area LineArea(Point p1, Point p2, double x) {
  const double dx = p2.x - p1.x, dy = p2.y - p1.y;
  const double x1 = x, x2 = x + 1.0;
  const double y1 = p1.y + dy * (x1 - p1.x) / dx;
  const double y2 = p1.y + dy * (x2 - p1.x) / dx;
  const bool inside = (x1 >= p1.x && x1 < p2.x) || (x2 > p1.x && x2 <= p2.x);
  if (!inside) return {};
  const bool trapezoid =
      std::copysign(1.0, y1) == std::copysign(1.0, y2) || std::fabs(y1) < 1e-4 || std::fabs(y2) < 1e-4;
  if (trapezoid) {
    const double a = (y1 + y2) / 2.0;
    return a < 0.0 ? Area{std::fabs(a), 0.0} : Area{0.0, std::fabs(a)};
  }
  const double cross = -p1.y * dx / dy + p1.x;
  double whole = 0.0;
  const double fraction = std::modf(cross, &whole);
  const double a1 = cross > p1.x ? y1 * fraction / 2.0 : 0.0;
  const double a2 = cross < p2.x ? y2 * (1.0 - fraction) / 2.0 : 0.0;
  // Each triangle goes to its own side, also where one of them is empty
  // (the line crossing at the pixel's border), so mirrored patterns stay
  // mirrored.
  return {std::max(-a1, 0.0) + std::max(-a2, 0.0), std::max(a1, 0.0) + std::max(a2, 0.0)};
}

// Short U shapes are rounded: their two halves' areas move toward their
// square roots, the less the longer the line.
Area SmoothArea(double d, Area a1, Area a2) {
  const Area b1{std::sqrt(a1.r * 2.0) * 0.5, std::sqrt(a1.g * 2.0) * 0.5};
  const Area b2{std::sqrt(a2.r * 2.0) * 0.5, std::sqrt(a2.g * 2.0) * 0.5};
  const double p = std::min(std::max(d / kSmoothMaxDistance, 0.0), 1.0);
  auto lerp = [p](double a, double b) { return a + (b - a) * p; };
  return {lerp(b1.r, a1.r) + lerp(b2.r, a2.r), lerp(b1.g, a1.g) + lerp(b2.g, a2.g)};
}

// The share of the pixel whose corner is `p` that lies right of the line
// p1 -> p2 (all of it when the line has no length), by sampling.
double Coverage(Point p1, Point p2, Point p) {
  if (p1.x == p2.x && p1.y == p2.y) return 1.0;
  const Point mid{(p1.x + p2.x) / 2.0, (p1.y + p2.y) / 2.0};
  const double a = p2.y - p1.y, b = p1.x - p2.x;
  int in = 0;
  for (int i = 0; i < kDiagSamples; ++i) {
    for (int j = 0; j < kDiagSamples; ++j) {
      const double x = p.x + i / static_cast<double>(kDiagSamples - 1);
      const double y = p.y + j / static_cast<double>(kDiagSamples - 1);
      if (a * (x - mid.x) + b * (y - mid.y) > 0.0) ++in;
    }
  }
  return in / static_cast<double>(kDiagSamples * kDiagSamples);
}

// One diagonal line p1 -> p2 with the offset applied to the ends that have
// crossing edges: the pixel below the line's start and the one on it.
Area DiagonalLine(Point p1, Point p2, double left, uint32_t e1, uint32_t e2, const float offset[2]) {
  if (e1 > 0) p1 = {p1.x + offset[0], p1.y + offset[1]};
  if (e2 > 0) p2 = {p2.x + offset[0], p2.y + offset[1]};
  const double a1 = Coverage(p1, p2, {1.0 + left, left});
  const double a2 = Coverage(p1, p2, {1.0 + left, 1.0 + left});
  return {1.0 - a1, a2};
}

uint8_t Byte(double v) { return static_cast<uint8_t>(std::lround(255.0 * std::min(std::max(v, 0.0), 1.0))); }

// The crossing-edge values (x 4) at the two ends of each orthogonal
// pattern: bits 0 and 1 count 3, bits 2 and 3 count 1.
constexpr uint32_t kOrthoEdges[16][2] = {{0, 0}, {3, 0}, {0, 3}, {3, 3}, {1, 0}, {4, 0}, {1, 3}, {4, 3},
                                         {0, 1}, {3, 1}, {0, 4}, {3, 4}, {1, 1}, {4, 1}, {1, 4}, {4, 4}};

// The search fetch of the edge texture a quarter texel left and an eighth
// up of a pixel's centre: the four neighbouring edges (top-left, top-right,
// left, the pixel's own) weighted 1, 3, 7 and 21 32nds. Every combination
// gives a different value.
uint32_t Fetch(uint32_t edges) {
  const uint32_t weight[4] = {1, 3, 7, 21};
  uint32_t v = 0;
  for (uint32_t k = 0; k < 4; ++k) v += ((edges >> k) & 1) * weight[k];
  return v;
}

bool EdgesOf(uint32_t value, uint32_t* edges) {
  for (uint32_t e = 0; e < 16; ++e) {
    if (Fetch(e) == value) {
      *edges = e;
      return true;
    }
  }
  return false;
}

bool Bit(uint32_t edges, uint32_t k) { return ((edges >> k) & 1) != 0; }

}  // namespace

Area OrthogonalArea(uint32_t pattern, double left, double right, double offset) {
  const double d = left + right + 1.0;
  const double o1 = 0.5 + offset;
  const double o2 = 0.5 + offset - 1.0;
  const Point start1{0.0, o1}, start2{0.0, o2}, middle{d / 2.0, 0.0}, end1{d, o1}, end2{d, o2};
  switch (pattern) {
    case 1:
      // Only the crossing-edge side of an L is offset, so that it meets the
      // unfiltered straight line.
      return left <= right ? LineArea(start2, middle, left) : Area{};
    case 2:
      return left >= right ? LineArea(middle, end2, left) : Area{};
    case 3:
      return SmoothArea(d, LineArea(start2, middle, left), LineArea(middle, end2, left));
    case 4:
      return left <= right ? LineArea(start1, middle, left) : Area{};
    case 6:
      // A Z seen whole in its middle and as an L at its sides: with an
      // offset, the two are blended so the steps do not show.
      if (std::fabs(offset) > 0.0) {
        const Area whole = LineArea(start1, end2, left);
        const Area halves = Sum(LineArea(start1, middle, left), LineArea(middle, end2, left));
        return Scaled(Sum(whole, halves), 0.5);
      }
      return LineArea(start1, end2, left);
    case 7:
      return LineArea(start1, end2, left);
    case 8:
      return left >= right ? LineArea(middle, end1, left) : Area{};
    case 9:
      if (std::fabs(offset) > 0.0) {
        const Area whole = LineArea(start2, end1, left);
        const Area halves = Sum(LineArea(start2, middle, left), LineArea(middle, end1, left));
        return Scaled(Sum(whole, halves), 0.5);
      }
      return LineArea(start2, end1, left);
    case 11:
      return LineArea(start2, end1, left);
    case 12:
      return SmoothArea(d, LineArea(start1, middle, left), LineArea(middle, end1, left));
    case 13:
      return LineArea(start2, end1, left);
    case 14:
      return LineArea(start1, end2, left);
    default:
      // 0: no crossing edges; 5, 10, 15: crossing edges through the line.
      return {};
  }
}

Area DiagonalArea(uint32_t e1, uint32_t e2, double left, double right, const float offset[2]) {
  const double d = left + right + 1.0;
  // Where a diagonal line ends is not known from its crossing edges alone
  // (an L and a U end differently, and the next pattern is not seen), so
  // most shapes blend two possible lines. Each line is its start corner
  // and its end corner less (d, d).
  struct Line {
    Point from;
    Point to;
  };
  struct Shape {
    Line lines[2];
    uint32_t count;
  };
  const Point c00{0, 0}, c10{1, 0}, c11{1, 1};
  // By (e1, e2), two bits each.
  const Shape shapes[4][4] = {
      {{{{c11, c11}, {c10, c10}}, 2},
       {{{c00, c11}, {c10, c11}}, 2},
       {{{c00, c10}, {c10, c10}}, 2},
       {{{c00, c11}, {c10, c10}}, 2}},
      {{{{c10, c00}, {c10, c10}}, 2}, {{{c10, c11}}, 1}, {{{c10, c10}}, 1}, {{{c10, c11}, {c10, c10}}, 2}},
      {{{{c11, c00}, {c11, c10}}, 2}, {{{c11, c11}}, 1}, {{{c11, c10}}, 1}, {{{c11, c11}, {c11, c10}}, 2}},
      {{{{c11, c00}, {c10, c10}}, 2},
       {{{c11, c11}, {c10, c11}}, 2},
       {{{c11, c10}, {c10, c10}}, 2},
       {{{c11, c11}, {c10, c10}}, 2}},
  };
  const Shape& s = shapes[e1 & 3][e2 & 3];
  Area sum;
  for (uint32_t i = 0; i < s.count; ++i) {
    const Point to{s.lines[i].to.x + d, s.lines[i].to.y + d};
    sum = Sum(sum, DiagonalLine(s.lines[i].from, to, left, e1, e2, offset));
  }
  return Scaled(sum, 1.0 / s.count);
}

uint32_t SearchDelta(uint32_t leftValue, uint32_t topValue, bool toTheRight) {
  uint32_t left = 0, top = 0;
  if (!EdgesOf(leftValue, &left) || !EdgesOf(topValue, &top)) return 0;
  uint32_t d = 0;
  if (!toTheRight) {
    // An edge at the last pixel: go on; a second one with no crossing
    // edges between them: one more.
    if (Bit(top, 3)) ++d;
    if (d == 1 && Bit(top, 2) && !Bit(left, 1) && !Bit(left, 3)) ++d;
  } else {
    if (Bit(top, 3) && !Bit(left, 1) && !Bit(left, 3)) ++d;
    if (d == 1 && Bit(top, 2) && !Bit(left, 0) && !Bit(left, 2)) ++d;
  }
  return d;
}

const std::vector<uint8_t>& AreaTable() {
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t(size_t{kAreaPitch} * kAreaHeight, 0);
    auto put = [&t](uint32_t x, uint32_t y, Area a) {
      const size_t at = size_t{y} * kAreaPitch + 2 * size_t{x};
      t[at] = Byte(a.r);
      t[at + 1] = Byte(a.g);
    };
    for (uint32_t o = 0; o < kOrthoOffsets; ++o) {
      for (uint32_t pattern = 0; pattern < 16; ++pattern) {
        for (uint32_t l = 0; l < kOrthoCell; ++l) {
          for (uint32_t r = 0; r < kOrthoCell; ++r) {
            const uint32_t x = kOrthoCell * kOrthoEdges[pattern][0] + l;
            const uint32_t y = 5 * kOrthoCell * o + kOrthoCell * kOrthoEdges[pattern][1] + r;
            put(x, y, OrthogonalArea(pattern, double(l) * l, double(r) * r, kOrthoOffset[o]));
          }
        }
      }
    }
    for (uint32_t o = 0; o < kDiagOffsets; ++o) {
      for (uint32_t e1 = 0; e1 < 4; ++e1) {
        for (uint32_t e2 = 0; e2 < 4; ++e2) {
          for (uint32_t l = 0; l < kDiagCell; ++l) {
            for (uint32_t r = 0; r < kDiagCell; ++r) {
              const uint32_t x = 5 * kOrthoCell + kDiagCell * e1 + l;
              const uint32_t y = 4 * kDiagCell * o + kDiagCell * e2 + r;
              put(x, y, DiagonalArea(e1, e2, l, r, kDiagOffset[o]));
            }
          }
        }
      }
    }
    return t;
  }();
  return table;
}

const std::vector<uint8_t>& SearchTable() {
  static const std::vector<uint8_t> table = [] {
    // Laid out over 66 x 33 fetch values (left and right searches side by
    // side), then cropped to the rows with top values 17..32 (smaller ones
    // never continue a search) and the first 64 columns, flipped.
    std::vector<uint8_t> t(size_t{kSearchWidth} * kSearchHeight, 0);
    for (uint32_t row = 0; row < kSearchHeight; ++row) {
      const uint32_t top = 32 - row;
      for (uint32_t x = 0; x < kSearchWidth; ++x) {
        const bool right = x >= 33;
        const uint32_t left = right ? x - 33 : x;
        t[size_t{row} * kSearchWidth + x] = static_cast<uint8_t>(127 * SearchDelta(left, top, right));
      }
    }
    return t;
  }();
  return table;
}

}  // namespace smaa
}  // namespace HighDynamicRange
