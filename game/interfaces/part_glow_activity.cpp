/*
 * Runs a part glow's life through three per-frame passes that share one state value. BeginGlow
 * subscribes the ramp and apply passes, Stop ends both and subscribes the remove pass, and each
 * pass checks or feeds the glow the parts hold. Adding and removing are deferred to the passes, so
 * Settled holds destruction back until the removal has run and the material groups have dropped
 * their bindings.
 */
#include "game/interfaces/part_glow_activity.h"

#include <algorithm>

#include "engine/activities/activity_owner.h"
#include "engine/modelparts/heat_glow_material_params.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/readiness_reporter.h"
#include "game/interfaces/kinematic_rig.h"
#include "src/core/memory/ptr32.h"

namespace {

// The glow record: its material name, then the settings.
struct GlowRecord {
  uint32_t materialName;
  HeatGlowSettings settings;
};
static_assert(sizeof(GlowRecord) == 64, "the glow record");

}  // namespace

// One static key per pass, so subscribing and unsubscribing name the same invoker.
const UpdatePassInvoker& PartGlowActivity::RampPass() {
  static const UpdatePass<PartGlowActivity, &PartGlowActivity::rampSlot_, float, &PartGlowActivity::Ramp> key;
  return key;
}

const UpdatePassInvoker& PartGlowActivity::ApplyPass() {
  static const UpdatePass<PartGlowActivity, &PartGlowActivity::applySlot_, float, &PartGlowActivity::Apply> key;
  return key;
}

const UpdatePassInvoker& PartGlowActivity::RemovePass() {
  static const UpdatePass<PartGlowActivity, &PartGlowActivity::removeSlot_, float, &PartGlowActivity::Remove> key;
  return key;
}

PartGlowActivity::PartGlowActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {
  if (owner != nullptr) {
    rig_ = owner->LookupInterface<IKinematicRig>();
    params_ = owner->LookupInterface<GenericParamTable>();
  }
  // Binding comes first and schedules nothing by itself; BeginGlow and Stop do the subscribing.
  rampSlot_.BindHub(&gFrameUpdateHub);
  applySlot_.BindHub(&gFrameUpdateHub);
  removeSlot_.BindHub(&gFrameUpdateHub);
}

// All three passes leave their lists before the glow is released, since each could otherwise run
// on a dead activity.
PartGlowActivity::~PartGlowActivity() {
  SubscriberSlot::UnsubscribeLocal(rampSlot_, RampPass());
  SubscriberSlot::UnsubscribeLocal(applySlot_, ApplyPass());
  SubscriberSlot::UnsubscribeLocal(removeSlot_, RemovePass());
  if (glow_ != nullptr) glow_->Release();
}

HeatGlowMaterialParams* PartGlowActivity::GlowFromRecord(uint32_t slot) const {
  const auto* record = static_cast<const GlowRecord*>(DataRecord(slot, sizeof(GlowRecord), 4));
  return record != nullptr ? HeatGlowMaterialParams::Create(DataText(record->materialName), record->settings) : nullptr;
}

// The pointer is kept, not the value: the default GlowTarget reads it again on each ramp, so the
// level must outlive the ramping.
void PartGlowActivity::BeginGlow(const float* level) {
  level_ = level;
  if (state_ == kWaitingToRemove) {
    // The parts still hold the glow: the stop's remove pass is called off.
    SubscriberSlot::UnsubscribeLocal(removeSlot_, RemovePass());
    state_ = kApplied;
  } else {
    state_ = kWaitingToApply;
    SubscriberSlot::SubscribeLocal(applySlot_, ApplyPass());
  }
  SubscriberSlot::SubscribeLocal(rampSlot_, RampPass());
}

// The ramp ends here, so the glow keeps its last input until the remove pass takes it off.
void PartGlowActivity::Stop() {
  SubscriberSlot::UnsubscribeLocal(rampSlot_, RampPass());
  SubscriberSlot::UnsubscribeLocal(applySlot_, ApplyPass());
  // Nothing was added to the parts yet, so there is nothing to remove and the activity can settle
  // at once.
  if (state_ == kWaitingToApply) state_ = kIdle;
  if (state_ == kApplied) {
    state_ = kWaitingToRemove;
    SubscriberSlot::SubscribeLocal(removeSlot_, RemovePass());
  }
}

// The state alone is not enough: after the remove pass a material group may still count a use of
// either the map scales or the emissive parameter.
bool PartGlowActivity::Settled() const {
  const bool stopped = state_ == kIdle || state_ == kRemoved;
  return stopped &&
         (glow_ == nullptr || (glow_->MapScales().header.useCount == 0 && glow_->Emissive().header.useCount == 0));
}

// The reporter is written to only while the glow is unsettled, because the left side
// short-circuits.
bool PartGlowActivity::IsReadyToDestroy(ReadinessReporter& reporter) {
  return Settled() || ReportText::Append(reporter, 1);
}

bool PartGlowActivity::GlowTarget(float* target) const {
  *target = level_ != nullptr ? *level_ : 0.0f;
  return true;
}

// Returns false on every path to stay on the list, even without a glow or target; Stop or the
// destructor ends it. Falling from 0.5 to 0 with a fall time of 1 s and dt 0.1 sets 0.4.
bool PartGlowActivity::Ramp(float dt) {
  float target = 0.0f;
  if (glow_ == nullptr || !GlowTarget(&target)) return false;
  const float current = glow_->Input();
  glow_->SetInput(target > current ? std::min(target, current + dt / glow_->RiseTime())
                                   : std::max(target, current - dt / glow_->FallTime()));
  return false;
}

// Runs once and leaves the list. The state moves to applied even if there is no rig or glow, so a
// later Stop still goes through the remove pass.
bool PartGlowActivity::Apply(float) {
  if (state_ != kWaitingToApply) return true;
  ForEachPart(true);
  state_ = kApplied;
  return true;
}

bool PartGlowActivity::Remove(float) {
  if (state_ != kWaitingToRemove) return true;
  ForEachPart(false);
  state_ = kRemoved;
  return true;
}

// Apply and remove walk the same name table, so the slot and count must not change while the glow
// is on the parts.
void PartGlowActivity::ForEachPart(bool add) {
  if (rig_ == nullptr || glow_ == nullptr) return;
  const auto* names = DataTable<Ptr32<const char>>(partSlot_, partCount_);
  for (uint32_t i = 0; names != nullptr && i < partCount_; ++i) {
    const char* part = DataText(names[i].Offset());
    if (part == nullptr) continue;
    if (add) {
      rig_->AddPartMaterialSource(part, glow_);
    } else {
      rig_->RemovePartMaterialSource(part, glow_);
    }
  }
}
