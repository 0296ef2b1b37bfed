// Field maps: records an object source writes by member name instead of
// word by word. A block element with map="<name>" holds elements named by
// the map's members (<MaxSpeed>220</MaxSpeed>), each written at its byte
// offset in a record of the map's size, zeros elsewhere:
//
//   "ShipRecord"  a ship item's ship record (824 bytes): Mass, HullStrength,
//                 the 45 flight block members by their names (MaxSpeed ..
//                 AssistOffDamping.Roll), the same with "Alternate." in
//                 front for the alternate block, BoostChargeTime,
//                 BoostDuration, BoostCooldown, BoostEnergyCost,
//                 BoostAccelerationFactor, BoostResponseTime, BoostHeatRate,
//                 the frame shift drive's Supercruise.StarLogOffset,
//                 .StarLogScale, .MassiveMinimumSpeed, .StarMinimumSpeed,
//                 .Parameter, .SurfaceClearance, .MinDropDistance,
//                 .MaxDropDistance, .MaxDropSpeed and .MaxDropAngle,
//                 RumbleDecay, ScoopFactor and Operation.Travel ..
//                 Operation.Dying; ReversalMode and the operation values are
//                 unsigned, the rest floats. The blend pointer stays null.
//   "DriveModuleRecord"  a drive item's drive record (92 bytes, its fitting
//                 record's further module record): RunningCost,
//                 Contribution1, Contribution2, FirstTripleCurve.X0 .. .C,
//                 SpeedPairCurve.X0 .. .C, SecondTripleCurve.X0 .. .C (X0,
//                 X1, X2, A, B, C each), FurtherValue and FuelRate, all
//                 floats.
//
// Component data of f32 by index are written the same way, with the map
// named on the component (<Component class="..." map="...">); indices 0 and
// 1 stay 0:
//   "SupercruiseComponentData"  2 ConfirmWindow, ShakeAmplitude1,
//                 ShakeAmplitude2, FullShakeSpeed, SmallestShake,
//                 TransitionSpeedLow, TransitionSpeedHigh, DamageSpeedLow,
//                 DamageSpeedHigh, DamageFractionLow, DamageFractionHigh,
//                 13 EmergencyHeat;
//   "InterdictionComponentData"  2 VictimSmallestAngle, VictimLargestAngle,
//                 VictimGain, InterdictorSmallestAngle,
//                 InterdictorLargestAngle, InterdictorGain, StartMargin,
//                 MarginShrink, SmallestMargin, EffectLevel, 12 Cooldown;
//   "SupercruiseEventSpawnerData"  2 FirstTimer, Interval, BaseChance1 .. 3,
//                 StationWeight, PopulationLogBase, StationPeak,
//                 StationRadius, StationDivisor, LookAheadMin, LookAheadMax,
//                 ConeHalfAngle, 15 BehindTime.
//
// Pure tables; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MappedField {
  std::string name;
  uint32_t offset;
  bool isFloat;
};

struct FieldMap {
  std::string name;
  uint32_t bytes;
  std::vector<MappedField> fields;

  const MappedField* Find(const std::string& member) const;
};

// The map of the name; null for a name no map has.
const FieldMap* FindFieldMap(const std::string& name);
