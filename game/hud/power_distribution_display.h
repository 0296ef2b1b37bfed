// PowerDistributionDisplay: the status panel's power distributor step on
// the gauge movie: how full each of the three stores is ("SetPowerLevels",
// on change), how the pilot has shared power among them (the first time
// "SetPowerAssignment", later changes "SetPowerAssignmentVisible"), and
// which store the pilot has just raised, so the movie flashes its control
// and the cockpit plays its sound: "IndicateSystemPowerInput",
// "IndicateWeaponPowerInput", "IndicateEnginePowerInput" (in that order,
// each store that rose), or "IndicateResetPowerInput" when the three
// shares became equal. A switched-off distributor shows shares of 0 and no
// indication. Arguments always go weapons, engines, systems (categories 0,
// 1 and 2 of the power plant).
//
// Nothing is sent, and nothing remembered changes, while the power plant
// names no distributor object, or the object is not yet going live or
// lacks the distributor or its power state.
//
// Game thread: the status panel binds it and updates it at 30 Hz.
#pragma once

#include <cstdint>

class CockpitAlertConditions;
class GaugePanelProxy;
class IPowerPlant;

class PowerDistributionDisplay {
 public:
  enum Category : uint32_t { kWeapons = 0, kEngines = 1, kSystems = 2 };

  PowerDistributionDisplay(IPowerPlant* plant, CockpitAlertConditions* alerts) : plant_(plant), alerts_(alerts) {}

  // The next update sends levels and shares again, without indications.
  void Bind(GaugePanelProxy* gauge);
  void Update();

  bool PowerSent() const { return sent_; }

 private:
  // Weapons, engines, systems.
  struct Triple {
    float v[3] = {0.0f, 0.0f, 0.0f};
    bool operator==(const Triple& o) const { return v[0] == o.v[0] && v[1] == o.v[1] && v[2] == o.v[2]; }
  };
  void Indicate(uint32_t category);

  IPowerPlant* plant_;
  CockpitAlertConditions* alerts_;
  GaugePanelProxy* gauge_ = nullptr;
  bool sent_ = false;
  Triple levels_;
  Triple assignment_;
};
