/*
 * Builds a table of record layouts and finds a layout by name, then a member inside it by name, so
 * that data can be written by member name instead of byte offset. FindFieldMap runs the Make
 * functions on its first call and keeps their joined list; FieldMap::Find then searches the fields
 * of one map. Some offsets and sizes come from the game's own headers and move with them, others
 * are literals that must be kept in step by hand. A field that holds a list or block can name
 * another map, to be found by that name, so the maps need no particular order.
 */
#include "tools/objects/field_maps.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include <cstddef>

#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/sensor_source.h"
#include "game/items/flight_characteristics.h"
#include "game/items/ship_item_record.h"
#include "game/radar/contacts_settings.h"
#include "game/stations/modules/modular_station_layout_data.h"
#include "game/stations/modules/station_item_record.h"
#include "game/stations/modules/station_module_record.h"
#include "game/travel/shipcomponents/condition_parameter_component.h"
#include "game/travel/shipcomponents/motion_streak_component.h"
#include "game/travel/shipcomponents/standin_condition_evaluators.h"

namespace {

// Single members are pushed one by one, and each array inside the record is spread out by a loop
// that adds 4 bytes per element. The size comes from kOperationValuesEnd and not from the fields,
// so a field added beyond the operation values needs a larger size as well.
FieldMap MakeShipRecord() {
  FieldMap map{"ShipRecord", ShipItemRecord::kOperationValuesEnd, {}};
  map.fields.push_back({"Mass", ShipItemRecord::kMass, MappedKind::kF32});
  map.fields.push_back({"HullStrength", ShipItemRecord::kHullStrength, MappedKind::kF32});
  map.fields.push_back({"HeatCapacity", ShipItemRecord::kHeatCapacity, MappedKind::kF32});
  map.fields.push_back({"BaseShields", ShipItemRecord::kBaseShields, MappedKind::kF32});
  map.fields.push_back({"GearDownFactor", ShipItemRecord::kGearDownFactor, MappedKind::kF32});
  // The footprint is two neighbouring floats under one offset constant, the width first and the
  // length 4 bytes on.
  map.fields.push_back({"LandingFootprint.Width", ShipItemRecord::kLandingFootprint, MappedKind::kF32});
  map.fields.push_back({"LandingFootprint.Length", ShipItemRecord::kLandingFootprint + 4, MappedKind::kF32});
  map.fields.push_back({"DamageStepThreshold", ShipItemRecord::kDamageStepThreshold, MappedKind::kF32});
  // Walks FlightCharacteristics as an array of 4-byte words, so a member added to the structure is
  // picked up without an edit, provided FlightMemberName has a name for it. Each word is entered
  // twice, plain and with "Alternate." in front, because the record holds two blocks of the same
  // shape. Word 5, for example, is 20 bytes into each block.
  for (uint32_t word = 0; word < sizeof(FlightCharacteristics) / 4; ++word) {
    const std::string name = ShipItemRecord::FlightMemberName(word);
    // The kind hangs on the word's index, not on its name. If a member is inserted before word 35,
    // this test has to move with it, or the integer would be mapped as a float and some float as
    // an integer.
    const MappedKind kind = word != 35 ? MappedKind::kF32 : MappedKind::kU32;  // ReversalMode
    map.fields.push_back({name, ShipItemRecord::kFlightCharacteristics + 4 * word, kind});
    map.fields.push_back({"Alternate." + name, ShipItemRecord::kAlternateCharacteristics + 4 * word, kind});
  }
  const char* const boost[] = {"BoostChargeTime",         "BoostDuration",     "BoostCooldown", "BoostEnergyCost",
                               "BoostAccelerationFactor", "BoostResponseTime", "BoostHeatRate"};
  // The index alone gives the offset, so the names must stay in the order of the floats from
  // kBoost on: BoostHeatRate, index 6, is at kBoost + 24. The bound 7 has to match the length of
  // the array.
  for (uint32_t i = 0; i < 7; ++i) map.fields.push_back({boost[i], ShipItemRecord::kBoost + 4 * i, MappedKind::kF32});
  for (uint32_t i = 0; i < 4; ++i) {
    // Names count from 1 and offsets from 0, so DriveRating1 is at kDriveRatings itself and
    // DriveRating4 is 12 bytes on.
    map.fields.push_back(
        {"DriveRating" + std::to_string(i + 1), ShipItemRecord::kDriveRatings + 4 * i, MappedKind::kF32});
  }
  // The rumble kick lies in place as a presence word followed by three floats, hence the extra 4
  // in the offsets below: Threshold is at +4, Level at +8 and Duration at +12. Presence is a
  // member of its own, separate from the values.
  map.fields.push_back({"RumbleKick.Present", ShipItemRecord::kRumbleKick, MappedKind::kU32});
  const char* const rumble[] = {"Threshold", "Level", "Duration"};
  for (uint32_t i = 0; i < 3; ++i) {
    map.fields.push_back(
        {std::string("RumbleKick.") + rumble[i], ShipItemRecord::kRumbleKick + 4 + 4 * i, MappedKind::kF32});
  }
  map.fields.push_back({"RumbleEvents.Present", ShipItemRecord::kRumbleEvents, MappedKind::kU32});
  // One presence word serves both events, so it is skipped once and each event then takes 12
  // bytes. RumbleEvents.2.Level has event 1 and i 1, which puts it 4 + 12 + 4 = 20 bytes past
  // kRumbleEvents.
  for (uint32_t event = 0; event < 2; ++event) {
    for (uint32_t i = 0; i < 3; ++i) {
      map.fields.push_back({"RumbleEvents." + std::to_string(event + 1) + "." + rumble[i],
                            ShipItemRecord::kRumbleEvents + 4 + 12 * event + 4 * i, MappedKind::kF32});
    }
  }
  map.fields.push_back({"BountyMultiplier", ShipItemRecord::kBountyMultiplier, MappedKind::kF32});
  const char* const supercruise[] = {"StarLogOffset", "StarLogScale",     "MassiveMinimumSpeed", "StarMinimumSpeed",
                                     "Parameter",     "SurfaceClearance", "MinDropDistance",     "MaxDropDistance",
                                     "MaxDropSpeed",  "MaxDropAngle"};
  // As with the boost names, position decides the offset: MinDropDistance is index 6 and so 24
  // bytes into the drive's block. Sorting the list differently would send values to other members
  // without any error.
  for (uint32_t i = 0; i < 10; ++i) {
    map.fields.push_back(
        {std::string("Supercruise.") + supercruise[i], ShipItemRecord::kSupercruiseDrive + 4 * i, MappedKind::kF32});
  }
  map.fields.push_back({"SupercruiseSpeed", ShipItemRecord::kSupercruiseSpeed, MappedKind::kF32});
  map.fields.push_back({"ShipSize", ShipItemRecord::kShipSize, MappedKind::kF32});
  // These floats are known by number only. The count comes from the record's header, so the names
  // grow or shrink with it: Heat1 is at kHeatFields and Heat2 4 bytes later.
  for (uint32_t i = 0; i < ShipItemRecord::kHeatFieldCount; ++i) {
    map.fields.push_back({"Heat" + std::to_string(i + 1), ShipItemRecord::kHeatFields + 4 * i, MappedKind::kF32});
  }
  map.fields.push_back({"RumbleThreshold", ShipItemRecord::kHullRumbleThreshold, MappedKind::kF32});
  map.fields.push_back({"RumbleDecay", ShipItemRecord::kHullRumbleDecay, MappedKind::kF32});
  // The offset is a literal where the neighbouring members use constants of ShipItemRecord, so a
  // change of the record's layout does not carry over to it and it has to be checked by hand.
  map.fields.push_back({"ScoopFactor", 796, MappedKind::kF32});
  const char* const modes[] = {"Travel", "Combat", "Cruise", "Docked", "Stealth", "Dying"};
  // The six values are whole words, not floats, in the order of the modes: Dying, index 5, is 20
  // bytes past kOperationValues.
  for (uint32_t i = 0; i < 6; ++i) {
    map.fields.push_back(
        {std::string("Operation.") + modes[i], ShipItemRecord::kOperationValues + 4 * i, MappedKind::kU32});
  }
  return map;
}

// Size and offsets come from ModuleItemLayout, so the map follows that header. The three curves
// are one run of floats in the record, which is why a curve's name and a parameter's name are
// joined into a single member name such as SpeedPairCurve.A.
FieldMap MakeDriveModuleRecord() {
  using namespace ModuleItemLayout;
  FieldMap map{"DriveModuleRecord", kDriveRecordBytes, {}};
  map.fields.push_back({"RunningCost", kDriveRunningCost, MappedKind::kF32});
  map.fields.push_back({"Contribution1", kDriveContributions, MappedKind::kF32});
  map.fields.push_back({"Contribution2", kDriveContributions + 4, MappedKind::kF32});
  const char* const curves[] = {"FirstTripleCurve", "SpeedPairCurve", "SecondTripleCurve"};
  const char* const parameters[] = {"X0", "X1", "X2", "A", "B", "C"};
  for (uint32_t curve = 0; curve < 3; ++curve) {
    for (uint32_t i = 0; i < 6; ++i) {
      // A curve takes six floats, 24 bytes. SpeedPairCurve.A is curve 1 and i 3, so it lies 24 +
      // 12 = 36 bytes past kDriveCurves. A seventh parameter would have to change both the inner
      // bound and the factor 24.
      map.fields.push_back(
          {std::string(curves[curve]) + "." + parameters[i], kDriveCurves + 24 * curve + 4 * i, MappedKind::kF32});
    }
  }
  map.fields.push_back({"FurtherValue", kDriveFurtherValue, MappedKind::kF32});
  map.fields.push_back({"FuelRate", kDriveFuelRate, MappedKind::kF32});
  return map;
}

// A component's data of f32 by index, the first names at firstIndex (the
// words before it stay 0).
FieldMap IndexedFloats(const char* name, uint32_t firstIndex, std::initializer_list<const char*> members) {
  // The size follows from the number of names, so the two cannot drift apart: twelve names from
  // index 2 give 4 * (2 + 12) = 56 bytes. The cast is needed because size() yields a size_t, and a
  // run-time value of that type may not be narrowed inside braces.
  FieldMap map{name, 4 * (firstIndex + static_cast<uint32_t>(members.size())), {}};
  uint32_t index = firstIndex;
  // The index is used before it is raised, so the first name lands on firstIndex; with firstIndex
  // 2 the offsets run 8, 12, 16 and so on. A name inserted into or dropped from a caller's list
  // therefore moves every later member by 4 bytes.
  for (const char* member : members) map.fields.push_back({member, 4 * index++, MappedKind::kF32});
  return map;
}

// Uses offsetof for each member instead of the order of a name list, so members may be reordered
// inside RadarSettings without touching this map.
FieldMap MakeRadarSettings() {
  // Stops the build when the structure grows or shrinks, since a new member would get no field by
  // itself. The nine floats named below account for 36 of the 40 bytes.
  static_assert(sizeof(RadarSettings) == 40, "the radar settings record the map writes");
  FieldMap map{"RadarSettings", sizeof(RadarSettings), {}};
  map.fields.push_back({"Range", static_cast<uint32_t>(offsetof(RadarSettings, range)), MappedKind::kF32});
  map.fields.push_back(
      {"PingInterval", static_cast<uint32_t>(offsetof(RadarSettings, pingInterval)), MappedKind::kF32});
  for (uint32_t i = 0; i < 3; ++i) {
    // One array member becomes three numbered names; ReferenceRange3 is 8 bytes after the array's
    // start. The sum depends on i and is no constant expression, so without the cast the size_t
    // from offsetof could not be narrowed inside the braces.
    map.fields.push_back({"ReferenceRange" + std::to_string(i + 1),
                          static_cast<uint32_t>(offsetof(RadarSettings, referenceRange) + 4 * i), MappedKind::kF32});
  }
  map.fields.push_back(
      {"FalloffExponent", static_cast<uint32_t>(offsetof(RadarSettings, falloffExponent)), MappedKind::kF32});
  map.fields.push_back(
      {"SignalThreshold", static_cast<uint32_t>(offsetof(RadarSettings, signalThreshold)), MappedKind::kF32});
  map.fields.push_back(
      {"ContactHoldTime", static_cast<uint32_t>(offsetof(RadarSettings, contactHoldTime)), MappedKind::kF32});
  map.fields.push_back(
      {"TargetHoldTime", static_cast<uint32_t>(offsetof(RadarSettings, targetHoldTime)), MappedKind::kF32});
  return map;
}

// The contact list's settings (its component data) and one range step.
std::vector<FieldMap> MakeContactsSettingsMaps() {
  using C = ContactsSettings;
  using K = MappedKind;
  // The size is fixed as the end of NearbyEnabled and is not worked out from the fields, so a
  // member mapped beyond that word has to raise the size here too.
  FieldMap map{"ContactsSettings", C::kNearbyEnabledOffset + 4, {}};
  // This field and DisplayItem cover the same word in two ways, once as a raw number and once as
  // an item key. Only one of them is meant for a given record, as both lead to the same 4 bytes.
  map.fields.push_back({"DisplayItemId", C::kDisplayItemOffset, K::kU32});
  map.fields.push_back({"DisplayItem", C::kDisplayItemOffset, K::kItemKey});
  map.fields.push_back({"Placement", C::kPlacementOffset, K::kU32});
  // A step list takes two words, the table and then its number of entries, and the default step is
  // a 16-bit value right behind them at +8. The shape of an entry is the RadarRangeStep map
  // returned beside this one, a single float. The cruise steps repeat the same pattern from their
  // own offset.
  map.fields.push_back({"NormalStep", C::kNormalStepsOffset, K::kEntries, "RadarRangeStep", C::kNormalStepsOffset + 4});
  map.fields.push_back({"NormalDefault", C::kNormalStepsOffset + 8, K::kU16});
  map.fields.push_back({"CruiseStep", C::kCruiseStepsOffset, K::kEntries, "RadarRangeStep", C::kCruiseStepsOffset + 4});
  map.fields.push_back({"CruiseDefault", C::kCruiseStepsOffset + 8, K::kU16});
  map.fields.push_back({"CruiseReachSize", C::kCruiseReachOffset, K::kF32});
  map.fields.push_back({"NearbyEnabled", C::kNearbyEnabledOffset, K::kU32});
  // The display's scalars (44-64) and colours: "ColourA3G" is the green of
  // colour 3 of table A, "RockColourR" the rocks' red.
  const char* const scalars[] = {"BodySphereRatio", "BodyNearRatio", "SizeScale",
                                 "LuminanceFactor", "PulseCycle",    "PulseSpeed"};
  for (uint32_t i = 0; i < 6; ++i) map.fields.push_back({scalars[i], C::kBodySphereRatioOffset + 4 * i, K::kF32});
  // The array also holds the string's closing zero, so loops over the channels have to stop at 4
  // and not at sizeof.
  const char channels[] = "RGBA";
  const struct {
    char table;
    uint32_t offset;
  } tables[] = {{'A', C::kColoursAOffset}, {'B', C::kColoursBOffset}, {'C', C::kColoursCOffset}};
  for (const auto& t : tables) {
    for (uint32_t colour = 0; colour < 11; ++colour) {
      for (uint32_t c = 0; c < 4; ++c) {
        // Three tables of eleven colours with four channels give 132 fields. A colour takes 16
        // bytes, so ColourB2A is 16 * 2 + 4 * 3 = 44 bytes past kColoursBOffset. Colours count
        // from 0, which makes the last one of table A ColourA10. The leading std::string matters:
        // a plain literal plus a char would be pointer arithmetic, whereas here the table letter
        // and channel are appended as characters.
        map.fields.push_back({std::string("Colour") + t.table + std::to_string(colour) + channels[c],
                              t.offset + 16 * colour + 4 * c, K::kF32});
      }
    }
  }
  for (uint32_t c = 0; c < 4; ++c) {
    map.fields.push_back({std::string("RockColour") + channels[c], C::kRockColourOffset + 4 * c, K::kF32});
  }
  map.fields.push_back({"PulseRateIncoming", C::kPulseRateIncomingOffset, K::kF32});
  // The held rate has no constant of its own; it is taken as the float directly behind the
  // incoming rate, so the two must stay neighbours.
  map.fields.push_back({"PulseRateHeld", C::kPulseRateIncomingOffset + 4, K::kF32});
  return {map, FieldMap{"RadarRangeStep", 4, {{"Metres", 0, K::kF32}}}};
}

// The words at 0 and 4 get no name, so ConfirmWindow is at 8 and EmergencyHeat, the twelfth name,
// at 52, in a record of 56 bytes. The order of the list is the layout, and each Low and High pair
// is simply two neighbouring floats.
FieldMap MakeSupercruiseComponentData() {
  return IndexedFloats("SupercruiseComponentData", 2,
                       {"ConfirmWindow", "ShakeAmplitude1", "ShakeAmplitude2", "FullShakeSpeed", "SmallestShake",
                        "TransitionSpeedLow", "TransitionSpeedHigh", "DamageSpeedLow", "DamageSpeedHigh",
                        "DamageFractionLow", "DamageFractionHigh", "EmergencyHeat"});
}

// Eleven floats run from 8 to the Cooldown at 48, which makes 52 bytes. The victim and the
// interdictor each have two angles and a gain in the same order, so InterdictorGain at 28 is 12
// bytes after VictimGain at 16.
FieldMap MakeInterdictionComponentData() {
  return IndexedFloats(
      "InterdictionComponentData", 2,
      {"VictimSmallestAngle", "VictimLargestAngle", "VictimGain", "InterdictorSmallestAngle", "InterdictorLargestAngle",
       "InterdictorGain", "StartMargin", "MarginShrink", "SmallestMargin", "EffectLevel", "Cooldown"});
}

// Fourteen floats run from FirstTimer at 8 to BehindTime at 60, which makes 64 bytes. The three
// base chances are separate neighbouring members at 16, 20 and 24.
FieldMap MakeSupercruiseEventSpawnerData() {
  return IndexedFloats("SupercruiseEventSpawnerData", 2,
                       {"FirstTimer", "Interval", "BaseChance1", "BaseChance2", "BaseChance3", "StationWeight",
                        "PopulationLogBase", "StationPeak", "StationRadius", "StationDivisor", "LookAheadMin",
                        "LookAheadMax", "ConeHalfAngle", "BehindTime"});
}

// An activity's parameters after its block's first word (the compiler's
// factory reference).
FieldMap MakeVisualSettings() {
  // The map below rests on the order of its names alone, so these checks hold it against the real
  // structure: five names from index 2 make 4 * 7 = 28 bytes, with the first at 8 and the fifth at
  // 24. Only the two ends are compared, so a swap of members between them has to be carried into
  // the name list by hand.
  static_assert(sizeof(VisualSettings) == 28, "the visual settings record the map writes");
  static_assert(offsetof(VisualSettings, acquireRange) == 8 && offsetof(VisualSettings, interval) == 24,
                "the visual settings' floats from index 2");
  return IndexedFloats("VisualSettings", 2, {"AcquireRange", "KeepRange", "HalfAngle", "LostSightTime", "Interval"});
}

// Three floats at 8, 12 and 16 in a record of 20 bytes; the channels are numbered from 0.
FieldMap MakeSignatureSourceData() {
  return IndexedFloats("SignatureSourceData", 2, {"Channel0", "Channel1", "Channel2"});
}

// Takes the fields as given and derives the record's size from them, so callers state offsets but
// no total. The size is the highest end among the fields, rounded up to whole words, and an empty
// list gives 0. Fields pushed onto the result afterwards do not enlarge it, so a caller that does
// this must pass the last field here or set the size itself.
FieldMap ActivityParams(const char* name, std::initializer_list<MappedField> fields) {
  FieldMap map{name, 0, fields};
  for (const MappedField& field : map.fields) {
    // Only a 16-bit field counts as two bytes. Every other kind is taken as a full word, a
    // one-byte flag included, so the single flag of CockpitHeadlookParams gives a size of 4.
    const uint32_t end = field.offset + (field.kind == MappedKind::kU16 ? 2 : 4);
    // A list spans two words, the table and its count, so its end is taken from the count: the
    // hyperspace effects' Entry at 12 with its count at 16 ends at 20. This needs the count to lie
    // behind the table word, as it does in the lists passed to this function.
    map.bytes = std::max(map.bytes, field.kind == MappedKind::kEntries ? field.countOffset + 4 : end);
  }
  // Adding 3 and clearing the two low bits rounds up to a multiple of 4. PrepareLocationParams
  // ends with a 16-bit flag at 20, so its 22 bytes become 24, while a size such as 12 stays as it
  // is.
  map.bytes = (map.bytes + 3) & ~3u;
  return map;
}

std::vector<FieldMap> MakeLocationActivityParams() {
  using K = MappedKind;
  // StartFlag and ClearFirstCount are 16-bit values that share the word at 8. SetupEntries is a
  // plain block and SetupEntryCount an ordinary number, not a list with an entry map, so nothing
  // here ties the count to the block and the two must be given to match.
  // WaitForLocationReadyParams and DelayLocationStartParams have equal layouts but need separate
  // maps, because lookup goes by name.
  return {
      ActivityParams("LocationSlotParams", {{"Slot", 0, K::kU32}}),
      ActivityParams("PrepareLocationParams", {{"Slot", 0, K::kU32},
                                               {"Name", 4, K::kText},
                                               {"StartFlag", 8, K::kU16},
                                               {"ClearFirstCount", 10, K::kU16},
                                               {"SetupEntries", 12, K::kBlock},
                                               {"SetupEntryCount", 16, K::kU32},
                                               {"FinalFlag", 20, K::kU16}}),
      ActivityParams("GotoLocationParams", {{"Kind", 0, K::kU32}, {"Option", 4, K::kU32}, {"Wait", 8, K::kU32}}),
      ActivityParams("WaitForLocationReadyParams", {{"Slot", 0, K::kU32}, {"DelayName", 4, K::kText}}),
      ActivityParams("WaitForLocationStateParams", {{"Mask", 0, K::kU32}}),
      ActivityParams("DelayLocationStartParams", {{"Slot", 0, K::kU32}, {"DelayName", 4, K::kText}}),
  };
}

// Describes a chain of three records: the parameters hold a list of entries, and an entry leads to
// an animation block. The link is the map name written in the field, so renaming one of these maps
// means changing the field that refers to it.
std::vector<FieldMap> MakeHyperspaceEffectsMaps() {
  using K = MappedKind;
  std::vector<FieldMap> maps;
  maps.push_back(ActivityParams("HyperspaceEffectsParams", {{"Prewarm", 0, K::kU32},
                                                            {"MinInterval", 4, K::kF32},
                                                            {"MaxInterval", 8, K::kF32},
                                                            {"Entry", 12, K::kEntries, "HyperspaceEffectEntry", 16}}));
  // One entry's full size, stated by hand. The last named member, RotationMax.Z, ends at 80, so
  // the final word has no name; it still has to be counted, or the second entry of a list would
  // begin 4 bytes too early.
  FieldMap entry{"HyperspaceEffectEntry", 84, {}};
  entry.fields = {{"StartOffset", 0, K::kU32}, {"Item", 4, K::kText},
                  {"Model", 8, K::kText},      {"Weight", 12, K::kF32},
                  {"Light", 16, K::kBlock},    {"LightValue", 20, K::kU32},
                  {"Effect", 24, K::kBlock},   {"Animation", 28, K::kBlock, "HyperspaceEffectAnimation"},
                  {"SpeedMin", 32, K::kF32},   {"SpeedMax", 36, K::kF32},
                  {"RadialMin", 40, K::kF32},  {"RadialMax", 44, K::kF32},
                  {"NearRadial", 48, K::kF32}, {"NearDistance", 52, K::kF32}};
  const char* const axes[] = {"X", "Y", "Z"};
  // Minimum and maximum are two vectors of 12 bytes, one behind the other, so the same axis is 12
  // bytes apart in them: RotationMin.Y is at 60 and RotationMax.Y at 72.
  for (uint32_t i = 0; i < 3; ++i) {
    entry.fields.push_back({std::string("RotationMin.") + axes[i], 56 + 4 * i, K::kF32});
    entry.fields.push_back({std::string("RotationMax.") + axes[i], 68 + 4 * i, K::kF32});
  }
  maps.push_back(entry);
  maps.push_back(FieldMap{"HyperspaceEffectAnimation", 8, {{"Rig", 0, K::kText}, {"StateMachine", 4, K::kText}}});
  return maps;
}

// The ship and cockpit faults' and heat activities' data, after the
// record's leading word.
std::vector<FieldMap> MakeCockpitActivityMaps() {
  using K = MappedKind;
  // Maps made with ActivityParams get their size from their fields; list entries and component
  // records are written as FieldMap and state it. Some blocks have unnamed words:
  // FlareStuckToLauncherParams starts at 4, and the lens flare's fields jump from 24 to 40. In the
  // thruster, trail and flare blocks a one-byte flag has a word to itself, while CockpitFocusEntry
  // packs four flags into the word at 4. LogicTriggerEffectParams and LogicContinuousEffectParams
  // agree up to offset 36 and part from 40 on, so a change to the common part belongs in both.
  std::vector<FieldMap> maps = {
      ActivityParams("ScramblingPowerDistributionParams", {{"Period", 0, K::kF32}}),
      ActivityParams("HardpointJammedParams", {{"UpdateOrder", 0, K::kU32},
                                               {"ClearChance", 4, K::kF32},
                                               {"Duration", 8, K::kF32},
                                               {"Timed", 12, K::kU32},
                                               {"OnlyWhileActive", 16, K::kU32}}),
      ActivityParams("FireIntermittentlyParams",
                     {{"MinSpell", 0, K::kF32}, {"MaxSpell", 4, K::kF32}, {"UpdateOrder", 8, K::kU32}}),
      ActivityParams("ReducedFactorParams", {{"Factor", 0, K::kF32}}),
      ActivityParams("ExplodeShipParams", {{"AudioEvent", 0, K::kText}}),
      ActivityParams("DummyMissileInLauncherParams", {{"LauncherValue", 0, K::kU32}, {"DamageFactor", 4, K::kF32}}),
      ActivityParams("MisfirePrematureDetonationParams", {{"DamageFactor", 0, K::kF32}}),
      ActivityParams("FlareStuckToLauncherParams", {{"ReleaseChance", 4, K::kF32}, {"RigPart", 8, K::kText}}),
      ActivityParams("ConfusedMissileLauncherParams", {{"MinCount", 0, K::kU32},
                                                       {"MaxCount", 4, K::kU32},
                                                       {"UpdateOrder", 8, K::kU32},
                                                       {"SpinRange", 12, K::kF32},
                                                       {"RollSpinRange", 16, K::kF32},
                                                       {"MinReleaseDelay", 20, K::kF32},
                                                       {"MaxReleaseDelay", 24, K::kF32}}),
      ActivityParams("GlassBlowoutParams", {{"Item", 0, K::kText},
                                            {"Piece", 4, K::kEntries, "GlassBlowoutPiece", 8},
                                            {"Ejection.X", 12, K::kF32},
                                            {"Ejection.Y", 16, K::kF32},
                                            {"Ejection.Z", 20, K::kF32},
                                            {"EjectionMode", 24, K::kU32},
                                            {"EjectionSpeed", 28, K::kF32},
                                            {"SpreadAngle", 32, K::kF32},
                                            {"Spin", 36, K::kF32}}),
      FieldMap{"GlassBlowoutPiece", 8, {{"Name", 0, K::kText}, {"RigPart", 4, K::kText}}},
      ActivityParams(
          "HeatDriveKinematicParams",
          {{"Parameter", 0, K::kText}, {"Rate", 4, K::kF32}, {"LowLevel", 8, K::kF32}, {"HighLevel", 12, K::kF32}}),
      FieldMap{"HeatLightNode", 4, {{"Name", 0, K::kText}}},
      ActivityParams("ShipHeatEffectParams",
                     {{"Part", 0, K::kEntries, "GlowPart", 4}, {"Glow", 8, K::kBlock, "HeatGlowRecord"}}),
      ActivityParams("EmissiveEffectParams", {{"Part", 0, K::kEntries, "GlowPart", 4},
                                              {"Glow", 8, K::kBlock, "HeatGlowRecord"},
                                              {"LevelParameter", 12, K::kText}}),
      FieldMap{"GlowPart", 4, {{"Name", 0, K::kText}}},
      ActivityParams("SendToMessageLogParams", {{"Channel", 0, K::kU32}, {"Message", 4, K::kText}}),
      ActivityParams("SetHardpointStateParams", {{"State", 0, K::kU32}}),
      ActivityParams("ChangeHardpointUnitStateParams",
                     {{"FirstUnit", 0, K::kU32}, {"LastUnit", 4, K::kU32}, {"State", 8, K::kU32}}),
      ActivityParams("RepairMalfunctionParams", {{"RepairMin", 0, K::kF32}, {"RepairMax", 4, K::kF32}}),
      ActivityParams("CockpitHeadlookParams", {{"EnableCameraBindings", 0, K::kU8}}),
      ActivityParams("TrapMouseParams", {{"Flags", 0, K::kU32}, {"UpdateOrder", 4, K::kU32}, {"Control", 8, K::kText}}),
      // The focus keys: the entry table, then controls A, C and B and the
      // states X, Y, Z and W of the cockpit's machine.
      ActivityParams("CockpitFocusInputParams", {{"FinishOnRequest", 0, K::kU32},
                                                 {"Entry", 4, K::kEntries, "CockpitFocusEntry", 8},
                                                 {"ControlA", 12, K::kText},
                                                 {"ControlC", 16, K::kText},
                                                 {"ControlB", 20, K::kText},
                                                 {"StateX", 24, K::kState},
                                                 {"StateY", 28, K::kState},
                                                 {"StateZ", 32, K::kState},
                                                 {"StateW", 36, K::kState}}),
      FieldMap{"CockpitFocusEntry",
               12,
               {{"Control", 0, K::kText},
                {"TriggerOnRelease", 4, K::kU8},
                {"CheckLocation", 5, K::kU8},
                {"CheckPreFlight", 6, K::kU8},
                {"RequireShipReady", 7, K::kU8},
                {"State", 8, K::kState}}},
      ActivityParams("CockpitStateMotivatorParams",
                     {{"Mode", 0, K::kEntries, "CockpitMotivatorMode", 4}, {"Fallback", 8, K::kState}}),
      FieldMap{"CockpitMotivatorMode", 8, {{"ProviderMode", 0, K::kU32}, {"State", 4, K::kState}}},
      ActivityParams("IncrementingSequenceEffectsParams", {{"Timing", 0, K::kEntries, "SequenceTiming", 4},
                                                           {"Event", 8, K::kEntries, "SequenceEvent", 12},
                                                           {"ValueMin", 16, K::kF32},
                                                           {"ValueMax", 20, K::kF32},
                                                           {"Length", 24, K::kF32},
                                                           {"MinCount", 28, K::kU16},
                                                           {"MaxCount", 30, K::kU16},
                                                           {"Attach", 32, K::kU8},
                                                           {"EndFlagParameter", 36, K::kText},
                                                           {"EndFlagLead", 40, K::kF32},
                                                           {"SeedParameter", 44, K::kText},
                                                           {"EndEvent", 48, K::kText},
                                                           {"EndEventLead", 52, K::kF32}}),
      FieldMap{"SequenceTiming",
               16,
               {{"Part", 0, K::kText}, {"Fixed", 4, K::kU32}, {"T0", 8, K::kF32}, {"T1", 12, K::kF32}}},
      // An event entry's third word is not read.
      FieldMap{"SequenceEvent", 12, {{"Effect", 0, K::kText}, {"Sound", 4, K::kText}}},
      ActivityParams("SetLandingGearStateParams", {{"State", 0, K::kU32}}),
      // The thruster visuals' effects at the rig's nodes.
      ActivityParams("ThrustParticleEffectParams", {{"RigInParents", 0, K::kU8},
                                                    {"NodeFromParameter", 4, K::kU8},
                                                    {"DistanceScaling", 8, K::kU8},
                                                    {"NodeParameter", 12, K::kText},
                                                    {"Node", 16, K::kText},
                                                    {"Effect", 20, K::kText},
                                                    {"NearScale", 24, K::kF32},
                                                    {"FarScale", 28, K::kF32},
                                                    {"ThrustParameter", 32, K::kText},
                                                    {"ActiveMin", 36, K::kF32},
                                                    {"ActiveMax", 40, K::kF32},
                                                    {"PushOut", 44, K::kF32},
                                                    {"NearDistance", 48, K::kF32},
                                                    {"FarDistance", 52, K::kF32},
                                                    {"RateBlend", 56, K::kF32},
                                                    {"RateSource", 60, K::kBlock},
                                                    {"UseRateSource", 64, K::kU8},
                                                    {"FullDetailDistance", 68, K::kF32},
                                                    {"HalfDetailDistance", 72, K::kF32}}),
      ActivityParams("PolyTrailParams", {{"RigInParents", 0, K::kU8},      {"NodeFromParameter", 4, K::kU8},
                                         {"NodeParameter", 8, K::kText},   {"Node", 12, K::kText},
                                         {"Trail", 16, K::kText},          {"AlphaParameter", 20, K::kText},
                                         {"AlphaMin", 24, K::kF32},        {"AlphaMax", 28, K::kF32},
                                         {"Offset.X", 32, K::kF32},        {"Offset.Y", 36, K::kF32},
                                         {"Offset.Z", 40, K::kF32},        {"TrailKind", 44, K::kU32},
                                         {"TrailSettings", 48, K::kBlock}, {"Spin", 52, K::kU8},
                                         {"SpinTilt", 56, K::kF32},        {"SpinSpeed", 60, K::kF32},
                                         {"SpeedVariation", 64, K::kF32},  {"SpinJitter", 68, K::kF32},
                                         {"Wander", 72, K::kU8},           {"WanderInterval", 76, K::kF32},
                                         {"WanderMaxTilt", 80, K::kF32},   {"WanderTiltRate", 84, K::kF32},
                                         {"WanderSpinRate", 88, K::kF32}}),
      ActivityParams("LensFlareEffectParams", {{"RigInParents", 0, K::kU8},
                                               {"NodeFromParameter", 4, K::kU8},
                                               {"NodeParameter", 8, K::kText},
                                               {"Node", 12, K::kEntries, "GlowPart", 16},
                                               {"Name", 20, K::kText},
                                               {"Flare.Effect", 24, K::kText},
                                               {"Flare.ConeAngle", 40, K::kF32},
                                               {"Flare.ValueAtLow", 64, K::kF32},
                                               {"Flare.ValueAtHigh", 68, K::kF32},
                                               {"Flare.RatePerSecond", 72, K::kF32},
                                               {"Flare.Offset", 76, K::kF32},
                                               {"Flare.OnScreenOnly", 88, K::kU8},
                                               {"Flare.MinimumDistance", 96, K::kF32},
                                               {"Flare.NearDistance", 100, K::kF32},
                                               {"Flare.WorldSize", 104, K::kF32},
                                               {"ReferenceIntensity", 108, K::kF32},
                                               {"ReferenceScale", 112, K::kF32},
                                               {"IntensityParameter", 116, K::kText},
                                               {"ParameterIsFlag", 120, K::kU8},
                                               {"LowInput", 124, K::kF32},
                                               {"HighInput", 128, K::kF32},
                                               {"MinIntensity", 132, K::kF32},
                                               {"MaxIntensity", 136, K::kF32},
                                               {"IntensityRate", 140, K::kF32}}),
      // The effect triggers: their nodes and weighted effects, then their
      // figures and parameter names.
      ActivityParams("LogicTriggerEffectParams", {{"Node", 0, K::kEntries, "GlowPart", 4},
                                                  {"Entry", 8, K::kEntries, "LogicEffectEntry", 12},
                                                  {"Cooldown", 16, K::kF32},
                                                  {"EffectScale", 20, K::kF32},
                                                  {"Threshold", 24, K::kF32},
                                                  {"TriggerParameter", 28, K::kText},
                                                  {"IntensityParameter", 32, K::kText},
                                                  {"ChanceParameter", 36, K::kText},
                                                  {"DefaultChance", 40, K::kF32},
                                                  {"RandomDelay", 44, K::kU8},
                                                  {"MaxDelay", 48, K::kF32}}),
      ActivityParams("LogicContinuousEffectParams", {{"Node", 0, K::kEntries, "GlowPart", 4},
                                                     {"Entry", 8, K::kEntries, "LogicEffectEntry", 12},
                                                     {"Cooldown", 16, K::kF32},
                                                     {"EffectScale", 20, K::kF32},
                                                     {"Threshold", 24, K::kF32},
                                                     {"TriggerParameter", 28, K::kText},
                                                     {"IntensityParameter", 32, K::kText},
                                                     {"ChanceParameter", 36, K::kText},
                                                     {"Lifetime", 40, K::kF32},
                                                     {"Endless", 44, K::kU8}}),
      ActivityParams("LogicTriggerGlitchParams", {{"UpdateOrder", 0, K::kU32},
                                                  {"Cooldown", 4, K::kF32},
                                                  {"ChanceLow", 8, K::kF32},
                                                  {"ChanceHigh", 12, K::kF32},
                                                  {"CountDivisor", 16, K::kF32},
                                                  {"TriggerParameter", 20, K::kText},
                                                  {"CountParameter", 24, K::kText},
                                                  {"IntensityParameter", 28, K::kText},
                                                  {"GlitchKind", 32, K::kU32}}),
      FieldMap{
          "LogicEffectEntry",
          16,
          {{"Effect", 0, K::kText}, {"Weight", 4, K::kF32}, {"Sound", 8, K::kText}, {"Description", 12, K::kBlock}}},
      ActivityParams("EmergencyFuelDialogParams", {{"Title", 0, K::kText},
                                                   {"BodyKey", 4, K::kText},
                                                   {"DoneState", 8, K::kState},
                                                   {"FuelPriceFactor", 12, K::kF32},
                                                   {"ShipValueFactor", 16, K::kF32}}),
      ActivityParams("NearbyStationParamParams", {{"Parameter", 0, K::kText}, {"Follow", 4, K::kU8}}),
      // The heat store's component data (the whole record).
      FieldMap{"ShipHeatComponentData",
               12,
               {{"UpdateList", 0, K::kU32}, {"AmbientRate", 4, K::kF32}, {"AmbientCeiling", 8, K::kF32}}},
      // The hyperspace ship's sensors: after the component's two words, the
      // radar display item by name and the display's colour.
      FieldMap{"HyperspaceSensorsData",
               28,
               {{"RadarItem", 8, K::kText},
                {"Colour.R", 12, K::kF32},
                {"Colour.G", 16, K::kF32},
                {"Colour.B", 20, K::kF32},
                {"Colour.A", 24, K::kF32}}},
  };
  // The two lights share their first ten fields; the spot light's beam
  // comes before the jitter and the flicker.
  const std::vector<MappedField> light = {{"Node", 0, K::kEntries, "HeatLightNode", 4},
                                          {"Red", 12, K::kF32},
                                          {"Green", 16, K::kF32},
                                          {"Blue", 20, K::kF32},
                                          {"MinIntensity", 24, K::kF32},
                                          {"MaxIntensity", 28, K::kF32},
                                          {"Range", 32, K::kF32},
                                          {"Falloff", 36, K::kF32}};
  // Joins the shared fields, the light's own extra fields and the jitter and flicker trio, whose
  // place differs between the two lights. The fields are assigned afterwards because
  // ActivityParams takes an initializer_list, which cannot be made from a vector. The shared list
  // is captured by reference, so the lambda must not be used after this function returns.
  auto lightMap = [&](const char* name, uint32_t jitterOffset, std::vector<MappedField> more) {
    std::vector<MappedField> fields = light;
    fields.insert(fields.end(), more.begin(), more.end());
    // The trio is three floats in a row from the offset passed in: the point light gets 40, 44 and
    // 48, the spot light 60, 64 and 68.
    fields.push_back({"JitterBelow", jitterOffset, K::kF32});
    fields.push_back({"JitterAbove", jitterOffset + 4, K::kF32});
    fields.push_back({"FlickerFrequency", jitterOffset + 8, K::kF32});
    // The empty list leaves the size at 0, for the loop below to raise.
    FieldMap map = ActivityParams(name, {});
    map.fields = fields;
    // Counts each field as one word, without the special cases for 16-bit values and lists. That
    // is enough here because the node list's count at 4 lies below later fields and no field is
    // 16-bit. The largest end wins: 52 bytes for the point light and 72 for the spot light.
    for (const MappedField& field : map.fields) map.bytes = std::max(map.bytes, field.offset + 4);
    return map;
  };
  // A glow record: its material's name, then the cold and hot map scales
  // and emissive colours, the rise and fall times and the exponent.
  FieldMap glow{"HeatGlowRecord", 64, {{"Material", 0, K::kText}}};
  const char* const groups[] = {"ColdMapScales", "HotMapScales", "ColdEmissive", "HotEmissive"};
  const char* const axes[] = {"X", "Y", "Z"};
  // The four vectors follow the 4-byte material name, 12 bytes each. HotEmissive.Z is at 4 + 36 +
  // 8 = 48, which is why the times start at 52. A fifth group would push the times, the exponent
  // and the total of 64 along.
  for (uint32_t g = 0; g < 4; ++g) {
    for (uint32_t i = 0; i < 3; ++i)
      glow.fields.push_back({std::string(groups[g]) + "." + axes[i], 4 + 12 * g + 4 * i, K::kF32});
  }
  glow.fields.push_back({"RiseTime", 52, K::kF32});
  glow.fields.push_back({"FallTime", 56, K::kF32});
  glow.fields.push_back({"Exponent", 60, K::kF32});
  // Added behind the maps whose Glow fields name it, which works because a map is looked up only
  // once the whole list stands.
  maps.push_back(glow);
  // The panel looked at: three focus zones (pitch and yaw bounds and the
  // zone's mode), each with its panel's focus value, then the largest
  // angular travel for a new focus.
  FieldMap panel = ActivityParams("CockpitFocusPanelParams", {{"MaxTravel", 72, K::kF32}});
  const char* const zones[] = {"External", "Internal", "Comms"};
  const char* const bounds[] = {"PitchMin", "PitchMax", "YawMin", "YawMax"};
  // A zone takes 24 bytes: four bounds, the mode at +16 and the focus value at +20. The third zone
  // starts at 48 and ends at 72, exactly where MaxTravel stands. MaxTravel has already given the
  // map its 76 bytes, so the fields pushed here lie below that end and need no new size.
  for (uint32_t z = 0; z < 3; ++z) {
    for (uint32_t b = 0; b < 4; ++b)
      panel.fields.push_back({std::string(zones[z]) + "." + bounds[b], 24 * z + 4 * b, K::kF32});
    panel.fields.push_back({std::string(zones[z]) + ".Mode", 24 * z + 16, K::kU32});
    // This name has no dot, unlike the zone's other members: it is InternalFocus, at 24 + 20 = 44.
    // Lookup compares whole names, so the spelling counts.
    panel.fields.push_back({std::string(zones[z]) + "Focus", 24 * z + 20, K::kU32});
  }
  maps.push_back(panel);
  // The hyperspace sweep: four vectors, then four figures.
  FieldMap sweep = ActivityParams("HyperspaceSweepEffectParams", {{"HorizonFalloff", 48, K::kF32},
                                                                  {"EdgesScale", 52, K::kF32},
                                                                  {"EdgesFalloff", 56, K::kF32},
                                                                  {"StartFraction", 60, K::kF32}});
  const char* const vectors[] = {"NoiseLengths", "NoiseScales", "NoiseSpeeds", "GlowColour"};
  // The vectors fill the first 48 bytes, in front of the four figures that already set the size to
  // 64. The last component, GlowColour.Z, is at 36 + 8 = 44.
  for (uint32_t v = 0; v < 4; ++v) {
    for (uint32_t i = 0; i < 3; ++i)
      sweep.fields.push_back({std::string(vectors[v]) + "." + axes[i], 12 * v + 4 * i, K::kF32});
  }
  maps.push_back(sweep);
  // With no extra fields, the jitter follows directly on the shared fields, which end at 40.
  maps.push_back(lightMap("HeatPointLightParams", 40, {}));
  // The five beam words take bytes 40 to 59 and so move the jitter to 60. If a beam word is added,
  // the 60 has to rise with it, as the lambda uses the offset it is given and does not check for
  // overlap.
  maps.push_back(lightMap("HeatSpotLightParams", 60,
                          {{"OuterCone", 40, K::kF32},
                           {"InnerCone", 44, K::kF32},
                           {"Direction", 48, K::kU32},
                           {"SpinAxis", 52, K::kU32},
                           {"SpinSpeed", 56, K::kF32}}));
  return maps;
}

// A station module item's record, its connection and attach-point records
// and their lists of tags (each entry one text slot).
std::vector<FieldMap> MakeStationModuleMaps() {
  using namespace StationModuleLayout;
  using K = MappedKind;
  // The module record is the root of this group: its fields name the rotation, connection,
  // attach-point and text maps built below. Its size comes from the layout header and is not
  // derived from the fields, so words without a name are counted too.
  FieldMap module{"StationModuleRecord", kRecordBytes, {}};
  // AttachPoint is a flag word and AttachPointFilter a list; the names are close but the members
  // are separate. Each list takes its table and its count from two constants of the header, so
  // both have to be changed together.
  module.fields = {{"Rig", kRigName, K::kText},
                   {"KeepOrientation", kKeepOrientation, K::kU32},
                   {"Rotation", kRotation, K::kBlock, "StationModuleRotation"},
                   {"AttachKind", kAttachKind, K::kU32},
                   {"HasFront", kHasFront, K::kU32},
                   {"HasRear", kHasRear, K::kU32},
                   {"Tag", kTags, K::kEntries, "TextEntry", kTagCount},
                   {"AttachPoint", kAttachPointFlag, K::kU32},
                   {"Connection", kConnections, K::kEntries, "StationModuleConnection", kConnectionCount},
                   {"AttachPointFilter", kAttachPoints, K::kEntries, "StationAttachPointFilter", kAttachPointCount},
                   {"Size", kModuleSize, K::kU32}};
  // The module's Rotation field is a block that names this map, so the speed is no member of the
  // module's own map and has to be set through the block.
  FieldMap rotation{"StationModuleRotation",
                    kRotationBytes,
                    {{"Enabled", kRotationEnabled, K::kU32}, {"RevolutionsPerMinute", kRotationSpeed, K::kF32}}};
  // The entry size comes from the header, but the member offsets are literals. The tag list takes
  // the words at 16 and 20, so TagMode follows at 24. Tags of modules, connections and attach
  // points all use the same TextEntry map.
  FieldMap connection{"StationModuleConnection",
                      kConnectionBytes,
                      {{"WantsRear", 0, K::kU32},
                       {"WantsFront", 4, K::kU32},
                       {"Node", 8, K::kU32},
                       {"SizeLimit", 12, K::kU32},
                       {"Tag", 16, K::kEntries, "TextEntry", 20},
                       {"TagMode", 24, K::kU32}}};
  // Has the same tag list and mode as the end of a connection, but from offset 0: the table at 0,
  // the count at 4 and the mode at 8.
  FieldMap attach{"StationAttachPointFilter",
                  kAttachPointBytes,
                  {{"Tag", 0, K::kEntries, "TextEntry", 4}, {"TagMode", 8, K::kU32}}};
  FieldMap station{"StationRecord", StationItemLayout::kRecordBytes, {}};
  // Here the rotation flag and speed are members of the record itself, whereas a station module
  // keeps its pair in a separate block. The same member name, RevolutionsPerMinute, thus occurs in
  // several maps and has a meaning only together with its map.
  station.fields = {
      {"Control", StationItemLayout::kControlNames, K::kEntries, "TextEntry", StationItemLayout::kControlCount},
      {"Rotates", StationItemLayout::kRotationFlag, K::kU32},
      {"RevolutionsPerMinute", StationItemLayout::kRotationSpeed, K::kF32},
      {"DefaultFaction", StationItemLayout::kDefaultFaction, K::kText},
      {"ListedName", StationItemLayout::kListedNames, K::kEntries, "TextEntry", StationItemLayout::kListedCount},
      {"Vector", StationItemLayout::kVector, K::kBlock, "StationVector"}};
  // The station's Vector field refers to this map by name. It is a block of four floats, unlike
  // the three-part vectors elsewhere that are spelt out as .X, .Y and .Z members of their owner.
  FieldMap vector{"StationVector", 16, {{"X", 0, K::kF32}, {"Y", 4, K::kF32}, {"Z", 8, K::kF32}, {"W", 12, K::kF32}}};
  namespace L = ModularStationLayoutData;
  FieldMap layout{"ModularStationLayoutData",
                  L::kBytes,
                  {{"Module", L::kModuleNames, K::kEntries, "TextEntry", L::kModuleCount},
                   {"Minimum", L::kMinimum, K::kU32},
                   {"Maximum", L::kMaximum, K::kU32}}};
  return {module,  rotation, connection, attach,
          station, vector,   layout,     FieldMap{"TextEntry", 4, {{"Text", 0, K::kText}}}};
}

// The component data of a station, of a station's fixed children and of a
// landing pad (their readers: StationComponent, ModularStationAttachComponent
// and LaunchPad, whose layouts these offsets follow).
std::vector<FieldMap> MakeStationComponentMaps() {
  using K = MappedKind;
  // StationComponentData names nothing before offset 8, so its first two words stay unnamed, while
  // the attach data and the landing pad are mapped from 0. An attached child is one entry of eight
  // words: six texts, then the mode at 24 and the speed at 28. The sizes are stated by hand and
  // have to grow with any member added at the end.
  return {
      FieldMap{
          "StationComponentData", 20, {{"Item", 8, K::kText}, {"Faction", 12, K::kText}, {"Services", 16, K::kText}}},
      FieldMap{"ModularStationAttachData",
               12,
               {{"OwnName", 0, K::kText}, {"Entry", 4, K::kEntries, "StationAttachEntry", 8}}},
      FieldMap{"StationAttachEntry",
               32,
               {{"Name", 0, K::kText},
                {"Item", 4, K::kText},
                {"Prototype", 8, K::kText},
                {"Parent", 12, K::kText},
                {"ParentNode", 16, K::kText},
                {"ChildNode", 20, K::kText},
                {"Mode", 24, K::kU32},
                {"RevolutionsPerMinute", 28, K::kF32}}},
      FieldMap{"LaunchPadData",
               16,
               {{"Hangar", 0, K::kU32},
                {"LandingNode", 4, K::kText},
                {"PadRigNode", 8, K::kText},
                {"HeightOffset", 12, K::kF32}}},
  };
}

// A station's docking controller (LaunchBayComponent's data), its pad and
// lane entries, and a pad's footprint (its model's data).
std::vector<FieldMap> MakeLaunchBayMaps() {
  using K = MappedKind;
  constexpr uint32_t kNone = 0xFFFFFFFFu;  // -1: no lane, no number override
  // A pad's two words start out as kNone, through the offset and value pairs behind its fields,
  // because their absent value is all ones and not 0. The hull data has 4 fixed bytes that hold
  // the box count, and its boxes begin right behind them: two boxes of 24 bytes lie at 4 and 28. A
  // lane's flag is a single byte at 12, and the size of 16 keeps the following entry on a word
  // boundary.
  return {
      FieldMap{"LaunchBayData",
               60,
               {{"UpdateList", 0, K::kU32},
                {"PadPrefix", 4, K::kText},
                {"LanePrefix", 8, K::kText},
                {"Pad", 12, K::kEntries, "LaunchBayPad", 16},
                {"Lane", 20, K::kEntries, "LaunchBayLane", 24},
                {"BayValue", 28, K::kF32},
                {"EntranceA", 32, K::kText},
                {"EntranceB", 36, K::kText},
                {"Option", 40, K::kU32},
                {"RadiusMargin", 44, K::kF32},
                {"InnerNode", 48, K::kText},
                {"InnerLength", 52, K::kF32},
                {"InnerRadius", 56, K::kF32}}},
      FieldMap{"LaunchBayPad", 8, {{"Lane", 0, K::kU32}, {"NumberOverride", 4, K::kU32}}, {{0, kNone}, {4, kNone}}},
      FieldMap{"LaunchBayLane",
               16,
               {{"Value1", 0, K::kU32}, {"Value2", 4, K::kU32}, {"DoorId", 8, K::kU32}, {"Flag", 12, K::kU8}}},
      FieldMap{"LaunchPadFootprint", 8, {{"Width", 0, K::kF32}, {"Length", 4, K::kF32}}},
      FieldMap{"StandInStationHullData", 4, {{"Box", 4, K::kInline, "StandInStationHullBox", 0}}},
      FieldMap{"StandInStationHullBox",
               24,
               {{"Centre.X", 0, K::kF32},
                {"Centre.Y", 4, K::kF32},
                {"Centre.Z", 8, K::kF32},
                {"Size.X", 12, K::kF32},
                {"Size.Y", 16, K::kF32},
                {"Size.Z", 20, K::kF32}}},
  };
}

// The kinematic rig component's descriptor: the exchange item by name (its
// key), the rig's resource name (the item's own name when absent), the
// advance orders, the model flags, the bounds values and the view mask.
std::vector<FieldMap> MakeKinematicRigMaps() {
  using K = MappedKind;
  // The four 16-bit members at 8, 10, 12 and 14 fill two words without a gap, so mapping one of
  // them wider would overwrite its neighbour. ViewMask is one byte at 24; the size of 28 counts
  // the three unnamed bytes behind it as well.
  return {FieldMap{"KinematicRig",
                   28,
                   {{"ExchangeItem", 0, K::kItemKey},
                    {"ExchangeSymbolName", 4, K::kText},
                    {"PhysicsOrder", 8, K::kU16},
                    {"AdvanceOrder", 10, K::kU16},
                    {"InstanceOrder", 12, K::kU16},
                    {"Flags", 14, K::kU16},
                    {"MinimumRadius", 16, K::kF32},
                    {"SecondValue", 20, K::kF32},
                    {"ViewMask", 24, K::kU8}}}};
}

// The motion streaks' record (its spacings inside it), the condition
// component's record (its two names inside it) and the condition resource
// it names, whose blocks, list and names lie inside its own bytes.
std::vector<FieldMap> MakeShipEffectRecordMaps() {
  using K = MappedKind;
  using S = MotionStreakRecord;
  // Size and offsets are taken from the structure itself. These offsetof values are constants that
  // fit 32 bits, so the braces accept them without the cast that the loop below needs. The spacing
  // list is mapped by an offset member and a count member, since its entries travel within the
  // record.
  FieldMap streak{
      "MotionStreakRecord",
      sizeof(S),
      {{"Groups", offsetof(S, groups), K::kU32},
       {"LimitedToControlState", offsetof(S, limitedToControlState), K::kU32},
       {"Spacing", offsetof(S, spacingOffset), K::kOwnEntries, "StreakSpacing", offsetof(S, spacingCount)}}};
  const char channels[] = "RGBA";
  for (uint32_t c = 0; c < 4; ++c) {
    // Adding 4 * c makes the offset a run-time value, so offsetof has to be cast before it may
    // stand in the braces. EndColour.B, with c 2, is 8 bytes past endColour.
    streak.fields.push_back(
        {std::string("EndColour.") + channels[c], static_cast<uint32_t>(offsetof(S, endColour)) + 4 * c, K::kF32});
    streak.fields.push_back({std::string("MatchedColour.") + channels[c],
                             static_cast<uint32_t>(offsetof(S, matchedColour)) + 4 * c, K::kF32});
  }
  using H = ConditionResourceHead;
  // The size given is that of the head alone; what the own blocks, list and names need comes on
  // top of it. GroupB1 and GroupB2 are two elements of one array and so 4 bytes apart, while the
  // two limits are plain floats held in the head.
  FieldMap resource{
      "ConditionResource",
      sizeof(H),
      {{"Main", offsetof(H, mainBlock), K::kOwnBlock},
       {"Idle", offsetof(H, idleBlock), K::kOwnBlock},
       {"GroupB1", offsetof(H, groupBBlocks), K::kOwnBlock},
       {"GroupB2", offsetof(H, groupBBlocks) + 4, K::kOwnBlock},
       {"Further", offsetof(H, furtherOffset), K::kOwnEntries, "ConditionListEntry", offsetof(H, furtherCount)},
       {"Ticked", offsetof(H, tickedBlock), K::kOwnBlock},
       {"FadeParameter", offsetof(H, fadeName), K::kOwnText},
       {"ChangeParameter", offsetof(H, changeName), K::kOwnText},
       {"IdleParameter", offsetof(H, idleName), K::kOwnText},
       {"SteadyLimit", offsetof(H, steadyLimit), K::kF32},
       {"IdleLimit", offsetof(H, idleLimit), K::kF32}}};
  // Marks the word of the head that holds the resource's total byte count. That total depends on
  // the blocks, entries and names placed behind the head, so it differs from the size stated in
  // the map.
  resource.bytesWord = offsetof(H, bytes);
  // The block's map below gives its size as the literal 16, so this stops the build when the
  // evaluators' block changes and the map has to follow.
  static_assert(StandInConditionEvaluators::kBlockBytes == 16, "the stand-in evaluator block the map writes");
  // No field names StandInConditionBlock: the own-block members above leave their content open, so
  // whoever fills them has to ask for that map by name.
  return {streak, FieldMap{"StreakSpacing", 4, {{"Metres", 0, K::kF32}}},
          FieldMap{"ConditionParameterData", 8, {{"Item", 0, K::kOwnText}, {"Resource", 4, K::kOwnText}}}, resource,
          // A list entry's first word is its block; the second stays 0.
          FieldMap{"ConditionListEntry", 8, {{"Block", 0, K::kOwnBlock}}},
          FieldMap{"StandInConditionBlock",
                   16,
                   {{"Kind", 0, K::kU32}, {"A", 4, K::kF32}, {"B", 8, K::kF32}, {"C", 12, K::kF32}}}};
}

}  // namespace

// Searches in list order and returns the first exact match, or null when there is none. Names are
// compared whole, prefix and dots included: in HyperspaceSensorsData "Colour.R" is found and "R"
// is not. The pointer leads into this map's own vector, so it is lost when the map is destroyed or
// its fields change.
const MappedField* FieldMap::Find(const std::string& member) const {
  for (const MappedField& field : fields) {
    if (field.name == member) return &field;
  }
  return nullptr;
}

// Returns the map with exactly this name or null, so callers have to test the result. The first
// call builds the whole table and later ones only search it. As the table is const from then on,
// the pointer, and those that Find returns from it, stay valid until the process ends. Of two maps
// with one name only the first could be reached.
const FieldMap* FindFieldMap(const std::string& name) {
  // Made on first use and never destroyed: the tools' heaps are gone by the
  // time static destructors would run.
  static const std::vector<FieldMap>* const kMaps = [] {
    // Runs in the initialiser of a local static, so it happens once, even when several threads
    // make the first call together. The functions listed here return a single map each; those that
    // return several are joined on below.
    auto* maps = new std::vector<FieldMap>{MakeShipRecord(),
                                           MakeDriveModuleRecord(),
                                           MakeSupercruiseComponentData(),
                                           MakeInterdictionComponentData(),
                                           MakeSupercruiseEventSpawnerData(),
                                           MakeRadarSettings(),
                                           MakeVisualSettings(),
                                           MakeSignatureSourceData()};
    // A map can be found only if its Make function stands in this list or the one above, so a new
    // function has to be added to one of them. The loop variable is a copy, since the elements of
    // a braced list are const and cannot be moved from.
    for (std::vector<FieldMap> more :
         {MakeLocationActivityParams(), MakeHyperspaceEffectsMaps(), MakeContactsSettingsMaps(),
          MakeStationModuleMaps(), MakeStationComponentMaps(), MakeLaunchBayMaps(), MakeKinematicRigMaps(),
          MakeCockpitActivityMaps(), MakeShipEffectRecordMaps()}) {
      // Growing the vector may move the maps already in it, which does no harm because no pointer
      // to them is handed out before the table is complete.
      maps->insert(maps->end(), more.begin(), more.end());
    }
    return maps;
  }();
  for (const FieldMap& map : *kMaps) {
    if (name == map.name) return &map;
  }
  return nullptr;
}
