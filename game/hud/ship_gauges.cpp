/*
 * Reads the ship's systems and passes their state to the gauge, internal and fuel scoop movies.
 * Some steps send on each update, while others keep the values last sent and stay silent until one
 * differs. Bind clears the flags guarding those kept values, so a newly bound movie is filled in
 * again. Update runs the early and late halves in turn; UpdateShipInfo is separate from both and
 * needs its own call with the tab shown. The fuel average and the fuel scoop that was found carry
 * over from update to update.
 */
#include "game/hud/ship_gauges.h"

#include <cmath>
#include <cstdio>

#include "engine/ui/ui_data_builders.h"
#include "engine/ui/ui_value.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/ship_control.h"
#include "game/frontend/ui_panel_records.h"
#include "game/frontend/ui_panel_rows.h"
#include "game/frontend/value_keys.h"
#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/cargo_scoop.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/fuel_manager.h"
#include "game/interfaces/fuel_scoop.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/navigation_targets.h"
#include "game/interfaces/ship_heat.h"
#include "game/interfaces/signature.h"
#include "game/interfaces/space_ship.h"

// Only the "sent" flags are cleared: the fuel average and the known fuel scoop survive a new
// binding. Each movie may be null, and its calls are then skipped.
void ShipGauges::Bind(GaugePanelProxy* gauge, InternalDataPanelProxy* internal, FuelScoopGaugeProxy* fuelScoop) {
  gauge_ = gauge;
  internal_ = internal;
  fuelScoopGauge_ = fuelScoop;
  signatureSent_ = false;
  deployablesSent_ = false;
  shipInfoSent_ = false;
  damageSent_ = false;
}

// On other tabs this returns before recording anything, so a change made meanwhile is noticed when
// the ship tab is shown. Reopening the tab with the same hull and range sends nothing.
void ShipGauges::UpdateShipInfo(int32_t internalTab) {
  if (internalTab != kShipTab) return;
  const ISpaceShip* ship = sources_.ship;
  const ItemHandle hull = ship != nullptr ? ship->GetShipItem() : ItemHandle();
  const uint32_t hash = hull.GetNameHash();
  const float range = sources_.drive != nullptr ? sources_.drive->GetCurrentRange() : 0.0f;
  // Cargo mass is not part of this test. It only feeds the jump range text, which is built anew
  // when the hull or the range changes.
  if (shipInfoSent_ && hash == sentHullHash_ && range == sentJumpRange_) return;
  // The values are marked as sent even without an internal movie. That loses nothing, because
  // binding one clears the flag.
  shipInfoSent_ = true;
  sentHullHash_ = hash;
  sentJumpRange_ = range;
  if (internal_ == nullptr) return;
  const float cargo = sources_.cargo != nullptr ? sources_.cargo->GetCargoMass() : 0.0f;
  UIRef<UIValueArray> rows = UIValueArray::Create(2);
  if (rows) {
    rows->Append(UIData::MakeStatusRow(oStringA("$INT_PANEL_status_ship;"), hull.GetNameKey(), true, 0));
    rows->Append(UIData::MakeStatusRow(
        oStringA("$INT_PANEL_status_jump_range;"),
        FormatJumpRangeKey(ship != nullptr ? ship->GetHandle() : GameObjectHandle(), cargo), true, 0));
  }
  const oStringA texture = sources_.rig != nullptr ? sources_.rig->GetTextureName() : oStringA();
  internal_->SetShipInfo(UIData::MakeShipStatusPage(texture, UIValueRef(rows)));
}

// The same order as when the two halves are called apart.
void ShipGauges::Update() {
  UpdateEarly();
  UpdateLate();
}

void ShipGauges::UpdateEarly() {
  UpdateFuel();
  UpdateSignature();
  UpdateHeat();
  UpdateDamage();
}

// Without a damage source an empty summary is compared, so it is sent once after a binding and
// then not again until a source reports something else.
void ShipGauges::UpdateDamage() {
  const DamageSummary now = sources_.damage != nullptr ? sources_.damage->GetDamageSummary() : DamageSummary();
  if (damageSent_ && now == sentDamage_) return;
  damageSent_ = true;
  sentDamage_ = now;
  if (gauge_ == nullptr) return;
  std::vector<UIData::ShieldEntry> pairs;
  pairs.reserve(now.entries.size());
  for (const DamageSummaryEntry& e : now.entries)
    pairs.push_back(UIData::ShieldEntry{static_cast<float>(e.value), e.index});
  gauge_->SetDamage(UIData::MakePairArray(pairs), UIValue::MakeFloat(now.hull));
}

void ShipGauges::UpdateLate() {
  UpdateDeployables();
  UpdateDrive();
  UpdateFuelScoop();
}

// The average is narrowed to a float before printing, so 1.5 gives
// "$FUEL_USAGE_PER_HOUR:#value=1.500000;". This also bounds the length: a float has at most 39
// digits before the point, which fits the buffer, while a large double could need over 300.
oStringA ShipGauges::UsageText(double average) {
  char number[64];
  std::snprintf(number, sizeof number, "%f", static_cast<double>(static_cast<float>(average)));
  oStringA text("$FUEL_USAGE_PER_HOUR:#value=");
  text.Append(number);
  text.AppendChar(';');
  return text;
}

void ShipGauges::UpdateFuel() {
  const IFrameShiftDrive* drive = sources_.drive;
  const NavigationEntry* destination =
      sources_.navigation != nullptr ? sources_.navigation->GetSelectedEntry() : nullptr;
  float jumpCost = 0.0f;
  // The jump cost is 0 without a selected system or a drive, and also during a jump.
  if (destination != nullptr && drive != nullptr && !drive->IsJumping()) {
    jumpCost = drive->FuelForJumpTo(destination->systemAddress);
  }

  const IFuelManager* fuel = sources_.fuel;
  const double rate = fuel != nullptr ? fuel->GetDrainRate() : 0.0;
  // Starting from 0 with a drain rate of 0.001, the target is 3.6 per hour; the first update gives
  // 0.252 and the second about 0.486. The step is taken per call and not per elapsed time, so
  // calling this more or less often changes how fast the average follows.
  const double next = fuelUseAverage_ + (rate * kSecondsPerHour - fuelUseAverage_) * kAverageStep;
  if (std::isfinite(next)) fuelUseAverage_ = next;

  const float mainTank = fuel != nullptr ? fuel->GetMainTankFraction() : 0.0f;
  const float reservoir = fuel != nullptr ? fuel->GetReservoirFraction() : 0.0f;
  const float capacity = fuel != nullptr ? fuel->ActiveTankCapacity() : 0.0f;
  const float total = fuel != nullptr ? fuel->GetTotalFuel() : 0.0f;
  if (gauge_ != nullptr) {
    gauge_->SetFuelLevels(UIValue::MakeFloat(mainTank), UIValue::MakeFloat(capacity), UIValue::MakeFloat(reservoir),
                          UIValue::MakeFloat(total), UIValue::MakeFloat(jumpCost),
                          UIValue::MakeText(UsageText(fuelUseAverage_).Text()));
  }
}

// Channel 0 is divided by channel 3, and channel 1 by channel 4: readings of 2 and 8 give 0.25. A
// divisor that is negative or not a number fails the test as well and gives 0.
void ShipGauges::UpdateSignature() {
  const ISignature* signature = sources_.signature;
  float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;
  if (signature != nullptr) {
    s1 = signature->GetChannel0();
    s2 = signature->GetChannel3();
    s3 = signature->GetChannel1();
    s4 = signature->GetChannel4();
  }
  const float r1 = s2 > 0.0f ? s1 / s2 : 0.0f;
  const float r2 = s4 > 0.0f ? s3 / s4 : 0.0f;
  const bool flag = sources_.control != nullptr && sources_.control->signatureFlag != 0;
  if (signatureSent_ && r1 == sentRatio1_ && r2 == sentRatio2_ && flag == sentFlag_) return;
  signatureSent_ = true;
  sentRatio1_ = r1;
  sentRatio2_ = r2;
  sentFlag_ = flag;
  if (gauge_ != nullptr) gauge_->SetSignature(UIValue::MakeFloat(r1), UIValue::MakeFloat(r2), UIValue::MakeBool(flag));
}

void ShipGauges::UpdateHeat() {
  const float heat = sources_.heat != nullptr ? sources_.heat->GetHeat() : 0.0f;
  const float level = sources_.heat != nullptr ? sources_.heat->GetHeatLevel() : 0.0f;
  if (gauge_ != nullptr) gauge_->SetHeat(UIValue::MakeFloat(level), UIValue::MakeFloat(heat));
  if (internal_ != nullptr) internal_->SetHeat(UIValue::MakeFloat(level));
}

void ShipGauges::UpdateDrive() {
  const IFrameShiftDrive* drive = sources_.drive;
  const bool locked = drive != nullptr && drive->IsMassLocked();
  const bool cooling = drive != nullptr && drive->IsCoolingDown();
  const float cooldown = drive != nullptr ? drive->GetCooldownFraction() : 0.0f;
  if (gauge_ == nullptr) return;
  gauge_->SetMassLock(UIValue::MakeBool(locked));
  gauge_->SetFSDCooldown(UIValue::MakeBool(cooling), UIValue::MakeFloat(cooldown));
}

// Only the kDeployed state counts as lowered; a scoop in another state, a module that is not live
// and a missing cargo source all read as not lowered.
void ShipGauges::UpdateDeployables() {
  bool lowered = false;
  if (sources_.cargo != nullptr) {
    const GameObjectHandle scoop = sources_.cargo->GetEjectModule();
    const ICargoScoop* face = scoop.IsLive() ? scoop.GetInterfacePlain<ICargoScoop>() : nullptr;
    lowered = face != nullptr && face->GetState() == ICargoScoop::kDeployed;
  }
  const bool deployed = sources_.control != nullptr && sources_.control->hardpointsDeployed;
  if (deployablesSent_ && deployed == sentDeployed_ && lowered == sentScoopLowered_) return;
  deployablesSent_ = true;
  sentDeployed_ = deployed;
  sentScoopLowered_ = lowered;
  if (gauge_ != nullptr) gauge_->SetDeployables(UIValue::MakeBool(deployed), UIValue::MakeBool(lowered));
}

// Works over several updates: one update finds a scoop, later ones read it, and one that finds its
// module gone only forgets it. Finding and forgetting both return without sending.
void ShipGauges::UpdateFuelScoop() {
  const IModuleProvider* rack = sources_.rack;
  if (fuelScoop_ == nullptr) {
    if (rack == nullptr) return;
    // The last index is included. The first live module with a fuel scoop wins, and further ones
    // are not looked at while it is kept.
    for (int32_t i = rack->GetFirstModuleIndex(); i <= rack->GetLastModuleIndex(); ++i) {
      const GameObjectHandle module = rack->GetModuleHandle(i);
      const IFuelScoop* scoop = module.IsLive() ? module.GetInterfacePlain<IFuelScoop>() : nullptr;
      if (scoop != nullptr) {
        fuelScoop_ = scoop;
        // The handle is kept beside the plain pointer because the pointer cannot tell whether its
        // module still exists. The two must be set and cleared together.
        fuelScoopModule_ = module;
        break;
      }
    }
    return;
  }
  // This check has to come before the pointer is used below, since the module may have gone since
  // the last update.
  if (!fuelScoopModule_.IsLive()) {
    fuelScoop_ = nullptr;
    fuelScoopModule_ = GameObjectHandle();
    return;
  }
  // An idle scoop stays remembered, so no new search is needed when it becomes active again.
  if (!fuelScoop_->IsActive() || fuelScoopGauge_ == nullptr) return;
  const float mainTank = sources_.fuel != nullptr ? sources_.fuel->GetMainTankFraction() : 0.0f;
  const float reservoir = sources_.fuel != nullptr ? sources_.fuel->GetReservoirFraction() : 0.0f;
  const float level = sources_.heat != nullptr ? sources_.heat->GetHeatLevel() : 0.0f;
  // Only exactly 1 counts as full: at 0.999 the scoop's own efficiencies are still shown.
  const bool full = mainTank == 1.0f;
  fuelScoopGauge_->SetFuelLevel(UIValue::MakeFloat(mainTank), UIValue::MakeFloat(reservoir));
  fuelScoopGauge_->SetHeat(UIValue::MakeFloat(level));
  fuelScoopGauge_->SetScoopingEfficiency(UIValue::MakeFloat(full ? 0.0f : fuelScoop_->GetEfficiency1()),
                                         UIValue::MakeFloat(full ? 0.0f : fuelScoop_->GetEfficiency2()));
}
