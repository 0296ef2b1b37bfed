// The effect-launching VFX activities' shared pieces and
// FireStaticVFXActivity, which fires one visual effect at a rig bone (or at
// the object) when started and leaves it where it was fired.
//
// An EffectVariant (16 bytes in the definition data): particle definition
// slot, slot of the effect's own activity definition list, its count, and
// the weight. PickWeightedVariant chooses one by weight; a list without a
// variant of positive weight gives none (the activity then makes no
// instance and its readiness says "no variant"), and float rounding falls
// to the last variant of positive weight.
//
// Definition (byte offsets): 4 bone name, 8/12 variant table and count, 16
// keep (byte: hold the instance until stop).
//
// Threads: the game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "game/effects/particle_target_link.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"
#include "src/core/memory/ptr32.h"

class EffectInstance;
class IShipControl;
class SharedTransform;
class IEffectFactory;
class IKinematicRig;
struct KinematicOutput;

struct EffectVariant {
  uint32_t particleDefinition;
  Ptr32<const Ptr32<const uint32_t>> definitions;
  uint32_t count;
  float weight;
};
static_assert(sizeof(EffectVariant) == 16);

// The variant the draw r in [0, sum of weights) falls on; -1 without a
// variant of positive weight.
int32_t PickWeightedVariant(const EffectVariant* variants, uint32_t count, float r);
// The sum a draw is taken from (positive weights only; 0: nothing to pick).
float EffectVariantWeights(const EffectVariant* variants, uint32_t count);

// What the launching activities share: the bone name and variants of
// their definition (variants at parameters 1 and 2), the effect factory and
// rig, the instance they made and the count of their instances alive.
class EffectLaunchingActivity : public Activity {
 public:
  // variantParam: the parameter of the variant table's slot (its count
  // follows).
  EffectLaunchingActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words, uint32_t variantParam = 1);
  ~EffectLaunchingActivity() override;

  EffectInstance* Instance() const { return instance_; }
  int32_t CreatorCount() const { return creatorCount_; }
  bool HasNoVariant() const { return noVariant_; }

 protected:
  // Picks a variant and asks the factory for its instance (the one held
  // before is released).
  void MakeInstance();
  void ReleaseInstance();
  // The readiness every launcher shares: an instance whose container is
  // ready (false with the reason otherwise).
  bool InstanceReady(ReadinessReporter& reporter) const;
  // The bone's world transform, else the rig's (identity without rig).
  oMatrix44 BoneTransform() const;

  const char* boneName_ = nullptr;
  const EffectVariant* variants_ = nullptr;
  uint32_t variantCount_ = 0;
  IEffectFactory* effects_ = nullptr;
  IKinematicRig* rig_ = nullptr;
  EffectInstance* instance_ = nullptr;
  int32_t creatorCount_ = 0;
  bool noVariant_ = false;
  // The chosen variant's particle effect, made at the launch.
  ParticleDriverConstructor driver_;
};

class FireStaticVFXActivity final : public EffectLaunchingActivity {
 public:
  static constexpr const char* kClassName = "FireStaticVFXActivity";
  static constexpr uint32_t kPoolElements = 20;

  FireStaticVFXActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~FireStaticVFXActivity() override;

  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;
  bool IsReadyToDestroy(ReadinessReporter& reporter) override;

  // The preparing update: makes the instance, leaves once it is prepared
  // (or, once stopped, after releasing it).
  bool Update(float dt);

 private:
  bool keep_ = false;
  bool stopped_ = false;
  UpdateSlot slot_;

  static const UpdatePass<FireStaticVFXActivity, &FireStaticVFXActivity::slot_, float, &FireStaticVFXActivity::Update>
      kPass;
};

// FireBoneBoundVFXActivity: fires a visual effect at a rig bone and keeps it
// on the bone while the activity runs (the effect follows a shared
// transform the activity writes each frame). A bone the rig does not know
// gives the rig's own transform.
class FireBoneBoundVFXActivity final : public EffectLaunchingActivity {
 public:
  static constexpr const char* kClassName = "FireBoneBoundVFXActivity";
  static constexpr uint32_t kPoolElements = 20;

  FireBoneBoundVFXActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~FireBoneBoundVFXActivity() override;

  bool IsReadyToStart(ReadinessReporter& reporter) override { return InstanceReady(reporter); }
  void Start() override;
  void Stop() override;
  bool IsReadyToDestroy(ReadinessReporter& reporter) override;

  // The creation list (frame-update hub): makes the instance, leaves once
  // it is prepared.
  bool Create(float dt);
  // The follow list (game phase hub C): the bone's world transform into the
  // shared transform.
  bool Follow(float dt);

 private:
  void LeaveLists();

  SharedTransform* shared_ = nullptr;
  SubscriberSlot createSlot_;
  UpdateSlot followSlot_;

  static const UpdatePass<FireBoneBoundVFXActivity, &FireBoneBoundVFXActivity::createSlot_, float,
                          &FireBoneBoundVFXActivity::Create>
      kCreatePass;
  static const UpdatePass<FireBoneBoundVFXActivity, &FireBoneBoundVFXActivity::followSlot_, float,
                          &FireBoneBoundVFXActivity::Follow>
      kFollowPass;
};

// FireBoneThrownVFXActivity: fires a visual effect at a rig bone and throws
// it with the bone's measured velocity and spin (debris, sparks, flames
// flying on after the part that shed them). It samples the bone each frame
// from its construction (game phase hub A) and is ready once two samples
// exist. Definition (byte offsets): 4 bone name, 8-16 launch offset and
// 20-28 launch velocity in bone space, 32/36 variant table and count, 40
// keep.
class FireBoneThrownVFXActivity final : public EffectLaunchingActivity {
 public:
  static constexpr const char* kClassName = "FireBoneThrownVFXActivity";
  static constexpr uint32_t kPoolElements = 20;

  FireBoneThrownVFXActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~FireBoneThrownVFXActivity() override;

  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;
  bool IsReadyToDestroy(ReadinessReporter& reporter) override;

  // The sampling list: the bone's displacement and rotation since the last
  // frame; never leaves by itself.
  bool Sample(float dt);
  int32_t Samples() const { return samples_; }

 private:
  float offset_[3] = {};
  float velocity_[3] = {};
  bool keep_ = false;
  IShipControl* ship_ = nullptr;
  const KinematicOutput* bone_ = nullptr;
  oMatrix44 previous_ = oMatrix44::Identity();
  oVector4 displacement_ = oVector4::Zero();
  oVector4 rotation_ = oVector4::Zero();
  int32_t samples_ = 0;
  float frameTime_ = 0.0f;
  UpdateSlot slot_;

  static const UpdatePass<FireBoneThrownVFXActivity, &FireBoneThrownVFXActivity::slot_, float,
                          &FireBoneThrownVFXActivity::Sample>
      kPass;
};
