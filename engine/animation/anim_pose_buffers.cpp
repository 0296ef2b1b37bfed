/*
 * Allocates, publishes and frees the two halves of each pose buffer. The base constructor first
 * drops the channel kinds the skeleton lacks; this one then allocates what remains and clears the
 * flag of any kind left without a block. Afterwards jobs write through index 1, and Swap exchanges
 * the pointers and refreshes the front pointers readers use.
 */
#include "engine/animation/anim_pose_buffers.h"

#include <cstring>
#include <utility>

#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_pose.h"
#include "engine/model/model_skeleton.h"
#include "src/core/memory/allocator.h"

namespace {

// Five floats take 20 bytes and round to 32, so the second half starts at a multiple of 16 bytes
// from the first.
uint32_t Round16(uint32_t bytes) { return (bytes + 15u) & ~15u; }

void* Allocate(uint32_t bytes) { return bytes != 0 ? EngineHeapAlloc(16, bytes, 0) : nullptr; }

}  // namespace

omAnimPoseBuffers::omAnimPoseBuffers(omAnimInstance* ownerInstance, const omModelSkeleton* skeletonDef, uint8_t kinds)
    : omAnimPoseSource(skeletonDef, kinds), owner(ownerInstance) {
  const uint32_t bones = skeletonDef != nullptr ? skeletonDef->NodeCount() : 0;
  if ((bufferFlags & kBoneMatrices) != 0 && bones != 0) {
    const uint32_t half = bones * 16 * static_cast<uint32_t>(sizeof(float));
    matrixBlock_ = Allocate(2 * half);
    if (matrixBlock_ != nullptr) {
      auto* first = static_cast<omAnimMatrix*>(matrixBlock_);
      // The identity fill matters when the skeleton has no bind pose: BindPoseModelMatrices then
      // writes nothing.
      for (uint32_t b = 0; b < bones; ++b) first[b] = omAnimMatrix::Identity();
      BindPoseModelMatrices(omAnimPose::BindPose(*skeletonDef), first);
      std::memcpy(first + bones, first, half);
      matrices[0] = &first[0].m[0][0];
      matrices[1] = &first[bones].m[0][0];
    }
  }
  if (matrixBlock_ == nullptr) bufferFlags &= static_cast<uint8_t>(~kBoneMatrices);

  if ((bufferFlags & kFloatChannels) != 0) {
    // No null check is needed: the base class has already cleared this flag, and the flag-channel
    // one, for a null skeleton.
    const uint32_t half = Round16(skeletonDef->FloatChannelCount() * static_cast<uint32_t>(sizeof(float)));
    floatBlock_ = Allocate(2 * half);
    if (floatBlock_ != nullptr) {
      std::memset(floatBlock_, 0, 2 * half);
      floats[0] = static_cast<float*>(floatBlock_);
      floats[1] = reinterpret_cast<float*>(static_cast<uint8_t*>(floatBlock_) + half);
    }
  }
  if (floatBlock_ == nullptr) bufferFlags &= static_cast<uint8_t>(~kFloatChannels);

  if ((bufferFlags & kFlagChannels) != 0) {
    const uint32_t half = Round16(skeletonDef->FlagChannelCount());
    flagBlock_ = Allocate(2 * half);
    if (flagBlock_ != nullptr) {
      std::memset(flagBlock_, 1, 2 * half);
      flags[0] = static_cast<uint8_t*>(flagBlock_);
      flags[1] = static_cast<uint8_t*>(flagBlock_) + half;
    }
  }
  if (flagBlock_ == nullptr) bufferFlags &= static_cast<uint8_t>(~kFlagChannels);

  // The first half becomes the back buffer, the second the front.
  Swap();
}

omAnimPoseBuffers::~omAnimPoseBuffers() {
  // The blocks are freed rather than the half pointers, which change places with every swap.
  EngineHeapFree(matrixBlock_);
  EngineHeapFree(floatBlock_);
  EngineHeapFree(flagBlock_);
}

void omAnimPoseBuffers::RequestBones(int32_t level, uint32_t boneCount) {
  if (owner != nullptr) owner->RequestBones(level, boneCount);
}

bool omAnimPoseBuffers::IsReady() { return owner == nullptr || owner->IsReady(); }

void omAnimPoseBuffers::Release() {
  // fetch_sub returns the count before the decrement, so 1 means the last reference. The
  // acquire-release order makes other holders' writes visible before the delete.
  if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

// Only pointers move: the new back half holds the older pose, not a copy of the new front. Kinds
// that are absent just swap nulls.
void omAnimPoseBuffers::Swap() {
  std::swap(matrices[0], matrices[1]);
  std::swap(floats[0], floats[1]);
  std::swap(flags[0], flags[1]);
  UpdateFront();
}

void omAnimPoseBuffers::UpdateFront() {
  frontBoneMatrices = matrices[0];
  frontFloats = floats[0];
  frontFlags = flags[0];
}
