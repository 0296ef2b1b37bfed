/*
 * Looks up one model per marker list in a resource scope and presents each through omModelLods.
 * Load fills refs_, models_ and found_ at the same index and Release empties them together,
 * because a model is only a pointer into the data its ref holds.
 */
#include "game/galaxymap/map_marker_models.h"

#include <limits>

#include "engine/models/model2_records.h"
#include "src/core/text/string.h"

uint32_t MapMarkerModel::LodCount() const { return record_ != nullptr ? record_->levelCount : 0u; }

float MapMarkerModel::LodSwitchDistance(uint32_t lod) const {
  (void)lod;
  return std::numeric_limits<float>::max();
}

bool MapMarkerModel::HasRenderData() const {
  if (record_ == nullptr || record_->levelCount == 0) return false;
  const omModel2SetHeader* set = record_->set.Get();
  const omModel2Level* levels = record_->levels.Get();
  if (set == nullptr || levels == nullptr) return false;
  for (uint32_t i = 0; i < record_->levelCount; ++i) {
    const omModel2Part* part = set->Part(levels[i].part);
    if (part == nullptr || part->IndexBuffer() == nullptr || part->VertexBuffer() == nullptr) return false;
  }
  return true;
}

void MapMarkerModels::Load(ResourceObject* scope) {
  // Comes before the null check, so loading with a null scope also drops the earlier models.
  Release();
  if (scope == nullptr) return;
  for (uint32_t i = 0; i < kLists; ++i) {
    refs_[i] = ResourceRef(oStringA(kNames[i]) + ":mdl2", scope);
    if (!refs_[i].HasData()) {
      refs_[i] = ResourceRef();
      continue;
    }
    models_[i] = MapMarkerModel(reinterpret_cast<const omModel2Model*>(refs_[i].DataAddress()));
    found_[i] = true;
  }
}

void MapMarkerModels::Release() {
  for (uint32_t i = 0; i < kLists; ++i) {
    refs_[i] = ResourceRef();
    models_[i] = MapMarkerModel();
    found_[i] = false;
  }
}

const omModelLods* MapMarkerModels::Model(uint32_t list) const {
  // The range test comes first, so found_ is not read past its end for a list of 3 or more.
  return list < kLists && found_[list] ? &models_[list] : nullptr;
}
