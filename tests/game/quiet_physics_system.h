// A physics system for tests that need one to be found: it steps nothing,
// queues nothing and has no world; each test overrides what it watches.
#pragma once

#include <cstdint>

#include "game/physics/physics_system_interface.h"

class QuietPhysicsSystem : public IPhysicsSystem {
 public:
  int32_t GetInterfaceId() const override { return 0; }
  void SetUserFlag(bool) override {}
  float GetSteppedTime() const override { return 0.0f; }
  float GetLastSteppedTime() const override { return 0.0f; }
  float PredictSteppedTime(float dt) const override { return dt; }
  oVector4 GetStepLength() const override { return oVector4::Zero(); }
  void QueueAddBodies(oPhysics::Body* const*, uint32_t) override {}
  void QueueRemoveBodies(oPhysics::Body* const*, uint32_t) override {}
  void QueueAddBodies(const oArray<oPhysics::Body*>&) override {}
  void QueueRemoveBodies(const oArray<oPhysics::Body*>&) override {}
  void QueueAddConstraints(oPhysics::Constraint* const*, uint32_t) override {}
  void QueueRemoveConstraints(oPhysics::Constraint* const*, uint32_t) override {}
  uint32_t GetUpdateCount() const override { return 0; }
  void QueueAddException(oPhysics::Body*, oPhysics::Body*) override {}
  void QueueRemoveException(oPhysics::Body*, oPhysics::Body*) override {}
  oPhysics::World* GetWorld() const override { return nullptr; }
};
