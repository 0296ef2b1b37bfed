// The two lookup tables of subpixel morphological anti-aliasing, computed
// here from their geometric construction rather than stored.
//
// Area table (160 x 560 texels, two bytes each: R then G, 320 bytes a
// row). For a pixel on an edge line of a given shape, lengths and subsample
// offset, R and G are the areas (x 255) the revectorised line covers on
// either side of the pixel's edge; the blending pass uses them as weights.
//  - Left half (x 0..79): orthogonal lines. Seven blocks of 80 rows, one per
//    subsample offset (0, -0.25, 0.25, -0.125, 0.125, -0.375, 0.375). Each
//    block is a 5 x 5 grid of 16 x 16 cells indexed by the crossing-edge
//    values at the two ends (0, 1, 3, 4: the bilinear fetch x 4); within a
//    cell, column l and row r hold the area for distances l^2 and r^2 to
//    the two ends (the square root is what the shader looks up with).
//  - Right half (x 80..159): diagonal lines. Five blocks of 80 rows, one
//    per offset pair ((0, 0), (0.25, -0.25), (-0.25, 0.25), (0.125,
//    -0.125), (-0.125, 0.125)), the rows below them zero. Each block is a
//    4 x 4 grid of 20 x 20 cells indexed by the two ends' crossing edges
//    (two bits each); column l and row r hold the area for distances l and
//    r, the coverage found by sampling each pixel on a 30 x 30 grid.
//
// Search table (64 x 16 bytes). For a bilinear fetch of the edge texture
// at the last step of a horizontal search, the extra distance (0, 1 or 2,
// stored x 127) the search still has to walk: the left half for searches
// to the left, the right half for searches to the right, indexed by the
// fetched left- and top-edge values x 32, rows flipped so that row 0 is a
// top value of 1.
//
// Threads: the tables are computed once, on first use, and then only read.
#pragma once

#include <cstdint>
#include <vector>

namespace HighDynamicRange {
namespace smaa {

constexpr uint32_t kAreaWidth = 160;
constexpr uint32_t kAreaHeight = 560;
constexpr uint32_t kAreaPitch = 2 * kAreaWidth;
constexpr uint32_t kSearchWidth = 64;
constexpr uint32_t kSearchHeight = 16;

// Orthogonal cells are 16 texels wide (distances up to 15^2), diagonal
// cells 20.
constexpr uint32_t kOrthoCell = 16;
constexpr uint32_t kDiagCell = 20;
constexpr uint32_t kOrthoOffsets = 7;
constexpr uint32_t kDiagOffsets = 5;
constexpr float kOrthoOffset[kOrthoOffsets] = {0.0f, -0.25f, 0.25f, -0.125f, 0.125f, -0.375f, 0.375f};
constexpr float kDiagOffset[kDiagOffsets][2] = {
    {0.0f, 0.0f}, {0.25f, -0.25f}, {-0.25f, 0.25f}, {0.125f, -0.125f}, {-0.125f, 0.125f}};

struct Area {
  double r = 0.0;
  double g = 0.0;
};

// The area of orthogonal pattern `pattern` (0..15: bit 0 a crossing edge
// going down at the left end, bit 1 down at the right, bit 2 up at the
// left, bit 3 up at the right) for distances `left` and `right` (in
// pixels) and a subsample offset.
Area OrthogonalArea(uint32_t pattern, double left, double right, double offset);
// The area of diagonal pattern (e1, e2) (two crossing-edge bits at each
// end) for distances `left` and `right` and an offset pair.
Area DiagonalArea(uint32_t e1, uint32_t e2, double left, double right, const float offset[2]);
// The extra search distance (0..2) for the fetched left- and top-edge
// values in 32nds (0..32), to the left or to the right; 0 where a value
// matches no combination of the four edges.
uint32_t SearchDelta(uint32_t left, uint32_t top, bool toTheRight);

// The whole tables, computed on the first call.
const std::vector<uint8_t>& AreaTable();
const std::vector<uint8_t>& SearchTable();

}  // namespace smaa
}  // namespace HighDynamicRange
