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

namespace {

// The glow record: its material name, then the settings.
struct GlowRecord {
  uint32_t materialName;
  HeatGlowSettings settings;
};
static_assert(sizeof(GlowRecord) == 64, "the glow record");

}  // namespace

namespace part_glow {

HeatGlowMaterialParams* FromRecord(const Activity& activity, uint32_t slot) {
  const auto* record = static_cast<const GlowRecord*>(activity.DataRecord(slot, sizeof(GlowRecord), 4));
  return record != nullptr ? HeatGlowMaterialParams::Create(activity.DataText(record->materialName), record->settings)
                           : nullptr;
}

float Ramped(const HeatGlowMaterialParams& glow, float target, float dt) {
  const float current = glow.Input();
  return target > current ? std::min(target, current + dt / glow.RiseTime())
                          : std::max(target, current - dt / glow.FallTime());
}

bool Released(const HeatGlowMaterialParams* glow) {
  return glow == nullptr || (glow->MapScales().header.useCount == 0 && glow->Emissive().header.useCount == 0);
}

void ForEachPart(const Activity& activity, uint32_t slot, uint32_t count, IKinematicRig* rig,
                 HeatGlowMaterialParams* glow, bool add) {
  if (rig == nullptr || glow == nullptr) return;
  const auto* names = activity.DataTable<Ptr32<const char>>(slot, count);
  for (uint32_t i = 0; names != nullptr && i < count; ++i) {
    const char* part = activity.DataText(names[i].Offset());
    if (part == nullptr) continue;
    if (add) {
      rig->AddPartMaterialSource(part, glow);
    } else {
      rig->RemovePartMaterialSource(part, glow);
    }
  }
}

}  // namespace part_glow

const UpdatePassInvoker& EmmisiveEffectControl::RampPass() {
  static const UpdatePass<EmmisiveEffectControl, &EmmisiveEffectControl::rampSlot_, float, &EmmisiveEffectControl::Ramp>
      key;
  return key;
}

const UpdatePassInvoker& EmmisiveEffectControl::ApplyPass() {
  static const UpdatePass<EmmisiveEffectControl, &EmmisiveEffectControl::applySlot_, float,
                          &EmmisiveEffectControl::Apply>
      key;
  return key;
}

const UpdatePassInvoker& EmmisiveEffectControl::RemovePass() {
  static const UpdatePass<EmmisiveEffectControl, &EmmisiveEffectControl::removeSlot_, float,
                          &EmmisiveEffectControl::Remove>
      key;
  return key;
}

EmmisiveEffectControl::EmmisiveEffectControl(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  if (owner != nullptr) {
    rig_ = owner->LookupInterface<IKinematicRig>();
    params_ = owner->LookupInterface<GenericParamTable>();
  }
  rampSlot_.BindHub(&gFrameUpdateHub);
  applySlot_.BindHub(&gFrameUpdateHub);
  removeSlot_.BindHub(&gFrameUpdateHub);
  if (DataTable<Ptr32<const char>>(Param(0), Param(1)) != nullptr) partCount_ = Param(1);
  glow_ = part_glow::FromRecord(*this, Param(2));
  if (glow_ != nullptr) glow_->SetInput(0.0f);
}

EmmisiveEffectControl::~EmmisiveEffectControl() {
  SubscriberSlot::UnsubscribeLocal(rampSlot_, RampPass());
  SubscriberSlot::UnsubscribeLocal(applySlot_, ApplyPass());
  SubscriberSlot::UnsubscribeLocal(removeSlot_, RemovePass());
  if (glow_ != nullptr) glow_->Release();
}

bool EmmisiveEffectControl::IsReadyToStart(ReadinessReporter& reporter) {
  if (rig_ != nullptr) return true;
  return reporter.AddReason(Reason::InterfaceNotBound(IKinematicRig::kInterfaceName));
}

void EmmisiveEffectControl::Start() {
  state_ = kWaitingToApply;
  SubscriberSlot::SubscribeLocal(rampSlot_, RampPass());
  SubscriberSlot::SubscribeLocal(applySlot_, ApplyPass());
  const char* name = DataText(Param(3));
  level_ = params_ != nullptr && name != nullptr ? params_->GetOrInsertFloat(name) : nullptr;
}

void EmmisiveEffectControl::Stop() {
  SubscriberSlot::UnsubscribeLocal(rampSlot_, RampPass());
  SubscriberSlot::UnsubscribeLocal(applySlot_, ApplyPass());
  if (state_ == kWaitingToApply) state_ = kIdle;
  if (state_ == kApplied) {
    state_ = kWaitingToRemove;
    SubscriberSlot::SubscribeLocal(removeSlot_, RemovePass());
  }
}

bool EmmisiveEffectControl::IsReadyToDestroy(ReadinessReporter& reporter) {
  const bool settled = state_ == kIdle || state_ == kRemoved;
  if (settled && part_glow::Released(glow_)) return true;
  return ReportText::Append(reporter, 1);
}

bool EmmisiveEffectControl::Ramp(float dt) {
  if (glow_ == nullptr) return false;
  glow_->SetInput(part_glow::Ramped(*glow_, level_ != nullptr ? *level_ : 0.0f, dt));
  return false;
}

bool EmmisiveEffectControl::Apply(float) {
  if (state_ != kWaitingToApply) return true;
  part_glow::ForEachPart(*this, Param(0), partCount_, rig_, glow_, true);
  state_ = kApplied;
  return true;
}

bool EmmisiveEffectControl::Remove(float) {
  if (state_ != kWaitingToRemove) return true;
  part_glow::ForEachPart(*this, Param(0), partCount_, rig_, glow_, false);
  state_ = kRemoved;
  return true;
}

RepairMalfunction::RepairMalfunction(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  if (owner != nullptr) repairable_ = owner->LookupInterface<IRepairable>();
}

void RepairMalfunction::Start() {
  if (repairable_ != nullptr) repairable_->Repair(RandomFloatRange(ParamFloat(0), ParamFloat(1)));
}
