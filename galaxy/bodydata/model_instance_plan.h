// ModelInstancePlan: splits a cell's instance count over its rock models by
// weight, and gives each model a batch record (its seed, index, value, kind
// and flag) for the instanced drawing.
//
// One owner thread. Bad input: weights that do not sum to a positive
// number give every model 0 instances (the records are still made).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

struct ModelPlanEntry {
  float weight = 0.0f;
  uint32_t kind = 0;
  uint32_t flags = 0;
  uint32_t value = 0;
};

struct ModelPlanList {
  uint64_t totalInstances = 0;
  std::vector<ModelPlanEntry> models;
};

struct ModelBatchRecord {
  uint32_t seed = 0;
  uint32_t batchIndex = 0;
  uint32_t value[4] = {0, 0, 0, 0};  // the model's value in lane 0
  uint32_t kind = 0;
  uint8_t flag = 0;  // set when the entry's flag word is not 0
  uint8_t reserved[16] = {};
};

class ModelInstancePlan {
 public:
  explicit ModelInstancePlan(ModelPlanList list) : list_(std::move(list)) {}

  // count_i = trunc(total x weight_i / sum of weights); record i has seed
  // `seed` + i. Appends to what an earlier call made; nothing for an empty
  // list.
  void Distribute(uint32_t seed);

  const ModelPlanList& List() const { return list_; }
  const std::vector<uint32_t>& Counts() const { return counts_; }
  const std::vector<ModelBatchRecord>& Batches() const { return batches_; }

 private:
  ModelPlanList list_;
  std::vector<uint32_t> counts_;
  std::vector<ModelBatchRecord> batches_;
};
