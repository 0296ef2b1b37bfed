// libFuzzer target for a ship item's ship record as a packed item file
// holds it: the input is the record's bytes (any length). The record is
// read as the ship's components read it (mass, boost, operation values,
// the flight block and its check); a flight block the check accepts flies
// four sub-steps from rest at full demand with no non-finite force, torque
// or proportion, and no member read past the record's end.
//
// Built with -DENGINE_FUZZ=ON and clang:
//   build-fuzz/fuzz/ship_record_fuzzer -max_total_time=60
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/interfaces/item_database.h"
#include "game/items/flight_characteristics.h"
#include "game/items/ship_item_record.h"
#include "game/ship/cockpit/flight_model.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"

namespace {

constexpr uint32_t kMaxRecordBytes = 4096;
constexpr uint32_t kRootWords = 23;

bool Finite(const FlightVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A scope that answers every name with the one entry whose data word points
// at the item's definition words.
struct Scope : ResourceObject {
  ResourceEntry* Find(const char*, uint32_t, uint32_t) override { return &entry; }
  ResourceEntry entry;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  if (ResourceArena::Start(16) != ResourceArena::StartResult::kStarted) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxRecordBytes) return 0;
  ResourceArena* arena = ResourceArena::Get();
  const uint32_t words = static_cast<uint32_t>((size + 3) / 4);
  auto* root = static_cast<uint32_t*>(arena->Allocate(4 * kRootWords));
  // The record exactly as long as the input (rounded to whole words).
  auto* record = static_cast<uint32_t*>(arena->Allocate(4 * (words > 0 ? words : 1)));
  if (root == nullptr || record == nullptr) std::abort();
  std::memset(root, 0, 4 * kRootWords);
  std::memset(record, 0, 4 * (words > 0 ? words : 1));
  if (size > 0) std::memcpy(record, data, size);
  auto* scope = new Scope();
  ItemEntry entry;
  if (words > 0) {
    root[ShipItemRecord::kDefinitionWord] = arena->OffsetOf(record);
    entry.recordWords[ShipItemRecord::kDefinitionWord] = words;
  }
  scope->entry.dataWord = reinterpret_cast<uintptr_t>(root);
  entry.name = "FuzzShip";
  entry.key = ItemKeyOfName("FuzzShip");
  entry.definition = ResourceRef(oStringA("FuzzShip:item"), scope);
  const ItemHandle item = ItemHandle::FromEntry(&entry);

  float mass = 0.0f;
  if (ShipItemRecord::ReadMass(item, &mass) && !(std::isfinite(mass) && mass >= 0.0f)) std::abort();
  ShipBoostRecord boost;
  ShipItemRecord::ReadBoost(item, &boost);
  float boostValues[7];
  std::memcpy(boostValues, &boost, sizeof boostValues);
  for (float value : boostValues) {
    if (!std::isfinite(value) || value < 0.0f) std::abort();
  }
  uint32_t operation[6];
  ShipItemRecord::ReadOperationValues(item, operation);
  // The rumble records and the other values read finite or not at all.
  ShipRumbleRecord rumble;
  ShipItemRecord::ReadRumble(item, &rumble);
  const float rumbleValues[] = {rumble.kickThreshold,     rumble.kickLevel,         rumble.kickDecay,
                                rumble.eventThreshold[0], rumble.eventThreshold[1], rumble.eventLevel[0],
                                rumble.eventLevel[1],     rumble.eventDecay[0],     rumble.eventDecay[1]};
  for (float value : rumbleValues) {
    if (!std::isfinite(value)) std::abort();
  }
  if (!std::isfinite(ShipItemRecord::ReadDriveRating(item))) std::abort();
  for (uint32_t offset = 0; offset < ShipItemRecord::kOperationValuesEnd; offset += 4) {
    float value = 0.0f;
    if (ShipItemRecord::ReadFloat(item, offset, &value) && !std::isfinite(value)) std::abort();
  }

  FlightCharacteristics block;
  if (ShipItemRecord::ReadFlightBlock(item, &block) && ShipItemRecord::CheckFlightBlock("FuzzShip", block).IsEmpty()) {
    FlightModelInput input;
    input.characteristics = &block;
    input.nominalMaxSpeed = block.scalars[FlightWords::kMaxSpeed];
    input.linearDemand = {1.0f, -1.0f, 1.0f};
    input.angularDemand = {1.0f, 1.0f, -1.0f};
    input.boosting = boost.duration > 0.0f;
    input.boostAccelerationFactor = boost.accelerationFactor > 0.0f ? boost.accelerationFactor : 1.0f;
    input.boostResponseTime = boost.responseTime;
    FlightBody body;
    body.mass = mass > 0.0f ? mass : 1.0f;
    FlightModelState state;
    for (int step = 0; step < 4; ++step) {
      const FlightModelOutput out = RunFlightModel(input, body, 1.0f / 240.0f, &state);
      if (!Finite(out.force) || !Finite(out.torque) || !std::isfinite(out.speedProportion) ||
          !std::isfinite(out.thrustEffort)) {
        std::abort();
      }
      body.velocity = body.velocity + oVector4(out.force.x, out.force.y, out.force.z, 0.0f) * (1.0f / 240.0f);
    }
  }

  entry.definition = ResourceRef();
  scope->Release();
  arena->Free(record);
  arena->Free(root);
  return 0;
}
