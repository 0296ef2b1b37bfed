// HierarchyMapping writer: what the named nodes of a blend graph hold on a
// model (bindings, leaf animations, IK chains, blend inputs, switch masks)
// into the two parts of an "amxml" item and its 52-byte record, and into a
// model pack. Part 0 holds the strings, the mapping's name first (offset 0
// also means "no synchronisation group"); part 1 the binding and leaf
// records, the IK records, all their chains, the chains' hints, the blend
// records, all their inputs and the switch records.
//
// Test and tool code only; single-threaded. Failures answer false with a
// text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/packwriter/pack_writer.h"

namespace modelblocks {

struct ModelPackPlan;

struct MappingBindingParams {
  std::string node;
  std::string binding;
};
struct MappingLeafParams {
  std::string node;
  std::string animation;  // "<name>" or "<name>:<variant>"
  uint32_t flags = 0;     // bit 1 clamp, 2 mirrored, 3 not reversed, 4 paused
  float phase = 0.0f;
  float rate = 1.0f;
  std::string syncGroup;  // empty: none
};
struct MappingChainParams {
  std::string bone;
  std::string rootBone;
  std::string referenceBone;  // empty: none
  std::array<float, 3> boneVector = {0, 0, 0};
  std::array<float, 3> rootVector = {0, 0, 0};
  std::array<float, 3> target = {0, 0, 0};
  bool hasHint = false;
  std::array<float, 3> hintVector = {0, 0, 0};
  float hintValue = 0.0f;
};
struct MappingIKParams {
  std::string node;
  std::vector<MappingChainParams> chains;
};
struct MappingInputParams {
  std::string child;
  uint16_t priority = 0;
  float w0 = 0.0f;
  float w1 = 0.0f;
  float w2 = 0.0f;
};
struct MappingBlendParams {
  std::string node;
  std::vector<MappingInputParams> inputs;
};
struct MappingSwitchParams {
  std::string node;
  std::vector<uint32_t> bones;  // below 160
  float blend = 0.0f;
  std::string second;  // empty: none
};
struct HierarchyMappingParams {
  std::string name;
  std::vector<MappingBindingParams> bindings;
  std::vector<MappingLeafParams> leaves;
  std::vector<MappingIKParams> iks;
  std::vector<MappingBlendParams> blends;
  std::vector<MappingSwitchParams> switches;
};

struct HierarchyMappingParts {
  std::vector<uint8_t> header;  // the 52-byte record
  std::vector<uint8_t> strings;
  std::vector<uint8_t> structure;
};

bool BuildHierarchyMapping(const HierarchyMappingParams& params, HierarchyMappingParts* out, std::string* error);

// Adds a built mapping to a pack plan as "<name>:amxml".
void AddHierarchyMapping(const HierarchyMappingParams& params, const HierarchyMappingParts& parts, PackWriter* w,
                         ModelPackPlan* plan);

}  // namespace modelblocks
