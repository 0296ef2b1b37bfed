#include "game/radar/contacts_settings.h"

#include <cmath>
#include <cstring>

#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"

namespace {

template <class T>
T FieldAt(const uint8_t* data, uint32_t bytes, uint32_t offset) {
  T value{};
  if (data != nullptr && static_cast<uint64_t>(offset) + sizeof value <= bytes) {
    std::memcpy(&value, data + offset, sizeof value);
  }
  return value;
}

// The table at offset (slot, count, default byte 8 bytes on); false when
// its slot names floats that do not lie in the arena or are not finite.
bool ReadTable(const uint8_t* data, uint32_t bytes, uint32_t offset, RangeStepTable* out, const char** reason) {
  *out = RangeStepTable();
  const uint32_t slot = FieldAt<uint32_t>(data, bytes, offset);
  const uint32_t count = FieldAt<uint32_t>(data, bytes, offset + 4);
  out->defaultIndex = FieldAt<uint8_t>(data, bytes, offset + 8);
  if (count == 0) return true;
  const auto* steps = Ptr32<const float>::FromOffset(slot).Get();
  const ResourceArena* arena = ResourceArena::Get();
  if (steps == nullptr || arena == nullptr || !arena->Contains(steps, static_cast<size_t>(count) * sizeof(float))) {
    if (reason != nullptr) *reason = "a range-step table lies outside the resource arena";
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (!std::isfinite(steps[i])) {
      if (reason != nullptr) *reason = "a range step is not a finite number";
      return false;
    }
  }
  out->steps = steps;
  out->count = count;
  return true;
}

}  // namespace

bool ReadContactsSettings(const void* data, uint32_t bytes, ContactsSettings* out, const char** reason) {
  const auto* p = static_cast<const uint8_t*>(data);
  if (p == nullptr) bytes = 0;
  ContactsSettings s;
  s.displayItemId = FieldAt<uint32_t>(p, bytes, ContactsSettings::kDisplayItemOffset);
  s.placement = FieldAt<int32_t>(p, bytes, ContactsSettings::kPlacementOffset);
  s.cruiseReachSize = FieldAt<float>(p, bytes, ContactsSettings::kCruiseReachOffset);
  s.nearbyEnabled = FieldAt<uint8_t>(p, bytes, ContactsSettings::kNearbyEnabledOffset) == 1;
  const bool normal = ReadTable(p, bytes, ContactsSettings::kNormalStepsOffset, &s.normal, reason);
  const bool cruise = ReadTable(p, bytes, ContactsSettings::kCruiseStepsOffset, &s.cruise, reason);
  *out = s;
  return normal && cruise;
}
