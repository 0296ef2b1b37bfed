/*
 * Polls the distributor module, compares its charge and pip fractions with those last remembered,
 * and sends the gauge only what differs. sent_ marks the first pass after Bind, which sends both
 * sets whatever their values and raises no indication.
 */
#include "game/hud/power_distribution_display.h"

#include "engine/ui/ui_value.h"
#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/cockpit_alert_conditions.h"
#include "game/interfaces/power_plant.h"

void PowerDistributionDisplay::Bind(GaugePanelProxy* gauge) {
  gauge_ = gauge;
  sent_ = false;
}

void PowerDistributionDisplay::Indicate(uint32_t category) {
  if (gauge_ == nullptr) return;
  if (category == kSystems) gauge_->IndicateSystemPowerInput();
  if (category == kWeapons) gauge_->IndicateWeaponPowerInput();
  if (category == kEngines) gauge_->IndicateEnginePowerInput();
}

void PowerDistributionDisplay::Update() {
  if (plant_ == nullptr) return;
  const GameObjectHandle module = plant_->GetDistributorModule();
  IPowerDistributor* distributor = module.GetInterface<IPowerDistributor>();
  IModulePowerState* power = module.GetInterface<IModulePowerState>();
  if (distributor == nullptr || power == nullptr) return;

  int32_t keys[3];
  // Triples are indexed by category, but the distributor is asked by the plant's channel key, so
  // each category is mapped first.
  for (uint32_t i = 0; i < 3; ++i) keys[i] = plant_->MapChannel(static_cast<int32_t>(i));
  Triple levels;
  for (uint32_t i : {kEngines, kWeapons, kSystems}) levels.v[i] = distributor->ChargeFraction(keys[i]);
  // One place fixes the argument order for all three gauge calls. Without a gauge nothing is sent,
  // though the values are still remembered.
  auto send = [this](bool (GaugePanelProxy::*call)(const UIValueRef&, const UIValueRef&, const UIValueRef&),
                     const Triple& t) {
    if (gauge_ != nullptr) {
      (gauge_->*call)(UIValue::MakeFloat(t.v[kWeapons]), UIValue::MakeFloat(t.v[kEngines]),
                      UIValue::MakeFloat(t.v[kSystems]));
    }
  };
  if (!sent_ || !(levels == levels_)) {
    levels_ = levels;
    send(&GaugePanelProxy::SetPowerLevels, levels_);
  }

  const bool on = power->IsOn();
  Triple assignment;
  if (on) {
    for (uint32_t i : {kEngines, kWeapons, kSystems}) assignment.v[i] = distributor->PipFraction(keys[i]);
  }
  if (!sent_) {
    assignment_ = assignment;
    send(&GaugePanelProxy::SetPowerAssignment, assignment_);
  } else if (!(assignment == assignment_)) {
    if (on) {
      const float* v = assignment.v;
      if (!(v[0] == v[1] && v[1] == v[2])) {
        for (uint32_t i : {kSystems, kWeapons, kEngines}) {
          // assignment_ must still hold the old shares here, so it is overwritten only after the
          // loop. If weapons go from 0.5 to 0.75 and engines from 0.5 to 0.25, only weapons are
          // indicated, with 0.75 passed to the alerts.
          if (v[i] > assignment_.v[i]) {
            if (alerts_ != nullptr) alerts_->OnPowerInput(v[i]);
            Indicate(i);
          }
        }
      } else {
        if (gauge_ != nullptr) gauge_->IndicateResetPowerInput();
        if (alerts_ != nullptr) alerts_->OnPowerInput(v[kWeapons]);
      }
    }
    assignment_ = assignment;
    send(&GaugePanelProxy::SetPowerAssignmentVisible, assignment_);
  }
  sent_ = true;
}
