// ShipGauges: the status panel's small gauge steps on the gauge movie and
// the internal movie:
//   fuel     "SetFuelLevels" (main tank, tank capacity, reservoir, total
//            fuel, the fuel a jump to the selected system would take, and
//            "$FUEL_USAGE_PER_HOUR:#value=<average>;"), every update. The
//            average is the consumption per hour, smoothed by closing 7 %
//            of the gap each update; a reading that is not finite leaves
//            it as it was, so one bad reading cannot spoil it for good.
//   signature "SetSignature" (two ratios and the silent-running flag), only
//            when one of them changed; a divisor of 0 gives a ratio of 0.
//   heat     "SetHeat" (level, heat) to the gauge movie and "SetHeat"
//            (level) to the internal movie, every update.
//   damage   "SetDamage" (the summary's pairs as one array of numbers, and
//            the hull) when the ship's damage summary changed, and after
//            each binding;
//   deployables "SetDeployables" (hardpoints out, cargo scoop lowered),
//            only when one of them changed;
//   drive    "SetMassLock" and "SetFSDCooldown", every update;
//   ship tab "SetShipInfo" to the internal movie while its ship tab (4) is
//            shown, when the hull or the drive's range changed: the rig's
//            texture, the hull's name and the jump range for the cargo
//            carried with the largest range;
//   fuel scoop  while a running module's fuel scoop is scooping, the fuel
//            scoop gauge's "SetFuelLevel", "SetHeat" and
//            "SetScoopingEfficiency" (both 0 with a full main tank); a
//            scoop whose module stops running is forgotten and another is
//            looked for on the next update.
// A missing source reads as zeros (and a drive at rest).
//
// Game thread: the status panel binds it and updates it at 30 Hz.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/damage_summary.h"
#include "src/core/text/string.h"

class FuelScoopGaugeProxy;
class GaugePanelProxy;
class ICargoContainer;
class IFuelScoop;
class IModuleProvider;
class IFrameShiftDrive;
class IDamageSummary;
class IFuelManager;
class IKinematicRig;
class ISpaceShip;
class INavigationTargets;
class InternalDataPanelProxy;
class ISignature;
class IShipControl;
class ShipHeatState;

class ShipGauges {
 public:
  static constexpr double kAverageStep = 0.07;
  static constexpr double kSecondsPerHour = 60.0 * 60.0;

  struct Sources {
    const IFuelManager* fuel = nullptr;
    const IFrameShiftDrive* drive = nullptr;
    const INavigationTargets* navigation = nullptr;
    const ShipHeatState* heat = nullptr;
    const ISignature* signature = nullptr;
    const IShipControl* control = nullptr;
    const ICargoContainer* cargo = nullptr;  // its eject module is the cargo scoop
    const IModuleProvider* rack = nullptr;
    const ISpaceShip* ship = nullptr;
    const IKinematicRig* rig = nullptr;
    const IDamageSummary* damage = nullptr;
  };

  static constexpr int32_t kShipTab = 4;

  explicit ShipGauges(const Sources& sources) : sources_(sources) {}

  // Keeps the movies; the next update sends the signature, the
  // deployables and (on the ship tab) the ship's information whatever
  // they are.
  void Bind(GaugePanelProxy* gauge, InternalDataPanelProxy* internal, FuelScoopGaugeProxy* fuelScoop);
  void Update();
  // The status panel runs the two halves apart: fuel, signature and heat
  // early in its update, deployables, drive and fuel scoop late.
  void UpdateEarly();
  void UpdateLate();
  void UpdateShipInfo(int32_t internalTab);

  double FuelUseAverage() const { return fuelUseAverage_; }
  // The usage text for an average.
  static oStringA UsageText(double average);

 private:
  void UpdateFuel();
  void UpdateSignature();
  void UpdateHeat();
  void UpdateDamage();
  void UpdateDeployables();
  void UpdateDrive();
  void UpdateFuelScoop();

  Sources sources_;
  GaugePanelProxy* gauge_ = nullptr;
  InternalDataPanelProxy* internal_ = nullptr;
  FuelScoopGaugeProxy* fuelScoopGauge_ = nullptr;
  double fuelUseAverage_ = 0.0;
  bool signatureSent_ = false;
  float sentRatio1_ = 0.0f;
  float sentRatio2_ = 0.0f;
  bool sentFlag_ = false;
  bool deployablesSent_ = false;
  bool shipInfoSent_ = false;
  bool damageSent_ = false;
  DamageSummary sentDamage_;
  uint32_t sentHullHash_ = 0;
  float sentJumpRange_ = 0.0f;
  bool sentDeployed_ = false;
  bool sentScoopLowered_ = false;
  const IFuelScoop* fuelScoop_ = nullptr;
  GameObjectHandle fuelScoopModule_;
};
