// PhysicsSystem: the game component that owns the physics world of one
// location and runs it once a frame. Made by its factory (class key
// 0xEE59E1F0, a pool of one) on the game thread.
//
// The world has zero gravity over a grid broad phase of 1000 m cells; its
// listener runs the three step hubs and its contact listener hands contact
// reports to each side's ICollisionHandler (DispatchContact). Components
// queue their changes through IPhysicsSystem (any job; the request lock),
// and FlushRequests applies them: additions once the owner object is going
// live, removals always. Queued batched probes (QueueProbe, each query at
// most once) are posted at the start of every update, after the flush; the
// step waits for them.
//
// Life: InitRT (hook 11) joins the flush-only list of the frame-update hub;
// activation (12) moves to the update list of the hub an ancestor provides
// (the SubscriberHub service found through the parents), where Update runs
// each frame as a job, and resets the update count; deactivation (14)
// flushes once, leaves the list and clears the user flag.
//
// Bad input: the settings are read from the template's data block at InitRT
// (until then, and without a block, the defaults hold) and checked by
// PhysicsSettings (bad values and short blocks reported once and replaced).
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/physics/contact_listener.h"
#include "engine/physics/physics_request_queue.h"
#include "game/physics/physics_settings.h"
#include "game/physics/physics_step_hubs.h"
#include "game/physics/physics_system_interface.h"
#include "src/core/platform/locks.h"

class JobQueue;

namespace oPhysics {
class GridBroadPhase;
}

class PhysicsSystem final : public ComponentBase, public IPhysicsSystem, private oPhysics::ContactListener {
 public:
  static constexpr const char* kClassName = "PhysicsSystem";
  static constexpr uint32_t kClassKey = 0xEE59E1F0u;
  static constexpr uint32_t kPoolElements = 1;
  // The ring of the update job's queue (a few records of one frame).
  static constexpr uint32_t kUpdateQueueBytes = 1024;
  static oVector4 BroadPhaseCellSize() { return oVector4(1000.0f, 1000.0f, 1000.0f, 0.0f); }

  PhysicsSystem(GameObject* owner, const void* data);
  ~PhysicsSystem() override;

  // Component hooks.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  // IPhysicsSystem.
  int32_t GetInterfaceId() const override;
  void SetUserFlag(bool value) override { userFlag_ = value; }
  float GetSteppedTime() const override;
  float GetLastSteppedTime() const override { return lastSteppedTime_; }
  float PredictSteppedTime(float dt) const override;
  oVector4 GetStepLength() const override { return oVector4(settings_.StepLength(), 1.0f, 1.0f, 1.0f); }
  void QueueAddBodies(oPhysics::Body* const* bodies, uint32_t count) override;
  void QueueRemoveBodies(oPhysics::Body* const* bodies, uint32_t count) override;
  void QueueAddBodies(const oArray<oPhysics::Body*>& bodies) override;
  void QueueRemoveBodies(const oArray<oPhysics::Body*>& bodies) override;
  void QueueAddConstraints(oPhysics::Constraint* const* constraints, uint32_t count) override;
  void QueueRemoveConstraints(oPhysics::Constraint* const* constraints, uint32_t count) override;
  uint32_t GetUpdateCount() const override { return updateCount_; }
  void QueueAddException(oPhysics::Body* body, oPhysics::Body* partner) override;
  void QueueRemoveException(oPhysics::Body* body, oPhysics::Body* partner) override;
  oPhysics::World* GetWorld() const override { return world_; }
  void QueueProbe(oPhysics::SceneQuery* query) override;
  void CancelProbe(oPhysics::SceneQuery* query) override;
  // Posts the queued probes (the update's first step after the flush, and
  // the location's pass after the step).
  void DispatchProbes() override;
  // Probes queued for the next update.
  uint32_t PendingProbeCount() const;

  // One frame: flush, step the world by dt (stretched fixed substeps),
  // count the update. Runs as a job of the update list.
  void Update(float dt);
  // Applies the queued changes (see above).
  void FlushRequests();
  // A body its owner is done with (null: nothing): a removal queued on the
  // system is applied first; a body some world still holds is left to it
  // rather than freed under it. Whether the body was freed.
  static bool DeleteBodyOnceRemoved(IPhysicsSystem* physics, oPhysics::Body* body);
  // The contact listener's operation: each side's object's
  // ICollisionHandler hears of the contacts with the other body.
  void DispatchContact(oPhysics::Body* a, oPhysics::Body* b, oPhysics::Contact* contacts, uint32_t n,
                       uint8_t disable[15], uint8_t* disableAll, uint8_t* ignoreA, uint8_t* ignoreB);

  const PhysicsSettings& Settings() const { return settings_; }
  const oPhysics::PhysicsRequestQueue& Requests() const { return *requests_; }
  PhysicsStepHubs& Hubs() { return hubs_; }
  uint32_t Substeps() const { return substeps_; }
  float FrameTime() const { return frameTime_; }
  float RemainingTime() const { return remainingTime_; }
  bool UserFlag() const { return userFlag_; }
  // Where the system is listed now: 0 nowhere, 1 flush-only, 2 update list.
  int ListedIn() const { return listed_; }

  // The interface id of the hub an ancestor provides for the update list.
  static InterfaceId UpdateHubInterfaceId();

  // The flush-only list's pass function.
  bool RunFlushOnly(float dt);
  // The queue the update job runs on (null without a job system).
  JobQueue* UpdateQueue() const { return updateQueue_; }

  UpdateSlot updateSlot_;
  SubscriberSlot flushSlot_;

 private:
  void ContactsFound(oPhysics::Body* a, oPhysics::Body* b, oPhysics::Contact* contacts, uint32_t count,
                     uint8_t disable[15], uint8_t* disableAll, uint8_t* ignoreA, uint8_t* ignoreB) override {
    DispatchContact(a, b, contacts, count, disable, disableAll, ignoreA, ignoreB);
  }
  void Unlist();

  PhysicsSettings settings_;
  oPhysics::GridBroadPhase* broadPhase_ = nullptr;
  oPhysics::World* world_ = nullptr;
  oPhysics::PhysicsRequestQueue* requests_ = nullptr;
  JobQueue* updateQueue_ = nullptr;
  // Serialises the world's pending probe list (queued from any job).
  mutable oSpinLock probeLock_;
  PhysicsStepHubs hubs_;
  IPhysicsSubstepHub substepProvider_;
  IPhysicsSolvedHub solvedProvider_;
  IPhysicsStepHub stepProvider_;
  int listed_ = 0;
  uint32_t substeps_ = 0;
  float frameTime_ = 0.0f;
  float remainingTime_ = 0.0f;
  float lastSteppedTime_ = 0.0f;
  bool userFlag_ = false;
  uint32_t updateCount_ = 0;
};
