// CinematicRigPose: a cinematic rig's animated model as the rig and its
// neighbours see it. It owns the rig's animation instance (always a
// hierarchy, which the rig's actor controller splices its nodes into) on
// the model's skeleton, whose nodes are the rig's named points, and the
// point mask: the points the frame's evaluation must reach (a marked point
// brings every point above it). Point transforms come from the evaluated
// pose, or from the bind pose while none has been evaluated, times the
// rig's world matrix. Without a model every point query answers "no
// point". Game thread (the rig's readiness step and passes).
#pragma once

#include <cstdint>

#include "engine/animation/anim_bone_mask.h"
#include "game/interfaces/anim_manager_provider.h"
#include "game/interfaces/skeleton_pose.h"
#include "src/core/maths/matrix.h"

class omModelSkeleton;

class CinematicRigPose final : public ISkeletonPose, public IAnimManagerProvider {
 public:
  CinematicRigPose() = default;
  ~CinematicRigPose() { Destroy(); }
  CinematicRigPose(const CinematicRigPose&) = delete;
  CinematicRigPose& operator=(const CinematicRigPose&) = delete;

  // The instance on the loaded skeleton (evaluateScales: the rig data's
  // creation flag), with the point mask sized to its points, cleared and
  // handed to it; false (nothing made) when the skeleton does not fit.
  bool Create(const omModelSkeleton* skeleton, bool evaluateScales);
  void Destroy();
  const omModelSkeleton* Skeleton() const { return skeleton_; }

  // IAnimManagerProvider
  omAnimInstance* GetAnimInstance() const override { return instance_; }

  // ISkeletonPose
  bool IsReady() const override { return ready_; }
  uint8_t FindPoint(const char* name) const override;
  bool MarkPoint(uint8_t index) override;
  void PointWorldTransform(uint8_t index, oMatrix44* out) const override;

  void SetReady(bool ready) { ready_ = ready; }
  // The point whose interned name is the symbol; kNoPoint when absent.
  uint8_t FindPointBySymbol(uint16_t symbol) const;
  uint32_t PointCount() const;
  // The point's transform in the model (identity for a point the model
  // does not have), and the same with the fourth column (0, 0, 0, 1).
  void PointModelTransform(uint8_t index, oMatrix44* out) const;
  void PointTransform(uint8_t index, oMatrix44* out) const;
  // The rig's world matrix, and the same with the fourth column
  // (0, 0, 0, 1).
  void SetWorld(const oMatrix44& world) { world_ = world; }
  const oMatrix44& RigWorldTransform() const { return world_; }
  void RigTransform(oMatrix44* out) const;

  // The mask pass: cleared at the start of a frame, handed to the instance
  // once the frame's points are marked.
  void ResetMask();
  void HandMaskToInstance();
  const BoneMask& PointMask() const { return mask_; }
  bool MaskReady() const { return maskReady_; }

 private:
  oMatrix44 BindModelTransform(uint8_t index) const;

  const omModelSkeleton* skeleton_ = nullptr;
  omAnimInstance* instance_ = nullptr;
  BoneMask mask_;
  bool maskReady_ = false;
  bool ready_ = false;
  oMatrix44 world_ = oMatrix44::Identity();
};
