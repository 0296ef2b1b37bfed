/*
 * Turns generic parameters set elsewhere into bursts of particle effects, sounds and cockpit
 * screen effects. Two of the activities share a base that reads nodes and weighted entries, sizes
 * a burst and creates the effects: one queues independent, possibly delayed launches, the other
 * fills a fixed set of slots, each with its own node. The third has no particles and rolls for
 * screen effects. All three poll a bool trigger in Update, clear it when they fire and then wait
 * out a cooldown, so Start must have fetched the parameter pointers first.
 */
#include "game/particles/activities/effect_trigger_activities.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/objects/generic_param_table.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/game_services.h"
#include "game/audio/audio_object.h"
#include "game/effects/particle_target_link.h"
#include "game/interfaces/cockpit_ui.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/particles/activities/impact_particle_activities.h"
#include "game/particles/location_particles.h"
#include "src/core/serialisation/random.h"

namespace {

// Converts without leaving the int32_t range, where a plain cast would be undefined. The negated
// test also sends NaN to 0, along with negative values.
int32_t Saturated(double v) {
  if (!(v >= 0.0)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

// Posts the end event and drops the sound, so a second call on the same holder does nothing.
void PostEnd(HeldAudioObject& sound, const char* base) {
  if (!sound) return;
  sound.Get()->PostEvent(oStringA::FromFormat("%s_end", base != nullptr ? base : "").Text());
  sound.Reset();
}

}  // namespace

// ---- shared ----

EffectTriggerActivity::EffectTriggerActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : ParticleActivity(owner, block, words) {
  const uint32_t nodeCount = Param(1);
  const auto* names = ReadTable<Ptr32<const char>>(0, nodeCount, "the node-name table leaves the data");
  for (uint32_t i = 0; names != nullptr && i < nodeCount; ++i) {
    nodeNames_.push_back(ReadTextSlot(names[i].Offset(), "a node name is not whole inside the data"));
  }
  const uint32_t entryCount = Param(3);
  const auto* rows = ReadTable<EffectTriggerEntry>(2, entryCount, "the entry table leaves the data");
  // The references keep the descriptions' addresses: the list is sized once.
  entries_.resize(rows != nullptr ? entryCount : 0);
  for (size_t i = 0; i < entries_.size(); ++i) {
    EntryData& e = entries_[i];
    e.effectName =
        ReadTextSlot(rows[i].effectName.Offset(), "an effect name is missing or not whole inside the data", true);
    e.weight = rows[i].weight;
    e.soundName = ReadTextSlot(rows[i].soundName.Offset(), "a sound name is not whole inside the data");
    // An empty name is stored as null, so later code needs only a null test to know that the entry
    // has no sound.
    if (e.soundName != nullptr && e.soundName[0] == '\0') e.soundName = nullptr;
    e.hasDescription = ReadEffectDescription(rows[i].effectDescription, &e.description);
  }
  cooldown_ = ParamFloat(4);
  effectScale_ = ParamFloat(5);
  threshold_ = ParamFloat(6);
  triggerName_ = ReadText(7, "the trigger parameter name is missing or not whole inside the data", true);
  intensityName_ = ReadText(8, "the intensity parameter name is not whole inside the data");
  chanceName_ = ReadText(9, "the chance parameter name is not whole inside the data");
  if (intensityName_ != nullptr && intensityName_[0] == '\0') intensityName_ = nullptr;
  if (chanceName_ != nullptr && chanceName_[0] == '\0') chanceName_ = nullptr;
  SetRecordName(triggerName_);
  // One reference is made per entry, in the same order, so that refs_[i] belongs to entries_[i].
  // Entries without a description, and every entry of a refused record, get a reference with a
  // null description to keep the indices aligned.
  for (EntryData& e : entries_) {
    refs_.push_back(std::make_unique<EffectRef>(owner, IsRecordValid() && e.hasDescription ? &e.description : nullptr));
  }
}

bool EffectTriggerActivity::IsReadyToDestroy(ReadinessReporter& reporter) {
  for (const auto& ref : refs_) {
    if (!ref->IsIdle()) return reporter.AddStillReferenced();
  }
  return true;
}

// Gives the largest burst size for an input x, scaled by how far x lies between the threshold and
// 1. With x 0.75, threshold 0.5 and room 5, 0.25 / 0.5 * 5 = 2.5 is cut to 2. Below the threshold,
// or for NaN, the result is 0; at or above it, at least 1. An x above 1 can give more than room.
int32_t EffectTriggerActivity::FiringSpan(float x, float threshold, float room) {
  if (!(x >= threshold)) return 0;
  // A threshold of 1 leaves no span to divide: one effect at or above it.
  if (!(threshold < 1.0f)) return 1;
  const double n = static_cast<double>((x - threshold) / (1.0f - threshold) * room);
  return std::max(Saturated(std::trunc(n)), 1);
}

// Creates the particle handle and launches the entry's composite effect at the same place. The two
// are independent: without a handle the composite effect can still launch, only with no target.
// The anchor is written only when a launch is made, so callers that reuse one must clear it first.
LocationParticleRef EffectTriggerActivity::MakeEffect(size_t entry, const KinematicOutput* node,
                                                      HeldEffectAnchor* anchor) {
  LocationParticleRef effect;
  if (particles_ != nullptr) {
    effect = LocationParticleRef::Adopt(particles_->CreateHandle(entries_[entry].effectName, ""));
  }
  const oMatrix44 world = AttachTransform(node);
  if (effect) {
    effect->SetFirstScale(effectScale_);
    effect->SetEmitting(true);
    effect->SetTransform(world);
  }
  EffectRef& ref = *refs_[entry];
  if (ref.Instance() != nullptr && ref.IsRunning()) {
    EffectTargetLink* target =
        entries_[entry].description.launchWithTarget && effect ? new ParticleElementLink(effect.Get(), "") : nullptr;
    anchor->reset(ref.Trigger(world, target));
  }
  return effect;
}

void EffectTriggerActivity::StopRefs() {
  for (const auto& ref : refs_) ref->StopAndRelease();
}

// ---- LogicTriggerEffect ----

const UpdatePass<LogicTriggerEffect, &LogicTriggerEffect::slot_, float, &LogicTriggerEffect::Update>
    LogicTriggerEffect::kPass;
// A second slot and pass let finished launches be removed apart from the update that moves them.
const UpdatePass<LogicTriggerEffect, &LogicTriggerEffect::cleanupSlot_, float, &LogicTriggerEffect::CleanUp>
    LogicTriggerEffect::kCleanupPass;

LogicTriggerEffect::LogicTriggerEffect(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : EffectTriggerActivity(owner, block, words) {
  defaultChance_ = ParamFloat(10);
  randomDelay_ = (Param(11) & 0xFFu) != 0;
  maxDelay_ = ParamFloat(12);
  if (owner != nullptr) cleanupSlot_.BindHub(owner->LookupInterface(InterfaceIdFor<ActivityUpdateHub>()));
  SubscriberSlot::MoveToList(slot_, kPass, kPendingList);
}

LogicTriggerEffect::~LogicTriggerEffect() {
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  SubscriberSlot::UnsubscribeLocal(cleanupSlot_, kCleanupPass);
}

void LogicTriggerEffect::Start() {
  if (params_ != nullptr) {
    trigger_ = params_->GetOrInsertBool(triggerName_);
    if (intensityName_ != nullptr) intensity_ = params_->GetOrInsertFloat(intensityName_);
    if (chanceName_ != nullptr) chance_ = params_->GetOrInsertFloat(chanceName_);
  }
  // Holds running sums of the weights scaled to 0..1, with a leading 0, so entry i owns the
  // interval from weights_[i] to weights_[i + 1]. Weights 1 and 3 become 0, 0.25, 1.
  weights_.assign(entries_.size() + 1, 0.0f);
  float total = 0.0f;
  for (const EntryData& e : entries_) total += e.weight;
  float sum = 0.0f;
  for (size_t i = 0; i < entries_.size(); ++i) {
    sum += entries_[i].weight;
    weights_[i + 1] = sum / total;
  }
  SubscriberSlot::SubscribeLocal(slot_, kPass);
  SubscriberSlot::SubscribeLocal(cleanupSlot_, kCleanupPass);
}

void LogicTriggerEffect::Stop() {
  for (Pending& p : pending_) {
    if (p.effect) p.effect->SetEmitting(false);
    PostEnd(p.sound, entries_[p.entry].soundName);
  }
  pending_.clear();
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  SubscriberSlot::UnsubscribeLocal(cleanupSlot_, kCleanupPass);
  StopRefs();
}

void LogicTriggerEffect::Fire(float x) {
  // The weights are built by Start.
  if (entries_.empty() || weights_.size() != entries_.size() + 1) return;
  // The room is one less than the node count: with five nodes, threshold 0.5 and x = 1 the span is
  // 4, and the burst is then 1 to 4 launches.
  const int32_t n = FiringSpan(x, threshold_, static_cast<float>(nodeNames_.size()) - 1.0f);
  if (n == 0) return;
  const int32_t k = RandomIntRange(1, n);
  for (int32_t i = 0; i < k; ++i) {
    const float u = RandomFloatRange(0.0f, kPickCeiling);
    // Entry 0 stays chosen when no interval holds the draw. If all weights are 0 the bounds are 0
    // / 0, NaN, and every comparison below fails.
    size_t entry = 0;
    for (size_t e = 0; e < entries_.size(); ++e) {
      // The intervals are half open, so a draw on a shared bound fits only one: with bounds 0,
      // 0.25, 1 a draw of 0.25 picks entry 1.
      if (weights_[e] <= u && u < weights_[e + 1]) {
        entry = e;
        break;
      }
    }
    Pending p;
    p.entry = entry;
    if (!nodeNames_.empty()) {
      // Nodes are drawn anew for each launch, so two launches of one burst can share a node.
      p.node = FindNode(nodeNames_[RandomIntRange(0, static_cast<int32_t>(nodeNames_.size()) - 1)]);
    }
    // The sound is made now but begins only when the delay has run out, together with the effect.
    if (entries_[entry].soundName != nullptr) p.sound.Take(MakeSound(entries_[entry].soundName));
    p.delay = randomDelay_ ? RandomFloatRange(0.0f, maxDelay_) : 0.0f;
    pending_.push_back(std::move(p));
  }
}

bool LogicTriggerEffect::Update(float dt) {
  if (trigger_ != nullptr && *trigger_ && timer_ <= 0.0f) {
    const float r = RandomFloatRange(0.0f, 1.0f);
    const float c = chanceName_ != nullptr ? (chance_ != nullptr ? *chance_ : 0.0f) : defaultChance_;
    // A draw below c leaves both the trigger and the timer alone, so the next update rolls again
    // until one passes. A trigger set during the cooldown is likewise kept and served once it
    // ends.
    if (!(r < c)) {
      *trigger_ = false;
      Fire(intensity_ != nullptr ? *intensity_ : 1.0f);
      timer_ = cooldown_;
    }
  }
  // Stopping at 0 lets the test above pass on the next update even with a cooldown of 0.
  timer_ = std::max(timer_ - dt, 0.0f);

  // Launches queued by Fire above are visited in the same update, so one without a delay starts at
  // once.
  for (Pending& p : pending_) {
    const oMatrix44 world = AttachTransform(p.node);
    if (p.started) {
      if (p.effect) p.effect->SetTransform(world);
      if (p.anchor) p.anchor->matrix = world;
      if (p.sound) p.sound.Get()->SetPosition(world);
      continue;
    }
    p.delay -= dt;
    if (p.delay > 0.0f) continue;
    p.effect = MakeEffect(p.entry, p.node, &p.anchor);
    if (p.sound) {
      p.sound.Get()->SetPosition(world);
      PostSound(p.sound.Get(), entries_[p.entry].soundName, "_begin");
    }
    p.started = true;
  }
  return false;
}

bool LogicTriggerEffect::CleanUp(float) {
  // A record still waiting out its delay has no effect yet; it is not done.
  std::erase_if(pending_, [this](Pending& p) {
    if (!p.started || !ParticleEntryFinished(p.effect.Get())) return false;
    PostEnd(p.sound, entries_[p.entry].soundName);
    return true;
  });
  return false;
}

// ---- LogicContinuousEffect ----

const UpdatePass<LogicContinuousEffect, &LogicContinuousEffect::slot_, float, &LogicContinuousEffect::Update>
    LogicContinuousEffect::kPass;

LogicContinuousEffect::LogicContinuousEffect(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : EffectTriggerActivity(owner, block, words) {
  lifetime_ = ParamFloat(10);
  endless_ = (Param(11) & 0xFFu) != 0;
}

LogicContinuousEffect::~LogicContinuousEffect() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

void LogicContinuousEffect::Start() {
  if (params_ != nullptr) {
    trigger_ = params_->GetOrInsertBool(triggerName_);
    // The parameters are put back to known values, so a trigger set before Start does not fire.
    // The pointers come from the parameter table, so whoever else reads these names sees the
    // reset.
    if (trigger_ != nullptr) *trigger_ = false;
    if (intensityName_ != nullptr) intensity_ = params_->GetOrInsertFloat(intensityName_);
    if (intensity_ != nullptr) *intensity_ = 0.0f;
    if (chanceName_ != nullptr) chance_ = params_->GetOrInsertFloat(chanceName_);
    if (chance_ != nullptr) *chance_ = 1.0f;
  }
  // Nodes are dealt without repeats, so no two slots get the same entry of the node list. Slots
  // stop at the shorter list: with five entries and three nodes, entries 0 to 2 get slots and the
  // other two are not used in this run.
  std::vector<size_t> untaken;
  for (size_t i = 0; i < nodeNames_.size(); ++i) untaken.push_back(i);
  slots_.clear();
  slots_.reserve(std::min(entries_.size(), nodeNames_.size()));
  for (size_t i = 0; i < entries_.size() && !untaken.empty(); ++i) {
    const auto pick = static_cast<size_t>(RandomIntRange(0, static_cast<int32_t>(untaken.size()) - 1));
    Slot slot;
    slot.entry = i;
    slot.node = FindNode(nodeNames_[untaken[pick]]);
    untaken.erase(untaken.begin() + static_cast<std::ptrdiff_t>(pick));
    slots_.push_back(std::move(slot));
  }
  activeCount_ = 0;
  ComputeWeights();
  SubscriberSlot::SubscribeLocal(slot_, kPass);
}

void LogicContinuousEffect::Stop() {
  for (Slot& s : slots_) {
    if (s.effect) s.effect->SetEmitting(false);
    PostEnd(s.sound, entries_[s.entry].soundName);
  }
  slots_.clear();
  weights_.clear();
  activeCount_ = 0;
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  StopRefs();
}

// Builds the pick intervals over the free slots only. An active slot adds nothing and so gets an
// empty interval that no draw can hit: weights 1, 2, 1 with the middle one active give 0, 0.5,
// 0.5, 1. The result depends on the active flags, so it must be rebuilt whenever one changes.
void LogicContinuousEffect::ComputeWeights() {
  weights_.assign(slots_.size() + 1, 0.0f);
  float total = 0.0f;
  for (const Slot& s : slots_) {
    if (!s.active) total += entries_[s.entry].weight;
  }
  for (size_t i = 0; i < slots_.size(); ++i) {
    weights_[i + 1] = weights_[i] + (slots_[i].active ? 0.0f : entries_[slots_[i].entry].weight / total);
  }
}

// Expects an inactive slot; calling it on an active one would count that slot twice in
// activeCount_, which Fire uses as its limit.
void LogicContinuousEffect::Activate(Slot& slot) {
  slot.effect = MakeEffect(slot.entry, slot.node, &slot.anchor);
  if (const char* sound = entries_[slot.entry].soundName) {
    slot.sound.Take(MakeSound(sound));
    if (slot.sound) slot.sound.Get()->SetPosition(AttachTransform(slot.node));
    PostSound(slot.sound.Get(), sound, "_begin");
  }
  slot.active = true;
  slot.running = 0.0f;
  ++activeCount_;
  ComputeWeights();
}

// Undoes Activate and expects an active slot. Emission is switched off while the handle is still
// held, because the next line gives it up.
void LogicContinuousEffect::Deactivate(Slot& slot) {
  if (slot.effect) slot.effect->SetEmitting(false);
  slot.effect = LocationParticleRef();
  slot.anchor.reset();
  PostEnd(slot.sound, entries_[slot.entry].soundName);
  slot.active = false;
  slot.running = 0.0f;
  --activeCount_;
  ComputeWeights();
}

void LogicContinuousEffect::Fire(float x) {
  const int32_t inactive = static_cast<int32_t>(slots_.size()) - activeCount_;
  if (inactive <= 0) return;
  // Here the room is the number of free slots, so a crowded set gives smaller bursts: four slots
  // with one active, threshold 0.5 and x = 1 allow 1 to 3.
  const int32_t n = FiringSpan(x, threshold_, static_cast<float>(inactive));
  if (n == 0) return;
  const int32_t k = RandomIntRange(1, n);
  // The second condition is needed because an x above 1 can ask for more launches than there are
  // free slots. It also ensures that the search below finds a free one.
  for (int32_t i = 0; i < k && activeCount_ < static_cast<int32_t>(slots_.size()); ++i) {
    const float u = RandomFloatRange(0.0f, kPickCeiling);
    size_t pick = 0;
    for (size_t s = 0; s < slots_.size(); ++s) {
      if (!slots_[s].active && weights_[s] <= u && u < weights_[s + 1]) {
        pick = s;
        break;
      }
    }
    // Slot 0 is the fallback when no interval holds the draw (weights of 0
    // leave none); when it is taken the first free slot is used instead.
    if (slots_[pick].active) {
      pick = static_cast<size_t>(std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return !s.active; }) -
                                 slots_.begin());
    }
    Activate(slots_[pick]);
  }
}

bool LogicContinuousEffect::Update(float dt) {
  if (trigger_ != nullptr && *trigger_ && timer_ <= 0.0f) {
    const float r = RandomFloatRange(0.0f, 1.0f);
    const float chance = chance_ != nullptr ? *chance_ : 0.0f;
    const float c = std::clamp(1.0f - chance, 0.0f, 1.0f);
    // As in the other trigger activity, a draw that fails here keeps the trigger set for another
    // roll on the next update.
    if (!(r > c)) {
      *trigger_ = false;
      Fire(intensity_ != nullptr ? *intensity_ : 1.0f);
      timer_ = cooldown_;
    }
  }
  timer_ = std::max(timer_ - dt, 0.0f);

  // A finished effect is made again while the slot's lifetime lasts.
  for (Slot& s : slots_) {
    if (!s.active || !ParticleEntryFinished(s.effect.Get())) continue;
    if (endless_ || s.running < lifetime_) {
      // Cleared first because MakeEffect leaves the anchor untouched when it cannot launch, and
      // the old launch would then go on being moved.
      s.anchor.reset();
      // The running time is not reset, so the lifetime covers all repeats: with a lifetime of 3
      // seconds, a 2-second effect is made again once and then switched off partway through.
      s.effect = MakeEffect(s.entry, s.node, &s.anchor);
    } else {
      Deactivate(s);
    }
  }
  for (Slot& s : slots_) {
    if (!s.active || !s.effect) continue;
    const oMatrix44 world = AttachTransform(s.node);
    s.effect->SetTransform(world);
    if (s.sound) s.sound.Get()->SetPosition(world);
    if (s.anchor) s.anchor->matrix = world;
    s.running += dt;
    // Deactivate changes the slot in place and never resizes slots_, so calling it inside this
    // loop is allowed.
    if (s.running > lifetime_ && !endless_) Deactivate(s);
  }
  return false;
}

// ---- LogicTriggerGlitch ----

const UpdatePass<LogicTriggerGlitch, &LogicTriggerGlitch::slot_, float, &LogicTriggerGlitch::Update>
    LogicTriggerGlitch::kPass;

LogicTriggerGlitch::LogicTriggerGlitch(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : ParticleActivity(owner, block, words) {
  updateOrder_ = static_cast<int32_t>(Param(0));
  cooldown_ = ParamFloat(1);
  chanceLow_ = ParamFloat(2);
  chanceHigh_ = ParamFloat(3);
  countDivisor_ = ParamFloat(4);
  triggerName_ = ReadText(5, "the trigger parameter name is missing or not whole inside the data", true);
  countName_ = ReadText(6, "the count parameter name is missing or not whole inside the data", true);
  intensityName_ = ReadText(7, "the intensity parameter name is missing or not whole inside the data", true);
  glitchKind_ = static_cast<int32_t>(Param(8));
  SetRecordName(triggerName_);
  if (owner != nullptr) modules_ = owner->LookupInterface<IModuleProvider>();
  // The record itself names the update list, so its first word decides where this activity runs
  // among the others.
  SubscriberSlot::MoveToList(slot_, kPass, updateOrder_);
}

LogicTriggerGlitch::~LogicTriggerGlitch() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

void LogicTriggerGlitch::Start() {
  if (params_ != nullptr) {
    trigger_ = params_->GetOrInsertBool(triggerName_);
    count_ = params_->GetOrInsertFloat(countName_);
    intensity_ = params_->GetOrInsertFloat(intensityName_);
  }
  SubscriberSlot::SubscribeLocal(slot_, kPass);
}

void LogicTriggerGlitch::Stop() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

// Rounds up, so any positive count gives at least one roll: 5 with a divisor of 2 gives 3. A
// divisor of 0 makes the quotient infinite or NaN, which counts as no rolls, and negative results
// become 0.
int32_t LogicTriggerGlitch::RollCount(float count, float divisor) {
  const double n = std::ceil(static_cast<double>(count) / static_cast<double>(divisor));
  if (!std::isfinite(n)) return 0;
  return Saturated(n);
}

// Looked up at each firing instead of being kept, and null when there is no module provider.
ICockpitUI* LogicTriggerGlitch::CockpitPanels() const {
  if (modules_ == nullptr) return nullptr;
  return modules_->GetModuleByName(kCockpitModule).GetInterface<ICockpitUI>();
}

bool LogicTriggerGlitch::Update(float dt) {
  if (trigger_ != nullptr && *trigger_ && timer_ < 0.0f) {
    const int32_t n = count_ != nullptr ? RollCount(*count_, countDivisor_) : 0;
    // Intensity moves the chance linearly from low to high: with 0.2 and 0.8, an intensity of 0.5
    // gives 0.5. Each of the n rolls below is then made separately, so a firing can show anywhere
    // from none to n effects.
    const float p = (chanceHigh_ - chanceLow_) * (intensity_ != nullptr ? *intensity_ : 0.0f) + chanceLow_;
    if (ICockpitUI* panels = CockpitPanels()) {
      for (int32_t i = 0; i < n; ++i) {
        if (RandomFloatRange(0.0f, 1.0f) < p) panels->TriggerScreenEffect(true, glitchKind_);
      }
    }
    *trigger_ = false;
    // The trigger is used up and the cooldown starts even when no cockpit was found or no roll
    // succeeded.
    timer_ = cooldown_;
  }
  // This timer runs on below 0, and firing needs it strictly negative. With a cooldown of 0 this
  // subtraction makes it so, and the next update can fire again if dt is above 0.
  timer_ -= dt;
  return false;
}
