// RingRockModel: the model holder of one rock model of a cell model, made
// for each model entry of a populated cell. It answers what batching reads
// of the model (omModelLods: its levels of detail and their switch
// distances, whether its drawing data is loaded, the table a batch begins
// with) and what the rock reads of its record (omModelRecord: the light
// word, no light description), and makes the rocks' model instances with
// their physics bodies.
//
// The model is a first-format model record: its meshes are its levels of
// detail, finest first, and the record itself is the table a batch begins
// with. The switch distances come from the LOD table that fits the model
// (level i is used up to distance i; levels past the table's distances are
// never left).
//
// Read-only after construction; the thread that owns the cell. The record
// must outlive the holder. Bad input: no record (or one without meshes)
// has no levels and no drawing data; a record without a physics
// description makes no instance.
#pragma once

#include <cstdint>

#include "engine/graphics/lod_group_desc.h"
#include "engine/models/instanced_model_batch.h"
#include "engine/models/model_record.h"
#include "src/core/maths/matrix.h"

struct ModelRecord;
class omModelInstance;

// What the rock models' source answers for a rock item: the model record
// the item names (it stays loaded while the source lives), the LOD table
// that fits it and the light word.
struct RingRockModelFound {
  const ModelRecord* record = nullptr;
  LODTable lods;
  uint16_t lightWord = 0;
};

// The source of the cells' rock models, offered by the program above the
// bodies layer that knows the rock items and the model packs (found
// through the owners' lookup). False, out untouched, for an item it has no
// model for.
class IRingRockModelSource {
 public:
  static constexpr const char* kInterfaceName = "IRingRockModelSource";
  virtual bool FindRockModel(const char* itemName, RingRockModelFound* out) const = 0;

 protected:
  ~IRingRockModelSource() = default;
};

class RingRockModel final : public omModelLods, public omModelRecord {
 public:
  RingRockModel() = default;
  RingRockModel(const ModelRecord* record, const LODTable& lods, uint16_t lightWord);

  // omModelLods.
  uint32_t LodCount() const override;
  // The table's distance for that level; the largest float past them.
  float LodSwitchDistance(uint32_t lod) const override;
  // Every level's mesh names its loaded buffer.
  bool HasRenderData() const override;
  const void* LodTable() const override { return record_; }

  // omModelRecord.
  uint16_t LightWord() const override { return lightWord_; }
  const omModelLightDescription* LightDescription() const override { return nullptr; }

  const ModelRecord* Record() const { return record_; }
  // True when the record carries a physics description.
  bool HasPhysics() const;
  // A model instance with the description's bodies at the transform (rows
  // 0 to 2 the rotation, row 3 the place), in no world; null without a
  // description or when the instance is refused.
  omModelInstance* MakeInstance(const oMatrix44& transform) const;

 private:
  const ModelRecord* record_ = nullptr;
  LODTable lods_;
  uint16_t lightWord_ = 0;
};
