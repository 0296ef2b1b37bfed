/*
 * Copies typed values out of a ship item's definition record, a run of 32-bit words addressed by
 * byte offset. A reader fetches the record, checks that its length in words times 4 reaches the
 * end of the wanted value, and only then touches the bytes. Failure shows either as false with the
 * caller's output left alone, or as a default such as zeros or an empty text. The flight block
 * readers copy without judging the numbers; CheckFlightBlock is the separate step that does, and a
 * caller should run it before flying with a block.
 */
#include "game/items/ship_item_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/items/flight_characteristics.h"
#include "src/core/memory/resource_arena.h"

// The record's layout around the flight block: the block, the blend pointer
// right after it, then the alternate block.
static_assert(ShipItemRecord::kFlightCharacteristics + sizeof(FlightCharacteristics) == ShipItemRecord::kBlendPointer);
// With the assertion above this fixes FlightCharacteristics at 180 bytes: 144 + 180 = 324 for the
// pointer slot, and 324 + 4 = 328 for the alternate block, which ends at 508. Adding a member to
// the struct breaks the build here instead of silently shifting what is read.
static_assert(ShipItemRecord::kBlendPointer + 4 == ShipItemRecord::kAlternateCharacteristics);
static_assert(ShipItemRecord::kFlightBlockEnd == ShipItemRecord::kBlendPointer);
static_assert(ShipItemRecord::kAlternateCharacteristics + sizeof(FlightCharacteristics) <= 520);
static_assert(ShipItemRecord::kAlternateCharacteristics + sizeof(FlightCharacteristics) <= ShipItemRecord::kBoost);
static_assert(ShipItemRecord::kBoostEnd <= ShipItemRecord::kDriveRatings);
static_assert(ShipItemRecord::kDriveRatings + 16 == ShipItemRecord::kRumbleKick);
static_assert(ShipItemRecord::kRumbleKick + 16 == ShipItemRecord::kRumbleEvents);
static_assert(ShipItemRecord::kRumbleEvents + 28 == ShipItemRecord::kRumbleEnd);
static_assert(ShipItemRecord::kRumbleEnd <= 720);
static_assert(ShipItemRecord::kDamageStepThreshold + 4 <= ShipItemRecord::kHullRumbleThreshold);
static_assert(ShipItemRecord::kBountyMultiplier + 4 <= ShipItemRecord::kHullRumbleThreshold);
static_assert(ShipItemRecord::kAlternateCharacteristics + sizeof(FlightCharacteristics) <=
              ShipItemRecord::kSupercruiseSpeed);
static_assert(ShipItemRecord::kShipSize + 4 <= ShipItemRecord::kBoost);
// Five floats from offset 12 end at 32, clear of the hull strength at 44.
static_assert(ShipItemRecord::kHeatFields + 4 * ShipItemRecord::kHeatFieldCount <= ShipItemRecord::kHullStrength);
static_assert(ShipItemRecord::kOperationValues + 6 * 4 == ShipItemRecord::kOperationValuesEnd);
static_assert(ShipItemRecord::kMass + 4 <= 12 && ShipItemRecord::kHullStrength >= 28 + 4);

namespace {

// The member names of the 45 words, in order.
const char* const kMemberNames[45] = {"MaxSpeed",
                                      "ReverseSpeedFraction",
                                      "LateralSpeedFraction",
                                      "BoostSpeed",
                                      "RailGrip",
                                      "RailForceRate",
                                      "ForwardAcceleration",
                                      "ReverseAcceleration",
                                      "LateralAcceleration",
                                      "LinearJerk",
                                      "LinearResponseTime",
                                      "PitchRate",
                                      "RollRate",
                                      "YawRate",
                                      "PitchAcceleration",
                                      "RollAcceleration",
                                      "YawAcceleration",
                                      "AngularJerk.Pitch",
                                      "AngularJerk.Yaw",
                                      "AngularJerk.Roll",
                                      "AngularResponseTime.Pitch",
                                      "AngularResponseTime.Yaw",
                                      "AngularResponseTime.Roll",
                                      "AngularAccelerationCurve.Rest",
                                      "AngularAccelerationCurve.Full",
                                      "AngularAccelerationCurve.Optimum",
                                      "PitchYawRateCurve.Rest",
                                      "PitchYawRateCurve.Full",
                                      "PitchYawRateCurve.Optimum",
                                      "RollRateCurve.Rest",
                                      "RollRateCurve.Full",
                                      "RollRateCurve.Optimum",
                                      "RailCurve.Rest",
                                      "RailCurve.Full",
                                      "RailCurve.Optimum",
                                      "ReversalMode",
                                      "ReversalAccelerationBoost.Pitch",
                                      "ReversalAccelerationBoost.Yaw",
                                      "ReversalAccelerationBoost.Roll",
                                      "ReversalRateFactor.Pitch",
                                      "ReversalRateFactor.Yaw",
                                      "ReversalRateFactor.Roll",
                                      "AssistOffDamping.Pitch",
                                      "AssistOffDamping.Yaw",
                                      "AssistOffDamping.Roll"};

}  // namespace

// The index is the word's position in the flight block, so the name table must keep the order of
// FlightCharacteristics.
const char* ShipItemRecord::FlightMemberName(uint32_t word) { return word < 45 ? kMemberNames[word] : nullptr; }

bool ShipItemRecord::ReadMass(const ItemHandle& item, float* out) {
  const uint32_t* record = item.GetDefinitionRecord(kDefinitionWord);
  // The record must be at least 8 bytes, two words, for the float at offset 4 to lie inside it.
  if (record == nullptr || item.GetDefinitionRecordWords(kDefinitionWord) * 4u < kMass + 4u) return false;
  float mass;
  std::memcpy(&mass, reinterpret_cast<const uint8_t*>(record) + kMass, sizeof mass);
  // NaN compares false with everything, so the sign test alone would let it through. A mass of 0
  // is accepted.
  if (!std::isfinite(mass) || mass < 0.0f) return false;
  *out = mass;
  return true;
}

// Length is judged for the group and values one by one: a record shorter than 560 bytes gives all
// zeros, while a single bad number in a long enough record zeroes only itself.
void ShipItemRecord::ReadBoost(const ItemHandle& item, ShipBoostRecord* out) {
  *out = ShipBoostRecord();
  const uint32_t* record = item.GetDefinitionRecord(kDefinitionWord);
  if (record == nullptr || item.GetDefinitionRecordWords(kDefinitionWord) * 4u < kBoostEnd) return;
  float values[7];
  std::memcpy(values, reinterpret_cast<const uint8_t*>(record) + kBoost, sizeof values);
  for (float& value : values) {
    if (!std::isfinite(value) || value < 0.0f) value = 0.0f;
  }
  // Copies by position, so the fields of ShipBoostRecord must stay in the record's order. The size
  // assertion in the header would not notice two fields being swapped.
  std::memcpy(out, values, sizeof values);
}

// The shared path for single floats; the readers of pairs and arrays below are built on it and
// inherit its length and finiteness checks for each value.
bool ShipItemRecord::ReadFloat(const ItemHandle& item, uint32_t offset, float* out) {
  const uint32_t* record = item.GetDefinitionRecord(kDefinitionWord);
  if (record == nullptr) return false;
  // Computed in 64 bits because the offset comes from the caller: 0xFFFFFFFC + 4 would wrap to 0
  // in 32 bits and pass the check.
  if (uint64_t{item.GetDefinitionRecordWords(kDefinitionWord)} * 4u < uint64_t{offset} + 4u) return false;
  float value;
  std::memcpy(&value, reinterpret_cast<const uint8_t*>(record) + offset, 4);
  if (!std::isfinite(value)) return false;
  *out = value;
  return true;
}

// The record holds a slot value, not the characters, and the resource arena resolves it. The
// offset must be a multiple of 4 because the slot is read by word index: offset 60 is word 15.
oStringA ShipItemRecord::ReadText(const ItemHandle& item, uint32_t offset) {
  const uint32_t* record = item.GetDefinitionRecord(kDefinitionWord);
  if (record == nullptr || offset % 4 != 0) return oStringA();
  if (uint64_t{item.GetDefinitionRecordWords(kDefinitionWord)} * 4u < uint64_t{offset} + 4u) return oStringA();
  const uint32_t slot = record[offset / 4];
  // The arena may be absent, and slot 0 means no text; either way the lookup is skipped and the
  // result is empty.
  const ResourceArena* arena = ResourceArena::Get();
  const char* text = arena != nullptr && slot != 0 ? arena->TextAt(slot) : nullptr;
  return text != nullptr ? oStringA(text) : oStringA();
}

// Both values go to locals first, so a failure on the second does not leave the caller with a new
// width beside an old length.
bool ShipItemRecord::ReadLandingFootprint(const ItemHandle& item, float* width, float* length) {
  float w, l;
  if (!ReadFloat(item, kLandingFootprint, &w) || !ReadFloat(item, kLandingFootprint + 4, &l)) return false;
  *width = w;
  *length = l;
  return true;
}

bool ShipItemRecord::ReadHullRumble(const ItemHandle& item, float* threshold, float* decay) {
  float t, d;
  if (!ReadFloat(item, kHullRumbleThreshold, &t) || !ReadFloat(item, kHullRumbleDecay, &d)) return false;
  *threshold = t;
  *decay = d;
  return true;
}

// Fills a local array and copies it out only once complete, so a bad value at any index leaves the
// caller's array as it was. The inertia and heat readers below work the same way.
bool ShipItemRecord::ReadCameraShake(const ItemHandle& item, float out[kCameraShakeFloats]) {
  float values[kCameraShakeFloats];
  for (uint32_t i = 0; i < kCameraShakeFloats; ++i) {
    if (!ReadFloat(item, kCameraShake + 4 * i, &values[i])) return false;
  }
  std::memcpy(out, values, sizeof values);
  return true;
}

bool ShipItemRecord::ReadCameraInertia(const ItemHandle& item, float out[kCameraInertiaFloats]) {
  float values[kCameraInertiaFloats];
  for (uint32_t i = 0; i < kCameraInertiaFloats; ++i) {
    if (!ReadFloat(item, kCameraInertia + 4 * i, &values[i])) return false;
  }
  std::memcpy(out, values, sizeof values);
  return true;
}

bool ShipItemRecord::ReadHeatFields(const ItemHandle& item, float out[kHeatFieldCount]) {
  float values[kHeatFieldCount];
  for (uint32_t i = 0; i < kHeatFieldCount; ++i) {
    if (!ReadFloat(item, kHeatFields + 4 * i, &values[i])) return false;
  }
  std::memcpy(out, values, sizeof values);
  return true;
}

// The weaker of each pair counts: ratings 3, 2, 0.5 and 0.8 give 2 * 0.5 = 1. A record shorter
// than 576 bytes rates 0.
float ShipItemRecord::ReadDriveRating(const ItemHandle& item) {
  const uint32_t* record = item.GetDefinitionRecord(kDefinitionWord);
  if (record == nullptr || item.GetDefinitionRecordWords(kDefinitionWord) * 4u < kDriveRatings + 16u) return 0.0f;
  float r[4];
  std::memcpy(r, reinterpret_cast<const uint8_t*>(record) + kDriveRatings, sizeof r);
  const float rating = std::min(r[0], r[1]) * std::min(r[2], r[3]);
  return std::isfinite(rating) ? rating : 0.0f;
}

namespace {

// One rumble (threshold, level, duration) as threshold, level and decay;
// false when a number is not finite or the duration is not positive.
bool ReadOneRumble(const uint8_t* at, float* threshold, float* level, float* decay) {
  float v[3];
  std::memcpy(v, at, sizeof v);
  // Written as a negated "greater than" so that 0 and negative durations both fail, which keeps
  // the division below from dividing by zero.
  if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]) || !(v[2] > 0.0f)) return false;
  *threshold = v[0];
  *level = v[1];
  *decay = 1.0f / v[2];
  // A duration of 0.25 s gives a decay of 4 per second. A tiny positive one, such as 1e-39,
  // overflows to infinity and is refused here, after the outputs have been written; callers must
  // therefore ignore them on false.
  return std::isfinite(*decay);
}

}  // namespace

// The kick and the events are judged separately, so an unusable kick does not silence the events.
// What fails keeps the defaults set first.
void ShipItemRecord::ReadRumble(const ItemHandle& item, ShipRumbleRecord* out) {
  *out = ShipRumbleRecord();
  const uint32_t* record = item.GetDefinitionRecord(kDefinitionWord);
  if (record == nullptr || item.GetDefinitionRecordWords(kDefinitionWord) * 4u < kRumbleEnd) return;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(record);
  uint32_t present;
  std::memcpy(&present, bytes + kRumbleKick, 4);
  // Scratch space: ReadOneRumble can write its outputs and still return false, so values reach the
  // caller's record only after it succeeds.
  ShipRumbleRecord read;
  if (present != 0 && ReadOneRumble(bytes + kRumbleKick + 4, &read.kickThreshold, &read.kickLevel, &read.kickDecay)) {
    out->kickPresent = true;
    out->kickThreshold = read.kickThreshold;
    out->kickLevel = read.kickLevel;
    out->kickDecay = read.kickDecay;
  }
  std::memcpy(&present, bytes + kRumbleEvents, 4);
  // The two events share one presence word and stand or fall together. Their triples start at 596
  // and 608, the second ending at 620, the length checked above.
  if (present != 0 &&
      ReadOneRumble(bytes + kRumbleEvents + 4, &read.eventThreshold[0], &read.eventLevel[0], &read.eventDecay[0]) &&
      ReadOneRumble(bytes + kRumbleEvents + 16, &read.eventThreshold[1], &read.eventLevel[1], &read.eventDecay[1])) {
    out->eventsPresent = true;
    for (int i = 0; i < 2; ++i) {
      out->eventThreshold[i] = read.eventThreshold[i];
      out->eventLevel[i] = read.eventLevel[i];
      out->eventDecay[i] = read.eventDecay[i];
    }
  }
}

// A record of 81 words (324 bytes) is just long enough. The bytes are copied as stored, so true
// says only that the block was there.
bool ShipItemRecord::ReadFlightBlock(const ItemHandle& item, FlightCharacteristics* out) {
  const uint32_t* record = item.GetDefinitionRecord(kDefinitionWord);
  if (record == nullptr) return false;
  if (item.GetDefinitionRecordWords(kDefinitionWord) * 4u < kFlightBlockEnd) return false;
  std::memcpy(out, reinterpret_cast<const uint8_t*>(record) + kFlightCharacteristics, sizeof(*out));
  return true;
}

// Unlike the other two blocks, this one lies outside the record: the word at 324 is a slot that
// the arena turns into an address.
bool ShipItemRecord::ReadBlendTarget(const ItemHandle& item, FlightCharacteristics* out) {
  const uint32_t* record = item.GetDefinitionRecord(kDefinitionWord);
  if (record == nullptr || item.GetDefinitionRecordWords(kDefinitionWord) * 4u < kBlendPointer + 4u) return false;
  uint32_t slot;
  std::memcpy(&slot, reinterpret_cast<const uint8_t*>(record) + kBlendPointer, sizeof slot);
  ResourceArena* arena = ResourceArena::Get();
  const void* block = arena != nullptr && slot != 0 ? arena->PointerAt(slot) : nullptr;
  // The whole 180 bytes must lie in the arena, not just the first, or the copy would run past its
  // end. The arena is not null when the second test runs, because without one the block is null.
  if (block == nullptr || !arena->Contains(block, sizeof(FlightCharacteristics))) return false;
  std::memcpy(out, block, sizeof(*out));
  return true;
}

// Needs a record of at least 508 bytes (127 words), so a shorter one can still have a flight block
// and yet no alternate.
bool ShipItemRecord::ReadAlternateBlock(const ItemHandle& item, FlightCharacteristics* out) {
  const uint32_t* record = item.GetDefinitionRecord(kDefinitionWord);
  if (record == nullptr ||
      item.GetDefinitionRecordWords(kDefinitionWord) * 4u < kAlternateCharacteristics + sizeof(FlightCharacteristics)) {
    return false;
  }
  std::memcpy(out, reinterpret_cast<const uint8_t*>(record) + kAlternateCharacteristics, sizeof(*out));
  return true;
}

// Reports only the first problem found, in the order non-finite member, MaxSpeed, ReversalMode. An
// infinite word 3 is reported under the name "BoostSpeed" even when MaxSpeed is 0 as well.
oStringA ShipItemRecord::CheckFlightBlock(const char* itemName, const FlightCharacteristics& block) {
  float words[45];
  std::memcpy(words, &block, sizeof words);
  for (int i = 0; i < 45; ++i) {
    // Word 35 is an integer, so its bits say nothing as a float; it is range-checked as word35
    // below.
    if (i == 35) continue;
    if (!std::isfinite(words[i])) {
      return oStringA::FromFormat("Ship record %s: %s %g", itemName, kMemberNames[i], static_cast<double>(words[i]));
    }
  }
  if (!(block.scalars[0] > 0.0f)) {
    return oStringA::FromFormat("Ship record %s: MaxSpeed %g", itemName, static_cast<double>(block.scalars[0]));
  }
  if (block.word35 > 2) return oStringA::FromFormat("Ship record %s: ReversalMode %u", itemName, block.word35);
  return oStringA();
}

// Zeroes the output before any check, so the caller has six defined values even without a record.
// All six need 824 bytes; a record ending among them gives zeros, not a partial set.
void ShipItemRecord::ReadOperationValues(const ItemHandle& item, uint32_t out[6]) {
  for (int i = 0; i < 6; ++i) out[i] = 0;
  const uint32_t* record = item.GetDefinitionRecord(kDefinitionWord);
  if (record == nullptr || item.GetDefinitionRecordWords(kDefinitionWord) * 4u < kOperationValues + 24u) return;
  const uint32_t* stored = record + kOperationValues / 4;
  // Stored Travel, Combat, Cruise, ...; kept by mode index.
  static constexpr int kModeOfStored[6] = {0, 2, 1, 3, 4, 5};
  // Only Combat and Cruise trade places: stored 10, 20, 30, 40, 50, 60 come out as 10, 30, 20, 40,
  // 50, 60. Copying straight across would give each of those two modes the other's value.
  for (int i = 0; i < 6; ++i) out[kModeOfStored[i]] = stored[i];
}
