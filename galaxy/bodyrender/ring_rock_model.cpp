/*
 * Answers level-of-detail and loading questions from a borrowed model record and a LOD table, and
 * builds model instances from the same record. The level count, drawing-data and physics queries
 * test the record before reading it, so a default-constructed holder reports none of the three.
 */
#include "galaxy/bodyrender/ring_rock_model.h"

#include <cfloat>

#include "engine/model/model_transform.h"
#include "engine/models/model_instance.h"
#include "engine/models/model_set_records.h"

RingRockModel::RingRockModel(const ModelRecord* record, const LODTable& lods, uint16_t lightWord)
    : record_(record), lods_(lods), lightWord_(lightWord) {}

uint32_t RingRockModel::LodCount() const {
  return record_ != nullptr && !record_->meshes.IsNull() ? record_->meshCount : 0u;
}

float RingRockModel::LodSwitchDistance(uint32_t lod) const {
  // The count is capped at the array's size, so a larger count in the table cannot index past the
  // distances.
  const uint32_t count = lods_.count < LODTable::kMaxDistances ? lods_.count : LODTable::kMaxDistances;
  return lod < count ? lods_.distances[lod] : FLT_MAX;
}

bool RingRockModel::HasRenderData() const {
  const uint32_t count = LodCount();
  if (count == 0) return false;
  const ModelMesh* meshes = record_->meshes.Get();
  for (uint32_t i = 0; i < count; ++i) {
    if (meshes[i].buffer.IsNull()) return false;
  }
  return true;
}

bool RingRockModel::HasPhysics() const { return record_ != nullptr && !record_->physics.IsNull(); }

omModelInstance* RingRockModel::MakeInstance(const oMatrix44& transform) const {
  if (!HasPhysics()) return nullptr;
  // The transform is packed into twelve floats: 0 to 8 take the rotation row by row, 9 to 11 the
  // translation, and the w lanes are dropped.
  ModelTransform at;
  for (int r = 0; r < 3; ++r) {
    at.m[r * 3 + 0] = transform.rows[r].x();
    at.m[r * 3 + 1] = transform.rows[r].y();
    at.m[r * 3 + 2] = transform.rows[r].z();
  }
  at.m[9] = transform.translation.x();
  at.m[10] = transform.translation.y();
  at.m[11] = transform.translation.z();
  const omModelSkeleton* skeleton = record_->skeleton.IsNull() ? nullptr : record_->skeleton.Get();
  return omModelInstance::Create(skeleton, record_->physics.Get(), nullptr, at, 1.0f, nullptr, false, 0);
}
