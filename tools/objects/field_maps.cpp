#include "tools/objects/field_maps.h"

#include <initializer_list>
#include <string>

#include "game/interfaces/module_item_layout.h"
#include "game/items/flight_characteristics.h"
#include "game/items/ship_item_record.h"

namespace {

FieldMap MakeShipRecord() {
  FieldMap map{"ShipRecord", ShipItemRecord::kOperationValuesEnd, {}};
  map.fields.push_back({"Mass", ShipItemRecord::kMass, true});
  map.fields.push_back({"HullStrength", ShipItemRecord::kHullStrength, true});
  for (uint32_t word = 0; word < sizeof(FlightCharacteristics) / 4; ++word) {
    const std::string name = ShipItemRecord::FlightMemberName(word);
    const bool isFloat = word != 35;  // ReversalMode
    map.fields.push_back({name, ShipItemRecord::kFlightCharacteristics + 4 * word, isFloat});
    map.fields.push_back({"Alternate." + name, ShipItemRecord::kAlternateCharacteristics + 4 * word, isFloat});
  }
  const char* const boost[] = {"BoostChargeTime",         "BoostDuration",     "BoostCooldown", "BoostEnergyCost",
                               "BoostAccelerationFactor", "BoostResponseTime", "BoostHeatRate"};
  for (uint32_t i = 0; i < 7; ++i) map.fields.push_back({boost[i], ShipItemRecord::kBoost + 4 * i, true});
  for (uint32_t i = 0; i < 4; ++i) {
    map.fields.push_back({"DriveRating" + std::to_string(i + 1), ShipItemRecord::kDriveRatings + 4 * i, true});
  }
  map.fields.push_back({"RumbleKick.Present", ShipItemRecord::kRumbleKick, false});
  const char* const rumble[] = {"Threshold", "Level", "Duration"};
  for (uint32_t i = 0; i < 3; ++i) {
    map.fields.push_back({std::string("RumbleKick.") + rumble[i], ShipItemRecord::kRumbleKick + 4 + 4 * i, true});
  }
  map.fields.push_back({"RumbleEvents.Present", ShipItemRecord::kRumbleEvents, false});
  for (uint32_t event = 0; event < 2; ++event) {
    for (uint32_t i = 0; i < 3; ++i) {
      map.fields.push_back({"RumbleEvents." + std::to_string(event + 1) + "." + rumble[i],
                            ShipItemRecord::kRumbleEvents + 4 + 12 * event + 4 * i, true});
    }
  }
  map.fields.push_back({"BountyMultiplier", ShipItemRecord::kBountyMultiplier, true});
  const char* const supercruise[] = {"StarLogOffset", "StarLogScale",     "MassiveMinimumSpeed", "StarMinimumSpeed",
                                     "Parameter",     "SurfaceClearance", "MinDropDistance",     "MaxDropDistance",
                                     "MaxDropSpeed",  "MaxDropAngle"};
  for (uint32_t i = 0; i < 10; ++i) {
    map.fields.push_back(
        {std::string("Supercruise.") + supercruise[i], ShipItemRecord::kSupercruiseDrive + 4 * i, true});
  }
  map.fields.push_back({"SupercruiseSpeed", ShipItemRecord::kSupercruiseSpeed, true});
  map.fields.push_back({"ShipSize", ShipItemRecord::kShipSize, true});
  for (uint32_t i = 0; i < ShipItemRecord::kHeatFieldCount; ++i) {
    map.fields.push_back({"Heat" + std::to_string(i + 1), ShipItemRecord::kHeatFields + 4 * i, true});
  }
  map.fields.push_back({"RumbleThreshold", ShipItemRecord::kHullRumbleThreshold, true});
  map.fields.push_back({"RumbleDecay", ShipItemRecord::kHullRumbleDecay, true});
  map.fields.push_back({"ScoopFactor", 796, true});
  const char* const modes[] = {"Travel", "Combat", "Cruise", "Docked", "Stealth", "Dying"};
  for (uint32_t i = 0; i < 6; ++i) {
    map.fields.push_back({std::string("Operation.") + modes[i], ShipItemRecord::kOperationValues + 4 * i, false});
  }
  return map;
}

FieldMap MakeDriveModuleRecord() {
  using namespace ModuleItemLayout;
  FieldMap map{"DriveModuleRecord", kDriveRecordBytes, {}};
  map.fields.push_back({"RunningCost", kDriveRunningCost, true});
  map.fields.push_back({"Contribution1", kDriveContributions, true});
  map.fields.push_back({"Contribution2", kDriveContributions + 4, true});
  const char* const curves[] = {"FirstTripleCurve", "SpeedPairCurve", "SecondTripleCurve"};
  const char* const parameters[] = {"X0", "X1", "X2", "A", "B", "C"};
  for (uint32_t curve = 0; curve < 3; ++curve) {
    for (uint32_t i = 0; i < 6; ++i) {
      map.fields.push_back({std::string(curves[curve]) + "." + parameters[i], kDriveCurves + 24 * curve + 4 * i, true});
    }
  }
  map.fields.push_back({"FurtherValue", kDriveFurtherValue, true});
  map.fields.push_back({"FuelRate", kDriveFuelRate, true});
  return map;
}

// A component's data of f32 by index, the first names at firstIndex (the
// words before it stay 0).
FieldMap IndexedFloats(const char* name, uint32_t firstIndex, std::initializer_list<const char*> members) {
  FieldMap map{name, 4 * (firstIndex + static_cast<uint32_t>(members.size())), {}};
  uint32_t index = firstIndex;
  for (const char* member : members) map.fields.push_back({member, 4 * index++, true});
  return map;
}

FieldMap MakeSupercruiseComponentData() {
  return IndexedFloats("SupercruiseComponentData", 2,
                       {"ConfirmWindow", "ShakeAmplitude1", "ShakeAmplitude2", "FullShakeSpeed", "SmallestShake",
                        "TransitionSpeedLow", "TransitionSpeedHigh", "DamageSpeedLow", "DamageSpeedHigh",
                        "DamageFractionLow", "DamageFractionHigh", "EmergencyHeat"});
}

FieldMap MakeInterdictionComponentData() {
  return IndexedFloats(
      "InterdictionComponentData", 2,
      {"VictimSmallestAngle", "VictimLargestAngle", "VictimGain", "InterdictorSmallestAngle", "InterdictorLargestAngle",
       "InterdictorGain", "StartMargin", "MarginShrink", "SmallestMargin", "EffectLevel", "Cooldown"});
}

FieldMap MakeSupercruiseEventSpawnerData() {
  return IndexedFloats("SupercruiseEventSpawnerData", 2,
                       {"FirstTimer", "Interval", "BaseChance1", "BaseChance2", "BaseChance3", "StationWeight",
                        "PopulationLogBase", "StationPeak", "StationRadius", "StationDivisor", "LookAheadMin",
                        "LookAheadMax", "ConeHalfAngle", "BehindTime"});
}

}  // namespace

const MappedField* FieldMap::Find(const std::string& member) const {
  for (const MappedField& field : fields) {
    if (field.name == member) return &field;
  }
  return nullptr;
}

const FieldMap* FindFieldMap(const std::string& name) {
  // Made on first use and never destroyed: the tools' heaps are gone by the
  // time static destructors would run.
  static const FieldMap* const kMaps[] = {new FieldMap(MakeShipRecord()), new FieldMap(MakeDriveModuleRecord()),
                                          new FieldMap(MakeSupercruiseComponentData()),
                                          new FieldMap(MakeInterdictionComponentData()),
                                          new FieldMap(MakeSupercruiseEventSpawnerData())};
  for (const FieldMap* map : kMaps) {
    if (name == map->name) return map;
  }
  return nullptr;
}
