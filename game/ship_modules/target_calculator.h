// TargetCalculatorComponent: the four target slots of a ship that the
// cameras, the AI pilots and the modules share. A slot follows a point of a
// game object (the object itself, an offset from it, or a node of its
// kinematic rig) or a fixed point of the world, and keeps the point's world
// transform, velocity and angular velocity up to date: the transform pass
// (list 6) recomputes the point from the object's location, the velocity
// pass differentiates it over the frame step, and the rebase pass carries
// it through an origin shift of the world. The component knows every
// reference acquired through AcquireSlot and empties them all when it goes.
//
// Two activities write slots: TargetIsKRigBone makes a slot follow the
// node "<ship item name><suffix>" of the target's rig, and
// CalculateTargetFromTarget holds a pair of slots.
//
// Transforms are row-vector transforms (a point p maps to p x R + t).
// Game thread.
#pragma once

#include <cstdint>
#include <unordered_set>

#include "engine/activities/activity.h"
#include "engine/objects/component_base.h"
#include "game/interfaces/target_calculation.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"

class ILocation;
struct KinematicOutput;

// One slot.
class TargetState final : public ITargetState {
 public:
  TargetState() { Clear(); }

  // Follows the object itself (identity local transform).
  void SetTargetObject(const GameObjectHandle& object) override;
  // Follows the object with a local transform, then recomputes.
  void SetTargetWithTransform(const GameObjectHandle& object, const oMatrix44& local);
  // The same from a translation and three rotation rows.
  void SetTargetWithOffset(const oVector4& translation, const GameObjectHandle& object, const oVector4 rotation[3]);
  // Follows the node of that name of the object's rig (the object itself
  // when its rig has no such node).
  void SetTargetNode(const GameObjectHandle& object, const char* nodeName);
  void SetTargetPoint(const GameObjectHandle& object, const char* pointName) override {
    SetTargetNode(object, pointName);
  }
  // Follows a world transform held relative to the object; with no object
  // yet, a fixed point of the world.
  void SetFromWorldTransform(const GameObjectHandle& object, const oMatrix44& world);
  void SetWorldTarget(const GameObjectHandle& object, const oMatrix44& world) override {
    SetFromWorldTransform(object, world);
  }

  GameObjectHandle GetTargetObject() const override { return target_; }
  bool GetTargetTransforms(oMatrix44* world, oMatrix44* local) override;
  bool GetTargetVelocity(oVector4* out) override;
  bool IsValid() const override { return valid_; }

  // The recomputation of the point from its object and node.
  void Recompute();
  // The velocity pass's step for this slot.
  void VelocityStep(float dt);
  // Carries the slot through an origin shift of the world.
  void Rebase(const oMatrix44& shift);
  // Empties the slot (no target, identity transforms, no motion).
  void Clear();

  const oMatrix44& WorldTransform() const { return world_; }
  const oMatrix44& LocalTransform() const { return local_; }
  const oVector4& Velocity() const { return velocity_; }
  const oVector4& AngularVelocity() const { return angularVelocity_; }
  const KinematicOutput* Node() const { return node_; }
  const ILocation* Location() const { return location_; }
  float LastStep() const { return lastStep_; }

 private:
  // The object's slot set-up when the object does not exist yet.
  void ClearForMissingObject();
  void QueryLocation();

  bool valid_ = false;
  GameObjectHandle target_;
  const ILocation* location_ = nullptr;
  oMatrix44 local_;
  oMatrix44 world_;
  oVector4 velocity_;
  oVector4 angularVelocity_;
  const KinematicOutput* node_ = nullptr;
  bool previousValid_ = false;
  GameObjectHandle previousTarget_;
  oMatrix44 previousWorld_;
  float lastStep_ = 0.0f;
};

// The rotation vector (axis times angle, the angle from 0 to 2 pi) of a
// rotation.
oVector4 TargetRotationVector(const oMatrix33& rotation);

class TargetCalculatorComponent final : public ComponentBase, public ITargetCalculation {
 public:
  static constexpr const char* kClassName = "TargetCalculatorComponent";
  static constexpr uint32_t kClassKey = 0x4FA25546u;
  static constexpr uint32_t kPoolSize = 32;
  static constexpr uint32_t kSlotCount = 4;
  // The transform pass's list, and the velocity pass's right after it, so
  // that a frame's velocities come from that frame's places.
  static constexpr int32_t kTransformListId = 6;
  static constexpr int32_t kVelocityListId = 7;

  TargetCalculatorComponent(GameObject* owner, const void* data);
  ~TargetCalculatorComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // ITargetCalculation.
  ITargetState* GetTargetState(uint32_t index) override { return GetSlot(index); }
  void AcquireSlot(TargetCalcRef& out, uint32_t index) override;
  void AddReferrer(TargetCalcRef* ref) override;
  void RemoveReferrer(TargetCalcRef* ref) override;

  // The slot of that index (null outside 0-3).
  TargetState* GetSlot(uint32_t index) { return index < kSlotCount ? &slots_[index] : nullptr; }
  size_t ReferrerCount() const { return referrers_.size(); }
  bool IsReferrer(const TargetCalcRef* ref) const { return referrers_.count(const_cast<TargetCalcRef*>(ref)) != 0; }

  // The passes.
  bool VelocityPass(float dt);
  bool TransformPass(float dt);
  bool RebasePass(const oMatrix44& shift);

  UpdateSlot velocitySlot_;
  UpdateSlot transformSlot_;
  UpdateSlot rebaseSlot_;

 private:
  TargetState slots_[kSlotCount];
  std::unordered_set<TargetCalcRef*> referrers_;
  bool subscribed_ = false;
};

// Makes a slot follow the node "<ship item name><suffix>" of its target's
// rig. Parameters: +4 the suffix text, +8 the result slot (a byte).
class TargetIsKRigBone final : public Activity {
 public:
  static constexpr const char* kClassName = "TargetIsKRigBone";
  static constexpr uint32_t kClassKey = 0x336A3039u;
  static constexpr uint32_t kPoolSize = 20;
  static constexpr int32_t kListId = 9;

  TargetIsKRigBone(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~TargetIsKRigBone() override;

  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;

  // One frame (never finishes).
  bool Update(float dt);
  const TargetCalcRef& Result() const { return result_; }
  const KinematicOutput* CachedNode() const { return node_; }
  // The node look-ups made so far.
  uint32_t Lookups() const { return lookups_; }

  UpdateSlot slot_;

 private:
  const char* suffix_ = nullptr;
  uint32_t slotIndex_ = 0;
  TargetCalcRef result_;
  GameObjectHandle cachedTarget_;
  const KinematicOutput* node_ = nullptr;
  uint32_t lookups_ = 0;
};

// Holds a pair of slots (the second parameter byte's first, then the
// first's) until it goes; its update finishes at once. Parameters: +4 and
// +5 the slots, +7 the update list, +8 an offset, +20 a rotation vector.
class CalculateTargetFromTarget final : public Activity {
 public:
  static constexpr const char* kClassName = "CalculateTargetFromTarget";
  static constexpr uint32_t kClassKey = 0xC61D1C35u;
  static constexpr uint32_t kPoolSize = 32;

  CalculateTargetFromTarget(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~CalculateTargetFromTarget() override;

  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  bool Update(float dt);

  const TargetCalcRef& First() const { return first_; }
  const TargetCalcRef& Second() const { return second_; }
  const oVector4& Offset() const { return offset_; }
  // The rotation of the rotation vector (identity for a vector of length
  // at most 1.1920929e-7).
  const oQuaternion& Rotation() const { return rotation_; }
  bool Finished() const { return finished_; }

  UpdateSlot slot_;

 private:
  TargetCalcRef first_;
  TargetCalcRef second_;
  oVector4 offset_;
  oQuaternion rotation_;
  bool finished_ = false;
};
