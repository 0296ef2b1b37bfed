/*
 * Turns the slots of a binding record into trigger objects and holds the rule each one follows.
 * BuildShipVoiceTriggers finds the callout a slot names and picks a trigger class by the binding's
 * key. From then on the trigger's Check weighs what it watches against its timers and remembered
 * state, and calls Play or PlayValue to hand the request to the context's voice. The triggers
 * borrow raw pointers to callouts, lines, enable words and services, so those must outlive them;
 * only conditions and notification flags are held by reference count. No Check here tests the
 * enable word, so the caller has to consult IsEnabled itself.
 */
#include "game/audio/ship_voice_triggers.h"

#include <algorithm>

#include "engine/objects/generic_param_table.h"
#include "engine/replication/game_object_handle.h"
#include "game/audio/audio_condition.h"
#include "game/audio/ship_voice_catalogue.h"
#include "game/audio/ship_voice_interface.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/fuel_manager.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/ship_heat.h"
#include "src/core/memory/ptr32.h"

// Pairs of group and slot, in the order the triggers are built. The numbering has gaps, {0, 2} and
// {6, 2}, so a slot must not be derived from a row's position.
const ShipVoiceBinding kShipVoiceBindings[kShipVoiceBindingCount] = {
    {0, 0},  {0, 1},  {0, 3},  {0, 4},  {0, 5},  {0, 6},  {0, 7},  {0, 8},  {0, 9}, {0, 10}, {0, 11}, {0, 12}, {0, 13},
    {0, 14}, {0, 15}, {0, 16}, {0, 17}, {0, 18}, {0, 19}, {0, 20}, {0, 21}, {1, 0}, {1, 1},  {1, 2},  {2, 0},  {2, 1},
    {2, 2},  {3, 0},  {3, 1},  {3, 2},  {3, 3},  {3, 4},  {4, 0},  {4, 1},  {4, 2}, {4, 3},  {4, 4},  {5, 0},  {5, 1},
    {5, 2},  {6, 0},  {6, 1},  {6, 3},  {6, 4},  {6, 5},  {6, 6},  {6, 7},  {7, 0}, {7, 1},  {7, 2},  {7, 3},
};

// Without a voice or a simple callout the request is dropped, but the calling trigger still
// updates its own state as if it had played.
void CalloutTrigger::Play(const CalloutContext& context, bool force) {
  if (context.voice != nullptr && callout_ != nullptr) context.voice->PlayCallout(this, callout_, force);
}

// The threshold counterpart of Play: it needs a line instead of a callout, passes the measured
// value along and never forces.
void CalloutTrigger::PlayValue(const CalloutContext& context, float value) {
  if (context.voice != nullptr && line_ != nullptr) context.voice->PlayThresholdCallout(this, line_, value, false);
}

namespace ship_voice_triggers_detail {

// These texts go to GetCondition whole, so the number after the name in kShot is part of the
// lookup.
constexpr const char* kShot = "PlayerShipHitByShot 2.0";
constexpr const char* kShield = "PlayerShieldOnline";
constexpr const char* kInStation = "PlayerIsInStation";
constexpr const char* kFlightAssist = "PlayerFlightAssistState";
constexpr const char* kScoopActive = "PlayerFuelScoopActive";
constexpr const char* kGearDeployed = "PlayerLandingGearDeployed";
constexpr const char* kGearDeploying = "PlayerLandingGearDeploying";
constexpr const char* kRotation = "PlayerRotationalCorrectionState";
constexpr const char* kSilentRunning = "PlayerSilentRunningEngaged";
constexpr const char* kBeingScanned = "PlayerBeingScanned";
constexpr const char* kTargetShield = "TargetShieldOnline";
constexpr const char* kHasTarget = "PlayerHasTarget";

// A counted condition reference (false without a condition).
class HeldCondition {
 public:
  // With a null manager or null text nothing is acquired and Value stays false, which lets a
  // trigger declare a condition it uses in one mode only.
  HeldCondition(IAudioConditionManager* conditions, const char* text)
      : condition_(conditions != nullptr && text != nullptr ? conditions->GetCondition(text) : nullptr) {}
  // Gives back the reference obtained from GetCondition in the constructor.
  ~HeldCondition() {
    if (condition_ != nullptr) condition_->Release();
  }
  // A copy would release the same reference a second time.
  HeldCondition(const HeldCondition&) = delete;
  HeldCondition& operator=(const HeldCondition&) = delete;
  bool Value() const { return condition_ != nullptr && condition_->Evaluate(); }

 private:
  AudioCondition* condition_;
};

// Stops at exactly zero, so callers may test for equality: 0.01 left and a dt of 0.02 gives 0, not
// -0.01.
void CountDown(float* timer, float dt) { *timer = std::max(0.0f, *timer - dt); }

// Plays on an edge to the target value, optionally only after a grace
// period and outside transitions (the flight-assist rules).
class EdgeTrigger final : public CalloutTrigger {
 public:
  // kPlain and kGrace take the same path in Check; the delay comes from the grace argument.
  // kFlightAssist and kRotation add the transition test, and kRotation also restarts the timer
  // after playing.
  enum Mode { kPlain, kGrace, kFlightAssist, kRotation };
  // previous_ is seeded from condition_, so condition_ has to stay declared before it. Seeding
  // stops a state that already holds at construction from counting as an edge.
  EdgeTrigger(const ShipVoiceSimpleCallout* callout, const uint32_t* enable, IAudioConditionManager* conditions,
              const char* text, bool target, Mode mode, float grace, bool previousFromCondition)
      : CalloutTrigger(callout, nullptr, enable),
        condition_(conditions, text),
        target_(target),
        mode_(mode),
        timer_(grace),
        previous_(previousFromCondition && condition_.Value()) {}
  void Check(const CalloutContext& context) override {
    CountDown(&timer_, context.dt);
    const bool value = condition_.Value();
    if (value == previous_) return;
    // Stored before the filters below, so an edge that falls in the grace period or a transition
    // is used up and is not played later.
    previous_ = value;
    if (value != target_ || timer_ > 0.0f) return;
    // A missing condition manager counts as being in a transition, so these two modes stay silent
    // without one.
    if ((mode_ == kFlightAssist || mode_ == kRotation) &&
        (context.conditions == nullptr || context.conditions->CurrentTransitionState() != 0)) {
      return;
    }
    Play(context);
    // Keeps this trigger quiet for 2.5 s after it plays. The opposite edge has a trigger and timer
    // of its own.
    if (mode_ == kRotation) timer_ = 2.5f;
  }

 private:
  HeldCondition condition_;
  bool target_;
  Mode mode_;
  float timer_;
  bool previous_;
};

// Plays on the first hit after the shield has gone down, once per loss of the shield. A shield
// that is down from the start never arms it, because wasOnline_ starts false.
class ShieldDownHitTrigger final : public CalloutTrigger {
 public:
  ShieldDownHitTrigger(const ShipVoiceSimpleCallout* callout, const uint32_t* enable,
                       IAudioConditionManager* conditions)
      : CalloutTrigger(callout, nullptr, enable),
        shield_(conditions, kShield),
        hit_(conditions, kShot),
        wasOnline_(shield_.Value()) {}
  void Check(const CalloutContext& context) override {
    // A shield that is back up disarms the trigger, so a loss without a hit leaves nothing
    // pending.
    if (shield_.Value()) {
      wasOnline_ = true;
      armed_ = false;
      return;
    }
    if (wasOnline_) {
      wasOnline_ = false;
      armed_ = true;
    }
    // Arming happens just above, so a shield loss and a hit seen in the same Check play at once.
    // Further hits stay silent until the shield has been online again.
    if (armed_ && hit_.Value()) {
      Play(context);
      armed_ = false;
    }
  }

 private:
  HeldCondition shield_;
  HeldCondition hit_;
  bool wasOnline_;
  bool armed_ = false;
};

// Plays when the target's shield comes up while there is a target. The starting state is taken
// from the condition, so a shield already up is not announced.
class TargetShieldRiseTrigger final : public CalloutTrigger {
 public:
  TargetShieldRiseTrigger(const ShipVoiceSimpleCallout* callout, const uint32_t* enable,
                          IAudioConditionManager* conditions)
      : CalloutTrigger(callout, nullptr, enable),
        shield_(conditions, kTargetShield),
        hasTarget_(conditions, kHasTarget),
        previous_(shield_.Value()) {}
  void Check(const CalloutContext& context) override {
    const bool value = shield_.Value();
    if (value == previous_) return;
    // The edge is consumed even when the target test below fails, so gaining a target later does
    // not replay it.
    previous_ = value;
    if (value && hasTarget_.Value()) Play(context);
  }

 private:
  HeldCondition shield_;
  HeldCondition hasTarget_;
  bool previous_;
};

// The notification rules.
class FlagTrigger final : public CalloutTrigger {
 public:
  // The modes differ in what happens to a raised flag: kPlain and kForced play and clear it,
  // kGearGuarded and kThrottled may clear it unplayed, and kHeld keeps it raised until it can
  // play.
  enum Mode { kPlain, kForced, kGearGuarded, kThrottled, kHeld };
  FlagTrigger(const ShipVoiceSimpleCallout* callout, const uint32_t* enable, ShipVoiceFlag flag, Mode mode,
              IAudioConditionManager* conditions)
      : CalloutTrigger(callout, nullptr, enable),
        flag_(std::move(flag)),
        mode_(mode),
        deploying_(conditions, mode == kGearGuarded ? kGearDeploying : nullptr),
        clock_(mode == kThrottled ? 5.0f : 30.0f) {}
  void Check(const CalloutContext& context) override {
    // Capped at the interval, as more elapsed time changes nothing. The clocks advance before the
    // flag is tested, so they also run while no notice is waiting.
    if (mode_ == kThrottled) clock_ = std::min(clock_ + context.dt, 5.0f);
    if (mode_ == kHeld) clock_ += context.dt;
    // The flag is a single byte, so several notices raised between two Checks give one callout.
    if (*flag_ == 0) return;
    switch (mode_) {
      case kPlain:
        Play(context);
        break;
      case kForced:
        Play(context, true);
        break;
      case kGearGuarded:
        // While the gear is deploying the notice is discarded, not postponed: the flag is cleared
        // after the switch either way.
        if (!deploying_.Value()) Play(context);
        break;
      case kThrottled:
        // A notice that comes too early is dropped. With plays possible every 5 s, one raised 3 s
        // after the last play is cleared silently, and one raised at 6 s plays.
        if (clock_ >= 5.0f) {
          Play(context);
          clock_ = 0.0f;
        }
        break;
      case kHeld:
        // The flag waits until the interval has passed.
        if (clock_ < 30.0f) return;
        // Reached only after the early return above has stopped applying. A notice raised 10 s
        // after the last play therefore waits another 20 s and then plays.
        Play(context);
        clock_ = 0.0f;
        break;
    }
    *flag_ = 0;
  }

 private:
  ShipVoiceFlag flag_;
  Mode mode_;
  HeldCondition deploying_;
  float clock_;
};

// Watches a float owned elsewhere through a pointer that must stay valid as long as the trigger
// does. Anything above zero counts as on.
class NamedValueEdgeTrigger final : public CalloutTrigger {
 public:
  NamedValueEdgeTrigger(const ShipVoiceSimpleCallout* callout, const uint32_t* enable, const float* value, bool target)
      : CalloutTrigger(callout, nullptr, enable), value_(value), target_(target) {}
  void Check(const CalloutContext& context) override {
    const bool value = *value_ > 0.0f;
    if (value == previous_) return;
    previous_ = value;
    if (value == target_) Play(context);
  }

 private:
  const float* value_;
  bool target_;
  // Starts as off, so a value already positive at the first Check counts as a rise, while the
  // falling trigger first has to see the value positive.
  bool previous_ = false;
};

// Announces a full main tank once per filling while the scoop is active.
class ScoopTankFullTrigger final : public CalloutTrigger {
 public:
  ScoopTankFullTrigger(const ShipVoiceSimpleCallout* callout, const uint32_t* enable,
                       IAudioConditionManager* conditions, IFuelManager* fuel)
      : CalloutTrigger(callout, nullptr, enable), scooping_(conditions, kScoopActive), fuel_(fuel) {}
  void Check(const CalloutContext& context) override {
    // The latch is frozen while not scooping. Fuel burnt in that time re-arms the trigger only
    // once a later scooping Check reads a fill below 1.
    if (!scooping_.Value()) return;
    const float fill = fuel_->GetMainTankFraction();
    // A fill going from 0.98 to 1.0 plays and latches, further Checks at 1.0 are silent, and a
    // reading of 0.97 unlatches.
    if (fill >= 1.0f && !latch_) {
      Play(context);
      latch_ = true;
    } else if (fill < 1.0f) {
      latch_ = false;
    }
  }

 private:
  HeldCondition scooping_;
  IFuelManager* fuel_;
  bool latch_ = false;
};

// Turns the damage fraction round: damage of 0.25 gives an integrity of 0.75, and an undamaged
// hull gives exactly 1.
float Integrity(const IHealth* health) { return 1.0f - health->GetDamageFraction().value; }

// Plays when an intact hull takes its first damage from something other than a shot or full heat,
// and not in the first 5 s of Checks.
class HullFirstDamageTrigger final : public CalloutTrigger {
 public:
  HullFirstDamageTrigger(const ShipVoiceSimpleCallout* callout, const uint32_t* enable,
                         IAudioConditionManager* conditions, IHealth* health, ShipHeatState* heat)
      : CalloutTrigger(callout, nullptr, enable), health_(health), heat_(heat), hit_(conditions, kShot) {}
  void Check(const CalloutContext& context) override {
    CountDown(&timer_, context.dt);
    const float integrity = Integrity(health_);
    // The comparisons with 1.0 are exact on purpose of the rule: a step from 1.0 to 0.99 passes,
    // one from 0.99 to 0.9 does not.
    if (timer_ == 0.0f && heat_->GetHeatLevel() < 1.0f && !hit_.Value() && integrity != 1.0f && previous_ == 1.0f) {
      Play(context);
    }
    // Updated whether or not the callout played, so damage during the delay or from a shot uses up
    // the edge until the integrity reads 1 again.
    previous_ = integrity;
  }

 private:
  IHealth* health_;
  ShipHeatState* heat_;
  HeldCondition hit_;
  float timer_ = 5.0f;
  float previous_ = 1.0f;
};

// Plays when the integrity falls through 0.1, not while it stays below it.
class HullCriticalTrigger final : public CalloutTrigger {
 public:
  HullCriticalTrigger(const ShipVoiceSimpleCallout* callout, const uint32_t* enable, IHealth* health)
      : CalloutTrigger(callout, nullptr, enable), health_(health) {}
  void Check(const CalloutContext& context) override {
    CountDown(&timer_, context.dt);
    const float integrity = Integrity(health_);
    // A fall from 0.12 to 0.08 plays and one from 0.08 to 0.05 does not. After a repair to 0.1 or
    // more the next fall plays again.
    if (timer_ == 0.0f && integrity < 0.1f && previous_ >= 0.1f) Play(context);
    previous_ = integrity;
  }

 private:
  IHealth* health_;
  float timer_ = 5.0f;
  float previous_ = 1.0f;
};

// Returns 0 for a missing line, a missing table or a value outside the bands, and the triggers
// treat 0 as nothing to say.
uint32_t BandId(const VoiceLine* line, float value) {
  if (line == nullptr || line->table == nullptr) return 0;
  const ShipVoiceBand* band = ShipVoiceCatalogue::FindBand(*line->table, value);
  return band != nullptr ? band->id : 0;
}

// The value-band rules: the canopy (the context's value), the fuel (while
// a tank is live) and the cargo (after a grace, outside stations).
class ValueBandTrigger final : public CalloutTrigger {
 public:
  enum Source { kCanopy, kFuel, kCargo };
  // Value() runs in the initialiser list and reads source_ and services_, so both must stay
  // declared before previous_. The fuel and cargo sources dereference their service without a
  // test; the builder creates them only when it is present.
  ValueBandTrigger(const VoiceLine* line, const uint32_t* enable, Source source, const ShipVoiceServices& services)
      : CalloutTrigger(nullptr, line, enable),
        source_(source),
        services_(services),
        inStation_(services.conditions, source == kCargo ? kInStation : nullptr),
        timer_(source == kCargo ? 10.0f : 0.0f),
        previous_(source == kCargo ? 0.0f : Value()) {}
  void Check(const CalloutContext& context) override {
    CountDown(&timer_, context.dt);
    // With no tank set, neither the remembered value nor the band moves, so comparison resumes
    // from the last live reading.
    if (source_ == kFuel && !services_.fuel->GetFuelTank().IsSet()) return;
    const float value = Value();
    // An unchanged value skips the band lookup. The value at activation is thus not announced
    // until it moves.
    if (value == previous_) return;
    const uint32_t id = BandId(line_, value);
    const bool quiet = source_ == kCargo && (timer_ > 0.0f || inStation_.Value());
    // Plays on entering a different band, not on movement within one. previousId_ starts at 0, so
    // the first change plays even if it stays in the band the ship began in.
    if (id != 0 && id != previousId_ && !quiet) PlayValue(context, value);
    // Recorded even when quiet: a cargo band entered inside a station is not announced after
    // leaving it. Passing through a value without a band stores 0, so returning to the old band
    // plays again.
    previousId_ = id;
    previous_ = value;
  }

 private:
  float Value() const {
    switch (source_) {
      case kCanopy:
        return services_.conditions != nullptr ? services_.conditions->CanopyCrackStepsThreshold() : 0.0f;
      case kFuel:
        return services_.fuel->GetMainTankFraction();
      case kCargo:
        return services_.cargo->GetCapacityValue();
    }
    return 0.0f;
  }

  Source source_;
  ShipVoiceServices services_;
  HeldCondition inStation_;
  float timer_;
  float previous_;
  uint32_t previousId_ = 0;
};

// Looks at the heat only when a temperature notice has been raised, unlike the repeating trigger,
// which polls it.
class FlaggedHeatBandTrigger final : public CalloutTrigger {
 public:
  FlaggedHeatBandTrigger(const VoiceLine* line, const uint32_t* enable, ShipVoiceFlag flag, ShipHeatState* heat)
      : CalloutTrigger(nullptr, line, enable), flag_(std::move(flag)), heat_(heat), previous_(heat->GetHeatLevel()) {}
  void Check(const CalloutContext& context) override {
    if (*flag_ == 0) return;
    const float heat = heat_->GetHeatLevel();
    // previous_ is the heat at the last notice, not at the last Check. The band is not remembered,
    // so two notices at different heats in one band both play.
    if (heat != previous_ && BandId(line_, heat) != 0) PlayValue(context, heat);
    previous_ = heat;
    *flag_ = 0;
  }

 private:
  ShipVoiceFlag flag_;
  ShipHeatState* heat_;
  float previous_;
};

// Repeats its callout at most every 15 s for as long as the heat lies in a band.
class RepeatingHeatBandTrigger final : public CalloutTrigger {
 public:
  RepeatingHeatBandTrigger(const VoiceLine* line, const uint32_t* enable, ShipHeatState* heat)
      : CalloutTrigger(nullptr, line, enable), heat_(heat) {}
  void Check(const CalloutContext& context) override {
    // The clock also runs outside the bands, so after a long cool spell the callout plays on the
    // first Check back in one.
    clock_ = std::min(clock_ + context.dt, 15.0f);
    const float heat = heat_->GetHeatLevel();
    if (BandId(line_, heat) != 0 && clock_ >= 15.0f) {
      PlayValue(context, heat);
      clock_ = 0.0f;
    }
  }

 private:
  ShipHeatState* heat_;
  // The first reminder can come 5 s after activation.
  float clock_ = 10.0f;
};

// Follows two levels of 32-bit offsets: the group's entry leads to an array of words, and the
// slot's word leads to the name. A group offset of 0 means the record lacks that group.
const char* SlotName(const ShipVoiceBindingRecord* bindings, uint32_t group, uint32_t slot) {
  if (bindings == nullptr || bindings->groups[group] == 0) return nullptr;
  const uint32_t word = Ptr32<const uint32_t>::FromOffset(bindings->groups[group]).Get()[slot];
  return Ptr32<const char>::FromOffset(word).Get();
}

}  // namespace ship_voice_triggers_detail

void BuildShipVoiceTriggers(const ShipVoiceCatalogue& catalogue, const ShipVoiceBindingRecord* bindings,
                            const ShipVoiceServices& services, const std::vector<ShipVoiceFlag>& flags,
                            const uint32_t* enables, CalloutTriggerList* simple, CalloutTriggerList* threshold) {
  using namespace ship_voice_triggers_detail;
  IAudioConditionManager* c = services.conditions;
  for (const ShipVoiceBinding& b : kShipVoiceBindings) {
    const char* name = SlotName(bindings, b.group, b.slot);
    if (name == nullptr) continue;
    // Both kinds are looked up by the same name; the binding's key decides below which one is
    // used, and a missing one skips the binding.
    const ShipVoiceSimpleCallout* s = catalogue.FindSimpleCallout(name);
    const ShipVoiceThresholdCallout* t = catalogue.FindThresholdCallout(name);
    const VoiceLine* line = t != nullptr ? &t->line : nullptr;
    // Index -1 or a null array gives a null pointer, which CalloutTrigger::IsEnabled reads as
    // always enabled.
    auto enable = [enables](int index) { return index >= 0 && enables != nullptr ? enables + index : nullptr; };
    // Returns a copy of the shared pointer, so voice and trigger see the same byte. The vector
    // must hold an entry for each notice, as the index is the enum value.
    auto flag = [&flags](ShipVoiceNotice notice) { return flags[static_cast<uint32_t>(notice)]; };
    // The helpers capture by reference and use this binding's callout, so they are valid within
    // one pass of the loop only.
    auto edge = [&](const char* text, bool target, EdgeTrigger::Mode mode, float grace, bool fromCondition, int index) {
      simple->push_back(std::make_unique<EdgeTrigger>(s, enable(index), c, text, target, mode, grace, fromCondition));
    };
    auto flagged = [&](ShipVoiceNotice notice, int index, FlagTrigger::Mode mode = FlagTrigger::kPlain) {
      simple->push_back(std::make_unique<FlagTrigger>(s, enable(index), flag(notice), mode, c));
    };
    // One number per binding for the switches: {3, 2} becomes 302. This stays unique while slots
    // are below 100.
    const uint32_t key = b.group * 100 + b.slot;
    // Threshold rows.
    if (key == 7 || key == 8 || key == 9 || key == 12 || key == 100) {
      // A threshold key has to appear in the test above as well as in this switch; left out of the
      // test, it would reach the simple rows, where the default ignores it.
      if (line == nullptr) continue;
      switch (key) {
        case 7:
          threshold->push_back(
              std::make_unique<ValueBandTrigger>(line, enable(5), ValueBandTrigger::kCanopy, services));
          break;
        case 8:
          if (services.heat != nullptr) {
            threshold->push_back(std::make_unique<FlaggedHeatBandTrigger>(
                line, enable(6), flag(ShipVoiceNotice::kTemperature), services.heat));
          }
          break;
        case 9:
          if (services.heat != nullptr) {
            // Has no enable word, so the settings cannot switch this reminder off through
            // IsEnabled.
            threshold->push_back(std::make_unique<RepeatingHeatBandTrigger>(line, nullptr, services.heat));
          }
          break;
        case 12:
          if (services.fuel != nullptr) {
            threshold->push_back(
                std::make_unique<ValueBandTrigger>(line, enable(9), ValueBandTrigger::kFuel, services));
          }
          break;
        case 100:
          if (services.cargo != nullptr) {
            threshold->push_back(
                std::make_unique<ValueBandTrigger>(line, enable(16), ValueBandTrigger::kCargo, services));
          }
          break;
      }
      continue;
    }
    if (s == nullptr) continue;
    switch (key) {
      case 0:
        simple->push_back(std::make_unique<ShieldDownHitTrigger>(s, enable(0), c));
        break;
      case 1:
        flagged(ShipVoiceNotice::kUnderAttack, 1, FlagTrigger::kHeld);
        break;
      // First damage and critical hull share enable word 2.
      case 3:
        if (services.health != nullptr && services.heat != nullptr) {
          simple->push_back(std::make_unique<HullFirstDamageTrigger>(s, enable(2), c, services.health, services.heat));
        }
        break;
      case 4:
        if (services.health != nullptr) {
          simple->push_back(std::make_unique<HullCriticalTrigger>(s, enable(2), services.health));
        }
        break;
      case 5:
        // Gaining and losing the shield are two triggers on one condition with opposite targets,
        // each with its own timer and enable word.
        edge(kShield, true, EdgeTrigger::kGrace, 10.0f, true, 3);
        break;
      case 6:
        edge(kShield, false, EdgeTrigger::kGrace, 10.0f, true, 4);
        break;
      case 10:
        edge(kSilentRunning, true, EdgeTrigger::kPlain, 0.0f, true, 7);
        break;
      case 11:
        edge(kSilentRunning, false, EdgeTrigger::kPlain, 0.0f, true, 8);
        break;
      case 13:
        edge(kFlightAssist, true, EdgeTrigger::kFlightAssist, 2.5f, true, 10);
        break;
      case 14:
        edge(kFlightAssist, false, EdgeTrigger::kFlightAssist, 2.5f, true, 11);
        break;
      case 15:
        edge(kRotation, true, EdgeTrigger::kRotation, 2.5f, true, -1);
        break;
      case 16:
        edge(kRotation, false, EdgeTrigger::kRotation, 2.5f, true, -1);
        break;
      case 17:
        flagged(ShipVoiceNotice::kCabinPressureAlert, 12);
        break;
      case 18:
        flagged(ShipVoiceNotice::kAtmosphericFailure, -1);
        break;
      case 19:
        flagged(ShipVoiceNotice::kEject, 13);
        break;
      case 20:
        // The gear pair starts from false instead of the current state. Gear already down gives an
        // edge at the first Check, which the 10 s grace normally swallows.
        edge(kGearDeployed, true, EdgeTrigger::kGrace, 10.0f, false, 14);
        break;
      case 21:
        edge(kGearDeployed, false, EdgeTrigger::kGrace, 10.0f, false, 15);
        break;
      case 101:
      case 102:
        if (services.params != nullptr) {
          // Both scoop bindings ask for the same named value, with 0 as the default, and keep the
          // pointer for the trigger's lifetime.
          const float* value = services.params->GetOrInsertFloat("CargoScoopDeployed", 0.0f);
          // Key 101 plays on the rise with word 17, key 102 on the fall with word 18.
          simple->push_back(
              std::make_unique<NamedValueEdgeTrigger>(s, enable(key == 101 ? 17 : 18), value, key == 101));
        }
        break;
      case 200:
        flagged(ShipVoiceNotice::kFuelScoopActivated, 19);
        break;
      case 201:
        flagged(ShipVoiceNotice::kFuelScoopDeactivated, 20);
        break;
      case 202:
        if (services.fuel != nullptr)
          simple->push_back(std::make_unique<ScoopTankFullTrigger>(s, nullptr, c, services.fuel));
        break;
      case 300:
        flagged(ShipVoiceNotice::kDockingGranted, 21);
        break;
      case 301:
        flagged(ShipVoiceNotice::kDockingDenied, 22);
        break;
      case 302:
        flagged(ShipVoiceNotice::kLandingGearNotDeployed, 23, FlagTrigger::kGearGuarded);
        break;
      case 303:
        flagged(ShipVoiceNotice::kDocked, 24);
        break;
      case 304:
        flagged(ShipVoiceNotice::kUndocked, 25);
        break;
      case 400:
        flagged(ShipVoiceNotice::kTargetDestroyed, 26);
        break;
      case 401:
        simple->push_back(std::make_unique<TargetShieldRiseTrigger>(s, enable(27), c));
        break;
      case 402:
        edge(kTargetShield, false, EdgeTrigger::kPlain, 0.0f, true, 28);
        break;
      case 403:
        flagged(ShipVoiceNotice::kTargetCargoEjected, 29);
        break;
      case 404:
        flagged(ShipVoiceNotice::kTargetFrameShift, 30);
        break;
      case 500:
        flagged(ShipVoiceNotice::kIncomingHail, 31);
        break;
      case 501:
        flagged(ShipVoiceNotice::kCallDisconnected, 32);
        break;
      case 502:
        flagged(ShipVoiceNotice::kCallUnsuccessful, 33);
        break;
      case 600:
        flagged(ShipVoiceNotice::kHeatSinkDeployed, 34);
        break;
      case 601:
        flagged(ShipVoiceNotice::kModuleRepaired, 35);
        break;
      case 603:
        flagged(ShipVoiceNotice::kModuleMalfunction, 36);
        break;
      case 604:
        flagged(ShipVoiceNotice::kHyperspaceJumpInitiated, 37, FlagTrigger::kForced);
        break;
      case 605:
        flagged(ShipVoiceNotice::kSupercruiseJumpInitiated, 38, FlagTrigger::kForced);
        break;
      case 606:
        // The enable words do not follow slot order here: slot 6 uses word 40 and slot 7 uses word
        // 39.
        edge(kBeingScanned, true, EdgeTrigger::kPlain, 0.0f, true, 40);
        break;
      case 607:
        flagged(ShipVoiceNotice::kCannotComply, 39, FlagTrigger::kThrottled);
        break;
      case 700:
      case 701:
      case 702:
      case 703:
        // Relies on the four capital ship notices being consecutive in the enum: key 702 gives
        // kCapitalShip1 + 2, which is kCapitalShip3. All four share word 41.
        flagged(static_cast<ShipVoiceNotice>(static_cast<uint32_t>(ShipVoiceNotice::kCapitalShip1) + (key - 700)), 41);
        break;
      default:
        break;
    }
  }
}
