// SwingingBodyComponent (key 0x44704230): one node of a cockpit module's
// rig hangs physically from the ship. When its location offers a physics
// world, the node's body becomes a dynamic body held to the ship's body by
// a limited hinge along the anchor-to-node axis and a spring between two
// points on that axis; while the ship moves the body is shaken by two sums
// of sines scaled by the ship's share of its top speed, and while the ship
// sits docked both ship bodies are held on the docking target's motion.
// Without a physics world the component does nothing and is ready at once.
//
// Definition words, in order: hanging node name, anchor node name (texts),
// a word it does not read, the hanging body's mass, spring stiffness (A)
// and damping (B), the hinge's limit-row impulse bound, the swing limit
// (radians, both ways), shake strength, shake frequency scale, spring rest
// length (C), and the distance of the spring's ship-side point along the
// axis.
//
// Passes: shake (list phase 1), pose record and docked hold on
// GamePhaseHubC with the frame step; re-pose (list phase 2) on
// ObjectFORShiftHub with the shift of the frame of reference.
//
// Game thread; the passes run in their hubs between the game thread's
// calls, outside the physics step.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "game/interfaces/cockpit_state.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_physics.h"
#include "game/physics/physics_system_interface.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/sine_wobble.h"

namespace oPhysics {
class HingeConstraint;
class SpringConstraint;
}  // namespace oPhysics

class SwingingBodyComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "SwingingBodyComponent";
  static constexpr uint32_t kClassKey = 0x44704230u;
  static constexpr uint32_t kPoolSize = 32;
  static constexpr int32_t kShakeList = 1;
  static constexpr int32_t kReposeList = 2;
  static constexpr float kHingeSoftness = 0.025f;
  static constexpr float kNearAnchor = 0.025f;
  static constexpr float kVelocityCap = 1000.0f;
  static constexpr float kSecondWobbleLead = 100.0f;
  static constexpr uint32_t kWaveCount = 9;
  static constexpr float kFrequencies[kWaveCount] = {0.44f, 1.0f, 2.56f, 1.465f, 1.91f, 3.11f, 5.23f, 7.34f, 10.0f};
  static constexpr float kAmplitudes[kWaveCount] = {0.1f, 0.2f, 0.4f, 0.6f, 1.0f, 0.6f, 0.4f, 0.2f, 0.1f};

  enum Word : uint32_t {
    kHangingNodeWord = 0,
    kAnchorNodeWord = 1,
    kMassWord = 3,
    kSpringStiffnessWord = 4,
    kSpringDampingWord = 5,
    kHingeParameterWord = 6,
    kSwingLimitWord = 7,
    kShakeStrengthWord = 8,
    kShakeFrequencyWord = 9,
    kSpringRestWord = 10,
    kAnchorDistanceWord = 11,
  };

  SwingingBodyComponent(GameObject* owner, const void* data);
  ~SwingingBodyComponent() override;

  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // The passes (each answers false: the component stays on its list).
  bool Shake(float dt);
  bool RecordPose(float dt);
  // The shift's rotation (rows 0 to 2) turns the body's velocities; its
  // pose is rebuilt on the ship's body.
  bool Repose(const ForShiftMatrix& shift);
  bool HoldDocked(float dt);

  bool IsLive() const { return live_; }
  const oPhysics::HingeConstraint* Hinge() const { return hinge_; }
  const oPhysics::SpringConstraint* Spring() const { return spring_; }
  oPhysics::RigidBody* HangingBody() const { return body_; }
  oVector4 Axis() const { return axis_; }
  oVector4 SpeedScale() const { return speedScale_; }
  const SineWobble& FirstWobble() const { return wobbles_[0]; }
  const SineWobble& SecondWobble() const { return wobbles_[1]; }
  const oMatrix44& RelativePose() const { return relativePose_; }

  UpdateSlot shakeSlot_;
  UpdateSlot poseSlot_;
  UpdateSlot reposeSlot_;
  UpdateSlot dockedSlot_;

 private:
  bool GoLive();
  bool IsHeld() const;
  void DestroyConstraints();
  oPhysics::RigidBody* ShipBody() const;

  InterfaceRef<IPhysicsSystem> physics_;
  InterfaceRef<IKinematicRig> ownRig_;
  InterfaceRef<IKinematicRig> ownRigNodes_;
  InterfaceRef<IShipPhysics> shipPhysics_;
  InterfaceRef<IDriveProperties> drive_;
  InterfaceRef<ICockpit> cockpit_;
  InterfaceRef<IShipDocking> docking_;
  oPhysics::RigidBody* body_ = nullptr;
  const KinematicOutput* hangingNode_ = nullptr;
  oPhysics::HingeConstraint* hinge_ = nullptr;
  oPhysics::SpringConstraint* spring_ = nullptr;
  SineWobble wobbles_[2];
  oMatrix44 relativePose_ = oMatrix44::Identity();
  oVector4 speedScale_ = oVector4(0.0f, 1.0f, 1.0f, 1.0f);
  oVector4 axis_ = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  bool live_ = false;
};
