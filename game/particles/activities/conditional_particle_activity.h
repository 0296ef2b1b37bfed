// ConditionalParticleActivity: one particle effect at several attach points
// (every exhaust of a ship), switched on when a named float generic
// parameter rises above the on threshold and off when it falls below the
// off threshold; values in between (and values that are not numbers) keep
// the state. Each switch posts "%s_begin" or "%s_end" on the attach points'
// sounds; a switch on also launches the record's composite effect at each
// attach point while its reference holds a ready instance. The handles exist from the first update to Stop, which
// requests emission off before letting them go.
//
// Record (byte offsets): 4 effect name (null: no handles), 8 sound base
// name, 12 effect description, 16/20 attach-name table and count, 24 first
// scale, 28 condition name, 32 on threshold, 36 off threshold, 40/44
// binding table and count (made for every attach point).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "game/particles/activities/particle_activity.h"

class ConditionalParticleActivity final : public ParticleActivity {
 public:
  static constexpr const char* kClassName = "ConditionalParticleActivity";
  static constexpr uint32_t kClassKey = 0x553B2B1Au;
  static constexpr uint32_t kPoolElements = 20;

  struct Entry {
    LocationParticleRef handle;
    const KinematicOutput* node = nullptr;
    HeldAudioObject sound;
    // The composite effect launched here at the last switch-on.
    HeldEffectAnchor anchor;
  };

  ConditionalParticleActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~ConditionalParticleActivity() override;

  bool IsReadyToStart(ReadinessReporter& reporter) override { return RigReady(reporter); }
  // The effect reference is idle.
  bool IsReadyToDestroy(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;
  bool Update(float dt);

  bool IsOn() const { return on_; }
  const std::vector<Entry>& Entries() const { return entries_; }
  size_t BindingCount() const { return bound_.size(); }
  const EffectRef* Effect() const { return effect_ ? &*effect_ : nullptr; }

 private:
  void SetUp();

  const char* effectName_ = nullptr;
  const char* soundBase_ = nullptr;
  std::vector<const char*> attachNames_;
  float firstScale_ = 1.0f;
  const char* conditionName_ = nullptr;
  float onThreshold_ = 0.0f;
  float offThreshold_ = 0.0f;

  bool setUp_ = false;
  const float* condition_ = nullptr;
  std::vector<Entry> entries_;
  bool on_ = false;
  std::vector<std::unique_ptr<ParticleParameterBinding>> bound_;
  EffectDescription description_;
  std::optional<EffectRef> effect_;

  static const UpdatePass<ConditionalParticleActivity, &ConditionalParticleActivity::slot_, float,
                          &ConditionalParticleActivity::Update>
      kPass;
};
