// IKChainDef: one IK chain definition, owned by whoever holds it (an
// IKEmitterNode or a mapping document); also the layout of every IK
// contribution record. Bone indices are the skeleton's; 255 means the bone
// is not on this skeleton (or, for rootBone and referenceBone, that the
// chain has none).
//
// Threads: a value owned by one thread at a time.
#pragma once

#include <cstdint>
#include <initializer_list>

struct IKChainHint {
  float plane[4];
  float value;
};

struct IKChainDef {
  static constexpr uint32_t kNoBone = 255;
  IKChainDef() = default;
  IKChainDef(const IKChainDef& other);
  IKChainDef& operator=(const IKChainDef& other);
  ~IKChainDef() { delete hint; }

  // The key an emitter stores the chain under: the largest of its bone
  // indices that name a bone (255 when none does).
  uint32_t Key() const {
    uint32_t key = 0;
    bool any = false;
    for (uint32_t b : {bone, rootBone, referenceBone}) {
      if (b != kNoBone && (!any || b > key)) {
        key = b;
        any = true;
      }
    }
    return any ? key : kNoBone;
  }

  uint32_t bone = kNoBone;
  float boneVector[4] = {};
  uint32_t rootBone = kNoBone;
  float rootVector[4] = {};
  uint32_t referenceBone = kNoBone;
  float target[4] = {};
  float offset[4] = {};
  IKChainHint* hint = nullptr;  // owned; null: no hint
  float weight = 1.0f;
  uint8_t orientationTarget = 0;
};
