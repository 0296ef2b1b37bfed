#include "game/cockpit/ship_heat_effect_activity.h"

#include "engine/activities/activity_owner.h"
#include "engine/modelparts/heat_glow_material_params.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/readiness_reporter.h"
#include "game/cockpit/emissive_effect_control.h"
#include "game/interfaces/countermeasures.h"
#include "game/interfaces/kinematic_rig.h"

EjectHeatSinkActivity::EjectHeatSinkActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  if (owner != nullptr) launcher_ = owner->LookupInterface<IHeatsinkLauncher>();
}

void EjectHeatSinkActivity::Start() {
  if (launcher_ != nullptr && launcher_->CanLaunch()) launcher_->LaunchHeatsink();
}

const UpdatePassInvoker& ShipHeatEffectActivity::RampPass() {
  static const UpdatePass<ShipHeatEffectActivity, &ShipHeatEffectActivity::rampSlot_, float,
                          &ShipHeatEffectActivity::Ramp>
      key;
  return key;
}

const UpdatePassInvoker& ShipHeatEffectActivity::ApplyPass() {
  static const UpdatePass<ShipHeatEffectActivity, &ShipHeatEffectActivity::applySlot_, float,
                          &ShipHeatEffectActivity::Apply>
      key;
  return key;
}

const UpdatePassInvoker& ShipHeatEffectActivity::RemovePass() {
  static const UpdatePass<ShipHeatEffectActivity, &ShipHeatEffectActivity::removeSlot_, float,
                          &ShipHeatEffectActivity::Remove>
      key;
  return key;
}

ShipHeatEffectActivity::ShipHeatEffectActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  if (owner != nullptr) {
    rig_ = owner->LookupInterface<IKinematicRig>();
    params_ = owner->LookupInterface<GenericParamTable>();
  }
  rampSlot_.BindHub(&gFrameUpdateHub);
  applySlot_.BindHub(&gFrameUpdateHub);
  removeSlot_.BindHub(&gFrameUpdateHub);
}

ShipHeatEffectActivity::~ShipHeatEffectActivity() {
  SubscriberSlot::UnsubscribeLocal(rampSlot_, RampPass());
  SubscriberSlot::UnsubscribeLocal(applySlot_, ApplyPass());
  SubscriberSlot::UnsubscribeLocal(removeSlot_, RemovePass());
  if (glow_ != nullptr) glow_->Release();
}

bool ShipHeatEffectActivity::IsReadyToStart(ReadinessReporter& reporter) {
  if (rig_ == nullptr) return reporter.AddReason(Reason::InterfaceNotBound(IKinematicRig::kInterfaceName));
  if (rig_->ReportState()) return true;
  const GameObject* object = Owner() != nullptr ? Owner()->GetGameObject() : nullptr;
  return ReportText::AppendNamed(reporter, IKinematicRig::kInterfaceName,
                                 object != nullptr ? object->Name().Text() : "");
}

void ShipHeatEffectActivity::Start() {
  state_ = kWaitingToApply;
  heat_ = params_ != nullptr ? params_->GetOrInsertFloat(kHeatParameter) : nullptr;
  // A restart keeps the glow made by the first start.
  if (glow_ == nullptr) glow_ = part_glow::FromRecord(*this, Param(2));
  if (glow_ != nullptr) glow_->SetInput(heat_ != nullptr ? *heat_ : 0.0f);
  SubscriberSlot::SubscribeLocal(rampSlot_, RampPass());
  SubscriberSlot::SubscribeLocal(applySlot_, ApplyPass());
}

void ShipHeatEffectActivity::Stop() {
  if (state_ == kApplied) {
    state_ = kWaitingToRemove;
    SubscriberSlot::SubscribeLocal(removeSlot_, RemovePass());
  } else if (state_ == kWaitingToApply) {
    state_ = kIdle;
  }
  SubscriberSlot::UnsubscribeLocal(applySlot_, ApplyPass());
  SubscriberSlot::UnsubscribeLocal(rampSlot_, RampPass());
}

bool ShipHeatEffectActivity::IsReadyToDestroy(ReadinessReporter& reporter) {
  const bool settled = state_ == kIdle || state_ == kRemoved;
  if (settled && part_glow::Released(glow_)) return true;
  return ReportText::Append(reporter, 1);
}

bool ShipHeatEffectActivity::Ramp(float dt) {
  if (glow_ != nullptr) glow_->SetInput(part_glow::Ramped(*glow_, heat_ != nullptr ? *heat_ : 0.0f, dt));
  return false;
}

bool ShipHeatEffectActivity::Apply(float) {
  if (state_ != kWaitingToApply) return false;
  part_glow::ForEachPart(*this, Param(0), Param(1), rig_, glow_, true);
  state_ = kApplied;
  return false;
}

bool ShipHeatEffectActivity::Remove(float) {
  part_glow::ForEachPart(*this, Param(0), Param(1), rig_, glow_, false);
  state_ = kRemoved;
  return true;
}
