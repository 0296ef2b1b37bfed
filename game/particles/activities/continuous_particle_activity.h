// ContinuousParticleActivity: keeps one particle effect running at an
// attach point while the activity runs (an engine glow, a vent, a beacon).
// It picks one of the record's variants at construction; its first update
// sets the effect up (a variant without an effect name takes the activity
// out of its update list), later updates follow the attach point (unless
// the placement is static), evaluate the bindings, switch an intermittent
// effect on and off for random periods, move the sound and scale the
// effect with camera distance. A variant with an effect description
// launches that composite effect at the attach point when it is set up. Update list 20 of the activity update hub.
//
// Record (byte offsets): 4 attach-node name, 8/12 variant table and count
// (12-byte variants: effect name, sound base name, effect description; at
// least one), 16/20 first and second scale, 24 distance mode (byte, 1 =
// scale with distance), 28/32 near and far distance, 36/40 values there,
// 44 culling (byte; not 1 clears the handle's culling), 48 mode (1 =
// intermittent), 52/56 on period range, 60/64 off period range, 68/72
// binding table and count, 76 static placement (16-bit).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "game/particles/activities/particle_activity.h"

class IGraphicsManager;

struct ContinuousParticleVariant {
  Ptr32<const char> effectName;
  Ptr32<const char> soundBase;
  uint32_t effectDescription;
};
static_assert(sizeof(ContinuousParticleVariant) == 12);

class ContinuousParticleActivity final : public ParticleActivity {
 public:
  static constexpr const char* kClassName = "ContinuousParticleActivity";
  static constexpr uint32_t kClassKey = 0xA9E16D9Du;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr int32_t kUpdateList = 20;

  ContinuousParticleActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~ContinuousParticleActivity() override;

  // The rig is ready and, with an effect description, the effect's
  // instance is ready to launch.
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  // The effect reference is idle.
  bool IsReadyToDestroy(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;

  // The per-frame update: true takes the activity out of its list (a
  // set-up without an effect name).
  bool Update(float dt);

  int32_t VariantIndex() const { return variant_; }
  const char* EffectName() const { return effectName_; }
  LocationParticle* Handle() const { return handle_.Get(); }
  bool IsOn() const { return on_; }
  AudioObject* Sound() const { return sound_.Get(); }
  // The composite effect of the chosen variant (null without a
  // description) and the anchor kept when it was launched at a node.
  const EffectRef* Effect() const { return effect_ ? &*effect_ : nullptr; }
  EffectAnchor* Anchor() const { return anchor_; }

 private:
  bool SetUp();
  void Place();

  const char* attachName_ = nullptr;
  const char* effectName_ = nullptr;
  const char* soundBase_ = nullptr;
  int32_t variant_ = -1;
  float firstScale_ = 1.0f;
  float secondScale_ = 1.0f;
  bool distanceMode_ = false;
  float nearDistance_ = 0.0f;
  float farDistance_ = 0.0f;
  float nearValue_ = 1.0f;
  float farValue_ = 1.0f;
  bool culling_ = true;
  bool intermittent_ = false;
  float onRange_[2] = {};
  float offRange_[2] = {};
  bool staticPlacement_ = false;

  IGraphicsManager* graphics_ = nullptr;
  bool setUp_ = false;
  bool placed_ = false;
  const KinematicOutput* node_ = nullptr;
  LocationParticleRef handle_;
  float onPeriod_ = 0.0f;
  float offPeriod_ = 0.0f;
  float onTimer_ = 0.0f;
  float offTimer_ = 0.0f;
  bool on_ = false;
  std::vector<std::unique_ptr<ParticleParameterBinding>> bound_;
  HeldAudioObject sound_;
  EffectDescription description_;
  std::optional<EffectRef> effect_;
  EffectAnchor* anchor_ = nullptr;

  static const UpdatePass<ContinuousParticleActivity, &ContinuousParticleActivity::slot_, float,
                          &ContinuousParticleActivity::Update>
      kPass;
};
