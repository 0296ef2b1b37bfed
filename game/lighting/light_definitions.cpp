/*
 * Checks point and spot light records where they lie in the resource data, then derives a spot
 * light's runtime values. A check tests the block's size, then the fields, and stops at the first
 * failure, which clears the record and leaves a reason and a name for the log. Offsets are tested
 * against the data span before anything behind them is read, so the order of the tests matters.
 * The later functions do not check their definition again: they fill a light entry and work out
 * the turning beam. Nothing here keeps state between calls.
 */
#include "game/lighting/light_definitions.h"

#include <cmath>
#include <cstring>

#include "engine/activities/activity.h"
#include "engine/replication/object_log.h"

namespace {

constexpr float kTwoPi = 6.2831855f;

// A text slot is fine when null or terminated inside the data.
bool LightTextSlotOk(const Ptr32<const char>& slot, const ActivityDataSpan& data) {
  // Tests the offset rather than the pointer, so no text is read before it is known to end inside
  // the data.
  return slot.IsNull() || ActivityDataTextAt(data, slot.Offset()) != nullptr;
}

// A table of names: inside the data with every name a text (null names
// are allowed: they name no node).
bool LightNameTableOk(const LightNameTable& table, uint32_t count, const ActivityDataSpan& data) {
  // An empty table passes whatever its offset holds, since no slot of it will be read.
  if (count == 0) return true;
  // The count is widened before multiplying. In 32 bits, 0x40000001 names of 4 bytes would wrap to
  // a size of 4 and pass as a tiny table.
  const auto* slots = static_cast<const Ptr32<const char>*>(
      ActivityDataAt(data, table.Offset(), uint64_t{count} * sizeof(Ptr32<const char>), alignof(Ptr32<const char>)));
  if (slots == nullptr) return false;
  for (uint32_t i = 0; i < count; ++i) {
    if (!LightTextSlotOk(slots[i], data)) return false;
  }
  return true;
}

// Covers only the record's own bytes; texts it points to need their own test afterwards.
template <typename T>
bool LightRecordSlotOk(const Ptr32<T>& slot, const ActivityDataSpan& data) {
  return slot.IsNull() || ActivityDataAt(data, slot.Offset(), sizeof(T), alignof(uint32_t)) != nullptr;
}

// Runs before the name table is checked, so it tests the first slot and its text itself. It never
// returns null.
const char* FirstLightName(const LightNameTable& table, uint32_t count, const ActivityDataSpan& data) {
  if (count == 0) return "";
  const auto* slots = static_cast<const Ptr32<const char>*>(
      ActivityDataAt(data, table.Offset(), sizeof(Ptr32<const char>), alignof(Ptr32<const char>)));
  if (slots == nullptr || slots[0].IsNull()) return "";
  const char* text = ActivityDataTextAt(data, slots[0].Offset());
  return text != nullptr ? text : "";
}

// Gives the reason for the first NaN or infinity in table order, or null when there is none.
// Negative values pass, as several fields use them for "never" or "instant".
const char* CheckLightAnimatorFields(const LightAnimatorFields& fields) {
  struct Field {
    float value;
    const char* reason;
  } fieldsToCheck[] = {
      {fields.flickerRate, "flicker rate is not finite"}, {fields.blinkRate, "blink rate is not finite"},
      {fields.firstDelay, "first delay is not finite"},   {fields.blinkJitter, "blink jitter is not finite"},
      {fields.holdTime, "hold time is not finite"},       {fields.fadeIn, "fade-in time is not finite"},
      {fields.fadeOut, "fade-out time is not finite"},
  };
  for (const Field& field : fieldsToCheck) {
    if (!std::isfinite(field.value)) return field.reason;
  }
  return nullptr;
}

// The checks both records share.
template <typename Record>
const char* CheckCommonLightFields(const Record& record, const ActivityDataSpan& data) {
  if (!LightNameTableOk(record.names, record.nameCount, data)) return "attachment names leave the data";
  if (!LightNameTableOk(record.channels, record.channelCount, data)) return "channel names leave the data";
  if (!LightNameTableOk(record.conditions, record.conditionCount, data)) return "condition names leave the data";
  if (!LightRecordSlotOk(record.blendTarget, data)) return "blend target leaves the data";
  // Get is followed only after the slot test above has shown the whole record to be inside the
  // data. The lens flare block below keeps the same order.
  if (const LightBlendTarget* target = record.blendTarget.Get();
      target != nullptr && !LightTextSlotOk(target->channel, data)) {
    return "blend channel name leaves the data";
  }
  if (!LightRecordSlotOk(record.flareBlock, data)) return "lens flare parameters leave the data";
  if (const LensFlareParameterBlock* block = record.flareBlock.Get();
      block != nullptr && !LightTextSlotOk(block->effect, data)) {
    return "lens flare name leaves the data";
  }
  return CheckLightAnimatorFields(record.animator);
}

template <typename Record>
CheckedLightDefinition<Record> StartLightCheck(const uint32_t* block, uint32_t words, const ActivityDataSpan& data,
                                               const char** shortReason) {
  CheckedLightDefinition<Record> checked;
  // Multiplied in 64 bits so a huge word count cannot wrap. A point light needs 140 bytes, so 34
  // words (136 bytes) are refused and 35 pass; a longer block is accepted too.
  if (block == nullptr || uint64_t{words} * 4 < sizeof(Record)) {
    *shortReason = "the record is shorter than its layout";
    return checked;
  }
  const auto* record = reinterpret_cast<const Record*>(block);
  // Read before the field checks, so a record refused later still has a name to be logged under.
  // The record and name point into the caller's data, which must outlive the result.
  checked.name = FirstLightName(record->names, record->nameCount, data);
  checked.record = record;
  return checked;
}

}  // namespace

CheckedLightDefinition<PointLightDefinition> CheckPointLightDefinition(const uint32_t* block, uint32_t words,
                                                                       const ActivityDataSpan& data) {
  const char* reason = nullptr;
  CheckedLightDefinition<PointLightDefinition> checked =
      StartLightCheck<PointLightDefinition>(block, words, data, &reason);
  // A short block arrives here with a null record and its reason already set, so the field checks
  // are skipped.
  if (checked.record != nullptr) reason = CheckCommonLightFields(*checked.record, data);
  if (reason != nullptr) {
    checked.record = nullptr;
    checked.reason = reason;
  }
  return checked;
}

CheckedLightDefinition<SpotLightDefinition> CheckSpotLightDefinition(const uint32_t* block, uint32_t words,
                                                                     const ActivityDataSpan& data) {
  const char* reason = nullptr;
  CheckedLightDefinition<SpotLightDefinition> checked =
      StartLightCheck<SpotLightDefinition>(block, words, data, &reason);
  // The spot light's own fields come first, then the shared ones. The axis codes are unsigned, so
  // one comparison covers the whole range.
  if (const SpotLightDefinition* record = checked.record) {
    if (record->beamAxis > 5) {
      reason = "beam axis code is not 0 to 5";
    } else if (record->rotationAxis > 5) {
      reason = "rotation axis code is not 0 to 5";
    } else if (!std::isfinite(record->rotationSpeed)) {
      reason = "rotation speed is not finite";
    } else if (!LightTextSlotOk(record->extraNode, data)) {
      reason = "extra node name leaves the data";
    } else {
      reason = CheckCommonLightFields(*record, data);
    }
  }
  if (reason != nullptr) {
    checked.record = nullptr;
    checked.reason = reason;
  }
  return checked;
}

void LogRefusedLightDefinition(const char* type, const char* name, const char* reason) {
  // Null is not a valid argument for %s, so the name and reason are replaced when missing; type
  // must be given.
  ObjectLogFormat(1, "%s '%s': %s", type, name != nullptr ? name : "", reason != nullptr ? reason : "");
}

void ConfigureSpotLightEntry(const SpotLightDefinition& definition, SpotLightEntry* entry) {
  constexpr float kRadiansPerDegree = 0.017453292f;
  entry->outerAngle = definition.outerAngle * kRadiansPerDegree;
  entry->innerAngle = definition.innerAngle * kRadiansPerDegree;
  entry->range = definition.range;
  entry->falloff = definition.falloff;
  entry->lightFlag = definition.lightFlag;
  // Uses the angle already converted to radians above. An outer angle of 90 degrees gives 1 /
  // tan(45 degrees) = 1, and 60 degrees gives about 1.732, so a narrower cone has a larger s.
  entry->params.s = 1.0f / std::tan(entry->outerAngle * 0.5f);
  entry->params.f = definition.coneLength;
  // Takes no arguments and works from what params holds, so s and f must be written first.
  entry->params.UpdateRange();
  entry->shadowPriority = static_cast<int32_t>(definition.handedThrough[0]);
  // Copies the bits instead of converting the number: the word 0x3F800000 becomes 1.0. The word
  // before it is converted as an integer.
  std::memcpy(&entry->handedThrough, &definition.handedThrough[1], sizeof(float));
}

void LightAxisVector(uint32_t code, float out[3]) {
  static constexpr float kAxes[6][3] = {{0.0f, 1.0f, 0.0f},  {1.0f, 0.0f, 0.0f},  {0.0f, 0.0f, 1.0f},
                                        {0.0f, -1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}};
  // Codes 3 to 5 are the negatives of 0 to 2. A code above 5 falls back to +Y instead of reading
  // past the table.
  const float* axis = kAxes[code <= 5 ? code : 0];
  out[0] = axis[0];
  out[1] = axis[1];
  out[2] = axis[2];
}

void SpotBeamDirection(uint32_t beamAxis, uint32_t rotationAxis, float angle, float out[3]) {
  float v[3];
  float a[3];
  LightAxisVector(beamAxis, v);
  LightAxisVector(rotationAxis, a);
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  const float cross[3] = {a[1] * v[2] - a[2] * v[1], a[2] * v[0] - a[0] * v[2], a[0] * v[1] - a[1] * v[0]};
  const float dot = a[0] * v[0] + a[1] * v[1] + a[2] * v[2];
  // Rodrigues' rotation formula; both axes are unit vectors, so the result is one too. Beam +X (1)
  // about +Y (0) by 90 degrees has cross (0, 0, -1) and dot 0, giving -Z; about -Y (3) it gives
  // +Z. A beam along the rotation axis has a zero cross product and stays put.
  for (int i = 0; i < 3; ++i) out[i] = v[i] * c + cross[i] * s + a[i] * dot * (1.0f - c);
}

// The speed is in radians, while the definition's rotationSpeed is in degrees, so the caller
// converts it first. From 6.2 at speed 1 for 0.2 seconds the angle reaches 6.4 and wraps to about
// 0.117. Only one turn is subtracted, which is enough for forward steps shorter than a full turn.
float AdvanceSpotRotation(float angle, float speed, float dt) {
  angle += speed * dt;
  if (angle >= kTwoPi) angle -= kTwoPi;
  return angle;
}
