#include "game/physics/physics_system.h"

#include <atomic>
#include <new>

#include "engine/objects/game_object.h"
#include "engine/physics/batched_ray_cast_probe.h"
#include "engine/physics/body.h"
#include "engine/physics/grid_broad_phase.h"
#include "engine/physics/world.h"
#include "game/physics/collision_handler.h"
#include "game/physics/physics_body_owner.h"
#include "src/core/diagnostics/report_channel.h"
#include "src/core/jobs/job_queue.h"
#include "src/core/jobs/job_system.h"
#include "src/core/platform/scoped_lock.h"

namespace {

// One system's frame, posted as a job by the update list's pass.
struct UpdatePayload {
  PhysicsSystem* system;
  float dt;
};

class UpdateJob final : public JobDescriptor {
 public:
  UpdateJob() : JobDescriptor("PhysicsSystem::Update", 0) {}
  void Run(void* payload) override {
    const auto* p = static_cast<const UpdatePayload*>(payload);
    p->system->Update(p->dt);
  }
};

UpdateJob gUpdateJob;
std::atomic<bool> gNoHubReported{false};

// The pass of the update list: every system's Update runs as a job of its
// own queue; the pass waits for them (running only those jobs itself) so
// that no system is torn down while it steps. A thread that is not a job
// thread, or a system without a queue, runs the update in place.
class UpdateListPass final : public UpdatePassInvoker {
 public:
  void Invoke(ComponentUpdateSystem& list, const void* argument) const override {
    list.CommitPendingAdds();
    const float dt = *static_cast<const float*>(argument);
    const bool jobThread = JobSystem::CurrentContext() != nullptr;
    oArray<std::pair<JobQueue*, uint32_t>> fences;
    const bool compact = list.Walk([&](SubscriberSlot* slot) {
      PhysicsSystem* system = SlotOwner<PhysicsSystem, &PhysicsSystem::updateSlot_>(slot);
      JobQueue* queue = jobThread ? system->UpdateQueue() : nullptr;
      void* record = queue != nullptr ? queue->Reserve(&gUpdateJob, sizeof(UpdatePayload), 0) : nullptr;
      if (record == nullptr) {
        system->Update(dt);
        return false;
      }
      new (record) UpdatePayload{system, dt};
      queue->PublishSized(sizeof(UpdatePayload));
      fences.Append({queue, queue->CloseBatch()});
      return false;
    });
    for (const auto& f : fences) f.first->WaitForFence(f.second, kJobWaitOwnJobsOnly);
    fences.Free();
    if (compact) list.Compact();
  }
};

const UpdateListPass kUpdatePass;
const UpdatePass<PhysicsSystem, &PhysicsSystem::flushSlot_, float, &PhysicsSystem::RunFlushOnly> kFlushPass;

}  // namespace

PhysicsSystem::PhysicsSystem(GameObject* owner, const void* data)
    : ComponentBase(owner, data),
      substepProvider_(hubs_.SubstepHub()),
      solvedProvider_(hubs_.SolvedHub()),
      stepProvider_(hubs_.StepHub()) {
  broadPhase_ = new (std::nothrow) oPhysics::GridBroadPhase(BroadPhaseCellSize());
  oPhysics::World::Params params;
  params.broadPhase = broadPhase_;
  world_ = new (std::nothrow) oPhysics::World(params);
  if (world_ != nullptr) {
    world_->SetListener(&hubs_);
    world_->contactListener = static_cast<oPhysics::ContactListener*>(this);
    world_->gravity = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  }
  requests_ = new (std::nothrow) oPhysics::PhysicsRequestQueue(world_);
  updateSlot_.hub = ServiceRef(UpdateHubInterfaceId());
  if (owner != nullptr) owner->ResolveInParents(updateSlot_.hub);
  if (JobSystem* jobs = JobSystem::Instance()) {
    updateQueue_ = jobs->CreateQueueNamed("PhysicsSystem", kUpdateQueueBytes, 0xFFFFFFFFu, 0);
  }
}

PhysicsSystem::~PhysicsSystem() {
  Unlist();
  if (updateQueue_ != nullptr) {
    if (JobSystem* jobs = JobSystem::Instance()) jobs->DestroyQueue(updateQueue_, 0);
    updateQueue_ = nullptr;
  }
  delete requests_;
  requests_ = nullptr;
  if (world_ != nullptr) {
    // Bodies belong to their components, which take them out before the
    // location goes; any left behind leave the world here so that none
    // keeps a pointer to it.
    world_->SetListener(nullptr);
    world_->contactListener = nullptr;
    oArray<oPhysics::Body*> left;
    for (oPhysics::Body* b = world_->FirstBody(); b != nullptr; b = world_->NextBody(b)) left.Append(b);
    if (left.Count() != 0) world_->RemoveBodies(left.Data(), left.Count());
    left.Free();
  }
  delete world_;
  world_ = nullptr;
  delete broadPhase_;
  broadPhase_ = nullptr;
}

InterfaceId PhysicsSystem::UpdateHubInterfaceId() { return InterfaceIdOf<SubscriberHub>(); }

int32_t PhysicsSystem::GetInterfaceId() const { return InterfaceIdFor<IPhysicsSystem>(); }

void PhysicsSystem::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IPhysicsSystem>(registry, this, clearing);
  RegisterInterface<IPhysicsSubstepHub>(registry, &substepProvider_, clearing);
  RegisterInterface<IPhysicsSolvedHub>(registry, &solvedProvider_, clearing);
  RegisterInterface<IPhysicsStepHub>(registry, &stepProvider_, clearing);
}

void PhysicsSystem::OnAttached() {
  settings_ = PhysicsSettings::FromBlock(Data(), DataBytes());
  if (listed_ != 0) return;
  if (SubscriberSlot::SubscribeFrameUpdate(flushSlot_, kFlushPass) != nullptr) listed_ = 1;
}

void PhysicsSystem::OnActivated() {
  if (listed_ == 1) SubscriberSlot::UnsubscribeFrameUpdate(flushSlot_, kFlushPass);
  listed_ = 0;
  updateCount_ = 0;
  if (SubscriberSlot::SubscribeLocal(updateSlot_, kUpdatePass) != nullptr) {
    listed_ = 2;
  } else if (!gNoHubReported.exchange(true)) {
    ReportToChannel(kReportWarning, static_cast<uint32_t>(-1),
                    oStringA("PhysicsSystem: no ancestor provides an update hub; the world is not stepped"), nullptr);
  }
}

void PhysicsSystem::OnDeactivated() {
  FlushRequests();
  if (listed_ == 2) SubscriberSlot::UnsubscribeLocal(updateSlot_, kUpdatePass);
  if (listed_ == 2) listed_ = 0;
  userFlag_ = false;
}

void PhysicsSystem::Unlist() {
  if (listed_ == 1) SubscriberSlot::UnsubscribeFrameUpdate(flushSlot_, kFlushPass);
  if (listed_ == 2) SubscriberSlot::UnsubscribeLocal(updateSlot_, kUpdatePass);
  listed_ = 0;
}

float PhysicsSystem::GetSteppedTime() const {
  return world_ != nullptr ? world_->SubstepLength() * static_cast<float>(world_->SubstepCount()) : 0.0f;
}

float PhysicsSystem::PredictSteppedTime(float dt) const {
  return settings_.PredictSteppedTime(world_ != nullptr ? world_->Carry() : 0.0f, dt);
}

void PhysicsSystem::QueueAddBodies(oPhysics::Body* const* bodies, uint32_t count) {
  if (requests_ != nullptr && bodies != nullptr) requests_->QueueAddBodies(bodies, count);
}
void PhysicsSystem::QueueRemoveBodies(oPhysics::Body* const* bodies, uint32_t count) {
  if (requests_ != nullptr && bodies != nullptr) requests_->QueueRemoveBodies(bodies, count);
}
void PhysicsSystem::QueueAddBodies(const oArray<oPhysics::Body*>& bodies) {
  QueueAddBodies(bodies.Data(), bodies.Count());
}
void PhysicsSystem::QueueRemoveBodies(const oArray<oPhysics::Body*>& bodies) {
  QueueRemoveBodies(bodies.Data(), bodies.Count());
}
void PhysicsSystem::QueueAddConstraints(oPhysics::Constraint* const* constraints, uint32_t count) {
  if (requests_ != nullptr && constraints != nullptr) requests_->QueueAddConstraints(constraints, count);
}
void PhysicsSystem::QueueRemoveConstraints(oPhysics::Constraint* const* constraints, uint32_t count) {
  if (requests_ != nullptr && constraints != nullptr) requests_->QueueRemoveConstraints(constraints, count);
}
void PhysicsSystem::QueueAddException(oPhysics::Body* body, oPhysics::Body* partner) {
  if (requests_ != nullptr) requests_->QueueAddException(body, partner);
}
void PhysicsSystem::QueueRemoveException(oPhysics::Body* body, oPhysics::Body* partner) {
  if (requests_ != nullptr) requests_->QueueRemoveException(body, partner);
}

void PhysicsSystem::QueueProbe(oPhysics::SceneQuery* query) {
  if (query == nullptr || world_ == nullptr) return;
  oScopedLock<oSpinLock> guard(probeLock_);
  // Once per update: a probe queued every frame by an owner whose world is
  // not updated never piles up. A query is in the pending list exactly
  // while its state says queued (queueing sets it, the probe job and
  // cancelling clear it).
  if (query->state == oPhysics::kQueryStateQueued) return;
  oPhysics::BatchedRayCastProbe::Queue(query, world_);
}

void PhysicsSystem::CancelProbe(oPhysics::SceneQuery* query) {
  if (query == nullptr || world_ == nullptr) return;
  {
    oScopedLock<oSpinLock> guard(probeLock_);
    if (world_->PendingProbes().Remove(query) != 0) query->state = oPhysics::kQueryStateIdle;
  }
  // Posted by the last update: it may still be running.
  oPhysics::BatchedRayCastProbe::WaitFence(oPhysics::World::ProbeFence(world_));
}

void PhysicsSystem::DispatchProbes() {
  if (world_ == nullptr) return;
  oScopedLock<oSpinLock> guard(probeLock_);
  if (world_->PendingProbes().Count() != 0) oPhysics::BatchedRayCastProbe::Dispatch(world_);
}

uint32_t PhysicsSystem::PendingProbeCount() const {
  if (world_ == nullptr) return 0;
  oScopedLock<oSpinLock> guard(probeLock_);
  return world_->PendingProbes().Count();
}

bool PhysicsSystem::DeleteBodyOnceRemoved(IPhysicsSystem* physics, oPhysics::Body* body) {
  if (body == nullptr) return false;
  if (auto* system = dynamic_cast<PhysicsSystem*>(physics); system != nullptr && body->GetWorld() != nullptr) {
    system->FlushRequests();
  }
  if (body->GetWorld() != nullptr) return false;
  delete body;
  return true;
}

void PhysicsSystem::FlushRequests() {
  if (requests_ == nullptr || world_ == nullptr) return;
  requests_->Flush(GetOwnerHandle().IsGoingLiveOrLater());
}

void PhysicsSystem::Update(float dt) {
  FlushRequests();
  DispatchProbes();
  lastSteppedTime_ = GetSteppedTime();
  substeps_ = 0;
  frameTime_ = dt;
  hubs_.ResetSubsteps();
  if (world_ != nullptr) world_->AdvanceStretched(dt, settings_.StepLength(), settings_.maxSubsteps);
  substeps_ = hubs_.Substeps();
  ++updateCount_;
  remainingTime_ = settings_.RemainingTime(dt, substeps_);
}

bool PhysicsSystem::RunFlushOnly(float) {
  FlushRequests();
  return false;
}

void PhysicsSystem::DispatchContact(oPhysics::Body* a, oPhysics::Body* b, oPhysics::Contact* contacts, uint32_t n,
                                    uint8_t* /*disable*/, uint8_t* disableAll, uint8_t* ignoreA, uint8_t* ignoreB) {
  struct Side {
    oPhysics::Body* self;
    oPhysics::Body* other;
    uint8_t* ignore;
  } sides[2] = {{a, b, ignoreA}, {b, a, ignoreB}};
  for (const Side& side : sides) {
    const GameObjectHandle object = PhysicsBodies::ObjectOf(side.self);
    if (!object.IsSet() || object.GetObject() == nullptr) continue;
    auto* handler = object.GetInterfacePlain<ICollisionHandler>();
    if (handler == nullptr) continue;
    if (handler->OnContact(side.other, contacts, n, side.ignore)) *disableAll = 1;
  }
}
