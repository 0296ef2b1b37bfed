/*
 * Turns instance data into a glow on model parts, and into a one-shot random repair. The glow's
 * constructor resolves the parts and the record; Start then hands the level parameter to BeginGlow
 * of the base class.
 */
#include "game/cockpit/emissive_effect_control.h"

#include <algorithm>

#include "engine/activities/activity_owner.h"
#include "engine/modelparts/heat_glow_material_params.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/readiness_reporter.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/repair.h"
#include "src/core/memory/ptr32.h"
#include "src/core/serialisation/random.h"

EmmisiveEffectControl::EmmisiveEffectControl(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : PartGlowActivity(owner, block, words) {
  partSlot_ = Param(0);
  // The count is taken only once DataTable accepts a table of that many entries.
  if (DataTable<Ptr32<const char>>(Param(0), Param(1)) != nullptr) partCount_ = Param(1);
  glow_ = GlowFromRecord(Param(2));
  if (glow_ != nullptr) glow_->SetInput(0.0f);
}

bool EmmisiveEffectControl::IsReadyToStart(ReadinessReporter& reporter) {
  if (rig_ != nullptr) return true;
  return reporter.AddReason(Reason::InterfaceNotBound(IKinematicRig::kInterfaceName));
}

void EmmisiveEffectControl::Start() {
  // Without a parameter table or a name, BeginGlow gets null and has no level to follow.
  const char* name = DataText(Param(3));
  BeginGlow(params_ != nullptr && name != nullptr ? params_->GetOrInsertFloat(name) : nullptr);
}

RepairMalfunction::RepairMalfunction(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  if (owner != nullptr) repairable_ = owner->LookupInterface<IRepairable>();
}

void RepairMalfunction::Start() {
  // With parameters 0.2 and 0.5 a start may repair 0.35; without a repairable no random number is
  // drawn.
  if (repairable_ != nullptr) repairable_->Repair(RandomFloatRange(ParamFloat(0), ParamFloat(1)));
}
