/*
 * Keeps the particle handles in lists and runs the passes that give them instances, state,
 * simulation time and views. A new handle enters the pending list of the creating thread, and the
 * passes see it only after CommitPending, called by ReleasePass, has moved it to the live list.
 * ApplyPass then creates the instance and applies the raised bits, AdvancePass and CollisionPass
 * use the time scale applied there, and SubmitPass offers unfinished instances to the views. The
 * pending lists have locks but the live list is walked without one, so the passes must not
 * overlap.
 */
#include "game/particles/location_particle_service.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "engine/objects/readiness_reporter.h"
#include "engine/particles/particle_effect_instance.h"
#include "engine/particles/particle_job_block.h"
#include "engine/particles/particle_manager.h"
#include "engine/particles/particle_system.h"
#include "src/core/jobs/job_masks.h"
#include "src/core/jobs/job_queue.h"

// ---- lists

void LocationParticleLists::AppendPending(Pending list, LocationParticle* handle) {
  PendingList& p = pending_[list == kRender ? 1 : 0];
  std::lock_guard<std::mutex> guard(p.lock);
  p.handles.push_back(handle);
}

void LocationParticleLists::CommitPending() {
  for (PendingList& p : pending_) {
    std::list<LocationParticle*> taken;
    {
      std::lock_guard<std::mutex> guard(p.lock);
      // The swap keeps the lock short: registering with the rules happens after it is released, so
      // creating threads do not wait for that work.
      taken.swap(p.handles);
    }
    for (LocationParticle* h : taken) {
      if (rules != nullptr) rules->Register(h);
    }
    live.splice(live.end(), taken);
  }
}

bool LocationParticleLists::Remove(LocationParticle* handle) {
  auto found = std::find(live.begin(), live.end(), handle);
  if (found != live.end()) {
    live.erase(found);
    Forget(handle);
    return true;
  }
  for (PendingList& p : pending_) {
    bool removed = false;
    {
      std::lock_guard<std::mutex> guard(p.lock);
      auto it = std::find(p.handles.begin(), p.handles.end(), handle);
      if (it != p.handles.end()) {
        p.handles.erase(it);
        removed = true;
      }
    }
    if (removed) {
      // Forget runs after the list's lock has been released. The handle itself is only unlinked,
      // not destroyed, which lets TransferHandle pass it on.
      Forget(handle);
      return true;
    }
  }
  return false;
}

uint32_t LocationParticleLists::PendingCount() const {
  uint32_t n = 0;
  for (const PendingList& p : pending_) {
    std::lock_guard<std::mutex> guard(p.lock);
    n += static_cast<uint32_t>(p.handles.size());
  }
  return n;
}

uint32_t LocationParticleLists::Count() const { return static_cast<uint32_t>(live.size()) + PendingCount(); }

void LocationParticleLists::DestroyHandle(LocationParticle* handle) { handle->Destroy(); }

// ---- service

int LocationParticleService::ClassifyJobThread() {
  if (IsRunLoopThread()) return 0;
  if (IsRenderThread()) return 1;
  return -1;
}

LocationParticleService::LocationParticleService(ThreadClassifier classify) : classify_(classify) {}

LocationParticleService::~LocationParticleService() {
  // Pending handles are moved over first so they are destroyed too. Holder counts are not looked
  // at here, so holders must have let go before the service is destroyed.
  lists_.CommitPending();
  lists_.DestroyWhere([](LocationParticle*) { return true; });
}

// Without a classifier no thread has a pending list, and CreateHandle then returns null.
int LocationParticleService::PendingListOfThread() const { return classify_ != nullptr ? classify_() : -1; }

LocationParticle* LocationParticleService::CreateHandle(const char* effectName, const char* ownerTag) {
  (void)ownerTag;
  const int list = PendingListOfThread();
  if (list < 0) return nullptr;
  auto* handle = new LocationParticle(effectName);
  // Counted before the handle enters a list: once listed without a holder, it could be destroyed
  // by IsReadyToRelease before the caller received it.
  handle->AddHolder();
  lists_.AppendPending(list == 1 ? LocationParticleLists::kRender : LocationParticleLists::kRunLoop, handle);
  return handle;
}

bool LocationParticleService::IsEffectAvailable(const char* effectName) const {
  return effectName != nullptr && effectName[0] != '\0' && Particles::FindEffect(context_, effectName) != nullptr;
}

void LocationParticleService::TransferHandle(LocationParticle* handle, ILocationParticles* other) {
  if (handle == nullptr || other == nullptr || other == this) return;
  if (lists_.Remove(handle)) other->AdoptHandle(handle);
}

void LocationParticleService::AdoptHandle(LocationParticle* handle) {
  if (handle == nullptr) return;
  const int list = PendingListOfThread();
  if (list < 0) return;
  lists_.AppendPending(list == 1 ? LocationParticleLists::kRender : LocationParticleLists::kRunLoop, handle);
  // A handle that arrives with a running instance keeps it; only the shared lighting is switched
  // to this service's.
  if (handle->instance != nullptr) handle->instance->SetSharedObjects(lighting_);
}

void LocationParticleService::SetPartTags(std::vector<oStringA> tags) {
  partTags_ = std::move(tags);
  for (LocationParticle* h : lists_.live) {
    if (h->instance != nullptr) ApplyPartFilter(h->instance, partTags_);
  }
}

// Switches emitters by the part of their name before the '!'. The compare length n always comes
// out as j, because the name is longer than its own prefix. For "fire!smoke" j is 4: the tags
// "fire" and "FIREBALL" match, "fir" does not. With no tags every such emitter spawns, and names
// without a '!' are left alone.
void LocationParticleService::ApplyPartFilter(ParticleEffectInstance* instance, const std::vector<oStringA>& tags) {
  for (uint32_t e = 0; e < instance->emitterCount; ++e) {
    EmitterState& emitter = instance->emitters[e];
    const char* name = emitter.desc != nullptr ? emitter.desc->name.Get() : nullptr;
    if (name == nullptr) continue;
    const char* bang = std::strchr(name, '!');
    if (bang == nullptr) continue;
    const size_t j = static_cast<size_t>(bang - name);
    bool on = tags.empty();
    const size_t nameLength = std::strlen(name);
    for (size_t t = 0; t < tags.size() && !on; ++t) {
      const char* tag = tags[t].Text();
      const size_t n = std::min(std::max(std::strlen(tag), nameLength), j);
      on = strncasecmp(tag, name, n) == 0;
    }
    emitter.spawning = on ? 1 : 0;
  }
}

void LocationParticleService::SetParticleManager(ParticleManager* manager) {
  if (manager == manager_) return;
  manager_ = manager;
  for (LocationParticle* h : lists_.live) {
    if (h->instance == nullptr) continue;
    h->ReleaseInstance();
    // ApplyPass cleared this when it made the old instance, so it has to be set again for a
    // replacement, which then needs the full state. The old instance went back to the manager
    // stored in it, not to the new one.
    h->wantsInstance = true;
    h->Raise(LocationParticle::kAllState);
  }
}

bool LocationParticleService::CreateInstance(LocationParticle* handle) {
  if (manager_ == nullptr) return false;
  const ParticleEffectHeader* effect = Particles::FindEffect(context_, handle->effectName.Text());
  if (effect == nullptr) return false;
  auto* instance = new ParticleEffectInstance(manager_, effect, nullptr, nullptr, context_);
  instance->SetSharedObjects(lighting_);
  ApplyPartFilter(instance, partTags_);
  handle->instancesCreated = static_cast<uint16_t>(handle->instancesCreated + 1);
  handle->instance = instance;
  return true;
}

void LocationParticleService::ReleasePass() {
  lists_.CommitPending();
  lists_.DestroyWhere([](LocationParticle* h) {
    // A handle without holders stays until its effect has finished. One still waiting for its
    // instance also stays, so an effect that is created and let go at once still gets to play.
    if (h->Holders() != 0 || h->alive == 0) return false;
    if (h->instance != nullptr) return h->instance->IsFinished();
    return !h->wantsInstance;
  });
}

void LocationParticleService::ApplyPass() {
  for (LocationParticle* h : lists_.live) {
    if (h->wantsInstance && h->instance == nullptr) {
      CreateInstance(h);
      // Cleared even when creation failed, so an unknown effect name is looked up once per request
      // and not every frame. Such a handle is destroyed by ReleasePass once it has no holders.
      h->wantsInstance = false;
    }
    h->Apply();
  }
}

namespace {
// Records of one advance or collision reservation on the queue: 32 at the
// charge of one record (without a queue the work runs inline).
ParticleJobBlock LocationJobBlock(JobQueue* queue, uint32_t charge) {
  return ParticleJobBlock{queue, 32, 32 * charge, 32, 32 * charge};
}
}  // namespace

void LocationParticleService::AdvancePass(JobQueue* queue, float seconds) {
  if (!enabled || manager_ == nullptr) return;
  ParticleJobBlock reservation = LocationJobBlock(queue, ParticleJobBlock::ChargeOf(sizeof(ParticleAdvancePayload)));
  for (LocationParticle* h : lists_.live) {
    ParticleEffectInstance* i = h->instance;
    if (i == nullptr || i->IsFinished()) continue;
    // A step of 0.02 s at a time scale of 0.5 advances the effect by 0.01 s. All calls share the
    // one reservation, and the queue is published once after the loop.
    manager_->AdvanceInstance(i, seconds * h->appliedTimeScale[0], queue != nullptr ? &reservation : nullptr);
  }
  if (queue != nullptr) queue->Publish();
}

void LocationParticleService::CollisionPass(JobQueue* queue, float seconds) {
  if (!enabled || manager_ == nullptr) return;
  ParticleJobBlock reservation = LocationJobBlock(queue, ParticleJobBlock::kCollisionCharge);
  for (LocationParticle* h : lists_.live) {
    ParticleEffectInstance* i = h->instance;
    if (i == nullptr || i->IsFinished()) continue;
    // Scaled like the advance step, so collision covers the same span of time as the movement.
    manager_->QueueCollision(i, seconds * h->appliedTimeScale[0], queue != nullptr ? &reservation : nullptr);
  }
  if (queue != nullptr) queue->Publish();
}

void LocationParticleService::SubmitPass(const ParticleViewTarget* views, uint32_t count) {
  if (!enabled || manager_ == nullptr) return;
  for (uint32_t v = 0; v < count; ++v) {
    const ParticleViewTarget& view = views[v];
    // Only a view that has a record can be skipped as inactive; one without a record is always
    // submitted to.
    if (view.hasRecord && !view.active) continue;
    manager_->BeginSubmission();
    for (LocationParticle* h : lists_.live) {
      ParticleEffectInstance* i = h->instance;
      if (i == nullptr || i->IsFinished()) continue;
      const bool cull = h->culling != 0;
      if ((i->flags & ParticleInstanceFlags::kScreenSpace) != 0) {
        // Space mode 1 effects go only to views that take them, and then
        // outside the view's passes.
        if ((view.flags & 1u) != 0) i->SubmitToView(nullptr, 0, cull, cull);
        continue;
      }
      i->SubmitToView(view.scene, 0, cull, cull);
    }
  }
}

// Moves handles and instances into a shifted frame. Rows 0-2 are only rotated, the position is
// rotated and then offset: with no rotation and an offset of 100 on x, a handle at x = 5 ends at
// 105. No dirty bit is raised because the instance is moved directly by TransformBy.
void LocationParticleService::FrameShiftPass(const oMatrix44& shift) {
  float q[4];
  oQuaternion::FromMatrix(shift).Store(q);
  float m[4][4];
  for (int r = 0; r < 4; ++r) shift.Row(r).Store(m[r]);
  for (LocationParticle* h : lists_.live) {
    oMatrix44& t = h->transform;
    for (int r = 0; r < 3; ++r) t.rows[r] = shift.TransformVector(t.rows[r]);
    t.translation = shift.TransformVector(t.translation) + shift.translation;
    if (h->instance != nullptr) h->instance->TransformBy(q, m);
  }
}

void LocationParticleService::RestartPass(const char* effectName) {
  if (effectName == nullptr) return;
  for (LocationParticle* h : lists_.live) {
    const char* name = h->effectName.Text();
    if (name != nullptr && strcasecmp(name, effectName) == 0) {
      // For a handle with an instance the restart takes two ApplyPass runs: the first releases the
      // old instance and, as wantsInstance is set, raises the full state; the second creates the
      // new instance and applies it.
      h->Raise(LocationParticle::kRestart);
      h->wantsInstance = true;
    }
  }
}

bool LocationParticleService::IsReadyToRelease(ReadinessReporter& reporter) {
  lists_.CommitPending();
  // Unlike ReleasePass this does not wait for effects to finish: a handle without holders goes
  // even while its effect is running, so what is left is mainly handles still held.
  lists_.DestroyWhere([](LocationParticle* h) { return h->Holders() == 0 && h->alive != 0; });
  const uint32_t left = lists_.Count();
  if (left == 0) return true;
  return reporter.AppendFormat("%u location particle(s) are not ready to release", left);
}
