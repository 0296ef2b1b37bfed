// Whether a picture shows a line of a given colour where a segment
// projects: the galaxy map tool's check that the plotted route's legs and
// the route search's links are drawn on the map's picture.
//
// The pixels near a segment are marked out by MarkNearSegment, so that a
// picture's lines can be counted apart from the rest of it.
//
// A pixel has a colour's hue when its chroma (its largest channel less its
// least) is at least kLeastChroma levels and the direction of its channels
// above the least one lies within kHueCosine of the colour's: grey, white
// and dark pixels have no hue, so a line stays visible over a grey backdrop
// or under added light, and two line colours of other hues (the route's
// orange and the search's red or blue) are told apart.
//
// Tool code; single-threaded; no state.
#pragma once

#include <cstdint>
#include <vector>

namespace galaxy_map_tool {

inline constexpr int32_t kLeastChroma = 24;
inline constexpr float kHueCosine = 0.97f;

// `pixel` is red, green, blue (0-255); `colour` red, green, blue in [0, 1].
bool HasHueOf(const uint8_t* pixel, const float colour[3]);

// A segment between two pixel places (x right, y down from the top left).
struct PictureSegment {
  float from[2], to[2];
};

struct LineSamples {
  uint32_t samples = 0;  // the places looked at
  uint32_t matched = 0;  // those with a pixel of the hue near them
};

// Looks at `count` places spread evenly over the segment at least `margin`
// pixels from either end (none when it is shorter than twice the margin,
// places off the picture left out); a place matches when a pixel within
// `radius` pixels of it (a square) has the colour's hue. `rgba` holds
// width x height pixels of four bytes, rows from the top.
LineSamples SampleLine(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, const PictureSegment& segment,
                       const float colour[3], uint32_t count, float margin, int32_t radius);

// Marks in `mask` (width x height, one byte a pixel, rows from the top;
// resized to that when it is not) every pixel whose place lies within
// `radius` pixels of the segment; what lies off the picture marks nothing,
// however far off an end is, and a segment with a place that is not a
// number marks nothing.
void MarkNearSegment(std::vector<uint8_t>* mask, uint32_t width, uint32_t height, const PictureSegment& segment,
                     float radius);

}  // namespace galaxy_map_tool
