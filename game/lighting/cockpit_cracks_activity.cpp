/*
 * Steps the cockpit glass through crack stages as a watched parameter rises, and tells audio about
 * each new stage. Start finds the parameter, resets the progress and subscribes Update. Update
 * first lets Evaluate choose a stage, then advances its ramp and hold and writes the amount to the
 * glass. A second subscription, Trigger, runs between a stage taking over and the watched value
 * returning to 0, and repeats the stage's threshold to the audio conditions. Stop undoes the audio
 * changes and drops both subscriptions.
 */
#include "game/lighting/cockpit_cracks_activity.h"

#include <algorithm>

#include "engine/graphics/graphics_manager.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/postfx/cockpit_glass_effects.h"
#include "game/audio/audio_condition.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/game_phase_hubs.h"

const UpdatePass<CockpitCracksActivity, &CockpitCracksActivity::slot_, float, &CockpitCracksActivity::Update>
    CockpitCracksActivity::kPass;
const UpdatePass<CockpitCracksActivity, &CockpitCracksActivity::triggerSlot_, float, &CockpitCracksActivity::Trigger>
    CockpitCracksActivity::kTriggerPass;

CockpitCracksActivity::CockpitCracksActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  if (owner == nullptr) return;
  graphics_ = owner->LookupInterface<IGraphicsManager>();
  audio_ = owner->LookupInterface<IAudioService>();
  conditions_ = owner->LookupInterface<IAudioConditionData>();
  params_ = owner->LookupInterface<GenericParamTable>();
  void* hub = owner->LookupInterface(InterfaceIdFor<GamePhaseHubC>());
  slot_.BindHub(hub);
  triggerSlot_.BindHub(hub);
}

CockpitCracksActivity::~CockpitCracksActivity() {
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  SubscriberSlot::UnsubscribeLocal(triggerSlot_, kTriggerPass);
}

// Glass given through UseServices wins; otherwise the graphics manager is asked on each call, so
// no pointer of its is kept here.
CockpitGlassEffects* CockpitCracksActivity::Glass() const {
  if (glass_ != nullptr) return glass_;
  return graphics_ != nullptr ? graphics_->GetCockpitGlassEffects() : nullptr;
}

int32_t CockpitCracksActivity::CurrentStage() const {
  const CockpitCrackStage* stages = Stages();
  return current_ != nullptr && stages != nullptr ? static_cast<int32_t>(current_ - stages) : -1;
}

// Stages of 1 + 2 and 0.5 + 4 seconds give 7.5. Without a table the total is 0 and the activity
// does not block.
float CockpitCracksActivity::TotalTime() const {
  const CockpitCrackStage* stages = Stages();
  float total = 0.0f;
  for (uint32_t i = 0; stages != nullptr && i < StageCount(); ++i) total += stages[i].rampTime + stages[i].holdTime;
  return total;
}

bool CockpitCracksActivity::IsReadyToStart(ReadinessReporter& reporter) {
  // A missing audio service counts as not ready, so the start waits in that case too.
  if (audio_ != nullptr && audio_->IsReady()) return true;
  if (reporter.IsCollecting()) reporter.AddReasonText("Waiting for the audio service");
  return false;
}

void CockpitCracksActivity::Start() {
  watched_ = nullptr;
  watchedValue_ = ParamValueRef();
  const char* name = WatchedName();
  // The float pointer leads into the value held by watchedValue_, so the two are cleared and set
  // together.
  if (name != nullptr && name[0] != '\0' && params_ != nullptr) {
    watchedValue_ = params_->GetOrCreate(name, ::ParamFloat::Kind());
    watched_ = PayloadOf<::ParamFloat>(watchedValue_.Get());
  }
  crackAmount_ = 0.0f;
  current_ = nullptr;
  nextStage_ = 0;
  startAmount_ = 0.0f;
  stageTime_ = 0.0f;
  // A stage whose threshold is already passed begins here without its audio state or trigger. This
  // must follow the resets, because Evaluate reads the next stage and the crack amount.
  Evaluate(false);
  remaining_ = TotalTime();
  started_ = true;
  SubscriberSlot::SubscribeLocal(slot_, kPass);
}

void CockpitCracksActivity::SetTrigger(bool on) {
  // Evaluate asks for the trigger again at each new stage; this test prevents a second
  // subscription.
  if (on == triggerSubscribed_) return;
  triggerSubscribed_ = on;
  if (on) {
    SubscriberSlot::SubscribeLocal(triggerSlot_, kTriggerPass);
  } else {
    SubscriberSlot::UnsubscribeLocal(triggerSlot_, kTriggerPass);
  }
}

void CockpitCracksActivity::Evaluate(bool triggers) {
  // A running stage is not interrupted. The return also puts off the zero test below, so the
  // trigger stays on until the stage has finished.
  if (current_ != nullptr && stageTime_ < current_->rampTime + current_->holdTime) return;
  if (watched_ == nullptr) return;
  const float watched = *watched_;
  const CockpitCrackStage* stages = Stages();
  for (uint32_t i = nextStage_; stages != nullptr && i < StageCount(); ++i) {
    // The threshold must be strictly below the value, and NaN on either side fails. With
    // thresholds 0.2, 0.5 and 0.8 and a value of 0.9, the three stages still run in turn, since
    // the search stops at the first match.
    if (!(stages[i].threshold < watched)) continue;
    current_ = &stages[i];
    nextStage_ = i + 1;
    stageTime_ = 0.0f;
    startAmount_ = crackAmount_;
    if (triggers) {
      const char* state = DataText(stages[i].audioState);
      const char* group = AudioGroup();
      if (state != nullptr && audio_ != nullptr)
        audio_->SetState(oStringA(group != nullptr ? group : ""), oStringA(state));
      triggerValue_ = stages[i].threshold;
      SetTrigger(true);
    }
    break;
  }
  if (watched == 0.0f && triggerValue_ != 0.0f) {
    triggerValue_ = 0.0f;
    SetTrigger(false);
  }
}

bool CockpitCracksActivity::Update(float dt) {
  // Evaluated before time advances, so a new stage already uses this frame's time.
  Evaluate(true);
  if (current_ != nullptr) {
    stageTime_ += dt;
    const float ramp = current_->rampTime;
    if (stageTime_ < ramp) {
      // From 0.2 to 0.6 over 2 seconds, a stage time of 0.5 gives 0.2 + 0.4 x 0.5 / 2 = 0.3. A
      // ramp of 0 goes to the other branch, so there is no division by zero.
      crackAmount_ = startAmount_ + (current_->targetAmount - startAmount_) * stageTime_ / ramp;
    } else {
      crackAmount_ = current_->targetAmount;
      const float span = ramp + current_->holdTime;
      // The whole span is taken off at the end of the stage, so the remaining time falls in steps.
      // Time beyond the span is not carried into the next stage.
      if (stageTime_ >= span) {
        current_ = nullptr;
        stageTime_ = 0.0f;
        remaining_ = std::max(0.0f, remaining_ - span);
      }
    }
  } else if (crackAmount_ > 0.0f && Watched() == 0.0f) {
    // Repaired: the stages start again from the first.
    crackAmount_ = 0.0f;
    // Evaluate searches from this index, so stages already run could not return without the reset.
    nextStage_ = 0;
    stageTime_ = 0.0f;
    startAmount_ = 0.0f;
    remaining_ = TotalTime();
  }
  if (CockpitGlassEffects* glass = Glass()) glass->crackAmount = crackAmount_;
  return false;
}

bool CockpitCracksActivity::Trigger(float) {
  if (conditions_ != nullptr) conditions_->SetCanopyCrackStepsThreshold(triggerValue_);
  return false;
}

void CockpitCracksActivity::Stop() {
  // The flag keeps a Stop without a Start from touching the audio. Trigger will not run again, so
  // the threshold is cleared here.
  if (started_) {
    const char* group = AudioGroup();
    if (audio_ != nullptr) audio_->SetState(oStringA(group != nullptr ? group : ""), oStringA("None"));
    if (conditions_ != nullptr) conditions_->SetCanopyCrackStepsThreshold(0.0f);
    started_ = false;
  }
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  SetTrigger(false);
  SubscriberSlot::UnsubscribeLocal(triggerSlot_, kTriggerPass);
}
