/*
 * Wraps one animation instance on a model's skeleton and answers where the skeleton's points are.
 * A name or symbol is first turned into a byte index, and the transform queries take that index. A
 * frame's mask runs from ResetMask through MarkPoint for each wanted point to HandMaskToInstance,
 * which passes it to the instance. Transforms are row-vector products, so a local frame stands to
 * the left of the frame that carries it.
 */
#include "game/cameras/cinematic_rig_pose.h"

#include <cstring>

#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_maths.h"
#include "engine/animation/anim_scheduler.h"
#include "engine/model/model_skeleton.h"

namespace {

// Only the w components change: 0 for the three axes and 1 for the translation, whatever the
// source matrix held there.
void ClearFourthColumn(oMatrix44* m) {
  m->rows[0] = oVector4(m->rows[0].x(), m->rows[0].y(), m->rows[0].z(), 0.0f);
  m->rows[1] = oVector4(m->rows[1].x(), m->rows[1].y(), m->rows[1].z(), 0.0f);
  m->rows[2] = oVector4(m->rows[2].x(), m->rows[2].y(), m->rows[2].z(), 0.0f);
  m->translation = oVector4(m->translation.x(), m->translation.y(), m->translation.z(), 1.0f);
}

oMatrix44 FromFloats(const float* m) {
  oMatrix44 out;
  out.rows[0] = oVector4(m[0], m[1], m[2], m[3]);
  out.rows[1] = oVector4(m[4], m[5], m[6], m[7]);
  out.rows[2] = oVector4(m[8], m[9], m[10], m[11]);
  out.translation = oVector4(m[12], m[13], m[14], m[15]);
  return out;
}

}  // namespace

// Any earlier instance goes first, so a repeated call does not leak it. The skeleton is stored
// only once the instance exists; after a failure PointCount is 0 and point queries find nothing.
bool CinematicRigPose::Create(const omModelSkeleton* skeleton, bool evaluateScales) {
  Destroy();
  if (skeleton == nullptr) return false;
  instance_ = omAnimInstance::Create(skeleton, true, evaluateScales);
  if (instance_ == nullptr) return false;
  skeleton_ = skeleton;
  BoneMask::Make(skeleton->NodeCount(), false, &mask_);
  instance_->SetFrameBones(mask_);
  return true;
}

void CinematicRigPose::Destroy() {
  // The frame's animation jobs may still be working on the instance.
  if (instance_ != nullptr) {
    if (omAnimScheduler* scheduler = omAnimCurrentScheduler()) scheduler->WaitAll();
  }
  omAnimInstance::Destroy(instance_);
  instance_ = nullptr;
  skeleton_ = nullptr;
  maskReady_ = false;
}

uint32_t CinematicRigPose::PointCount() const { return skeleton_ != nullptr ? skeleton_->NodeCount() : 0; }

uint8_t CinematicRigPose::FindPoint(const char* name) const {
  if (skeleton_ == nullptr || name == nullptr) return kNoPoint;
  const uint32_t index = skeleton_->FindByName(name);
  // An index at or past the count is taken as a miss, so callers have one value to test.
  return index < PointCount() ? static_cast<uint8_t>(index) : kNoPoint;
}

uint8_t CinematicRigPose::FindPointBySymbol(uint16_t symbol) const {
  if (skeleton_ == nullptr || symbol == 0) return kNoPoint;
  const uint32_t index = skeleton_->Find(symbol);
  return index < PointCount() ? static_cast<uint8_t>(index) : kNoPoint;
}

// An index out of range marks nothing and still answers true. In a chain 0-1-2 whose root has
// parent 255, marking 2 sets 2, 1 and 0, then 255 fails the range check.
bool CinematicRigPose::MarkPoint(uint8_t index) {
  const uint8_t* parents = skeleton_ != nullptr ? skeleton_->Parents() : nullptr;
  // Parents come before their children, so the walk up always ends; the
  // count bounds it on a skeleton that breaks that rule.
  for (uint32_t steps = 0; index < PointCount() && steps < PointCount(); ++steps) {
    mask_.Set(index);
    if (parents == nullptr) break;
    index = parents[index];
  }
  return true;
}

void CinematicRigPose::ResetMask() {
  BoneMask::Make(PointCount(), false, &mask_);
  maskReady_ = false;
}

void CinematicRigPose::HandMaskToInstance() {
  if (instance_ != nullptr) instance_->SetFrameBones(mask_);
  maskReady_ = true;
}

// Needs a skeleton; PointModelTransform's range check ensures one, since the count is 0 without
// it.
oMatrix44 CinematicRigPose::BindModelTransform(uint8_t index) const {
  const float* bind = skeleton_->BindPose();
  const uint8_t* parents = skeleton_->Parents();
  omAnimMatrix model = omAnimMatrix::Identity();
  if (bind == nullptr) return oMatrix44::Identity();
  // Local frames from the point up to the root, each carried by its parent.
  for (uint32_t steps = 0; index < PointCount() && steps < PointCount(); ++steps) {
    // Eight floats a point: translation in 0 to 2, rotation in 4 to 7. Point 2 starts at float 16.
    const float* record = bind + 8 * index;
    const omAnimQuat rotation{record[4], record[5], record[6], record[7]};
    model = omAnimMatrixMultiply(model, omAnimRigidMatrix(rotation, record[0], record[1], record[2]));
    if (parents == nullptr) break;
    index = parents[index];
  }
  return FromFloats(&model.m[0][0]);
}

void CinematicRigPose::PointModelTransform(uint8_t index, oMatrix44* out) const {
  if (index >= PointCount()) {
    *out = oMatrix44::Identity();
    return;
  }
  // An instance that has not yet produced a pose has no bone matrices to read, so the bind pose
  // stands in.
  if (instance_ == nullptr || (instance_->stateFlags & omAnimInstance::kFrontHoldsPose) == 0) {
    *out = BindModelTransform(index);
    return;
  }
  float m[16];
  instance_->GetBoneMatrix(m, index);
  *out = FromFloats(m);
}

void CinematicRigPose::PointTransform(uint8_t index, oMatrix44* out) const {
  PointModelTransform(index, out);
  ClearFourthColumn(out);
}

void CinematicRigPose::PointWorldTransform(uint8_t index, oMatrix44* out) const {
  oMatrix44 model;
  PointModelTransform(index, &model);
  *out = RowProduct(model, world_);
}

void CinematicRigPose::RigTransform(oMatrix44* out) const {
  *out = world_;
  ClearFourthColumn(out);
}
