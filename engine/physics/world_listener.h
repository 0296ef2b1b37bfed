// The listener of a physics world: told of each phase of a step and of every
// change to the world's bodies and constraints. Step operations run on the
// stepping thread; ContactsReady runs with the world lock released, so it may
// change bodies. The body and constraint operations run on the thread that
// made the change. Arrays passed in are only valid during the call.
#pragma once

#include <cstdint>

namespace oPhysics {

class Body;
class Constraint;
class World;

struct StepInfo {
  World* world = nullptr;
  uint32_t substepIndex = 0;
  uint32_t substepCount = 0;
  float substepLength = 0.0f;  // seconds
  float frameTime = 0.0f;      // seconds
  float carryBefore = 0.0f;    // the world's carry before the step
};

class WorldListener {
 public:
  virtual ~WorldListener() = default;
  virtual void StepBegin(const StepInfo& step) = 0;
  virtual void SubstepBegin(const StepInfo& step) = 0;
  virtual void ContactsReady(const StepInfo& step) = 0;
  virtual void Solved(const StepInfo& step) = 0;
  virtual void SubstepEnd(const StepInfo& step) = 0;
  virtual void StepEnd(const StepInfo& step) = 0;
  virtual void BodiesAdded(Body* const* bodies, uint32_t count) = 0;
  virtual void BodiesRemoved(Body* const* bodies, uint32_t count) = 0;
  virtual void BodiesWoke(Body* const* bodies, uint32_t count) = 0;
  virtual void BodiesSlept(Body* const* bodies, uint32_t count) = 0;
  virtual void ConstraintsAdded(Constraint* const* constraints, uint32_t count) = 0;
  virtual void ConstraintsRemoved(Constraint* const* constraints, uint32_t count) = 0;
};

}  // namespace oPhysics
