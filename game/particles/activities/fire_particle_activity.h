// FireParticleActivity: fires waves of short particle effects from one
// attach point (a muzzle flash, a salvo of launch puffs). A wave makes one
// entry per spawn entry with a delay inside the wave's spread (evenly
// stepped or random); entries fire one per update as the shared wave clock
// passes their delays, follow the attach point while they play and go when
// their effect has finished. Waves repeat on a random interval up to the
// most waves, forever, or each time a named boolean trigger is true.
//
// Record (byte offsets): 4 attach-node name, 8/12 spawn table and count
// (12-byte entries: effect name, unused word, effect description), 16
// spread (seconds), 20 spread mode (0 even, 1 random, else empty waves),
// 24 trigger name, 28 first scale, 32/36 interval range, 40 most waves
// (16-bit), 42 repeat forever (16-bit), 44/48 binding table and count.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/particles/activities/particle_activity.h"

struct FireSpawnEntry {
  Ptr32<const char> effectName;
  uint32_t unused;
  uint32_t effectDescription;
};
static_assert(sizeof(FireSpawnEntry) == 12);

class FireParticleActivity final : public ParticleActivity {
 public:
  static constexpr const char* kClassName = "FireParticleActivity";
  static constexpr uint32_t kClassKey = 0xBBFFB76Cu;
  static constexpr uint32_t kPoolElements = 128;

  struct WaveEntry {
    int32_t spawn = 0;
    LocationParticleRef handle;
    std::vector<std::unique_ptr<ParticleParameterBinding>> bindings;
    float delay = 0.0f;
    bool fired = false;
  };

  FireParticleActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~FireParticleActivity() override;

  bool IsReadyToStart(ReadinessReporter& reporter) override { return RigReady(reporter); }
  void Start() override;
  void Stop() override;
  // Every spawn entry's effect reference is idle.
  bool IsReadyToDestroy(ReadinessReporter& reporter) override;

  // Wave scheduling, then the entry pass; never leaves the list.
  bool Update(float dt);

  const std::vector<WaveEntry>& Entries() const { return entries_; }
  int32_t WaveCount() const { return waveCount_; }
  bool IsArmed() const { return armed_; }
  float WaveClock() const { return waveClock_; }
  // The effect reference of a spawn entry (inert without a description).
  const EffectRef& Effect(size_t spawn) const { return *effects_[spawn]; }

 private:
  void FireWave();
  void EntryPass(float dt);

  const char* attachName_ = nullptr;
  std::vector<const char*> spawnNames_;
  std::vector<std::unique_ptr<EffectDescription>> descriptions_;
  std::vector<std::unique_ptr<EffectRef>> effects_;
  float spread_ = 0.0f;
  int32_t spreadMode_ = 0;
  const char* triggerName_ = nullptr;
  float firstScale_ = 1.0f;
  float interval_[2] = {};
  int32_t recordMostWaves_ = 0;
  bool repeat_ = false;

  const KinematicOutput* node_ = nullptr;
  float waveTimer_ = 0.0f;
  float nextInterval_ = 0.0f;
  int32_t mostWaves_ = 0;
  int32_t waveCount_ = 0;
  const bool* trigger_ = nullptr;
  bool armed_ = false;
  std::vector<WaveEntry> entries_;
  float waveClock_ = 0.0f;

  static const UpdatePass<FireParticleActivity, &FireParticleActivity::slot_, float, &FireParticleActivity::Update>
      kPass;
};
