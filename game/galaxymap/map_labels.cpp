/*
 * Turns a configuration record into checked label layouts, and decides which star labels appear
 * and how strongly. SortByDepth has to run before the dimming, since both dimming functions take a
 * later index to mean a label in front. DimAndChoose reaches the same alphas as DimOverlaps but
 * walks from the back of the list and stops once enough labels are found.
 */
#include "game/galaxymap/map_labels.h"

#include <cmath>

#include "game/galaxymap/median_quick_sort.h"
#include "game/galaxymap/record_words.h"

namespace map_labels {

namespace {

// Indexed by layout number in the error messages, so the order has to match LayoutIndex.
const char* const kLayoutNames[kLayoutCount] = {"star", "region", "grid"};

// What the later record `other` (of alpha at least kDimmingAlpha) takes off
// `record`'s alpha.
float Overlap(const StarLabelRecord& record, const StarLabelRecord& other) {
  // Two equal boxes overlap by (width - dx) x (height - dy), each clamped at 0. Labels at the same
  // point give about 1, which removes a full alpha; dx = 0.125 with dy = 0 gives about 0.5.
  const float dx = std::fabs(record.screen[0] - other.screen[0]);
  const float dy = std::fabs(record.screen[1] - other.screen[1]);
  const float ox = kBoxWidth - (dx < kBoxWidth ? dx : kBoxWidth);
  const float oy = kBoxHeight - (dy < kBoxHeight ? dy : kBoxHeight);
  return ox * oy / kBoxArea;
}

}  // namespace

bool ReadLayouts(const void* data, size_t size, LabelLayout (&out)[kLayoutCount], std::string* error) {
  const auto fail = [error](const std::string& text) {
    if (error != nullptr) *error = text;
    return false;
  };
  if (data == nullptr || size < kConfigBytes) {
    return fail("the label layouts need " + std::to_string(kConfigBytes) + " bytes, the record has " +
                std::to_string(data == nullptr ? 0 : size));
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  // Parsed into a local array so that a refusal at a later layout leaves the caller's `out` as it
  // was.
  LabelLayout read[kLayoutCount];
  for (uint32_t k = 0; k < kLayoutCount; ++k) {
    const uint8_t* at = bytes + k * kLayoutBytes;
    LabelLayout& layout = read[k];
    float* values[4] = {&layout.x0, &layout.y0, &layout.cellWidth, &layout.cellHeight};
    for (int i = 0; i < 4; ++i) {
      *values[i] = map_words::FloatOf(map_words::WordAt(at, static_cast<size_t>(i) * 4));
      if (!std::isfinite(*values[i]))
        return fail(std::string("the ") + kLayoutNames[k] + " layout has a non-finite value");
    }
    layout.columns = map_words::WordAt(at, 16);
    layout.count = map_words::WordAt(at, 20);
    if (layout.count > kMaxLabels) {
      return fail(std::string("the ") + kLayoutNames[k] + " layout asks for " + std::to_string(layout.count) +
                  " labels, more than " + std::to_string(kMaxLabels));
    }
    if (layout.count > 0 && layout.columns == 0) {
      return fail(std::string("the ") + kLayoutNames[k] + " layout has labels but no columns");
    }
  }
  for (uint32_t k = 0; k < kLayoutCount; ++k) out[k] = read[k];
  return true;
}

void CellOf(const LabelLayout& layout, uint32_t i, float (&out)[4]) {
  // A layout without columns counts as one column, which avoids dividing by zero. With 4 columns,
  // label 6 falls in column 2 of row 1.
  const uint32_t columns = layout.columns != 0 ? layout.columns : 1;
  const uint32_t column = i % columns;
  const uint32_t row = i / columns;
  out[0] = layout.cellWidth;
  out[1] = layout.cellHeight;
  out[2] = static_cast<float>(column) * layout.cellWidth + layout.x0;
  out[3] = static_cast<float>(row) * layout.cellHeight + layout.y0;
}

void SortByDepth(std::vector<StarLabelRecord>& records) {
  if (records.size() < 2) return;
  StarLabelRecord* first = records.data();
  StarLabelRecord* last = first + records.size();
  const auto key = [](const StarLabelRecord& r) { return r.cameraSpace[2]; };
  // Descending order puts the farthest star first, so the records after it are nearer the camera.
  const auto before = [](float a, float b) { return a > b; };
  if (records.size() < 16) {
    map_sort::InsertionSort(first, last, key, before);
  } else {
    map_sort::QuickSort(first, last, key, before);
  }
}

// Works in place, front to back: when record i is dimmed, the later ones still hold their original
// alphas. A label that later drops to 0 has therefore already dimmed those before it.
void DimOverlaps(std::vector<StarLabelRecord>& records) {
  const size_t n = records.size();
  for (size_t i = 0; i < n; ++i) {
    StarLabelRecord& record = records[i];
    for (size_t j = i + 1; j < n; ++j) {
      const StarLabelRecord& other = records[j];
      if (!(other.alpha >= kDimmingAlpha)) continue;
      record.alpha -= Overlap(record, other);
      // Overlaps are never negative, so once alpha is below 0 no later record could raise it
      // again.
      if (record.alpha < 0.0f) {
        record.alpha = 0.0f;
        break;
      }
    }
  }
}

std::vector<size_t> DimAndChoose(std::vector<StarLabelRecord>& records, size_t labels) {
  std::vector<size_t> shown;
  const size_t n = records.size();
  // A record is dimmed by the later records' own alphas, which DimOverlaps
  // has not changed yet when it reaches it.
  std::vector<float> own(n);
  // The backward walk overwrites later alphas before earlier records need them, so the originals
  // are kept here. Of three labels at one point with alpha 1, only the last stays visible.
  for (size_t i = 0; i < n; ++i) own[i] = records[i].alpha;
  // Testing before the decrement lets the unsigned index reach 0 without wrapping. With `labels`
  // at 0 nothing is dimmed or chosen.
  for (size_t i = n; i-- > 0 && shown.size() < labels;) {
    float alpha = own[i];
    for (size_t j = i + 1; j < n; ++j) {
      if (!(own[j] >= kDimmingAlpha)) continue;
      alpha -= Overlap(records[i], records[j]);
      if (alpha < 0.0f) {
        alpha = 0.0f;
        break;
      }
    }
    records[i].alpha = alpha;
    if (alpha > 0.0f) shown.push_back(i);
  }
  return shown;
}

float LabelScale(int32_t kind, float depth, float focusDistance) {
  switch (kind) {
    case kRegion:
      return depth;
    case kGrid:
      return focusDistance;
    case kStar:
      // A weighted mean, one part focus distance to four parts depth: focus distance 10 and depth
      // 5 give 6.
      return (focusDistance + 4.0f * depth) / 5.0f;
    default:
      return 1.0f;
  }
}

void FaceCamera(const oMatrix44& camera, oMatrix44* label) {
  oMatrix33 basis = oMatrix33::Identity();
  // The camera's forward row is negated so that the label's z axis points back towards the viewer.
  basis.SetBasisZX(-camera.rows[2], camera.rows[1]);
  // Row 3, the position, is left alone. The first three rows are replaced, so a scale already in
  // them is lost and has to be applied afterwards.
  for (int i = 0; i < 3; ++i) label->rows[i] = basis.rows[i];
}

}  // namespace map_labels
