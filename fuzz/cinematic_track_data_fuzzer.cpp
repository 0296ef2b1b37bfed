// The cinematic track kinds' data records over arbitrary block bytes: a
// reader must refuse any record, text or name array that leaves the block,
// and everything it accepts must be readable.
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/cameras/cinematic_track_data.h"

namespace {

uint64_t Length(const char* text) { return text != nullptr ? std::strlen(text) : 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > (1u << 20)) return 0;
  // The block starts at offset 16 of a span whose offset 0 stands for null;
  // the first word of the input names the record's slot.
  uint32_t slot;
  std::memcpy(&slot, data, 4);
  std::vector<uint8_t> span(size + 16, 0);
  std::memcpy(span.data() + 16, data, size);
  const CinematicBlock block{span.data(), 16, static_cast<uint32_t>(size)};
  uint64_t sum = 0;
  oStringA error;
  AnimationTrackData animation;
  if (ReadAnimationTrackData(block, slot, &animation, &error)) sum += Length(animation.clipName);
  RigMessageTrackData message;
  if (ReadRigMessageTrackData(block, slot, &message, &error)) {
    sum += Length(message.target) + Length(message.message) + Length(message.startValue) + Length(message.endValue);
  }
  ThrustTrackData thrust;
  if (ReadThrustTrackData(block, slot, &thrust, &error)) {
    sum += Length(thrust.attachment);
    for (const char* name : thrust.thrusters) sum += Length(name);
  }
  return sum == 0xFFFFFFFFFFFFull ? 1 : 0;
}
