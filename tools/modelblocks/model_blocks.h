// Writers of model blocks for tests: skeleton blocks and physics
// descriptions laid out as the model loader expects them (arrays after the
// header in order, each at its alignment), with counts and slots filled in.
// Test and tool code only; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/model/model_skeleton.h"

namespace modelblocks {

struct ShapeParams {
  uint32_t type = 0;
  // The shape record after its type word (the record's size less 4 bytes
  // are written; shorter data is padded with zeros).
  std::vector<uint8_t> fields;
  std::vector<float> hullPoints;  // three per point, for type 8
};

struct BodyParams {
  float transform[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  std::vector<ShapeParams> shapes;
  float mass = 1.0f;
  float inertia[6] = {1, 1, 1, 0, 0, 0};
};

struct PhysicsParams {
  std::vector<BodyParams> bodies;
  bool massRecords = true;
  std::vector<uint16_t> ignoredPairs;                // two body indices per pair
  std::vector<std::vector<uint8_t>> constraints[3];  // raw records of kinds 1, 2, 3
};

// The description's bytes (a multiple of 16).
std::vector<uint8_t> BuildPhysicsDescription(const PhysicsParams& params);

struct SkeletonParams {
  std::vector<uint16_t> nodes;
  std::vector<uint16_t> groups;
  std::vector<uint16_t> members;
  std::vector<uint16_t> extras;
  std::vector<SkeletonGroupRange> ranges;  // one per group
  bool groupFlag = false;
  // The per-node arrays and the record list are written when set.
  bool nodeArrays = true;
  // With nodeArrays, per node when given (else zeros): the inverse bind
  // matrix (16 floats), the bind pose (position x, y, z, w, then a rotation
  // quaternion x, y, z, w) and the parent (255: none).
  std::vector<float> inverseBind;
  std::vector<float> bindPose;
  std::vector<uint8_t> parents;
  // With nodeArrays, per node when given: the 8-byte record's mirror
  // partner and mirror mode (u16 each); the root's mirror mode at offset 16.
  std::vector<uint16_t> mirrors;
  uint16_t rootMirrorMode = 0;
  bool recordList = true;
  uint32_t listCount = 2;
  std::vector<uint8_t> physics;  // a description from BuildPhysicsDescription
};

// The block's bytes (a multiple of 16).
std::vector<uint8_t> BuildSkeletonBlock(const SkeletonParams& params);

// Header offsets of a field, for tests that patch a block after layout.
constexpr uint32_t kSkeletonGroupWord = 2;
constexpr uint32_t kSkeletonMemberCount = 4;
constexpr uint32_t kSkeletonPhysicsSlot = 68;

// A copy of bytes in the resource arena at a 16-byte boundary (free it with
// ResourceArena::Free); null when the arena is down or full.
void* CopyToArena(const std::vector<uint8_t>& bytes);

void PutU32(std::vector<uint8_t>* bytes, size_t at, uint32_t value);
void PutU16(std::vector<uint8_t>* bytes, size_t at, uint16_t value);
void PutF32(std::vector<uint8_t>* bytes, size_t at, float value);

}  // namespace modelblocks
