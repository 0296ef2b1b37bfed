/*
 * Switches a group of particle handles, sounds and composite effects on and off together from one
 * float parameter. The constructor reads the record, Start subscribes the update and looks up the
 * parameter, and the first Update builds one entry per attach name. Later updates compare the
 * parameter with the two thresholds, act only when the state changes, and move whatever is on with
 * its node. Stop ends emission, drops the entries and bindings, and releases the composite effect.
 */
#include "game/particles/activities/conditional_particle_activity.h"

#include <limits>

#include "engine/objects/generic_param_table.h"
#include "game/audio/audio_object.h"
#include "game/effects/particle_target_link.h"
#include "game/particles/location_particles.h"

const UpdatePass<ConditionalParticleActivity, &ConditionalParticleActivity::slot_, float,
                 &ConditionalParticleActivity::Update>
    ConditionalParticleActivity::kPass;

ConditionalParticleActivity::ConditionalParticleActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : ParticleActivity(owner, block, words) {
  effectName_ = ReadText(0, "the effect name is not whole inside the data");
  soundBase_ = ReadText(1, "the sound base name is not whole inside the data");
  const uint32_t count = Param(4);
  const auto* names = ReadTable<Ptr32<const char>>(3, count, "the attach-name table leaves the data");
  for (uint32_t i = 0; names != nullptr && i < count; ++i) {
    attachNames_.push_back(ReadTextSlot(names[i].Offset(), "an attach-node name is not whole inside the data"));
  }
  firstScale_ = ParamFloat(5);
  conditionName_ = ReadText(6, "the condition name is missing or not whole inside the data", true);
  onThreshold_ = ParamFloat(7);
  offThreshold_ = ParamFloat(8);
  ReadBindings(9);
  SetRecordName(effectName_ != nullptr ? effectName_ : conditionName_);
  // The effect reference is given the address of description_, so that member has to outlive it;
  // being declared before effect_, it is destroyed after it.
  if (IsRecordValid() && ReadEffectDescription(Param(2), &description_)) effect_.emplace(owner, &description_);
}

ConditionalParticleActivity::~ConditionalParticleActivity() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

bool ConditionalParticleActivity::IsReadyToDestroy(ReadinessReporter& reporter) {
  return !effect_ || effect_->IsIdle() || reporter.AddStillReferenced();
}

void ConditionalParticleActivity::Start() {
  SubscriberSlot::SubscribeLocal(slot_, kPass);
  if (params_ != nullptr && conditionName_ != nullptr) condition_ = params_->GetOrInsertFloat(conditionName_);
}

void ConditionalParticleActivity::Stop() {
  // Looping effects end with their activity.
  for (Entry& e : entries_) {
    if (e.handle) e.handle->SetEmitting(false);
  }
  entries_.clear();
  bound_.clear();
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  if (effect_) effect_->StopAndRelease();
}

void ConditionalParticleActivity::SetUp() {
  for (const char* name : attachNames_) {
    Entry e;
    e.node = FindNode(name);
    if (effectName_ != nullptr && particles_ != nullptr) {
      e.handle = LocationParticleRef::Adopt(particles_->CreateHandle(effectName_, ""));
    }
    if (soundBase_ != nullptr) e.sound.Take(MakeSound(effectName_));
    if (e.handle) {
      MakeBindings(e.handle.Get(), 0.0f, &bound_);
      e.handle->SetFirstScale(firstScale_);
      if (e.node != nullptr) e.handle->SetTransform(NodeWorld(*e.node));
    }
    entries_.push_back(std::move(e));
  }
}

bool ConditionalParticleActivity::Update(float dt) {
  if (!setUp_) {
    SetUp();
    setUp_ = true;
  }
  // A missing parameter reads as NaN, which fails both comparisons below, so the current state is
  // kept.
  const float v = condition_ != nullptr ? *condition_ : std::numeric_limits<float>::quiet_NaN();
  // The two thresholds give hysteresis. With on at 0.6 and off at 0.4, a rise to 0.7 switches on,
  // a drop to 0.5 changes nothing, and only a value below 0.4 switches off.
  if (on_ && v < offThreshold_) {
    on_ = false;
    for (Entry& e : entries_) {
      if (e.handle) e.handle->SetEmitting(false);
      PostSound(e.sound.Get(), soundBase_, "_end");
      e.anchor.reset();
    }
  } else if (!on_ && v > onThreshold_) {
    on_ = true;
    for (Entry& e : entries_) {
      if (e.handle) {
        e.handle->SetEmitting(true);
        if (effect_ && effect_->Instance() != nullptr && effect_->IsRunning()) {
          EffectTargetLink* target =
              description_.launchWithTarget ? new ParticleElementLink(e.handle.Get(), "") : nullptr;
          e.anchor.reset(effect_->Trigger(AttachTransform(e.node), target));
        }
      }
      PostSound(e.sound.Get(), soundBase_, "_begin");
    }
  }
  if (on_) {
    // Runs after the switch above, so handles switched on in this update are moved to their nodes'
    // present place at once; while off they are not moved.
    for (Entry& e : entries_) {
      if (!e.handle || e.node == nullptr) continue;
      const oMatrix44 world = NodeWorld(*e.node);
      e.handle->SetTransform(world);
      if (e.anchor) e.anchor->matrix = world;
    }
    for (const auto& b : bound_) b->Evaluate(dt);
  }
  // Sounds follow their nodes in the off state too, so whatever the "_end" event plays still moves
  // with the attach point.
  for (Entry& e : entries_) {
    if (e.sound && e.node != nullptr) e.sound.Get()->SetPosition(NodeWorld(*e.node));
  }
  return false;
}
