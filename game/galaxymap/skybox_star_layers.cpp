/*
 * Keeps star layers per view in one map for each kind, with the octant flags in another map under
 * the same view key, and holds the frustum test and star ordering for the sky. Candidates must be
 * sorted before they are turned into records, since the fill takes them from the front. The item
 * maker must be set before a layer can be made.
 */
#include "game/galaxymap/skybox_star_layers.h"

#include <algorithm>
#include <cmath>

#include "engine/renderer/frustum_planes.h"
#include "game/galaxymap/map_render_items.h"
#include "game/galaxymap/median_quick_sort.h"

namespace skybox_layers {

// Signs (1, -1, 1) give the box from (0, -1, 0) to (1, 0, 1): one corner always stays at the
// viewer.
bool OctantVisible(const FrustumPlanes& frustum, const oMatrix33& orientation, oVector4 camera, oVector4 signs) {
  oMatrix44 frame = oMatrix44::Identity();
  for (int i = 0; i < 3; ++i) frame.rows[i] = orientation.rows[i];
  frame.translation = oVector4(camera.x(), camera.y(), camera.z(), 1.0f);
  FrustumPlanes local;
  frustum.TransformInto(&local, frame);
  const oVector4 min(std::min(0.0f, signs.x()), std::min(0.0f, signs.y()), std::min(0.0f, signs.z()), 1.0f);
  const oVector4 max(std::max(0.0f, signs.x()), std::max(0.0f, signs.y()), std::max(0.0f, signs.z()), 1.0f);
  return local.TestBox(min, max) != -1;
}

void SortCandidates(std::vector<LocalStarCandidate>& candidates) {
  if (candidates.size() > 1) {
    map_sort::QuickSort(
        candidates.data(), candidates.data() + candidates.size(), [](const LocalStarCandidate& c) { return c.key; },
        [](double a, double b) { return a > b; });
  }
}

uint32_t FillLocalStarRecords(const std::vector<LocalStarCandidate>& sorted, float sizeTermAngleFactor,
                              std::vector<skybox_galaxy::LocalStarRecord>& records) {
  // Grows the list when needed but never shrinks it, so the loop can index every slot.
  records.resize(std::max<size_t>(records.size(), skybox_galaxy::kSkyRecords));
  const uint32_t active = static_cast<uint32_t>(std::min<size_t>(sorted.size(), skybox_galaxy::kSkyRecords));
  for (uint32_t i = 0; i < skybox_galaxy::kSkyRecords; ++i) {
    skybox_galaxy::LocalStarRecord& record = records[i];
    if (i >= active) {
      // Only the flag is reset; the other fields keep their old values and mean nothing while it
      // is 0.
      record.active = 0;
      continue;
    }
    const LocalStarCandidate& c = sorted[i];
    const float diameter = static_cast<float>(c.key);
    const float t = std::tan(0.5f * sizeTermAngleFactor * diameter);
    record.active = 1;
    record.directionSize = oVector4(c.position.x(), c.position.y(), c.position.z(), t * t);
    record.extra[0] = c.radius;
    record.extra[1] = diameter;
    record.words[0] = static_cast<uint32_t>(c.address);
    record.words[1] = static_cast<uint32_t>(c.address >> 32);
    record.words[2] = 0;
  }
  return active;
}

SkyboxStarLayers::Layer* SkyboxStarLayers::Find(Kind kind, uint32_t viewKey) {
  auto it = layers_[kind].find(viewKey);
  return it != layers_[kind].end() ? &it->second : nullptr;
}

// The values apply only to a new layer; an existing one keeps its own. The item is made before the
// map entry, so a failed attempt leaves nothing behind and a later call tries again.
SkyboxStarLayers::Layer* SkyboxStarLayers::GetOrCreate(Kind kind, uint32_t viewKey, const float values[2]) {
  if (Layer* layer = Find(kind, viewKey)) return layer;
  if (!maker_) return nullptr;
  StarSpriteItem* item = maker_(kind, kind == kStars ? kOctants : 1u);
  if (item == nullptr) return nullptr;
  Layer& layer = layers_[kind][viewKey];
  layer.item = item;
  layer.values[0] = values[0];
  layer.values[1] = values[1];
  return &layer;
}

void SkyboxStarLayers::ResetStars() {
  for (auto& [key, layer] : layers_[kStars]) {
    layer.item->Clear();
    for (auto& [octant, flags] : octants_[key]) flags.drawn = 0;
  }
}

void SkyboxStarLayers::CopyFrom(const SkyboxStarLayers& source, const float values[2]) {
  for (uint32_t kind = 0; kind < 2; ++kind) {
    for (const auto& [key, from] : source.layers_[kind]) {
      Layer* layer = GetOrCreate(static_cast<Kind>(kind), key, values);
      if (layer == nullptr) continue;
      // Each side keeps its own item and only the lists are taken over, so releasing one set does
      // not release the other's items.
      layer->item->SetLists(*from.item);
      layer->values[0] = values[0];
      layer->values[1] = values[1];
    }
  }
  for (const auto& [key, tree] : source.octants_) octants_[key] = tree;
}

// The maps hold plain pointers, so the items must be released before the entries go. A second call
// finds empty maps and does nothing, which lets the destructor call this again.
void SkyboxStarLayers::Release() {
  for (auto& layers : layers_) {
    for (auto& [key, layer] : layers) layer.item->Release();
    layers.clear();
  }
  octants_.clear();
}

}  // namespace skybox_layers
