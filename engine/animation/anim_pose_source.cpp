/*
 * Records which buffer kinds a pose source offers, dropping float and flag channels when the
 * skeleton is null or has none; the bone-matrix flag passes through unchecked.
 */
#include "engine/animation/anim_pose_source.h"

#include "engine/model/model_skeleton.h"

omAnimPoseSource::omAnimPoseSource(const omModelSkeleton* skeletonDef, uint8_t flags) : skeleton(skeletonDef) {
  SetBufferFlags(flags);
}

void omAnimPoseSource::SetBufferFlags(uint8_t flags) {
  if (skeleton == nullptr || skeleton->GroupCount() == 0) flags &= static_cast<uint8_t>(~kFloatChannels);
  if (skeleton == nullptr || skeleton->FlagChannelCount() == 0) flags &= static_cast<uint8_t>(~kFlagChannels);
  bufferFlags = flags;
}
