/*
 * Runs two heat effects of the ship: one launches a heat sink on start, the other lights named
 * model parts with a glow fed by a heat parameter. A missing launcher or parameter table makes
 * Start do less, while a missing rig keeps the glow activity from becoming ready.
 */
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

ShipHeatEffectActivity::ShipHeatEffectActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : PartGlowActivity(owner, block, words) {
  partSlot_ = Param(0);
  partCount_ = Param(1);
}

bool ShipHeatEffectActivity::IsReadyToStart(ReadinessReporter& reporter) {
  if (rig_ == nullptr) return reporter.AddReason(Reason::InterfaceNotBound(IKinematicRig::kInterfaceName));
  if (rig_->ReportState()) return true;
  // The object is looked up only to name it in the report; without an owner or object the name is
  // left empty.
  const GameObject* object = Owner() != nullptr ? Owner()->GetGameObject() : nullptr;
  return ReportText::AppendNamed(reporter, IKinematicRig::kInterfaceName,
                                 object != nullptr ? object->Name().Text() : "");
}

void ShipHeatEffectActivity::Start() {
  // BeginGlow takes this pointer, while SetInput below takes the value it holds now, or 0 without
  // a table.
  const float* heat = params_ != nullptr ? params_->GetOrInsertFloat(kHeatParameter) : nullptr;
  // A restart keeps the glow made by the first start.
  if (glow_ == nullptr) glow_ = GlowFromRecord(Param(2));
  if (glow_ != nullptr) glow_->SetInput(heat != nullptr ? *heat : 0.0f);
  BeginGlow(heat);
}
