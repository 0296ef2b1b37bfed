/*
 * Turns the models' relative weights into instance counts and appends one batch record per model,
 * so counts and batches stay matched index for index.
 */
#include "galaxy/bodydata/model_instance_plan.h"

#include <cmath>

void ModelInstancePlan::Distribute(uint32_t seed) {
  if (list_.models.empty()) return;
  float sum = 0.0f;
  for (const ModelPlanEntry& m : list_.models) sum += m.weight;
  const double total = static_cast<double>(list_.totalInstances);
  for (uint32_t i = 0; i < list_.models.size(); ++i) {
    const ModelPlanEntry& m = list_.models[i];
    uint32_t count = 0;
    if (sum > 0.0f) {
      // The fraction is dropped, so 10 instances over weights 1, 1 and 1 give 3 each and one is
      // left over.
      const double share = total * double(m.weight / sum);
      // Negative weights and counts beyond 32 bits are not counts.
      if (share > 0.0 && share < 4294967296.0) count = static_cast<uint32_t>(static_cast<int64_t>(share));
    }
    ModelBatchRecord record;
    record.seed = seed + i;
    record.batchIndex = i;
    record.value[0] = m.value;
    record.kind = m.kind;
    record.flag = m.flags != 0 ? 1 : 0;
    batches_.push_back(record);
    counts_.push_back(count);
  }
}
