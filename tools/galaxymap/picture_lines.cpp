/*
 * Compares the pixels of a finished picture with a line's colour, and marks the pixels that lie
 * along a line. SampleLine walks places along one segment and asks HasHueOf about the pixels
 * around each, while MarkNearSegment reads no colour and only sets bytes, so calls for several
 * segments add up in one mask.
 */
#include "tools/galaxymap/picture_lines.h"

#include <algorithm>
#include <cmath>

namespace galaxy_map_tool {

bool HasHueOf(const uint8_t* pixel, const float colour[3]) {
  const int32_t least = std::min({pixel[0], pixel[1], pixel[2]});
  const int32_t most = std::max({pixel[0], pixel[1], pixel[2]});
  // Beyond this point at least one channel stands above the least, so own cannot be zero.
  if (most - least < kLeastChroma) return false;
  const float base = std::min({colour[0], colour[1], colour[2]});
  float dot = 0.0f, own = 0.0f, theirs = 0.0f;
  for (int c = 0; c < 3; ++c) {
    const float p = static_cast<float>(pixel[c] - least);
    const float q = colour[c] - base;
    dot += p * q;
    own += p * p;
    theirs += q * q;
  }
  // A grey colour has no hue to match.
  if (!(theirs > 0.0f)) return false;
  // The cosine test without a division, so brightness does not count. Pixel (130, 80, 30) against
  // colour (1, 0.5, 0) gives p = (100, 50, 0), dot = 125 and sqrt(12500 * 1.25) = 125: a cosine of
  // 1.
  return dot >= kHueCosine * std::sqrt(own * theirs);
}

LineSamples SampleLine(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, const PictureSegment& segment,
                       const float colour[3], uint32_t count, float margin, int32_t radius) {
  LineSamples out;
  if (rgba.size() < size_t{width} * height * 4u || count == 0) return out;
  const float dx = segment.to[0] - segment.from[0], dy = segment.to[1] - segment.from[1];
  const float length = std::sqrt(dx * dx + dy * dy);
  if (!std::isfinite(length) || length < 2.0f * margin) return out;
  // With a length of 100, a margin of 12 and 7 places, the steps are 76 / 6, about 12.7 pixels,
  // from 12 to 88.
  for (uint32_t i = 0; i < count; ++i) {
    // From margin to length - margin, both ends included when count > 1.
    const float along = count == 1
                            ? 0.5f * length
                            : margin + (length - 2.0f * margin) * static_cast<float>(i) / static_cast<float>(count - 1);
    const int32_t x = static_cast<int32_t>(std::lround(segment.from[0] + dx * along / length));
    const int32_t y = static_cast<int32_t>(std::lround(segment.from[1] + dy * along / length));
    if (x < 0 || y < 0 || x >= static_cast<int32_t>(width) || y >= static_cast<int32_t>(height)) continue;
    ++out.samples;
    bool found = false;
    for (int32_t v = std::max(y - radius, 0); !found && v <= std::min(y + radius, static_cast<int32_t>(height) - 1);
         ++v) {
      for (int32_t u = std::max(x - radius, 0); !found && u <= std::min(x + radius, static_cast<int32_t>(width) - 1);
           ++u) {
        found = HasHueOf(&rgba[(size_t{static_cast<uint32_t>(v)} * width + static_cast<uint32_t>(u)) * 4u], colour);
      }
    }
    out.matched += found ? 1 : 0;
  }
  return out;
}

void MarkNearSegment(std::vector<uint8_t>* mask, uint32_t width, uint32_t height, const PictureSegment& segment,
                     float radius) {
  // A mask that already has the right size keeps its marks; another size is cleared. This comes
  // before the checks, so even a rejected segment leaves a mask of the picture's size.
  if (mask->size() != size_t{width} * height) mask->assign(size_t{width} * height, 0);
  double a[2] = {segment.from[0], segment.from[1]}, b[2] = {segment.to[0], segment.to[1]};
  const double r = radius;
  if (!std::isfinite(a[0]) || !std::isfinite(a[1]) || !std::isfinite(b[0]) || !std::isfinite(b[1]) ||
      !std::isfinite(r) || r < 0.0 || width == 0 || height == 0) {
    return;
  }
  // The part of the segment within the picture grown by the radius (an end
  // may lie millions of pixels off when it is near the eye's plane).
  const double lo[2] = {-r, -r}, hi[2] = {width - 1 + r, height - 1 + r};
  // t0 to t1 is the part kept, as fractions of the segment. For x from -1000 to 1000, a width of
  // 100 and a radius of 1, it runs from 999 / 2000 to 1100 / 2000.
  double t0 = 0.0, t1 = 1.0;
  const double d[2] = {b[0] - a[0], b[1] - a[1]};
  for (int k = 0; k < 2; ++k) {
    if (d[k] == 0.0) {
      if (a[k] < lo[k] || a[k] > hi[k]) return;
      continue;
    }
    double enter = (lo[k] - a[k]) / d[k], leave = (hi[k] - a[k]) / d[k];
    if (enter > leave) std::swap(enter, leave);
    t0 = std::max(t0, enter);
    t1 = std::min(t1, leave);
    if (t0 > t1) return;
  }
  // Clipping loses no marks, because a point within r of a picture's pixel lies inside the grown
  // box. It also keeps the bounds below small enough for int32_t.
  const double p[2] = {a[0] + t0 * d[0], a[1] + t0 * d[1]}, q[2] = {a[0] + t1 * d[0], a[1] + t1 * d[1]};
  const int32_t x0 = std::max(static_cast<int32_t>(std::floor(std::min(p[0], q[0]) - r)), 0);
  const int32_t x1 =
      std::min(static_cast<int32_t>(std::ceil(std::max(p[0], q[0]) + r)), static_cast<int32_t>(width) - 1);
  const int32_t y0 = std::max(static_cast<int32_t>(std::floor(std::min(p[1], q[1]) - r)), 0);
  const int32_t y1 =
      std::min(static_cast<int32_t>(std::ceil(std::max(p[1], q[1]) + r)), static_cast<int32_t>(height) - 1);
  const double e[2] = {q[0] - p[0], q[1] - p[1]};
  const double length2 = e[0] * e[0] + e[1] * e[1];
  for (int32_t y = y0; y <= y1; ++y) {
    for (int32_t x = x0; x <= x1; ++x) {
      // The nearest point of the clipped piece, held to its ends; a piece of no length is treated
      // as a single point.
      const double t = length2 > 0.0 ? std::clamp(((x - p[0]) * e[0] + (y - p[1]) * e[1]) / length2, 0.0, 1.0) : 0.0;
      const double dx = x - (p[0] + t * e[0]), dy = y - (p[1] + t * e[1]);
      if (dx * dx + dy * dy <= r * r) (*mask)[size_t{static_cast<uint32_t>(y)} * width + static_cast<uint32_t>(x)] = 1;
    }
  }
}

}  // namespace galaxy_map_tool
