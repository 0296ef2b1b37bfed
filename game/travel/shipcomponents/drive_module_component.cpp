/*
 * Connects a drive module to the interfaces around it: running cost and heat go out once per
 * update, and performance factors and contribution values are given on request. OnAttached reads
 * the heat rates into data_, which Update combines with the item's values and the drive's current
 * motion in drive_module::Frame. ItemValues is the common source of item data and asks the module
 * anew at each call. OnActivated and OnDeactivated pair the registry entry with the frame
 * subscription.
 */
#include "game/travel/shipcomponents/drive_module_component.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/supercruise.h"
#include "game/items/flight_characteristics.h"
#include "src/core/maths/power_curve.h"

const UpdatePass<DriveModuleComponent, &DriveModuleComponent::slot_, float, &DriveModuleComponent::Update>
    DriveModuleComponent::kPass;

namespace {

float CurveAt(const float (&p)[6], float level) {
  const float factor = PowerCurve3(p[0], p[1], p[2], p[3], p[4], p[5], level);
  // A factor of 1 leaves the scaled values as they are, so a curve that gives NaN or infinity has
  // no effect.
  return std::isfinite(factor) ? factor : 1.0f;
}

float FiniteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

void DriveModuleComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IDriveModule>(registry, this, clearing);
}

void DriveModuleComponent::OnAttached() {
  float values[3] = {0.0f, 0.0f, 0.0f};
  // A short record fills just the leading values and the rest stay 0: 8 bytes set the first two
  // rates and leave the third at 0.
  if (Data() != nullptr) std::memcpy(values, Data(), std::min<size_t>(DataBytes(), sizeof values));
  data_.heatPerKilometre = FiniteOrZero(values[0]);
  data_.heatPerLightSecond = FiniteOrZero(values[1]);
  data_.heatPerKilometreAboveFull = FiniteOrZero(values[2]);
  // The drive is given the owner's handle, not a pointer to this component.
  if (IDriveProperties* drive = LookupInterface<IDriveProperties>()) drive->SetDriveModule(GetOwnerHandle());
}

void DriveModuleComponent::OnActivated() {
  registry_ = LookupInterface<IModuleContributionRegistry>();
  // The registry found here is kept, so that OnDeactivated removes the contribution from the same
  // one.
  if (registry_ != nullptr) registry_->AddContribution(this);
  if (!subscribed_) SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
  subscribed_ = true;
}

void DriveModuleComponent::OnDeactivated() {
  if (registry_ != nullptr) registry_->RemoveContribution(this);
  registry_ = nullptr;
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  subscribed_ = false;
}

DriveModuleItemValues DriveModuleComponent::ItemValues() const {
  DriveModuleItemValues values;
  const IModule* module = LookupInterface<IModule>();
  // The defaults also replace whatever a failed call may have written into values.
  if (module == nullptr || !module->GetDriveItemValues(&values)) values = DriveModuleItemValues();
  return values;
}

bool DriveModuleComponent::Update(float dt) {
  const IDriveProperties* drive = LookupInterface<IDriveProperties>();
  // Interfaces are looked up at each update, so one that is missing counts as 0 or not cruising
  // and the frame is still computed.
  const float throttle = drive != nullptr ? drive->GetDemandedSpeedProportion() : 0.0f;
  const float speed = drive != nullptr ? drive->GetSpeed() : 0.0f;
  const float output = drive != nullptr ? drive->GetSpeedProportion() : 0.0f;
  const ISupercruise* cruise = LookupInterface<ISupercruise>();
  const bool cruising = cruise != nullptr && cruise->IsSupercruising();
  const DriveModuleFrame frame =
      drive_module::Frame(data_, ItemValues().runningCostRate, throttle, speed, output, cruising, dt);
  if (IRunningCostSink* sink = LookupInterface<IRunningCostSink>()) sink->AddRunningCost(frame.runningCost);
  if (IDefenceSystem* defence = LookupInterface<IDefenceSystem>()) {
    // The second argument matches the source number in the field's name: 0 here and 2 below.
    defence->AddHeat(frame.heatSource0, 0);
    defence->AddHeat(frame.heatSource2, 2);
  }
  return false;
}

void DriveModuleComponent::ApplyPerformance(FlightCharacteristics* block) {
  const IModuleLevel* source = LookupInterface<IModuleLevel>();
  if (block == nullptr || source == nullptr) return;
  const float level = source->GetLevel();
  // All early returns come before the first write, so the block and the stored factors keep their
  // earlier values.
  if (!std::isfinite(level)) return;
  const DriveModuleItemValues values = ItemValues();
  // The three factors come from the same level but from separate curves, so one curve falling back
  // to 1 leaves the other two in force.
  speedPairFactor_ = CurveAt(values.curves[DriveModuleItemValues::kSpeedPairCurve], level);
  firstTripleFactor_ = CurveAt(values.curves[DriveModuleItemValues::kFirstTripleCurve], level);
  secondTripleFactor_ = CurveAt(values.curves[DriveModuleItemValues::kSecondTripleCurve], level);
  block->ScaleSpeeds(speedPairFactor_);
  block->ScaleWords6To8(firstTripleFactor_);
  block->ScaleWords11To13(secondTripleFactor_);
}

float DriveModuleComponent::GetFurtherValue() const { return ItemValues().furtherValue; }

std::array<float, 6> DriveModuleComponent::GetContributionValues() const {
  const DriveModuleItemValues values = ItemValues();
  const IDriveProperties* drive = LookupInterface<IDriveProperties>();
  // Reads the speed proportion at the time of the call and not a value saved by Update; without a
  // drive it is 0.
  return drive_module::Contributions(values.contribution[0], values.contribution[1],
                                     drive != nullptr ? drive->GetSpeedProportion() : 0.0f);
}
