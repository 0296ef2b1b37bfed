/*
 * Decodes a settings block by byte offset into a local record and copies it out once the reads are
 * done. A bad value or table does not stop the reading: it is replaced by zero or an empty table,
 * and the failure shows in the result and the reason. The step tables are not copied, so the
 * record's pointers go on pointing into the resource arena.
 */
#include "game/radar/contacts_settings.h"

#include <cmath>
#include <cstring>

#include "src/core/memory/ptr32.h"
#include "src/core/memory/resource_arena.h"

namespace {

template <class T>
T FieldAt(const uint8_t* data, uint32_t bytes, uint32_t offset) {
  // The sum is taken in 64 bits so that a large offset cannot wrap round and pass the test. The
  // copy by memcpy allows any alignment of the data.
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
  // An empty table is valid, and its slot is not looked at.
  if (count == 0) return true;
  const auto* steps = Ptr32<const float>::FromOffset(slot).Get();
  const ResourceArena* arena = ResourceArena::Get();
  // The count is widened before the multiplication, so the byte size is not cut to 32 bits.
  // Containment is proved before the loop reads a step.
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
  // Set only after the checks, so a refused table keeps its default index but has no steps to
  // index.
  out->steps = steps;
  out->count = count;
  return true;
}

// A display float; a value that is not finite reads as zero and fails the
// record.
float DisplayFloat(const uint8_t* data, uint32_t bytes, uint32_t offset, bool* ok) {
  const float value = FieldAt<float>(data, bytes, offset);
  if (std::isfinite(value)) return value;
  *ok = false;
  return 0.0f;
}

oVector4 DisplayColour(const uint8_t* data, uint32_t bytes, uint32_t offset, bool* ok) {
  float c[4];
  for (uint32_t i = 0; i < 4; ++i) c[i] = DisplayFloat(data, bytes, offset + 4 * i, ok);
  return oVector4(c[0], c[1], c[2], c[3]);
}

}  // namespace

bool ReadContactsSettings(const void* data, uint32_t bytes, ContactsSettings* out, const char** reason) {
  const auto* p = static_cast<const uint8_t*>(data);
  // With a length of 0, FieldAt refuses each read and null data gives zeros.
  if (p == nullptr) bytes = 0;
  ContactsSettings s;
  s.displayItemId = FieldAt<uint32_t>(p, bytes, ContactsSettings::kDisplayItemOffset);
  s.placement = FieldAt<int32_t>(p, bytes, ContactsSettings::kPlacementOffset);
  s.cruiseReachSize = FieldAt<float>(p, bytes, ContactsSettings::kCruiseReachOffset);
  s.nearbyEnabled = FieldAt<uint8_t>(p, bytes, ContactsSettings::kNearbyEnabledOffset) == 1;
  bool display = true;
  const uint32_t ratios = ContactsSettings::kBodySphereRatioOffset;
  float* const scalars[] = {&s.bodySphereRatio, &s.bodyNearRatio, &s.sizeScale,
                            &s.luminanceFactor, &s.pulseCycle,    &s.pulseSpeed};
  // The six floats lie side by side in this order, from offset 44 to offset 64.
  for (uint32_t i = 0; i < 6; ++i) *scalars[i] = DisplayFloat(p, bytes, ratios + 4 * i, &display);
  for (uint32_t i = 0; i < ContactsSettings::kColourCount; ++i) {
    // A colour takes 16 bytes, so the 11 colours of table A end at 68 + 176 = 244, where table B
    // begins.
    s.coloursA[i] = DisplayColour(p, bytes, ContactsSettings::kColoursAOffset + 16 * i, &display);
    s.coloursB[i] = DisplayColour(p, bytes, ContactsSettings::kColoursBOffset + 16 * i, &display);
    s.coloursC[i] = DisplayColour(p, bytes, ContactsSettings::kColoursCOffset + 16 * i, &display);
  }
  s.rockColour = DisplayColour(p, bytes, ContactsSettings::kRockColourOffset, &display);
  s.pulseRateIncoming = DisplayFloat(p, bytes, ContactsSettings::kPulseRateIncomingOffset, &display);
  s.pulseRateHeld = DisplayFloat(p, bytes, ContactsSettings::kPulseRateIncomingOffset + 4, &display);
  if (!display && reason != nullptr) *reason = "a display value is not a finite number";
  // Both tables are read before the results are combined, so a failure in the first does not skip
  // the second. When several checks fail, the reason names the last one.
  const bool normal = ReadTable(p, bytes, ContactsSettings::kNormalStepsOffset, &s.normal, reason);
  const bool cruise = ReadTable(p, bytes, ContactsSettings::kCruiseStepsOffset, &s.cruise, reason);
  *out = s;
  return normal && cruise && display;
}
