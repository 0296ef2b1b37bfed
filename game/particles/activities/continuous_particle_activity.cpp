/*
 * Runs one randomly chosen variant of a particle effect, with its sound and optional composite
 * effect, at a single node. The constructor validates the whole record before it picks the
 * variant; Start finds the node and begins the sound, but the particle handle is only created by
 * the first Update through SetUp. From then on Update places the handle, evaluates bindings, runs
 * the on and off timers, and moves the sound and anchor. Stop ends the sound, releases the
 * composite effect and leaves the update list.
 */
#include "game/particles/activities/continuous_particle_activity.h"

#include <algorithm>
#include <cmath>

#include "engine/graphics/graphics_manager.h"
#include "game/audio/audio_object.h"
#include "game/effects/particle_target_link.h"
#include "game/particles/location_particles.h"
#include "src/core/serialisation/random.h"

const UpdatePass<ContinuousParticleActivity, &ContinuousParticleActivity::slot_, float,
                 &ContinuousParticleActivity::Update>
    ContinuousParticleActivity::kPass;

ContinuousParticleActivity::ContinuousParticleActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : ParticleActivity(owner, block, words) {
  attachName_ = ReadText(0, "the attach-node name is not whole inside the data");
  const uint32_t count = Param(2);
  // An empty table is refused because the draw below needs at least one variant: its upper bound
  // is count - 1.
  if (count == 0) Refuse("the record has no variants");
  const auto* variants = ReadTable<ContinuousParticleVariant>(1, count, "the variant table leaves the data");
  for (uint32_t i = 0; variants != nullptr && i < count; ++i) {
    const char* name =
        ReadTextSlot(variants[i].effectName.Offset(), "a variant's effect name is not whole inside the data");
    ReadTextSlot(variants[i].soundBase.Offset(), "a variant's sound base name is not whole inside the data");
    // Every variant is checked, not just the one that will run, so whether a record is accepted
    // does not depend on the random pick.
    EffectDescription checked;
    ReadEffectDescription(variants[i].effectDescription, &checked);
    if (i == 0) SetRecordName(name);
  }
  firstScale_ = ParamFloat(3);
  secondScale_ = ParamFloat(4);
  distanceMode_ = (Param(5) & 0xFFu) == 1;
  nearDistance_ = ParamFloat(6);
  farDistance_ = ParamFloat(7);
  nearValue_ = ParamFloat(8);
  farValue_ = ParamFloat(9);
  culling_ = (Param(10) & 0xFFu) == 1;
  intermittent_ = static_cast<int32_t>(Param(11)) == 1;
  onRange_[0] = ParamFloat(12);
  onRange_[1] = ParamFloat(13);
  offRange_[0] = ParamFloat(14);
  offRange_[1] = ParamFloat(15);
  ReadBindings(16);
  staticPlacement_ = (Param(18) & 0xFFFFu) == 1;
  // Nothing below may run on a refused record: variants can be null here, and variant_ then stays
  // at -1.
  if (!IsRecordValid()) return;
  // Both ends are included: three variants give an index from 0 to 2.
  variant_ = RandomIntRange(0, static_cast<int32_t>(count) - 1);
  effectName_ =
      variants[variant_].effectName.Offset() != 0 ? DataText(variants[variant_].effectName.Offset()) : nullptr;
  soundBase_ = variants[variant_].soundBase.Offset() != 0 ? DataText(variants[variant_].soundBase.Offset()) : nullptr;
  if (owner != nullptr) graphics_ = owner->LookupInterface<IGraphicsManager>();
  if (ReadEffectDescription(variants[variant_].effectDescription, &description_)) effect_.emplace(owner, &description_);
  SubscriberSlot::MoveToList(slot_, kPass, kUpdateList);
}

ContinuousParticleActivity::~ContinuousParticleActivity() {
  if (anchor_ != nullptr) anchor_->Release();
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
}

bool ContinuousParticleActivity::IsReadyToStart(ReadinessReporter& reporter) {
  if (!RigReady(reporter)) return false;
  if (!effect_) return true;
  // The same test guards the launch in SetUp. Waiting for it here keeps the composite effect from
  // being skipped there, since SetUp runs once and does not try the launch again.
  if (effect_->Instance() != nullptr && effect_->IsRunning()) return true;
  return reporter.AddStillReferenced();
}

bool ContinuousParticleActivity::IsReadyToDestroy(ReadinessReporter& reporter) {
  return !effect_ || effect_->IsIdle() || reporter.AddStillReferenced();
}

void ContinuousParticleActivity::Start() {
  SubscriberSlot::SubscribeLocal(slot_, kPass);
  node_ = FindNode(attachName_);
  if (soundBase_ != nullptr) {
    sound_.Take(MakeSound(effectName_));
    PostSound(sound_.Get(), soundBase_, "_begin");
  }
}

void ContinuousParticleActivity::Stop() {
  if (handle_ && on_) {
    handle_->SetEmitting(false);
    handle_.Reset();
  }
  bound_.clear();
  if (sound_) {
    PostSound(sound_.Get(), soundBase_, "_end");
    sound_.Reset();
  }
  if (effect_) effect_->StopAndRelease();
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
}

bool ContinuousParticleActivity::SetUp() {
  if (effectName_ == nullptr || particles_ == nullptr) return false;
  LocationParticle* h = particles_->CreateHandle(effectName_, "");
  if (h == nullptr) return false;
  handle_ = LocationParticleRef::Adopt(h);
  // Both periods are drawn up front, though the effect starts in its on period; the off period is
  // first used when that one ends.
  if (intermittent_) {
    offPeriod_ = RandomFloatRange(offRange_[0], offRange_[1]);
    onPeriod_ = RandomFloatRange(onRange_[0], onRange_[1]);
  }
  on_ = true;
  h->SetEmitting(true);
  if (firstScale_ != 1.0f) h->SetFirstScale(firstScale_);
  if (secondScale_ != 1.0f) h->SetSecondScale(secondScale_);
  if (!culling_) h->SetCullingFlag(0);
  MakeBindings(h, 0.0f, &bound_);
  if (effect_ && effect_->Instance() != nullptr && effect_->IsRunning()) {
    EffectTargetLink* target = description_.launchWithTarget ? new ParticleElementLink(h, "") : nullptr;
    EffectAnchor* anchor = effect_->Trigger(AttachTransform(node_), target);
    // Trigger's result is a reference this class must release, so an earlier anchor is let go
    // before the member is overwritten.
    if (anchor_ != nullptr) anchor_->Release();
    anchor_ = nullptr;
    // Launched at a node it follows the node; otherwise it stays where it
    // was launched.
    if (node_ != nullptr) {
      anchor_ = anchor;
    } else if (anchor != nullptr) {
      anchor->Release();
    }
  }
  return true;
}

void ContinuousParticleActivity::Place() { handle_->SetTransform(AttachTransform(node_)); }

bool ContinuousParticleActivity::Update(float dt) {
  if (!setUp_) {
    // setUp_ is still false on this path; returning true ends the updates, so the set-up is not
    // tried again every frame.
    if (!SetUp()) return true;
    setUp_ = true;
  }
  LocationParticle* h = handle_.Get();
  if (h == nullptr) return false;
  // A static placement is applied once, on the first update with a handle; otherwise the handle is
  // moved every update.
  if (!placed_ || !staticPlacement_) Place();
  placed_ = true;
  for (const auto& b : bound_) b->Evaluate(dt);
  if (intermittent_) {
    if (on_) {
      onTimer_ += dt;
      if (onTimer_ >= onPeriod_) {
        // The timer restarts from zero and any overshoot is dropped, so a period lasts at least
        // its drawn length, rounded up to whole updates.
        onTimer_ = 0.0f;
        h->SetEmitting(false);
        on_ = false;
        onPeriod_ = RandomFloatRange(onRange_[0], onRange_[1]);
      }
    } else {
      offTimer_ += dt;
      if (offTimer_ >= offPeriod_) {
        offTimer_ = 0.0f;
        h->SetEmitting(true);
        on_ = true;
        offPeriod_ = RandomFloatRange(offRange_[0], offRange_[1]);
      }
    }
  }
  if (AudioObject* sound = sound_.Get()) sound->SetPosition(AttachTransform(node_));
  if (anchor_ != nullptr) anchor_->matrix = AttachTransform(node_);
  if (distanceMode_) {
    oMatrix44 view = oMatrix44::Identity();
    if (graphics_ != nullptr) graphics_->GetViewMatrix(&view, 0);
    // The view matrix takes world to camera space, so the translation of its inverse is the
    // camera's world position. Without a graphics manager the identity puts the camera at the
    // origin.
    const oVector4 camera = view.Inverse().translation;
    const oVector4 offset = camera - AttachTransform(node_).translation;
    const float x = offset.Lane(0), y = offset.Lane(1), z = offset.Lane(2);
    const float d = std::sqrt(x * x + y * y + z * z);
    const float span = farDistance_ - nearDistance_;
    // Equal near and far distances would divide by zero, so they act as a step: the near value
    // below that distance, the far value from it on.
    float f = span != 0.0f ? (d - nearDistance_) / span : (d < nearDistance_ ? 0.0f : 1.0f);
    f = f > 0.0f ? std::min(f, 1.0f) : 0.0f;  // NaN counts as the near end
    // With near 10, far 110 and values 1 and 3, a distance of 60 gives f = 0.5 and a value of 2; a
    // record scale of 1.5 makes that 3.
    h->SetSecondScale((nearValue_ + f * (farValue_ - nearValue_)) * secondScale_);
  }
  return false;
}
