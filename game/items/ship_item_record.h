// ShipItemRecord: where a ship item keeps its ship record (the record of
// definition word 11) and the byte offsets of the members the ship's
// components read; ReadFlightBlock copies the flight characteristics out
// after checking the record's length, and CheckFlightBlock names the first
// member a ship cannot fly with. Pure functions of the record; any thread.
#pragma once

#include <cstdint>

#include "game/interfaces/item_database.h"
#include "src/core/text/string.h"

struct FlightCharacteristics;

// The boost members of a ship record (seconds, energy units and factors).
struct ShipBoostRecord {
  float chargeTime = 0.0f;
  float duration = 0.0f;
  float cooldown = 0.0f;
  float energyCost = 0.0f;
  float accelerationFactor = 0.0f;
  float responseTime = 0.0f;
  float heatRate = 0.0f;
};
static_assert(sizeof(ShipBoostRecord) == 28, "seven floats of the ship record");

// The pad rumble of a ship's flight: a kick when the thrust effort rises
// faster than its threshold a second, and two event rumbles; each felt at
// its level and dying away over its duration. A record that is absent (or
// whose numbers are not finite, or whose duration is not positive) rumbles
// at level 0 with threshold 1 and decay 1.
struct ShipRumbleRecord {
  bool kickPresent = false;
  float kickThreshold = 1.0f;
  float kickLevel = 0.0f;
  float kickDecay = 1.0f;  // per second: 1 / duration
  bool eventsPresent = false;
  float eventThreshold[2] = {1.0f, 1.0f};
  float eventLevel[2] = {0.0f, 0.0f};
  float eventDecay[2] = {1.0f, 1.0f};
};

struct ShipItemRecord {
  static constexpr uint32_t kDefinitionWord = 11;
  static constexpr uint32_t kMass = 4;
  // The hull's heat capacity (f32).
  static constexpr uint32_t kHeatCapacity = 8;
  // Five f32 heat fields of the hull.
  static constexpr uint32_t kHeatFields = 12;
  static constexpr uint32_t kHeatFieldCount = 5;
  static constexpr uint32_t kHullStrength = 44;
  // What the shipyard shows of a ship: base shields, base armour and
  // manoeuvrability (f32), then four text slots (Ptr32): the
  // manufacturer's name, its icon, the description and the ship icon.
  static constexpr uint32_t kBaseShields = 48;
  static constexpr uint32_t kBaseArmour = 52;
  static constexpr uint32_t kManoeuvrability = 56;
  static constexpr uint32_t kShipTexts = 60;
  static constexpr uint32_t kShipTextCount = 4;
  static constexpr uint32_t kFlightCharacteristics = 144;
  static constexpr uint32_t kBlendPointer = 324;
  static constexpr uint32_t kAlternateCharacteristics = 328;
  // The record must reach past the flight block to be read at all.
  static constexpr uint32_t kFlightBlockEnd = 324;
  // The boost members: seven f32 after the alternate block (ShipBoostRecord).
  static constexpr uint32_t kBoost = 532;
  static constexpr uint32_t kBoostEnd = kBoost + 28;
  // Four drive ratings (f32) after the boost; the drive's rating is the
  // lesser of the first two times the lesser of the other two.
  static constexpr uint32_t kDriveRatings = 560;
  // The two rumble records after them: the effort kick (u32 present, f32
  // threshold, level, duration) and the events (u32 present, then threshold,
  // level and duration twice).
  static constexpr uint32_t kRumbleKick = 576;
  static constexpr uint32_t kRumbleEvents = 592;
  static constexpr uint32_t kRumbleEnd = 620;
  // The bounty multiplier (f32) after the rumble records.
  static constexpr uint32_t kBountyMultiplier = 620;
  // The frame shift drive's ten f32 after the bounty multiplier: k0, k1,
  // Vb, Vs, the supercruise parameter, the surface clearance, the minimum and
  // maximum drop distance, the maximum drop speed and the maximum drop angle
  // (degrees).
  static constexpr uint32_t kSupercruiseDrive = 624;
  static constexpr uint32_t kSupercruiseDriveEnd = kSupercruiseDrive + 40;
  // The flight's factor while the landing gear is down (f32).
  static constexpr uint32_t kGearDownFactor = kSupercruiseDriveEnd;
  // The landing footprint (f32 width, then length) after it: what a pad
  // must hold for the ship to land on it.
  static constexpr uint32_t kLandingFootprint = kGearDownFactor + 4;
  // The damage step of a module (the change of its damage fraction, over
  // its maximum) above which the module keeps it as its largest step (f32).
  static constexpr uint32_t kDamageStepThreshold = kLandingFootprint + 8;
  // The supercruise speed and the ship's size (f32).
  static constexpr uint32_t kSupercruiseSpeed = 520;
  static constexpr uint32_t kShipSize = 528;
  // The hull's rumble: threshold and decay per second (f32).
  static constexpr uint32_t kHullRumbleThreshold = 720;
  static constexpr uint32_t kHullRumbleDecay = 724;
  // Six u32 operation values, in the order Travel, Combat, Cruise, Docked,
  // Stealth, Dying: after the spill record (772) and the scoop factor
  // (796), before the word at 824.
  static constexpr uint32_t kOperationValues = 800;
  static constexpr uint32_t kOperationValuesEnd = 824;
  // The cockpit camera's shake: three groups of eight f32 (speed shake,
  // sideways shake, constant shake), each the vertical translation
  // amplitude, the yaw, pitch and roll amplitudes in degrees and four
  // frequency scales, one per lane.
  static constexpr uint32_t kCameraShake = 832;
  static constexpr uint32_t kCameraShakeFloats = 24;
  static constexpr uint32_t kCameraShakeEnd = kCameraShake + 4 * kCameraShakeFloats;
  // The cockpit camera's inertia: translation gains x, y, z; rotation gains
  // in degrees (roll, yaw, pitch for positive rates, pitch for negative
  // rates); the response time (s); the field-of-view gain (degrees).
  static constexpr uint32_t kCameraInertia = kCameraShakeEnd;
  static constexpr uint32_t kCameraInertiaFloats = 9;
  static constexpr uint32_t kCameraInertiaEnd = kCameraInertia + 4 * kCameraInertiaFloats;

  // The six operation values by mode index (Travel, Cruise, Combat, Docked,
  // Stealth, Dying); all 0 when the record is missing or ends before them.
  static void ReadOperationValues(const ItemHandle& item, uint32_t out[6]);

  // The hull's mass in tonnes (the float at kMass) into *out; false when the
  // item has no ship record, the record ends before it or the value is not
  // a finite number of 0 or more.
  static bool ReadMass(const ItemHandle& item, float* out);

  // The boost members into *out; all 0 when the item has no ship record or
  // the record ends before them. A member that is not a finite number of 0
  // or more reads as 0 (a boost of no duration never starts).
  static void ReadBoost(const ItemHandle& item, ShipBoostRecord* out);

  // The f32 at a byte offset of the record into *out; false when the item
  // has no ship record, the record ends before the value or the value is
  // not finite (*out left as it was).
  static bool ReadFloat(const ItemHandle& item, uint32_t offset, float* out);
  // The text of the Ptr32 slot at a byte offset; empty when the record
  // ends before it, the slot is null or its text leaves the arena.
  static oStringA ReadText(const ItemHandle& item, uint32_t offset);
  // The named values (ReadFloat at their offsets).
  static bool ReadHullStrength(const ItemHandle& item, float* out) { return ReadFloat(item, kHullStrength, out); }
  static bool ReadSupercruiseSpeed(const ItemHandle& item, float* out) {
    return ReadFloat(item, kSupercruiseSpeed, out);
  }
  static bool ReadShipSize(const ItemHandle& item, float* out) { return ReadFloat(item, kShipSize, out); }
  static bool ReadBountyMultiplier(const ItemHandle& item, float* out) {
    return ReadFloat(item, kBountyMultiplier, out);
  }
  static bool ReadDamageStepThreshold(const ItemHandle& item, float* out) {
    return ReadFloat(item, kDamageStepThreshold, out);
  }
  // The three camera shake groups; false unless all 24 values read.
  static bool ReadCameraShake(const ItemHandle& item, float out[kCameraShakeFloats]);
  // The camera inertia values; false unless all nine read.
  static bool ReadCameraInertia(const ItemHandle& item, float out[kCameraInertiaFloats]);
  // The landing footprint; false unless both values read.
  static bool ReadLandingFootprint(const ItemHandle& item, float* width, float* length);
  // The hull's rumble threshold and decay; false unless both read.
  static bool ReadHullRumble(const ItemHandle& item, float* threshold, float* decay);
  // The five heat fields; false unless all read.
  static bool ReadHeatFields(const ItemHandle& item, float out[kHeatFieldCount]);

  // The drive's rating: min(r1, r2) * min(r3, r4) of the four ratings; 0
  // when the record ends before them or one is not finite.
  static float ReadDriveRating(const ItemHandle& item);
  // The rumble records into *out (defaults for a record that is absent,
  // short or unusable).
  static void ReadRumble(const ItemHandle& item, ShipRumbleRecord* out);

  // Copies the item's flight block into *out; false when the item has no
  // ship record or the record ends before the block does.
  static bool ReadFlightBlock(const ItemHandle& item, FlightCharacteristics* out);
  // The blend target block (the block the slot at kBlendPointer points to)
  // into *out; false without a record reaching past the slot, for a null
  // slot or one whose block does not lie in the resource arena.
  static bool ReadBlendTarget(const ItemHandle& item, FlightCharacteristics* out);
  // The alternate block at kAlternateCharacteristics into *out; false when
  // the record ends before its end.
  static bool ReadAlternateBlock(const ItemHandle& item, FlightCharacteristics* out);

  // The name of the flight block's word (0-44: "MaxSpeed" .. "AssistOffDamping.Roll"); null past it.
  static const char* FlightMemberName(uint32_t word);

  // Empty when the block can fly; otherwise "Ship record <item>: <member>
  // <value>" for the first non-finite member, a MaxSpeed of 0 or less, or a
  // ReversalMode above 2.
  static oStringA CheckFlightBlock(const char* itemName, const FlightCharacteristics& block);
};
