#include "tools/galaxymap/picture_lines.h"

#include <algorithm>
#include <cmath>

namespace galaxy_map_tool {

bool HasHueOf(const uint8_t* pixel, const float colour[3]) {
  const int32_t least = std::min({pixel[0], pixel[1], pixel[2]});
  const int32_t most = std::max({pixel[0], pixel[1], pixel[2]});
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
  return dot >= kHueCosine * std::sqrt(own * theirs);
}

LineSamples SampleLine(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, const PictureSegment& segment,
                       const float colour[3], uint32_t count, float margin, int32_t radius) {
  LineSamples out;
  if (rgba.size() < size_t{width} * height * 4u || count == 0) return out;
  const float dx = segment.to[0] - segment.from[0], dy = segment.to[1] - segment.from[1];
  const float length = std::sqrt(dx * dx + dy * dy);
  if (!std::isfinite(length) || length < 2.0f * margin) return out;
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

}  // namespace galaxy_map_tool
