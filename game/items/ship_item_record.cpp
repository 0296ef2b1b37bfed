#include "game/items/ship_item_record.h"

#include <cmath>
#include <cstring>

#include "game/items/flight_characteristics.h"
#include "src/core/memory/resource_arena.h"

// The record's layout around the flight block: the block, the blend pointer
// right after it, then the alternate block.
static_assert(ShipItemRecord::kFlightCharacteristics + sizeof(FlightCharacteristics) == ShipItemRecord::kBlendPointer);
static_assert(ShipItemRecord::kBlendPointer + 4 == ShipItemRecord::kAlternateCharacteristics);
static_assert(ShipItemRecord::kFlightBlockEnd == ShipItemRecord::kBlendPointer);
static_assert(ShipItemRecord::kAlternateCharacteristics + sizeof(FlightCharacteristics) <= 520);
static_assert(ShipItemRecord::kAlternateCharacteristics + sizeof(FlightCharacteristics) <= ShipItemRecord::kBoost);
static_assert(ShipItemRecord::kBoostEnd <= 720);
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

const char* ShipItemRecord::FlightMemberName(uint32_t word) { return word < 45 ? kMemberNames[word] : nullptr; }

bool ShipItemRecord::ReadMass(const ItemHandle& item, float* out) {
  const uint32_t* record = item.GetDefinitionRecord(kDefinitionWord);
  if (record == nullptr || item.GetDefinitionRecordWords(kDefinitionWord) * 4u < kMass + 4u) return false;
  float mass;
  std::memcpy(&mass, reinterpret_cast<const uint8_t*>(record) + kMass, sizeof mass);
  if (!std::isfinite(mass) || mass < 0.0f) return false;
  *out = mass;
  return true;
}

void ShipItemRecord::ReadBoost(const ItemHandle& item, ShipBoostRecord* out) {
  *out = ShipBoostRecord();
  const uint32_t* record = item.GetDefinitionRecord(kDefinitionWord);
  if (record == nullptr || item.GetDefinitionRecordWords(kDefinitionWord) * 4u < kBoostEnd) return;
  float values[7];
  std::memcpy(values, reinterpret_cast<const uint8_t*>(record) + kBoost, sizeof values);
  for (float& value : values) {
    if (!std::isfinite(value) || value < 0.0f) value = 0.0f;
  }
  std::memcpy(out, values, sizeof values);
}

bool ShipItemRecord::ReadFlightBlock(const ItemHandle& item, FlightCharacteristics* out) {
  const uint32_t* record = item.GetDefinitionRecord(kDefinitionWord);
  if (record == nullptr) return false;
  if (item.GetDefinitionRecordWords(kDefinitionWord) * 4u < kFlightBlockEnd) return false;
  std::memcpy(out, reinterpret_cast<const uint8_t*>(record) + kFlightCharacteristics, sizeof(*out));
  return true;
}

bool ShipItemRecord::ReadBlendTarget(const ItemHandle& item, FlightCharacteristics* out) {
  const uint32_t* record = item.GetDefinitionRecord(kDefinitionWord);
  if (record == nullptr || item.GetDefinitionRecordWords(kDefinitionWord) * 4u < kBlendPointer + 4u) return false;
  uint32_t slot;
  std::memcpy(&slot, reinterpret_cast<const uint8_t*>(record) + kBlendPointer, sizeof slot);
  ResourceArena* arena = ResourceArena::Get();
  const void* block = arena != nullptr && slot != 0 ? arena->PointerAt(slot) : nullptr;
  if (block == nullptr || !arena->Contains(block, sizeof(FlightCharacteristics))) return false;
  std::memcpy(out, block, sizeof(*out));
  return true;
}

bool ShipItemRecord::ReadAlternateBlock(const ItemHandle& item, FlightCharacteristics* out) {
  const uint32_t* record = item.GetDefinitionRecord(kDefinitionWord);
  if (record == nullptr ||
      item.GetDefinitionRecordWords(kDefinitionWord) * 4u < kAlternateCharacteristics + sizeof(FlightCharacteristics)) {
    return false;
  }
  std::memcpy(out, reinterpret_cast<const uint8_t*>(record) + kAlternateCharacteristics, sizeof(*out));
  return true;
}

oStringA ShipItemRecord::CheckFlightBlock(const char* itemName, const FlightCharacteristics& block) {
  float words[45];
  std::memcpy(words, &block, sizeof words);
  for (int i = 0; i < 45; ++i) {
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

void ShipItemRecord::ReadOperationValues(const ItemHandle& item, uint32_t out[6]) {
  for (int i = 0; i < 6; ++i) out[i] = 0;
  const uint32_t* record = item.GetDefinitionRecord(kDefinitionWord);
  if (record == nullptr || item.GetDefinitionRecordWords(kDefinitionWord) * 4u < kOperationValues + 24u) return;
  const uint32_t* stored = record + kOperationValues / 4;
  // Stored Travel, Combat, Cruise, ...; kept by mode index.
  static constexpr int kModeOfStored[6] = {0, 2, 1, 3, 4, 5};
  for (int i = 0; i < 6; ++i) out[kModeOfStored[i]] = stored[i];
}
