// omAnimPoseBuffers: the double-buffered pose an animation instance
// publishes and the model layer reads through omAnimPoseSource. Each kind
// the skeleton has (bone matrices in model space, float channels, flag
// channels) is one allocation of two halves: the instance's Animate jobs
// write the back half, the swap makes it the front one. Bone halves start as
// the model-space bind pose, float channels at 0, flag channels at 1.
//
// Threads: reference counted atomically (the model renderer holds a
// reference per model instance bound to it); the front buffers are read
// without locks while jobs write only the back ones; Swap runs in the swap
// phase. Without an owner (the instance is gone) bone requests do nothing.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/animation/anim_pose_source.h"

class omAnimInstance;

class omAnimPoseBuffers : public omAnimPoseSource {
 public:
  // The kinds of flags the skeleton has; refCount 1. Failed allocations
  // leave that kind absent (its flag cleared, its pointers null).
  omAnimPoseBuffers(omAnimInstance* owner, const omModelSkeleton* skeleton, uint8_t flags);
  ~omAnimPoseBuffers() override;

  // Forwarded to the owner (nothing without one).
  void RequestBones(int32_t level, uint32_t boneCount) override;
  bool IsReady() override;
  void Release() override;
  void AddRef() override { refCount.fetch_add(1, std::memory_order_relaxed); }

  // Front and back change places for all three kinds.
  void Swap();

  float* BackBoneMatrices() const { return matrices[1]; }
  float* BackFloats() const { return floats[1]; }
  uint8_t* BackFlags() const { return flags[1]; }

  std::atomic<int32_t> refCount{1};
  omAnimInstance* owner;
  // {front, back} of each kind.
  float* matrices[2] = {};
  float* floats[2] = {};
  uint8_t* flags[2] = {};

 private:
  void UpdateFront();

  void* matrixBlock_ = nullptr;
  void* floatBlock_ = nullptr;
  void* flagBlock_ = nullptr;
};
