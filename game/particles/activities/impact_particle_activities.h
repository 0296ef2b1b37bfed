// The two particle activities fed by the owner's defence system:
//   CollisionParticleActivity  a one-shot effect at every impact whose
//                              relative speed reaches the minimum, named
//                              "<base>_<surface>" when that effect is
//                              loaded, else "<base>"; placed once, so the
//                              particles stay where the impact happened;
//   DamageParticleActivity     for every damage event, one effect picked
//                              from a weighted list (heavier damage reaches
//                              further down it, over the choices the
//                              owner's speed allows), attached to the hit
//                              point and following the owner until it has
//                              finished.
// Both keep at most the record's limit of effects playing (0: no limit);
// events that arrive at the limit are dropped. Each frame: prune finished
// entries (damage: then follow the owner), then take every new event.
//
// Collision record (byte offsets): 4 limit, 8 base effect name, 12 first
// scale, 20 minimum relative speed, 24 effect description (its composite
// effect is launched at every impact that plays).
// Damage record: 4 full-damage amount (above 0), 8 limit, 12/16 effect
// table and count (20-byte records: effect name, first scale, weight,
// minimum owner speed, effect description: its composite effect is launched
// with the effect and follows it).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/particles/activities/particle_activity.h"

class IDefenceSystem;
class ILocation;

class CollisionParticleActivity final : public ParticleActivity {
 public:
  static constexpr const char* kClassName = "CollisionParticleActivity";
  static constexpr uint32_t kClassKey = 0xF2393252u;
  static constexpr uint32_t kPoolElements = 20;

  CollisionParticleActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~CollisionParticleActivity() override;

  // An effect playing: its handle and the composite effect launched with
  // it (or null).
  struct Entry {
    LocationParticleRef handle;
    HeldEffectAnchor anchor;
  };

  void Start() override { SubscriberSlot::SubscribeLocal(slot_, kPass); }
  // The entries stay until the activity goes; the effect reference stops.
  void Stop() override;
  // The effect reference (when the record has a description) is idle.
  bool IsReadyToDestroy(ReadinessReporter& reporter) override;
  bool Update(float dt);

  const std::vector<Entry>& Active() const { return active_; }
  const EffectRef* Effect() const { return effect_.get(); }

 private:
  uint32_t limit_ = 0;
  const char* baseName_ = nullptr;
  float firstScale_ = 1.0f;
  float minimumSpeed_ = 0.0f;
  IDefenceSystem* defence_ = nullptr;
  ILocation* location_ = nullptr;
  std::vector<Entry> active_;
  EffectDescription description_;
  std::unique_ptr<EffectRef> effect_;

  static const UpdatePass<CollisionParticleActivity, &CollisionParticleActivity::slot_, float,
                          &CollisionParticleActivity::Update>
      kPass;
};

struct DamageEffectRecord {
  Ptr32<const char> effectName;
  float firstScale;
  float weight;
  float minimumSpeed;
  uint32_t effectDescription;
};
static_assert(sizeof(DamageEffectRecord) == 20);

class DamageParticleActivity final : public ParticleActivity {
 public:
  static constexpr const char* kClassName = "DamageParticleActivity";
  static constexpr uint32_t kClassKey = 0xB9C7D9A5u;
  static constexpr uint32_t kPoolElements = 20;

  struct ActiveEntry {
    LocationParticleRef handle;
    // The choice's composite effect launched with it (or null).
    HeldEffectAnchor anchor;
    oMatrix44 local = oMatrix44::Identity();
  };

  DamageParticleActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~DamageParticleActivity() override;

  void Start() override { SubscriberSlot::SubscribeLocal(slot_, kPass); }
  void Stop() override;
  // Every choice's effect reference is idle.
  bool IsReadyToDestroy(ReadinessReporter& reporter) override;
  bool Update(float dt);

  const std::vector<ActiveEntry>& Active() const { return active_; }
  // The effect reference of a choice (null without a description).
  const EffectRef* Effect(size_t choice) const { return choices_[choice].effect.get(); }
  // The choice an amount picks at a speed (-1: none).
  int32_t Pick(float amount, float speed) const;

 private:
  struct Choice {
    const char* name;
    float firstScale;
    float weight;
    float minimumSpeed;
    std::unique_ptr<EffectDescription> description;
    std::unique_ptr<EffectRef> effect;
  };
  float fullAmount_ = 0.0f;
  uint32_t limit_ = 0;
  std::vector<Choice> choices_;
  IDefenceSystem* defence_ = nullptr;
  ILocation* location_ = nullptr;
  std::vector<ActiveEntry> active_;

  static const UpdatePass<DamageParticleActivity, &DamageParticleActivity::slot_, float,
                          &DamageParticleActivity::Update>
      kPass;
};

// An entry whose effect has finished, or that has no instance and wants
// none any more.
bool ParticleEntryFinished(const LocationParticle* handle);
// The local transform carried into the owner's world (rows turned, the
// position row also moved).
oMatrix44 OwnerWorld(const oMatrix44& local, const oMatrix44& owner);
