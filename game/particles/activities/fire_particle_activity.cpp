/*
 * Turns a record into waves of short effects at one rig node. The constructor reads the record,
 * Start looks up the trigger and the node, and Update first decides whether a wave is due and then
 * runs the entry pass, so a wave can launch its first entry in the update that queued it. FireWave
 * only queues entries with delays; EntryPass launches them, moves them with the node and erases
 * the finished ones. Both work on entries_, timed by waveClock_.
 */
#include "game/particles/activities/fire_particle_activity.h"

#include "engine/objects/generic_param_table.h"
#include "engine/particles/particle_effect_instance.h"
#include "game/effects/particle_target_link.h"
#include "game/particles/location_particles.h"
#include "src/core/serialisation/random.h"

const UpdatePass<FireParticleActivity, &FireParticleActivity::slot_, float, &FireParticleActivity::Update>
    FireParticleActivity::kPass;

FireParticleActivity::FireParticleActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : ParticleActivity(owner, block, words) {
  attachName_ = ReadText(0, "the attach-node name is not whole inside the data");
  const uint32_t count = Param(2);
  const auto* spawns = ReadTable<FireSpawnEntry>(1, count, "the spawn table leaves the data");
  for (uint32_t i = 0; spawns != nullptr && i < count; ++i) {
    spawnNames_.push_back(
        ReadTextSlot(spawns[i].effectName.Offset(), "a spawn entry's effect name is not whole inside the data"));
    // On the heap, because the EffectRef made below is given its address, which must hold while
    // the vector grows. A null is pushed when there is no description, so names, descriptions and
    // references share one index.
    auto d = std::make_unique<EffectDescription>();
    descriptions_.push_back(ReadEffectDescription(spawns[i].effectDescription, d.get()) ? std::move(d) : nullptr);
  }
  if (!spawnNames_.empty()) SetRecordName(spawnNames_[0]);
  spread_ = ParamFloat(3);
  spreadMode_ = static_cast<int32_t>(Param(4));
  triggerName_ = ReadText(5, "the trigger name is not whole inside the data");
  firstScale_ = ParamFloat(6);
  interval_[0] = ParamFloat(7);
  interval_[1] = ParamFloat(8);
  // One word packs two 16-bit values: 0x00010003 gives at most 3 waves and sets repeat_, which
  // overrides that limit in Update.
  recordMostWaves_ = static_cast<int32_t>(Param(9) & 0xFFFFu);
  repeat_ = (Param(9) >> 16) != 0;
  ReadBindings(10);
  // Made after the reads above, so that IsRecordValid speaks for the whole record.
  for (const auto& d : descriptions_) {
    effects_.push_back(std::make_unique<EffectRef>(owner, IsRecordValid() ? d.get() : nullptr));
  }
}

FireParticleActivity::~FireParticleActivity() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

void FireParticleActivity::Start() {
  SubscriberSlot::SubscribeLocal(slot_, kPass);
  if (triggerName_ != nullptr && triggerName_[0] != '\0' && params_ != nullptr) {
    trigger_ = params_->GetOrInsertBool(triggerName_);
    armed_ = trigger_ != nullptr;
  }
  node_ = FindNode(attachName_);
  mostWaves_ = recordMostWaves_;
}

void FireParticleActivity::Stop() {
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  // The handles are let go as they are: their effects play out.
  entries_.clear();
  for (const auto& effect : effects_) effect->StopAndRelease();
}

bool FireParticleActivity::IsReadyToDestroy(ReadinessReporter& reporter) {
  for (const auto& effect : effects_) {
    if (!effect->IsIdle()) return reporter.AddStillReferenced();
  }
  return true;
}

void FireParticleActivity::FireWave() {
  const size_t n = spawnNames_.size();
  if (spreadMode_ == 0 || spreadMode_ == 1) {
    // Even steps start at 0 and stop short of the end: 3 entries over 0.6 s get 0, 0.2 and 0.4.
    const float step = n != 0 ? spread_ / static_cast<float>(n) : 0.0f;
    float remaining = spread_;
    float delay = 0.0f;
    for (size_t i = 0; i < n; ++i) {
      WaveEntry e;
      e.spawn = static_cast<int32_t>(i);
      if (spreadMode_ == 0) {
        e.delay = static_cast<float>(i) * step;
      } else {
        e.delay = delay;
        // Each draw takes a part of the spread still left, so delays never fall along the wave:
        // with a spread of 1, draws of 0.5 and 0.25 give 0, 0.5 and 0.75. A draw of the whole rest
        // is halved to leave something for the next entry.
        if (remaining > 0.0f) {
          const float r = RandomFloatRange(0.0f, remaining);
          remaining -= r == remaining ? r / 2.0f : r;
          delay = spread_ - remaining;
        }
      }
      entries_.push_back(std::move(e));
    }
  }
  waveCount_ += 1;
  nextInterval_ = RandomFloatRange(interval_[0], interval_[1]);
  waveTimer_ = 0.0f;
}

bool FireParticleActivity::Update(float dt) {
  if (armed_) {
    if (trigger_ != nullptr && *trigger_) {
      FireWave();
      armed_ = false;
    }
  } else if (waveCount_ == 0) {
    FireWave();
  } else {
    waveTimer_ += dt;
    if (repeat_ || waveCount_ < mostWaves_) {
      if (waveTimer_ >= nextInterval_) FireWave();
    } else if (trigger_ != nullptr) {
      armed_ = true;
    }
  }
  EntryPass(dt);
  return false;
}

void FireParticleActivity::EntryPass(float dt) {
  const oMatrix44 at = AttachTransform(node_);
  for (WaveEntry& e : entries_) {
    if (e.fired) continue;
    // Only the first unfired entry is looked at; one that is not yet due holds back those behind
    // it.
    if (e.delay <= waveClock_) {
      e.fired = true;
      const char* name = spawnNames_[static_cast<size_t>(e.spawn)];
      if (name != nullptr && particles_ != nullptr) {
        if (LocationParticle* h = particles_->CreateHandle(name, "")) {
          e.handle = LocationParticleRef::Adopt(h);
          h->SetTransform(at);
          h->SetFirstScale(firstScale_);
          h->SetEmitting(true);
          MakeBindings(h, dt, &e.bindings);
        }
        // The composite effect stays where it was launched.
        EffectRef& effect = *effects_[static_cast<size_t>(e.spawn)];
        if (effect.Instance() != nullptr && effect.IsRunning()) {
          const EffectDescription* d = effect.Description();
          EffectTargetLink* target =
              d != nullptr && d->launchWithTarget && e.handle ? new ParticleElementLink(e.handle.Get(), "") : nullptr;
          if (EffectAnchor* anchor = effect.Trigger(at, target)) anchor->Release();
        }
      }
    }
    break;  // at most one entry fires per update
  }
  for (auto it = entries_.begin(); it != entries_.end();) {
    LocationParticle* h = it->fired ? it->handle.Get() : nullptr;
    if (h == nullptr) {
      ++it;
      continue;
    }
    const bool done = h->instance != nullptr ? h->instance->IsFinished() : !h->wantsInstance;
    if (done) {
      it = entries_.erase(it);
      continue;
    }
    h->SetTransform(at);
    for (const auto& b : it->bindings) b->Evaluate(dt);
    ++it;
  }
  // Advanced after the pass, so a wave queued on an empty list meets clock 0: with dt 0.1, a delay
  // of 0.2 is due in the third update. The clock restarts only when the list is empty, so a wave
  // that joins older entries is timed on the running clock.
  waveClock_ = entries_.empty() ? 0.0f : waveClock_ + dt;
}
