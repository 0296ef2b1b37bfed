// Bone drivers: the seven ways a rig part's matrix follows the rig's
// inputs or moves by itself. A driver belongs to one part of a rig model;
// every advance calls its callback with the frame time and the part's pose
// (three axis rows and the translation row), which it changes in place.
//
// Axes of the definitions: 0 "Forward" (row 2), 1 "Up" (row 1), 2 "Right"
// (row 0). Rotations turn the two other axis rows by the angle; a
// translation adds t times the axis row to the translation row. The input
// drivers write nothing while their input is within 1.1920929e-7 of 0.
// Game thread (the rig's advance).
#pragma once

#include <cstdint>
#include <memory>

#include "game/kinematics/krig_resource.h"
#include "src/core/maths/matrix.h"

class KinematicRigModel;
struct KinematicOutput;

// The callable a driver hands out: chosen once from its definition's axis.
struct KinematicBoneCallback {
  void (*call)(void* state, float dt, oMatrix44& pose) = nullptr;
  void* state = nullptr;

  void operator()(float dt, oMatrix44& pose) const { call(state, dt, pose); }
};

class KinematicBoneDriver {
 public:
  KinematicBoneDriver(KinematicRigModel& model, const KRigDriverDef& definition)
      : model_(&model), definition_(&definition) {}
  virtual ~KinematicBoneDriver() = default;
  virtual KinematicBoneCallback GetCallback() = 0;

  const KRigDriverDef& Definition() const { return *definition_; }

  // The driver of the definition's type; null for an unknown key.
  static std::unique_ptr<KinematicBoneDriver> Create(KinematicRigModel& model, const KRigDriverDef& definition);

 protected:
  KinematicRigModel* model_;
  const KRigDriverDef* definition_;
};

namespace kinematic_axis {
constexpr uint32_t kForward = 0;
constexpr uint32_t kUp = 1;
constexpr uint32_t kRight = 2;
// Turns the pose about the axis (any other value: Forward) by the angle.
void Rotate(uint32_t axis, float angle, oMatrix44& pose);
// Adds t times the axis row to the translation row.
void Translate(uint32_t axis, float t, oMatrix44& pose);
}  // namespace kinematic_axis
