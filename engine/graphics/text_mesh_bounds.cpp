/*
 * Keeps a bounding sphere for a set of text labels, computes one for a list of models, and passes
 * a set's meshes on to the views whose masks match. Assigning labels to an entry rebuilds their
 * meshes, keeps a pair for each label that got one, swaps the counted result, and only then
 * recomputes the sphere, which reads both the new result and the new pairs. Both sphere
 * computations grow a box by one sphere an item and answer the sphere around the finished box.
 */
#include "engine/graphics/text_mesh_bounds.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/graphics/text_mesh_builder_service.h"
#include "engine/graphics/text_mesh_objects.h"

namespace text_mesh_bounds_detail {

// Without an anchor the layout coordinates are taken as they are.
oMatrix44 WorldOf(const TextMeshAnchor* anchor) {
  return anchor != nullptr ? RowProduct(anchor->OwnTransform(), anchor->ParentTransform()) : oMatrix44::Identity();
}

// Only not-a-number edges fail here; infinite ones pass.
bool AllNumbers(const TextBounds& b) {
  return !std::isnan(b.minX) && !std::isnan(b.minY) && !std::isnan(b.maxX) && !std::isnan(b.maxY);
}

}  // namespace text_mesh_bounds_detail

TextMeshSetEntry::~TextMeshSetEntry() {
  if (result != nullptr) result->Release();
  result = nullptr;
}

// The counted reference changes hands without AddRef; the source is left null, so its destructor
// releases nothing.
TextMeshSetEntry::TextMeshSetEntry(TextMeshSetEntry&& other) noexcept
    : result(std::exchange(other.result, nullptr)),
      viewMask(other.viewMask),
      pairs(std::move(other.pairs)),
      radius(other.radius),
      sphere(other.sphere) {}

TextMeshSetEntry& TextMeshSetEntry::operator=(TextMeshSetEntry&& other) noexcept {
  if (this != &other) {
    // Without this test a self-move would release the entry's own result.
    if (result != nullptr) result->Release();
    result = std::exchange(other.result, nullptr);
    viewMask = other.viewMask;
    pairs = std::move(other.pairs);
    radius = other.radius;
    sphere = other.sphere;
  }
  return *this;
}

oVector4 TextMeshBounds::Update(TextMeshSetEntry* entry) {
  using text_mesh_bounds_detail::WorldOf;
  // Stored first, so that each early return below leaves the zero sphere in the entry.
  entry->sphere = oVector4::Zero();
  if (entry->pairs.IsEmpty()) return entry->sphere;
  // The box starts inverted: the first sphere sets both ends, and a box that got nothing stays
  // inverted.
  float low[3] = {INFINITY, INFINITY, INFINITY};
  float high[3] = {-INFINITY, -INFINITY, -INFINITY};
  for (const TextMeshLabelPair& pair : entry->pairs) {
    TextBounds b{};
    if (entry->result == nullptr || !entry->result->LabelBounds(pair.slot, &b)) continue;
    if (!text_mesh_bounds_detail::AllNumbers(b)) continue;
    const oVector4 middle(0.5f * (b.minX + b.maxX), 0.5f * (b.minY + b.maxY), 0.0f, 1.0f);
    const oVector4 centre = WorldOf(pair.anchor).TransformPoint(middle);
    const float dx = b.maxX - b.minX;
    const float dy = b.maxY - b.minY;
    // A rectangle from (0, 0) to (6, 8) has its middle at (3, 4) and the radius 5.
    const float r = 0.5f * std::sqrt(dx * dx + dy * dy);
    float c[4];
    centre.Store(c);
    for (int k = 0; k < 3; ++k) {
      low[k] = std::min(low[k], c[k] - r);
      high[k] = std::max(high[k], c[k] + r);
    }
  }
  // True for a box that is still inverted, when no label had usable bounds.
  if (!(low[0] <= high[0] && low[1] <= high[1] && low[2] <= high[2])) return entry->sphere;
  const oVector4 centre(0.5f * (low[0] + high[0]), 0.5f * (low[1] + high[1]), 0.5f * (low[2] + high[2]), 1.0f);
  const float ex = high[0] - low[0];
  const float ey = high[1] - low[1];
  const float ez = high[2] - low[2];
  // Half the box's diagonal: a box of 2 x 4 x 4 gives 0.5 * sqrt(36) = 3.
  const float radius = 0.5f * std::sqrt(ex * ex + ey * ey + ez * ez);
  float local[4];
  WorldOf(entry->pairs[0].anchor).Inverse().TransformPoint(centre).Store(local);
  entry->sphere = oVector4(local[0], local[1], local[2], radius);
  return entry->sphere;
}

bool TextMeshBounds::Assign(TextMeshSetEntry* entry, ITextMeshBuilder* builder, const TextMeshItem* labels,
                            const TextMeshAnchor* const* anchors, const float* radii, uint32_t count) {
  // Prefilled, so that when Rebuild is not called the loop below adds no pairs.
  std::vector<uint32_t> slots(count, TextMeshSlot::kNoMesh);
  TextMeshResult* built =
      builder != nullptr && labels != nullptr && count != 0 ? builder->Rebuild(labels, count, slots.data()) : nullptr;
  // Erasing lets the list shrink once it is less than half full.
  entry->pairs.EraseRange(entry->pairs.begin(), entry->pairs.end());
  for (uint32_t i = 0; i < count; ++i) {
    if (slots[i] == TextMeshSlot::kNoMesh) continue;
    entry->pairs.Append(TextMeshLabelPair{anchors != nullptr ? anchors[i] : nullptr, slots[i]});
  }
  // The entry takes its own reference before the old one goes; the reference from Rebuild is
  // dropped at the end, after Update.
  if (built != nullptr) built->AddRef();
  if (entry->result != nullptr) entry->result->Release();
  entry->result = built;
  float largest = 0.0f;
  // Covers labels without a mesh too; null or only negative radii give 0.
  for (uint32_t i = 0; radii != nullptr && i < count; ++i) largest = std::max(largest, radii[i]);
  entry->radius = largest;
  Update(entry);
  if (built != nullptr) built->Release();
  return entry->result != nullptr;
}

void TextMeshSetList::SubmitToViews(const TextMeshSetEntry* entries, uint32_t entryCount, TextMeshNode* node,
                                    const TextMeshView* views, uint32_t viewCount) {
  if (entries == nullptr || views == nullptr) return;
  for (uint32_t e = 0; e < entryCount; ++e) {
    if (entries[e].result == nullptr) continue;
    for (uint32_t v = 0; v < viewCount; ++v) {
      // An entry mask of 6 matches a view mask of 4 but not one of 1.
      if ((views[v].fragmentMask & entries[e].viewMask) != 0)
        entries[e].result->SubmitToContext(node, views[v].context, views[v].scene);
    }
  }
}

bool ModelListBounds(const ModelListEntry* entries, uint32_t count, oVector4 low, oVector4 high, oVector4* sphere) {
  float lo[3] = {INFINITY, INFINITY, INFINITY};
  float hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  // The w factor is 0; the point built from this midpoint below sets its own w of 1.
  const oVector4 mid = (low + high) * oVector4(0.5f, 0.5f, 0.5f, 0.0f);
  const oVector4 extent = high - low;
  for (uint32_t i = 0; entries != nullptr && i < count; ++i) {
    const float s = entries[i].scale;
    const oVector4 local(s * mid.x(), s * mid.y(), s * mid.z(), 1.0f);
    const oVector4 centre = entries[i].transform.TransformPoint(local);
    const float dx = s * extent.x(), dy = s * extent.y(), dz = s * extent.z();
    // With scale 2 and extents from -1 to 1 on each axis, each side is 4 and the radius 0.5 *
    // sqrt(48), about 3.46. The sign of the scale drops out in the squares.
    const float radius = 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
    const float c[3] = {centre.x(), centre.y(), centre.z()};
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], c[k] - radius);
      hi[k] = std::max(hi[k], c[k] + radius);
    }
  }
  if (!(lo[0] <= hi[0] && lo[1] <= hi[1] && lo[2] <= hi[2])) {
    *sphere = oVector4::Zero();
    return false;
  }
  const float dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
  *sphere = oVector4(0.5f * (lo[0] + hi[0]), 0.5f * (lo[1] + hi[1]), 0.5f * (lo[2] + hi[2]),
                     0.5f * std::sqrt(dx * dx + dy * dy + dz * dz));
  return true;
}
