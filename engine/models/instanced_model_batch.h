// omInstancedModelBatch and omModelLods: how code that draws many copies of
// a model records them, and what it reads of the model to choose a level
// of detail. The instanced model renderer implements the batch over its
// instance sets; the model loaders implement the LOD side over their
// records.
//
// A batch is bound to a view, then per model and level: Begin, one
// AddInstance per copy (or AddInstances for a run of them) (the record's layout is the caller's and the
// renderer's agreement), End. Threads: one view's submission at a time.
#pragma once

#include <cstdint>

class omModelLods {
 public:
  virtual uint32_t LodCount() const = 0;
  // The camera distance from which level `lod` is no longer used.
  virtual float LodSwitchDistance(uint32_t lod) const = 0;
  // False until the model's drawing data is loaded.
  virtual bool HasRenderData() const = 0;
  // The model's table of levels that Begin takes.
  virtual const void* LodTable() const = 0;

 protected:
  ~omModelLods() = default;
};

class omInstancedModelBatch {
 public:
  // index -1: the view's own instance set.
  virtual void Bind(const void* view, int32_t index) = 0;
  virtual void Begin(const void* lodTable, uint32_t lod) = 0;
  virtual void AddInstance(const void* record, uint32_t bytes) = 0;
  // `count` records of `bytes` each, one after another; the same as one
  // AddInstance a record.
  virtual void AddInstances(const void* records, uint32_t bytes, uint32_t count) {
    const auto* at = static_cast<const uint8_t*>(records);
    for (uint32_t i = 0; i < count; ++i, at += bytes) AddInstance(at, bytes);
  }
  virtual void End() = 0;

 protected:
  ~omInstancedModelBatch() = default;
};
