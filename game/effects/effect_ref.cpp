/*
 * Holds an effect instance made ahead of need, launches it, and pairs a shot's effect with its
 * particle trail. Each launch moves the ready instance out and asks the factory for the next one,
 * so creation is paid for after a launch and not during it. A launcher's Fire builds the trail,
 * wraps it in a target link, passes both to Trigger and returns a movable pair that owns the
 * anchor and the trail. Everything rests on plain counts: what is taken with one reference must be
 * released once.
 */
#include "game/effects/effect_ref.h"

#include <utility>

#include "engine/activities/activity_owner.h"
#include "game/effects/effect_factory.h"
#include "game/effects/particle_target_link.h"
#include "game/particles/location_particles.h"

EffectRef::EffectRef(IEffectFactory* factory, const EffectDescription* description)
    : factory_(factory), description_(description) {
  Recreate();
}

EffectRef::EffectRef(const IActivityOwner* owner, const EffectDescription* description)
    : EffectRef(owner != nullptr ? owner->LookupInterface<IEffectFactory>() : nullptr, description) {}

// The factory's instance arrives counted once. The swap adds this holder's own count before
// dropping the old instance, and the factory's count is released last, so the new instance never
// touches zero on the way. If the factory returns the instance already held, the swap is skipped
// and just the extra count goes. If it returns null, the old instance is still dropped and nothing
// is held.
void EffectRef::Recreate() {
  if (description_ == nullptr || description_->definitions == nullptr || factory_ == nullptr) return;
  ++recreating_;
  // The factory counts live instances in the count it is given; ours only
  // marks a creation under way, so it is not handed over (an instance
  // outliving its reference would write to it).
  EffectInstance* made = factory_->CreateInstance(description_->definitions, description_->count, description_->data,
                                                  description_->bytes, nullptr);
  if (made != instance_) {
    if (made != nullptr) made->AddRef();
    EffectInstance* old = instance_;
    instance_ = made;
    if (old != nullptr) old->Release();
  }
  if (made != nullptr) made->Release();  // the factory's reference
  --recreating_;
  if (instance_ != nullptr) instance_->IsPrepared();
}

EffectAnchor* EffectRef::Trigger(const oMatrix44& transform, EffectTargetLink* target) {
  if (description_ == nullptr || !description_->launchWithTarget) {
    delete target;
    target = nullptr;
  }
  if (instance_ == nullptr) {
    delete target;
    return nullptr;
  }
  // From here the link belongs to the launched instance. The release below gives up this
  // reference's hold, and the factory keeps the instance until its activities have wound down.
  EffectAnchor* anchor = instance_->Launch(transform, target);
  Release();
  Recreate();
  return anchor;
}

bool EffectRef::IsRunning() const {
  if (instance_ == nullptr) return false;
  // Polling has a purpose: IsPrepared may find a definition that was not there when the instance
  // was made.
  instance_->IsPrepared();
  return instance_->IsReady();
}

void EffectRef::Release() {
  if (instance_ == nullptr) return;
  EffectInstance* i = instance_;
  instance_ = nullptr;
  i->Release();
}

// The description goes first, so a later Recreate returns at its first test.
void EffectRef::StopAndRelease() {
  description_ = nullptr;
  if (instance_ != nullptr) instance_->Stop();
  Release();
}

ShotEffectPair& ShotEffectPair::operator=(ShotEffectPair&& other) noexcept {
  if (this != &other) {
    Release();
    anchor_ = std::exchange(other.anchor_, nullptr);
    trail_ = std::move(other.trail_);
  }
  return *this;
}

void ShotEffectPair::SetTransform(const oMatrix44& transform, const oVector4& velocity) {
  if (LocationParticle* t = trail_.Get()) {
    t->SetTransform(transform);
    t->SetVelocity(velocity);
  }
  if (anchor_ != nullptr) anchor_->matrix = transform;
}

void ShotEffectPair::Release() {
  if (LocationParticle* t = trail_.Get()) t->SetEmitting(false);
  trail_.Reset();
  // The member is emptied before the release, so a second call, such as the destructor's, finds
  // nothing to let go.
  if (anchor_ != nullptr) std::exchange(anchor_, nullptr)->Release();
}

ShotEffectLauncher::ShotEffectLauncher(ILocationParticles* particles, IEffectFactory* factory,
                                       const EffectDescription* description, const char* trailEffectName)
    : particles_(particles),
      trailName_(trailEffectName != nullptr ? trailEffectName : ""),
      shot_(factory, description) {}

ShotEffectLauncher::ShotEffectLauncher(const IActivityOwner* owner, const EffectDescription* description,
                                       const char* trailEffectName)
    : ShotEffectLauncher(owner != nullptr ? owner->LookupInterface<ILocationParticles>() : nullptr,
                         owner != nullptr ? owner->LookupInterface<IEffectFactory>() : nullptr, description,
                         trailEffectName) {}

ShotEffectPair ShotEffectLauncher::Fire(const oMatrix44& transform) {
  LocationParticleRef trail;
  if (!trailName_.IsEmpty() && particles_ != nullptr) {
    trail = LocationParticleRef::Adopt(particles_->CreateHandle(trailName_.Text(), kTrailTag));
    if (trail) trail->SetEmitting(true);
  }
  // The link takes the raw particle pointer before the trail reference is moved into the returned
  // pair.
  EffectTargetLink* target = trail ? new ParticleElementLink(trail.Get(), "") : nullptr;
  EffectAnchor* anchor = shot_.Trigger(transform, target);
  return ShotEffectPair(anchor, std::move(trail));
}
