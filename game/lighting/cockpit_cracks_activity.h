// CockpitCracksActivity: cracks the cockpit glass in stages as a watched
// game value rises. Each stage has a threshold, a target crack amount, a
// ramp time and a hold time; the first stage past the last one whose
// threshold is below the watched value takes over once the current stage
// has ramped and held, ramping the crack amount from where it was to its
// target. A stage that takes over names its audio state (set in the data's
// audio state group) and passes its threshold to the audio conditions every
// frame while the watched value is not 0. Once no stage runs and the
// watched value is 0 the cracks are repaired (amount, stage and times back
// to the start). The amount is written to the glass, published by whatever
// publishes it next.
//
// Data, after the common first word: the stages (a table of 20-byte
// records: threshold, target amount, ramp time, hold time, audio state name
// slot), the stage count, the watched parameter's name and the audio state
// group's name. Stages that do not lie inside the activity's data are none.
// Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "engine/objects/param_value.h"
#include "src/core/app/subscriber_hub.h"

class CockpitGlassEffects;
class GenericParamTable;
class IAudioConditionData;
class IAudioService;
class IGraphicsManager;

struct CockpitCrackStage {
  float threshold;
  float targetAmount;
  float rampTime;
  float holdTime;
  uint32_t audioState;  // slot of a text, 0 for none
};
static_assert(sizeof(CockpitCrackStage) == 20);

class CockpitCracksActivity final : public Activity {
 public:
  static constexpr const char* kClassName = "CockpitCracksActivity";
  static constexpr uint32_t kClassKey = 0x27382596u;
  // The pool starts with room for one and grows.
  static constexpr uint32_t kPoolElements = 1;

  CockpitCracksActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~CockpitCracksActivity() override;

  // Waits for the audio service to be ready.
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;
  // Blocking while stage time remains.
  bool IsBlocking() const override { return remaining_ > 0.0f; }
  int32_t GetInt() const override { return remaining_ <= 0.0f ? 1 : 0; }
  bool IsReadyToDestroy(ReadinessReporter&) override { return true; }

  // The per-frame operations; neither asks for removal.
  bool Update(float dt);
  bool Trigger(float dt);

  // The glass and services, for owners that have them elsewhere (tests,
  // tools); a null glass keeps the graphics manager's.
  void UseServices(CockpitGlassEffects* glass, IAudioService* audio, IAudioConditionData* conditions,
                   GenericParamTable* params) {
    glass_ = glass;
    audio_ = audio;
    conditions_ = conditions;
    params_ = params;
  }

  float CrackAmount() const { return crackAmount_; }
  // The running stage's index, or -1.
  int32_t CurrentStage() const;
  uint32_t NextStage() const { return nextStage_; }
  float StageTime() const { return stageTime_; }
  float RemainingTime() const { return remaining_; }
  float TriggerValue() const { return triggerValue_; }
  bool TriggerSubscribed() const { return triggerSubscribed_; }
  bool Started() const { return started_; }

  uint32_t StageCount() const { return Param(1); }
  const CockpitCrackStage* Stages() const { return DataTable<CockpitCrackStage>(Param(0), StageCount()); }
  const char* WatchedName() const { return DataText(Param(2)); }
  const char* AudioGroup() const { return DataText(Param(3)); }

 private:
  CockpitGlassEffects* Glass() const;
  float Watched() const { return watched_ != nullptr ? *watched_ : 0.0f; }
  float TotalTime() const;
  void Evaluate(bool triggers);
  void SetTrigger(bool on);

  IGraphicsManager* graphics_ = nullptr;
  CockpitGlassEffects* glass_ = nullptr;
  IAudioService* audio_ = nullptr;
  IAudioConditionData* conditions_ = nullptr;
  GenericParamTable* params_ = nullptr;
  UpdateSlot slot_;
  UpdateSlot triggerSlot_;
  ParamValueRef watchedValue_;
  const float* watched_ = nullptr;
  const CockpitCrackStage* current_ = nullptr;
  float crackAmount_ = 0.0f;
  uint32_t nextStage_ = 0;
  float startAmount_ = 0.0f;
  float stageTime_ = 0.0f;
  float remaining_ = 0.0f;
  float triggerValue_ = 0.0f;
  bool triggerSubscribed_ = false;
  bool started_ = false;

  static const UpdatePass<CockpitCracksActivity, &CockpitCracksActivity::slot_, float, &CockpitCracksActivity::Update>
      kPass;
  static const UpdatePass<CockpitCracksActivity, &CockpitCracksActivity::triggerSlot_, float,
                          &CockpitCracksActivity::Trigger>
      kTriggerPass;
};
