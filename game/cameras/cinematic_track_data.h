// The data records of the three cinematic track kinds, read out of the
// description's block. A key's third word is the slot of its kind's data
// record; slots are offsets from the block's base (the resource arena in
// the game), 0 standing for null. Every record, text and name array must
// lie inside the block [start, start + size); a reader that finds anything
// outside answers false with the reason, and the track then stays inert.
//
// Pure functions over the block's bytes: any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/text/string.h"

struct CinematicBlock {
  const uint8_t* base = nullptr;
  uint32_t start = 0;
  uint32_t size = 0;

  // bytes at offset lie inside the block.
  bool Holds(uint32_t offset, uint32_t bytes) const;
  // The text a slot names: null for slot 0; false when a non-zero slot is
  // not a text that ends inside the block.
  bool Text(uint32_t slot, const char** out) const;
  // count words at slot (null when they leave the block).
  const uint32_t* Words(uint32_t slot, uint32_t count) const;
};

// "Animation": the clip's name, the fade-in time (also the fade started at
// the clip's start) and the fade-out time before the clip's end.
struct AnimationTrackData {
  const char* clipName = nullptr;
  float fadeIn = 0.0f;
  float fadeOut = 0.0f;
};

// "CinematicRigMessager": the attachment the message is for (null or empty:
// the rig), the message and the values sent at the start and at the end.
struct RigMessageTrackData {
  const char* target = nullptr;
  const char* message = nullptr;
  const char* startValue = nullptr;
  const char* endValue = nullptr;
};

// "CinematicThrustController": the attachment, the level held while the
// clip runs and the thrusters' names (null names kept as null).
struct ThrustTrackData {
  const char* attachment = nullptr;
  float level = 0.0f;
  std::vector<const char*> thrusters;
};

bool ReadAnimationTrackData(const CinematicBlock& block, uint32_t slot, AnimationTrackData* out, oStringA* error);
bool ReadRigMessageTrackData(const CinematicBlock& block, uint32_t slot, RigMessageTrackData* out, oStringA* error);
bool ReadThrustTrackData(const CinematicBlock& block, uint32_t slot, ThrustTrackData* out, oStringA* error);
