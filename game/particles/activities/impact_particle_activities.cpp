/*
 * Shows hits on the owner as particle effects, in two activities that take events from the defence
 * system. One takes collision impacts, names the effect after the surface and leaves it where the
 * hit happened; the other takes damage events, chooses an effect by the amount and carries it
 * along with the owner. In both, Update first erases finished entries, which frees their places
 * under the limit, and then takes events until none is left. IsReadyToDestroy waits for the
 * composite effects alone.
 */
#include "game/particles/activities/impact_particle_activities.h"

#include <cfloat>
#include <cmath>

#include "engine/particles/particle_effect_instance.h"
#include "galaxy/systems/location_interface.h"
#include "game/effects/particle_target_link.h"
#include "game/interfaces/defence_system.h"
#include "game/particles/location_particles.h"

namespace impact_particles {
float Length3(const oVector4& v) {
  const float x = v.Lane(0), y = v.Lane(1), z = v.Lane(2);
  return std::sqrt(x * x + y * y + z * z);
}
}  // namespace impact_particles

// A handle without an instance that still wants one is waiting to begin and counts as unfinished,
// or its entry would be erased before the effect showed. A null handle counts as finished.
bool ParticleEntryFinished(const LocationParticle* handle) {
  if (handle == nullptr) return true;
  if (handle->instance != nullptr) return handle->instance->IsFinished();
  return !handle->wantsInstance;
}

// The rows go through as directions and the translation as a point, so the owner's position enters
// only once: with an unturned owner at (10, 0, 0), a local place of (0, 0, 2) becomes (10, 0, 2)
// and the rows stay as they are.
oMatrix44 OwnerWorld(const oMatrix44& local, const oMatrix44& owner) {
  oMatrix44 world;
  for (int r = 0; r < 3; ++r) world.rows[r] = owner.TransformVector(local.rows[r]);
  world.translation = owner.TransformPoint(local.translation);
  return world;
}

// ---- collision

const UpdatePass<CollisionParticleActivity, &CollisionParticleActivity::slot_, float,
                 &CollisionParticleActivity::Update>
    CollisionParticleActivity::kPass;

CollisionParticleActivity::CollisionParticleActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : ParticleActivity(owner, block, words) {
  limit_ = Param(0);
  baseName_ = ReadText(1, "the base effect name is missing or not whole inside the data", true);
  firstScale_ = ParamFloat(2);
  minimumSpeed_ = ParamFloat(4);
  SetRecordName(baseName_);
  if (ReadEffectDescription(Param(5), &description_) && IsRecordValid()) {
    effect_ = std::make_unique<EffectRef>(owner, &description_);
  }
  if (owner == nullptr) return;
  defence_ = owner->LookupInterface<IDefenceSystem>();
  location_ = owner->LookupInterface<ILocation>();
}

CollisionParticleActivity::~CollisionParticleActivity() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

void CollisionParticleActivity::Stop() {
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  if (effect_) effect_->StopAndRelease();
}

bool CollisionParticleActivity::IsReadyToDestroy(ReadinessReporter& reporter) {
  return !effect_ || effect_->IsIdle() || reporter.AddStillReferenced();
}

bool CollisionParticleActivity::Update(float) {
  std::erase_if(active_, [](const Entry& e) { return ParticleEntryFinished(e.handle.Get()); });
  if (defence_ == nullptr || location_ == nullptr || particles_ == nullptr) return false;
  oMatrix44 world = oMatrix44::Identity();
  oVector4 velocity = oVector4::Zero();
  location_->GetTransform(&world);
  location_->GetVelocity(&velocity);
  const oStringA base(baseName_);
  DefenceImpact impact;
  while (defence_->TakeImpact(&impact)) {
    // The impact has already been taken, so at the limit it is dropped, not kept for a later
    // update. A limit of 0 means no limit.
    if (limit_ != 0 && active_.size() >= limit_) continue;
    // The relative speed counts: an owner moving at 100 and an impact velocity of 20 the opposite
    // way give 120.
    if (impact_particles::Length3(velocity - impact.velocity) < minimumSpeed_) continue;
    // With base "spark" and surface "rock", "spark_rock" is tried first and "spark" second; if
    // neither is available, the impact shows nothing.
    oStringA name = base + oStringA("_") + impact.surface;
    if (!particles_->IsEffectAvailable(name.Text())) {
      if (!particles_->IsEffectAvailable(base.Text())) continue;
      name = base;
    }
    LocationParticle* h = particles_->CreateHandle(name.Text(), "CollisionParticleActivity");
    if (h == nullptr) continue;
    Entry& e = active_.emplace_back();
    e.handle = LocationParticleRef::Adopt(h);
    const oMatrix44 at = OwnerWorld(impact.local, world);
    h->SetTransform(at);
    h->SetFirstScale(firstScale_);
    h->SetEmitting(true);
    if (effect_ && effect_->Instance() != nullptr && effect_->IsRunning()) {
      EffectTargetLink* target = description_.launchWithTarget ? new ParticleElementLink(h, "") : nullptr;
      e.anchor.reset(effect_->Trigger(at, target));
    }
  }
  return false;
}

// ---- damage

const UpdatePass<DamageParticleActivity, &DamageParticleActivity::slot_, float, &DamageParticleActivity::Update>
    DamageParticleActivity::kPass;

DamageParticleActivity::DamageParticleActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : ParticleActivity(owner, block, words) {
  fullAmount_ = ParamFloat(0);
  limit_ = Param(1);
  const uint32_t count = Param(3);
  const auto* records = ReadTable<DamageEffectRecord>(2, count, "the effect table leaves the data");
  for (uint32_t i = 0; records != nullptr && i < count; ++i) {
    const char* name =
        ReadTextSlot(records[i].effectName.Offset(), "an effect name is missing or not whole inside the data", true);
    Choice c{name, records[i].firstScale, records[i].weight, records[i].minimumSpeed, nullptr, nullptr};
    EffectDescription d;
    if (ReadEffectDescription(records[i].effectDescription, &d)) c.description = std::make_unique<EffectDescription>(d);
    choices_.push_back(std::move(c));
  }
  if (!choices_.empty()) SetRecordName(choices_[0].name);
  // A second loop, so that IsRecordValid covers every entry of the table. Each reference points at
  // a description on the heap, which stays put when its Choice is moved.
  for (Choice& c : choices_) {
    if (c.description != nullptr && IsRecordValid()) c.effect = std::make_unique<EffectRef>(owner, c.description.get());
  }
  if (owner == nullptr) return;
  defence_ = owner->LookupInterface<IDefenceSystem>();
  location_ = owner->LookupInterface<ILocation>();
}

DamageParticleActivity::~DamageParticleActivity() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

void DamageParticleActivity::Stop() {
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  // Without updates nothing moves these effects along with the owner, so the ones still running
  // stop emitting.
  for (ActiveEntry& e : active_) {
    LocationParticle* h = e.handle.Get();
    if (h != nullptr && h->instance != nullptr && h->instance->stopped == 0) h->SetEmitting(false);
  }
  for (Choice& c : choices_) {
    if (c.effect) c.effect->StopAndRelease();
  }
}

bool DamageParticleActivity::IsReadyToDestroy(ReadinessReporter& reporter) {
  for (const Choice& c : choices_) {
    if (c.effect && !c.effect->IsIdle()) return reporter.AddStillReferenced();
  }
  return true;
}

// Makes no random draw: the amount's share of fullAmount_ is a position along the summed weights
// of the choices open at this speed, so larger amounts reach later choices. Weights 1, 3 and 2
// start at 0, 1 and 4; amount 30 of 60 gives 3 and picks the second. If the second needs more
// speed, the third starts at 1, the sum is 3, and the position 1.5 picks the third.
int32_t DamageParticleActivity::Pick(float amount, float speed) const {
  // A full-damage amount of 0 or less (or not a number) picks nothing.
  if (!(fullAmount_ > 0.0f)) return -1;
  std::vector<float> cumulative(choices_.size());
  float sum = 0.0f;
  for (size_t i = 0; i < choices_.size(); ++i) {
    if (choices_[i].minimumSpeed <= speed) {
      cumulative[i] = sum;
      sum += choices_[i].weight;
    } else {
      cumulative[i] = FLT_MAX;
    }
  }
  const float pick = sum * amount / fullAmount_;
  // A zero, negative or NaN amount, no choice open at this speed (sum 0) and a position that
  // reaches the sum all give -1.
  if (!(pick > FLT_EPSILON && pick < sum)) return -1;
  int32_t chosen = -1;
  for (size_t i = 0; i < choices_.size(); ++i) {
    // Starts never fall among the open choices, so the last match is the right one; a choice of
    // weight 0 loses to the open one after it.
    if (cumulative[i] <= pick) chosen = static_cast<int32_t>(i);
  }
  return chosen;
}

bool DamageParticleActivity::Update(float) {
  std::erase_if(active_, [](const ActiveEntry& e) { return ParticleEntryFinished(e.handle.Get()); });
  if (defence_ == nullptr || location_ == nullptr || particles_ == nullptr) return false;
  oMatrix44 world = oMatrix44::Identity();
  oVector4 velocity = oVector4::Zero();
  location_->GetTransform(&world);
  location_->GetVelocity(&velocity);
  // The stored local matrix is placed anew under the owner's current transform, for the particle
  // and the composite effect alike. The handle needs no null test, as the erase above has removed
  // entries without one.
  for (ActiveEntry& e : active_) {
    const oMatrix44 at = OwnerWorld(e.local, world);
    e.handle->SetTransform(at);
    if (e.anchor) e.anchor->matrix = at;
  }
  if (choices_.empty()) return false;
  const float speed = impact_particles::Length3(velocity);
  DefenceDamageEvent event;
  while (defence_->TakeDamageEvent(&event)) {
    if (limit_ != 0 && active_.size() >= limit_) continue;
    const int32_t chosen = Pick(event.amount, speed);
    if (chosen < 0) continue;
    const Choice& c = choices_[static_cast<size_t>(chosen)];
    LocationParticle* h = particles_->CreateHandle(c.name, "DamageParticleActivity");
    if (h == nullptr) continue;
    ActiveEntry entry;
    entry.handle = LocationParticleRef::Adopt(h);
    entry.local = event.local;
    const oMatrix44 at = OwnerWorld(event.local, world);
    h->SetTransform(at);
    h->SetFirstScale(c.firstScale);
    h->SetEmitting(true);
    if (c.effect && c.effect->Instance() != nullptr && c.effect->IsRunning()) {
      EffectTargetLink* target = c.description->launchWithTarget ? new ParticleElementLink(h, "") : nullptr;
      entry.anchor.reset(c.effect->Trigger(at, target));
    }
    active_.push_back(std::move(entry));
  }
  return false;
}
