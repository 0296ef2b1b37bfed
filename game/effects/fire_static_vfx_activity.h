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
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"

class EffectInstance;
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

class FireStaticVFXActivity final : public Activity {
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

  EffectInstance* Instance() const { return instance_; }
  int32_t CreatorCount() const { return creatorCount_; }
  bool HasNoVariant() const { return noVariant_; }

 private:
  void MakeInstance();
  void ReleaseInstance();

  const char* boneName_ = nullptr;
  const EffectVariant* variants_ = nullptr;
  uint32_t variantCount_ = 0;
  bool keep_ = false;
  IEffectFactory* effects_ = nullptr;
  IKinematicRig* rig_ = nullptr;
  EffectInstance* instance_ = nullptr;
  int32_t creatorCount_ = 0;
  bool stopped_ = false;
  bool noVariant_ = false;
  UpdateSlot slot_;

  static const UpdatePass<FireStaticVFXActivity, &FireStaticVFXActivity::slot_, float, &FireStaticVFXActivity::Update>
      kPass;
};
