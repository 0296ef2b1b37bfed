// The rules of the galaxy map's name labels: where a label's cell lies in
// the label movie's texture, the label layouts of the labels component's
// configuration record, the star labels' depth order and overlap dimming,
// the labels' scale and the rows of a label that faces the camera.
//
// Plain functions; the labels component calls them on the game thread.
// Bad input: a configuration record shorter than three layouts, a
// non-finite value, a layout with labels but no columns or more than
// kMaxLabels labels refuses the record with a message naming the layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "galaxy/sectors/system_request.h"
#include "src/core/maths/matrix.h"

namespace map_labels {

// The kinds of label, as their models are named.
enum Kind : int32_t { kRegion = 0, kGrid = 1, kStar = 2 };

// A grid of cells in the label movie's texture (texture coordinates): the
// first cell's corner, a cell's size, the cells in a row, the cells.
struct LabelLayout {
  float x0 = 0.0f;
  float y0 = 0.0f;
  float cellWidth = 0.0f;
  float cellHeight = 0.0f;
  uint32_t columns = 0;
  uint32_t count = 0;
};
inline constexpr size_t kLayoutBytes = 24;
static_assert(sizeof(LabelLayout) == kLayoutBytes, "a layout is six 32-bit words");

// The configuration record: star, region and grid layouts, little-endian.
enum LayoutIndex : uint32_t { kStarLayout = 0, kRegionLayout = 1, kGridLayout = 2, kLayoutCount = 3 };
inline constexpr size_t kConfigBytes = kLayoutBytes * kLayoutCount;
inline constexpr uint32_t kMaxLabels = 4096;

// Fills out (untouched on refusal); false with a message when the data do
// not hold a usable record.
bool ReadLayouts(const void* data, size_t size, LabelLayout (&out)[kLayoutCount], std::string* error);

// The cell of label i: {cellWidth, cellHeight, u, v}, u = (i mod columns)
// x cellWidth + x0, v = (i div columns) x cellHeight + y0.
void CellOf(const LabelLayout& layout, uint32_t i, float (&out)[4]);

// One star that is to be named this frame.
struct StarLabelRecord {
  SystemRequestRef star;
  float position[3] = {0.0f, 0.0f, 0.0f};     // galactic, light years
  float cameraSpace[3] = {0.0f, 0.0f, 0.0f};  // (position - eye) . each camera axis
  float screen[2] = {0.0f, 0.0f};             // projected units
  float alpha = 0.0f;
};

// The screen box of a label (area 1/60 of the projected units).
inline constexpr float kBoxWidth = 0.25f;
inline constexpr float kBoxHeight = 0.0666667f;
inline constexpr float kBoxArea = 1.0f / 60.0f;
// Stars fainter than this dim no other.
inline constexpr float kDimmingAlpha = 0.2f;

// Largest camera-space z first (insertion sort below 16 records, else a
// quicksort over a median of three; ties in no particular order).
void SortByDepth(std::vector<StarLabelRecord>& records);
// Each record, in order, loses the overlap of every later record of alpha
// at least kDimmingAlpha over the box area; at 0 it stops.
void DimOverlaps(std::vector<StarLabelRecord>& records);

// The records (sorted by depth) that get one of `labels` labels, with the
// alphas DimOverlaps gives them: from the last record to the first, each
// dimmed by the later records as DimOverlaps dims it, those left above 0
// taken until the labels are; their indices in that order. Records before
// the last one taken keep their alpha (their dimming would change no
// label), so the work is bounded by the records the labels need rather than
// every pair.
std::vector<size_t> DimAndChoose(std::vector<StarLabelRecord>& records, size_t labels);

// The uniform scale of a label: its depth along the camera's view for
// regions, the camera's distance from its focus for the grid, (focus
// distance + 4 x depth) / 5 for stars, 1 for other kinds.
float LabelScale(int32_t kind, float depth, float focusDistance);

// A label facing the camera: its axis rows turned to face along minus the
// camera's z axis, upright along the camera's y axis; its position kept.
void FaceCamera(const oMatrix44& camera, oMatrix44* label);

}  // namespace map_labels
