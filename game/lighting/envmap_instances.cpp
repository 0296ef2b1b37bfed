/*
 * Keeps environment map volumes in slots, answers which one covers a point and flattens them into
 * a priority-ordered list. Adding, moving, removing or giving a volume another record edits one
 * slot and raises a shared changed flag, which stays up until the list's owner clears it. Point
 * queries read the slots directly and see an edit at once, while the built list is a snapshot.
 * That snapshot holds pointers into the instances, so it has to be rebuilt after a removal before
 * its nodes are used.
 */
#include "game/lighting/envmap_instances.h"

#include <cmath>

#include "engine/replication/object_log.h"
#include "game/lighting/light_selection.h"

namespace {

float EnvmapSquare(float v) { return v * v; }

float EnvmapBoundingRadiusSquared(const EnvmapInstance& instance) {
  const float* s = instance.size;
  const float* o = instance.offset;
  if (instance.shape == EnvmapInstance::kBox) {
    float sum = 0.0f;
    // Sums to the squared distance from the instance's origin to the farthest box corner, so most
    // distant points are rejected without a rotation. Size 2, 2, 2 with offset 1, 0, 0 gives 4 + 1
    // + 1 = 6.
    for (int i = 0; i < 3; ++i) sum += EnvmapSquare(std::fabs(o[i]) + s[i] * 0.5f);
    return sum;
  }
  return EnvmapSquare(std::fabs(o[2]) + s[2] * 0.5f) + EnvmapSquare(std::fmax(s[0] * 0.5f, s[1] * 0.5f)) +
         EnvmapSquare(std::fmax(std::fabs(o[0]), std::fabs(o[1])));
}

bool EnvmapContains(const EnvmapInstance& instance, const float point[3]) {
  const float* t = instance.transform[3];
  const float d[3] = {point[0] - t[0], point[1] - t[1], point[2] - t[2]};
  // Written as a negated less-than so that a NaN distance is rejected too.
  if (!(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < instance.boundingRadiusSquared)) return false;
  float local[3];
  for (int i = 0; i < 3; ++i) {
    const float* row = instance.transform[i];
    // Dotting with the rows undoes the rotation, which holds only while the rows are orthonormal.
    // The offset comes off afterwards because it is given in instance space.
    local[i] = row[0] * d[0] + row[1] * d[1] + row[2] * d[2] - instance.offset[i];
  }
  const float* s = instance.size;
  if (instance.shape == EnvmapInstance::kBox) {
    // Strict comparisons leave points on a face outside, and a box with a zero extent contains
    // nothing.
    return std::fabs(local[0]) < s[0] * 0.5f && std::fabs(local[1]) < s[1] * 0.5f && std::fabs(local[2]) < s[2] * 0.5f;
  }
  if (!(std::fabs(local[2]) < s[2] * 0.5f)) return false;
  // Dividing by the half extents turns the ellipse into a unit circle: with sizes 4 and 2, local
  // (1, 0.5) gives 0.25 + 0.25 = 0.5, which is inside.
  const float x = local[0] / (s[0] * 0.5f);
  const float y = local[1] / (s[1] * 0.5f);
  return x * x + y * y < 1.0f;
}

// Row 3, the translation, is not written to the node.
void CopyEnvmapRotation(const float transform[4][4], LightingNode* node) {
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 4; ++column) node->transform[row][column] = transform[row][column];
  }
}

}  // namespace

EnvmapInstanceTable::~EnvmapInstanceTable() {
  for (EnvmapInstance* instance : instances_) {
    if (instance != nullptr) Release(instance);
  }
}

// An instance starts with a count of 1, the table's own reference, so this deletes it unless
// something else has raised the count.
void EnvmapInstanceTable::Release(EnvmapInstance* instance) {
  if (--instance->refCount <= 0) delete instance;
}

uint32_t EnvmapInstanceTable::AddInstance(const float size[3], const float offset[3], const float transform[4][4],
                                          LightingRecord* record, uint32_t priority, uint32_t shape) {
  auto* instance = new EnvmapInstance();
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) instance->transform[row][column] = transform[row][column];
  }
  for (int i = 0; i < 3; ++i) {
    instance->size[i] = size[i];
    instance->offset[i] = offset[i];
  }
  instance->priority = priority;
  instance->shape = shape;
  // Reads size, offset and shape, so they must be stored first. The result does not depend on the
  // transform, which is why moving an instance need not recompute it.
  instance->boundingRadiusSquared = EnvmapBoundingRadiusSquared(*instance);
  instance->node.SetLightingRecord(record);
  CopyEnvmapRotation(transform, &instance->node);
  LightingNode::SetParent(&instance->node, root_);
  uint32_t index;
  if (!free_.IsEmpty()) {
    // After removals of 2 and then 5, the next two additions get 5 and then 2.
    index = free_.Back();
    free_.EraseAt(free_.Count() - 1);
    instances_[index] = instance;
  } else {
    index = instances_.Count();
    instances_.Append(instance);
  }
  listChanged_ = true;
  return index;
}

bool EnvmapInstanceTable::RemoveInstance(uint32_t index) {
  // Refusing an empty slot keeps its index from entering free_ twice, which would give one slot to
  // two additions and make LiveCount too small.
  if (index >= instances_.Count() || instances_[index] == nullptr) {
    if (!badRemovalReported_) {
      badRemovalReported_ = true;
      ObjectLogFormat(1, "EnvmapInstancesComponent: m_envmapInstances has no instance %u to remove; ignored", index);
    }
    return false;
  }
  EnvmapInstance* instance = instances_[index];
  instances_[index] = nullptr;
  free_.Append(index);
  Release(instance);
  listChanged_ = true;
  return true;
}

void EnvmapInstanceTable::SetInstanceTransform(uint32_t index, const float transform[4][4]) {
  EnvmapInstance* instance = index < instances_.Count() ? instances_[index] : nullptr;
  if (instance == nullptr) return;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) instance->transform[row][column] = transform[row][column];
  }
  CopyEnvmapRotation(transform, &instance->node);
  listChanged_ = true;
}

void EnvmapInstanceTable::SetInstanceEnvmap(uint32_t index, LightingRecord* record) {
  EnvmapInstance* instance = index < instances_.Count() ? instances_[index] : nullptr;
  if (instance == nullptr) return;
  instance->node.SetLightingRecord(record);
  listChanged_ = true;
}

LightingNode* EnvmapInstanceTable::FindInstanceAt(const float point[3]) const {
  const EnvmapInstance* best = nullptr;
  for (const EnvmapInstance* instance : instances_) {
    if (instance == nullptr || !EnvmapContains(*instance, point)) continue;
    // Among equal priorities the higher index wins. Because slots are reused, that is not
    // necessarily the volume added last.
    if (best == nullptr || instance->priority >= best->priority) best = instance;
  }
  return best != nullptr ? const_cast<LightingNode*>(&best->node) : root_;
}

void EnvmapInstanceTable::BuildVolumes(oArray<EnvmapVolumeDescription>* out) const {
  out->EraseRange(out->begin(), out->end());
  // A copy is sorted because positions in instances_ are the indices callers hold.
  oArray<EnvmapInstance*> sorted(instances_);
  SortByPriority(sorted.begin(), sorted.end());
  const uint32_t live = LiveCount();
  out->SetCapacity(live);
  // Entries are used without a null check, so the sort has to leave the null slots behind the live
  // ones: with 5 slots and 2 free, entries 0 to 2 are read.
  for (uint32_t i = 0; i < live; ++i) {
    const EnvmapInstance& instance = *sorted[i];
    EnvmapVolumeDescription volume{};
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 4; ++column) volume.rotation[row][column] = instance.transform[row][column];
    }
    for (int c = 0; c < 3; ++c) {
      // The offset is turned by the rotation rows before it is added: translation (10, 0, 0),
      // offset (3, 0, 0) and first row (0, 1, 0) give (10, 3, 0).
      volume.centre[c] = instance.transform[3][c] + instance.offset[0] * instance.transform[0][c] +
                         instance.offset[1] * instance.transform[1][c] + instance.offset[2] * instance.transform[2][c];
    }
    volume.centre[3] = 1.0f;
    for (int c = 0; c < 3; ++c) volume.size[c] = instance.size[c];
    volume.node = const_cast<LightingNode*>(&instance.node);
    volume.shape = instance.shape;
    out->Append(volume);
  }
}
