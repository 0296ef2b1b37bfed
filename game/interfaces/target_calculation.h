// Target calculation as the cameras use it: an object's target-calculation
// service answers a target state, which tracks an object (its transform
// and velocity) or a named rig point of one; a TargetCalcRef keeps the
// object and its state together. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "src/core/maths/matrix.h"

class ITargetState {
 public:
  // Tracks the object (empty: nothing).
  virtual void SetTargetObject(const GameObjectHandle& object) = 0;
  // Tracks the object's rig point of that name.
  virtual void SetTargetPoint(const GameObjectHandle& object, const char* pointName) = 0;
  // The object tracked (empty when none).
  virtual GameObjectHandle GetTargetObject() const = 0;
  // Brings the cached transforms of the target up to date: its world
  // transform and its local transform (identity and false without a
  // target).
  virtual bool GetTargetTransforms(oMatrix44* world, oMatrix44* local) {
    *world = oMatrix44::Identity();
    *local = oMatrix44::Identity();
    return false;
  }
  // The target's linear velocity (m/s, world axes); zero and false without
  // a target.
  virtual bool GetTargetVelocity(oVector4* out) {
    *out = oVector4::Zero();
    return false;
  }
  // Tracks a world transform held relative to the object, so that the
  // state follows the object as it moves (nothing for a state that tracks
  // only objects and rig points).
  virtual void SetWorldTarget(const GameObjectHandle& object, const oMatrix44& world) {
    (void)object;
    (void)world;
  }

 protected:
  ~ITargetState() = default;
};

class ITargetCalculation {
 public:
  static constexpr const char* kInterfaceName = "ITargetCalculation";
  // The target state of that index (0 the first); null when there is none.
  virtual ITargetState* GetTargetState(uint32_t index) = 0;

 protected:
  ~ITargetCalculation() = default;
};

// A tracked reference: the object whose target calculation answered the
// state, and the state.
struct TargetCalcRef {
  GameObjectHandle object;
  ITargetState* state = nullptr;

  void Assign(const GameObjectHandle& owner, ITargetState* target) {
    object = owner;
    state = target;
  }
  void Release() {
    object.Reset();
    state = nullptr;
  }
};
