// Target calculation as the cameras, the AI pilots and the modules use it:
// an object's target-calculation service answers a target state, which
// tracks an object (its transform and velocity) or a named rig point of
// one; a TargetCalcRef keeps the object and its state together. A
// reference acquired through AcquireSlot is known to its calculator, which
// empties it (no calculator, no state) when the calculator goes, so a
// holder never reads a state that is gone. Game thread.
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
  // True while the state holds a target (an object, or a fixed point).
  virtual bool IsValid() const { return GetTargetObject().IsSet(); }

 protected:
  ~ITargetState() = default;
};

struct TargetCalcRef;

class ITargetCalculation {
 public:
  static constexpr const char* kInterfaceName = "ITargetCalculation";
  // The target state of that index (0 the first); null when there is none.
  virtual ITargetState* GetTargetState(uint32_t index) = 0;
  // Fills `out` with this calculator and its state `index` and makes the
  // reference known to the calculator (a calculator that keeps no list of
  // references only fills it).
  virtual void AcquireSlot(TargetCalcRef& out, uint32_t index);
  // The calculator's list of the references that point at it.
  virtual void AddReferrer(TargetCalcRef* ref) { (void)ref; }
  virtual void RemoveReferrer(TargetCalcRef* ref) { (void)ref; }

 protected:
  ~ITargetCalculation() = default;
};

// A tracked reference: the object whose target calculation answered the
// state, the calculator (set when the reference was acquired through it)
// and the state. A copy is known to the calculator as well; a reference
// leaves the calculator's list when it is released, reassigned or
// destroyed.
struct TargetCalcRef {
  GameObjectHandle object;
  ITargetCalculation* calculator = nullptr;
  ITargetState* state = nullptr;

  TargetCalcRef() = default;
  TargetCalcRef(const TargetCalcRef& other) { Assign(other); }
  TargetCalcRef& operator=(const TargetCalcRef& other) {
    if (this != &other) Assign(other);
    return *this;
  }
  ~TargetCalcRef() { Leave(); }

  void Assign(const GameObjectHandle& owner, ITargetState* target) {
    Leave();
    calculator = nullptr;
    object = owner;
    state = target;
  }
  // Takes the other reference's calculator, object and state and joins
  // that calculator's list.
  void Assign(const TargetCalcRef& other) {
    if (this == &other) return;
    Leave();
    object = other.object;
    calculator = other.calculator;
    state = other.state;
    if (calculator != nullptr) calculator->AddReferrer(this);
  }
  void Release() {
    Leave();
    calculator = nullptr;
    object.Reset();
    state = nullptr;
  }
  // What the calculator does to its references when it goes.
  void Empty() {
    calculator = nullptr;
    state = nullptr;
  }

 private:
  void Leave() {
    if (calculator != nullptr) calculator->RemoveReferrer(this);
  }
};

inline void ITargetCalculation::AcquireSlot(TargetCalcRef& out, uint32_t index) {
  TargetCalcRef acquired;
  acquired.calculator = this;
  acquired.state = GetTargetState(index);
  out.Assign(acquired);
  // The temporary was never entered in the list: it only leaves the
  // reference it filled.
  acquired.calculator = nullptr;
}
