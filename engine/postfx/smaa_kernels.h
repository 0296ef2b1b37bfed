// Subpixel morphological anti-aliasing as the recording device's pixel
// kernels, one per technique of the effect oFragmentSMAA:
//  - "smaa_colour_edges" / "smaa_luma_edges": a left (R) and top (G) edge
//    where the colour (largest channel difference) or luma difference to
//    that neighbour reaches the threshold and is at least 1 / the contrast
//    factor of the largest difference around it; pixels without edges are
//    left untouched.
//  - "smaa_blending_weight": for a top edge, the walk to both ends of the
//    line (two pixels a step, at most kSmaaMaxSearchSteps steps, the last one
//    finished through the search table), the crossing edges read a quarter
//    pixel off the line, the covered areas looked up in the orthogonal half
//    of the area table (R, G); the same vertically for a left edge (B, A).
//    Short lines ending in corners are rounded by (1 - corner rounding).
//    A top edge that belongs to a diagonal line of more than three pixels
//    (walked up to kSmaaMaxDiagSteps pixels each way) takes the diagonal
//    areas instead, and its left edge is then skipped.
//  - "smaa_blend_neighbours": each pixel mixed with its neighbours
//    across the stronger of its horizontal or vertical weights.
//
// Constants, constant buffer 0 of the pixel stage: SmaaKernelConstants.
// Threads: registration from any thread; the kernels keep no state.
#pragma once

#include <cstdint>

namespace HighDynamicRange {

// One register each, in the order the techniques list them.
struct SmaaKernelConstants {
  float rtMetrics[4];   // "c_rtMetrics": (1/w, 1/h, w, h)
  float edgeThreshold;  // "c_edgeThreshold"
  float unused0[3];
  float contrastAdaptionFactor;  // "c_contrastAdaptionFactor"
  float unused1[3];
  float cornerRounding[2];  // "c_cornerRounding": (r, 1 - r)
  float unused2[2];
};
static_assert(sizeof(SmaaKernelConstants) == 64, "four registers");

constexpr int kSmaaMaxSearchSteps = 16;
constexpr int kSmaaMaxDiagSteps = 8;

void RegisterSmaaKernels();
void UnregisterSmaaKernels();

}  // namespace HighDynamicRange
