/*
 * Turns slots in a cinematic's block into typed track data, checking each range before it is read.
 * Each reader fetches its fixed-size record through RecordAt, then follows the text slots in it
 * through TextOf. The results hold pointers into the block rather than copies, so the block must
 * outlive them. The output is written only when the whole record has been read, so a failed read
 * leaves it unchanged.
 */
#include "game/cameras/cinematic_track_data.h"

#include <bit>
#include <cstring>

namespace {

// The record's words, or false with the reason.
const uint32_t* RecordAt(const CinematicBlock& block, uint32_t slot, uint32_t words, const char* kind,
                         oStringA* error) {
  // A null slot is an error for a record, whereas Text accepts it as null text.
  const uint32_t* record = slot != 0 ? block.Words(slot, words) : nullptr;
  if (record == nullptr && error != nullptr) {
    *error = oStringA::FromFormat("the %s record at %u does not lie inside the cinematic", kind, slot);
  }
  return record;
}

bool TextOf(const CinematicBlock& block, uint32_t slot, const char** out, const char* kind, const char* field,
            oStringA* error) {
  if (block.Text(slot, out)) return true;
  if (error != nullptr)
    *error = oStringA::FromFormat("the %s record's %s does not end inside the cinematic", kind, field);
  return false;
}

}  // namespace

bool CinematicBlock::Holds(uint32_t offset, uint32_t bytes) const {
  // Written with subtractions so that large values cannot wrap. With start 100 and size 50, offset
  // 140 holds 10 bytes (40 <= 40) but not 11 (40 <= 39 fails).
  return base != nullptr && offset >= start && bytes <= size && offset - start <= size - bytes;
}

bool CinematicBlock::Text(uint32_t slot, const char** out) const {
  *out = nullptr;
  if (slot == 0) return true;
  if (!Holds(slot, 1)) return false;
  // The search for the terminator is limited to the bytes between the slot and the block's end.
  const uint32_t left = size - (slot - start);
  const auto* text = reinterpret_cast<const char*>(base + slot);
  if (std::memchr(text, '\0', left) == nullptr) return false;
  *out = text;
  return true;
}

const uint32_t* CinematicBlock::Words(uint32_t slot, uint32_t count) const {
  // The count is tested first so that count * 4 cannot overflow, and the slot must be a multiple
  // of 4.
  if (count > size / 4 || (slot & 3u) != 0 || !Holds(slot, count * 4)) return nullptr;
  return reinterpret_cast<const uint32_t*>(base + slot);
}

bool ReadAnimationTrackData(const CinematicBlock& block, uint32_t slot, AnimationTrackData* out, oStringA* error) {
  const uint32_t* record = RecordAt(block, slot, 3, "Animation", error);
  if (record == nullptr) return false;
  AnimationTrackData data;
  if (!TextOf(block, record[0], &data.clipName, "Animation", "clip name", error)) return false;
  data.fadeIn = std::bit_cast<float>(record[1]);
  data.fadeOut = std::bit_cast<float>(record[2]);
  *out = data;
  return true;
}

bool ReadRigMessageTrackData(const CinematicBlock& block, uint32_t slot, RigMessageTrackData* out, oStringA* error) {
  const uint32_t* record = RecordAt(block, slot, 4, "CinematicRigMessager", error);
  if (record == nullptr) return false;
  RigMessageTrackData data;
  const char* kind = "CinematicRigMessager";
  // The chain stops at the first bad field, so the error names that one.
  if (!TextOf(block, record[0], &data.target, kind, "target", error) ||
      !TextOf(block, record[1], &data.message, kind, "message", error) ||
      !TextOf(block, record[2], &data.startValue, kind, "start value", error) ||
      !TextOf(block, record[3], &data.endValue, kind, "end value", error)) {
    return false;
  }
  *out = data;
  return true;
}

bool ReadThrustTrackData(const CinematicBlock& block, uint32_t slot, ThrustTrackData* out, oStringA* error) {
  const char* kind = "CinematicThrustController";
  const uint32_t* record = RecordAt(block, slot, 4, kind, error);
  if (record == nullptr) return false;
  ThrustTrackData data;
  if (!TextOf(block, record[0], &data.attachment, kind, "attachment", error)) return false;
  data.level = std::bit_cast<float>(record[1]);
  const uint32_t count = record[3];
  if (count != 0) {
    // The count is checked against the block here, before it sizes the reservation below; a count
    // of 0 never looks at the names' slot.
    const uint32_t* names = block.Words(record[2], count);
    if (names == nullptr) {
      if (error != nullptr)
        *error = oStringA::FromFormat("the %s record's %u thruster names do not lie inside the cinematic", kind, count);
      return false;
    }
    data.thrusters.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      const char* name = nullptr;
      if (!TextOf(block, names[i], &name, kind, "thruster name", error)) return false;
      data.thrusters.push_back(name);
    }
  }
  *out = std::move(data);
  return true;
}
