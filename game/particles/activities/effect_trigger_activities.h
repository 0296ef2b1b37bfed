// Effect triggers: three activities that answer values other game logic
// writes into the owner's generic parameters (a trigger flag, an intensity
// and a chance).
//
// - LogicTriggerEffect fires short particle effects at random rig nodes
//   when its flag is raised, each after an optional random delay.
// - LogicContinuousEffect keeps long-running effects alive at rig nodes
//   paired with its entries at start, for a lifetime or for good.
// - LogicTriggerGlitch makes the cockpit panels glitch.
//
// An entry's sound plays on an audio object whose "owner" switch says
// whether the local player flies the ship; "<sound>_begin" is posted when
// the effect starts and "<sound>_end" when it ends. A node name the rig
// does not know places the effect at the rig's own transform.
//
// Records (word 0 is the common first word; byte offsets):
// - trigger effect: 4/8 node-name table and count, 12/16 entry table and
//   count, 20 cooldown, 24 effect scale, 28 threshold, 32 trigger, 36
//   intensity and 40 chance parameter names, 44 default chance (used
//   without a chance name), 48 random delay (byte), 52 maximum delay;
// - continuous effect: 4-40 as above, 44 lifetime, 48 endless (byte);
// - glitch: 4 update order, 8 cooldown, 12/16 chance low and high, 20
//   count divisor, 24 trigger, 28 count and 32 intensity parameter names,
//   36 glitch kind.
// Entries are 16 bytes: effect name, weight (float), sound name (may be
// empty), effect description slot (0: none).
//
// Threads: the activity container's and the update hub's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/particles/activities/particle_activity.h"

class ICockpitUI;
class IModuleProvider;

struct EffectTriggerEntry {
  Ptr32<const char> effectName;
  float weight;
  Ptr32<const char> soundName;
  uint32_t effectDescription;
};
static_assert(sizeof(EffectTriggerEntry) == 16);

// What the two effect classes share: the nodes, the entries with their
// composite effect references, the parameters and the cooldown.
class EffectTriggerActivity : public ParticleActivity {
 public:
  // The lowest value of a weighted pick's draw and one past its highest.
  static constexpr float kPickCeiling = 0.999989986f;

  struct EntryData {
    const char* effectName = nullptr;
    float weight = 0.0f;
    const char* soundName = nullptr;
    bool hasDescription = false;
    EffectDescription description;
  };

  EffectTriggerActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);

  bool IsReadyToStart(ReadinessReporter&) override { return true; }
  // Every composite effect reference is idle.
  bool IsReadyToDestroy(ReadinessReporter& reporter) override;

  size_t NodeNameCount() const { return nodeNames_.size(); }
  const std::vector<EntryData>& EntryList() const { return entries_; }
  float CooldownTimer() const { return timer_; }
  const EffectRef* Effect(size_t entry) const { return entry < refs_.size() ? refs_[entry].get() : nullptr; }

  // How many effects a firing of intensity x may make at most when the
  // threshold is t and `room` places are open: the integer part of
  // (x - t) / (1 - t) x room, at least 1; 0 below the threshold (or for an
  // intensity that is not a number). A threshold of 1 or more gives 1 at
  // or above it.
  static int32_t FiringSpan(float x, float threshold, float room);

 protected:
  // The particle effect of the entry at the node, emitting at the record's
  // scale; the composite effect launched there when its reference is ready.
  LocationParticleRef MakeEffect(size_t entry, const KinematicOutput* node, HeldEffectAnchor* anchor);
  void StopRefs();

  std::vector<const char*> nodeNames_;
  std::vector<EntryData> entries_;
  std::vector<std::unique_ptr<EffectRef>> refs_;
  float cooldown_ = 0.0f;
  float effectScale_ = 1.0f;
  float threshold_ = 0.0f;
  const char* triggerName_ = nullptr;
  const char* intensityName_ = nullptr;
  const char* chanceName_ = nullptr;

  bool* trigger_ = nullptr;
  float* intensity_ = nullptr;
  float* chance_ = nullptr;
  float timer_ = 0.0f;
};

class LogicTriggerEffect final : public EffectTriggerActivity {
 public:
  static constexpr const char* kClassName = "LogicTriggerEffect";
  static constexpr uint32_t kClassKey = 0xad33d9b4u;
  static constexpr uint32_t kPoolElements = 20;
  // The pending effects run one list after the rig's own (list 0).
  static constexpr int32_t kPendingList = 1;

  struct Pending {
    LocationParticleRef effect;
    const KinematicOutput* node = nullptr;
    HeldAudioObject sound;
    size_t entry = 0;
    float delay = 0.0f;
    HeldEffectAnchor anchor;
    bool started = false;
  };

  LogicTriggerEffect(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~LogicTriggerEffect() override;

  void Start() override;
  void Stop() override;
  // The roll, the cooldown and the pending effects.
  bool Update(float dt);
  // Removes the finished effects, posting their end events.
  bool CleanUp(float dt);
  // One firing at intensity x.
  void Fire(float x);

  const std::vector<Pending>& PendingEffects() const { return pending_; }
  const std::vector<float>& Weights() const { return weights_; }

 private:
  float defaultChance_ = 0.0f;
  bool randomDelay_ = false;
  float maxDelay_ = 0.0f;
  std::vector<float> weights_;
  std::vector<Pending> pending_;
  UpdateSlot cleanupSlot_;

  static const UpdatePass<LogicTriggerEffect, &LogicTriggerEffect::slot_, float, &LogicTriggerEffect::Update> kPass;
  static const UpdatePass<LogicTriggerEffect, &LogicTriggerEffect::cleanupSlot_, float, &LogicTriggerEffect::CleanUp>
      kCleanupPass;
};

class LogicContinuousEffect final : public EffectTriggerActivity {
 public:
  static constexpr const char* kClassName = "LogicContinuousEffect";
  static constexpr uint32_t kClassKey = 0xde50d937u;
  static constexpr uint32_t kPoolElements = 20;

  struct Slot {
    size_t entry = 0;
    const KinematicOutput* node = nullptr;
    LocationParticleRef effect;
    HeldAudioObject sound;
    HeldEffectAnchor anchor;
    bool active = false;
    float running = 0.0f;
  };

  LogicContinuousEffect(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~LogicContinuousEffect() override;

  void Start() override;
  void Stop() override;
  // The roll, the cooldown, then the slots.
  bool Update(float dt);
  // One firing at intensity x (nothing while every slot is active).
  void Fire(float x);

  const std::vector<Slot>& Slots() const { return slots_; }
  int32_t ActiveCount() const { return activeCount_; }
  const std::vector<float>& Weights() const { return weights_; }

 private:
  void ComputeWeights();
  void Activate(Slot& slot);
  void Deactivate(Slot& slot);

  float lifetime_ = 0.0f;
  bool endless_ = false;
  std::vector<Slot> slots_;
  int32_t activeCount_ = 0;
  std::vector<float> weights_;

  static const UpdatePass<LogicContinuousEffect, &LogicContinuousEffect::slot_, float, &LogicContinuousEffect::Update>
      kPass;
};

class LogicTriggerGlitch final : public ParticleActivity {
 public:
  static constexpr const char* kClassName = "LogicTriggerGlitch";
  static constexpr uint32_t kClassKey = 0xb24ca2e2u;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr const char* kCockpitModule = "ShipCockpit";

  LogicTriggerGlitch(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~LogicTriggerGlitch() override;

  bool IsReadyToStart(ReadinessReporter&) override { return true; }
  void Start() override;
  void Stop() override;
  bool Update(float dt);

  // The number of glitch rolls for a count: ceil(count / divisor); 0 when
  // that is not a finite number or not above 0.
  static int32_t RollCount(float count, float divisor);

  float CooldownTimer() const { return timer_; }

 private:
  ICockpitUI* CockpitPanels() const;

  int32_t updateOrder_ = 0;
  float cooldown_ = 0.0f;
  float chanceLow_ = 0.0f;
  float chanceHigh_ = 0.0f;
  float countDivisor_ = 1.0f;
  const char* triggerName_ = nullptr;
  const char* countName_ = nullptr;
  const char* intensityName_ = nullptr;
  int32_t glitchKind_ = 0;

  IModuleProvider* modules_ = nullptr;
  bool* trigger_ = nullptr;
  float* count_ = nullptr;
  float* intensity_ = nullptr;
  float timer_ = 0.0f;

  static const UpdatePass<LogicTriggerGlitch, &LogicTriggerGlitch::slot_, float, &LogicTriggerGlitch::Update> kPass;
};
