// EnvmapInstanceTable: the location's local environment map volumes
// (m_envmapInstances), as the envmap instances component keeps them: each a
// box or an elliptic cylinder around its z axis with its lighting record
// and priority, and a lighting node below the location's root node. It
// answers which volume holds a point (the highest priority among those that
// contain it, the later one among equals, the root node when none does) and
// builds the volume list the rendering service takes, highest priority
// first.
//
// Indices are stable: a removed instance leaves a null slot whose index
// the next AddInstance reuses (the last freed first). Removing an index
// that holds no instance (removed already, or never added) changes nothing
// and is written to the log once per table.
//
// Threads: the kernel thread.
#pragma once

#include <cstdint>

#include "galaxy/bodyrender/lighting_node.h"
#include "src/core/containers/array.h"

class LightingRecord;

struct EnvmapInstance {
  static constexpr uint32_t kBox = 0;

  int32_t refCount = 1;
  // Rotation rows, then the translation.
  float transform[4][4];
  float size[3];    // full extents along the instance's axes
  float offset[3];  // of the centre, in instance space
  float boundingRadiusSquared = 0.0f;
  uint32_t priority = 0;
  uint32_t shape = kBox;  // nonzero: elliptic cylinder around z
  LightingNode node;
};

// One volume as the rendering service takes it.
struct EnvmapVolumeDescription {
  float rotation[3][4];
  float centre[4];  // translation plus the rotated centre offset
  float size[3];
  LightingNode* node;
  uint32_t shape;
};

class EnvmapInstanceTable {
 public:
  // The root node is the location's (GetRootLightingNode); every instance's
  // node hangs below it.
  explicit EnvmapInstanceTable(LightingNode* root) : root_(root) {}
  ~EnvmapInstanceTable();
  EnvmapInstanceTable(const EnvmapInstanceTable&) = delete;
  EnvmapInstanceTable& operator=(const EnvmapInstanceTable&) = delete;

  uint32_t AddInstance(const float size[3], const float offset[3], const float transform[4][4], LightingRecord* record,
                       uint32_t priority, uint32_t shape);
  // False (and nothing changed) when the index holds no instance.
  bool RemoveInstance(uint32_t index);
  void SetInstanceTransform(uint32_t index, const float transform[4][4]);
  void SetInstanceEnvmap(uint32_t index, LightingRecord* record);
  LightingNode* FindInstanceAt(const float point[3]) const;

  // The live volumes, highest priority first.
  void BuildVolumes(oArray<EnvmapVolumeDescription>* out) const;

  uint32_t SlotCount() const { return instances_.Count(); }
  uint32_t FreeCount() const { return free_.Count(); }
  uint32_t LiveCount() const { return instances_.Count() - free_.Count(); }
  const EnvmapInstance* Instance(uint32_t index) const {
    return index < instances_.Count() ? instances_[index] : nullptr;
  }
  bool ListChanged() const { return listChanged_; }
  void ClearListChanged() { listChanged_ = false; }

 private:
  static void Release(EnvmapInstance* instance);

  LightingNode* root_;
  oArray<EnvmapInstance*> instances_;
  oArray<uint32_t> free_;
  bool listChanged_ = false;
  bool badRemovalReported_ = false;
};
