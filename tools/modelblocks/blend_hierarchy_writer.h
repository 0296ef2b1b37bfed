// BlendHierarchy writer: a blend graph's shape given by node names into the
// two parts of a "hier" item and its 40-byte record, and into a model pack.
// Part 0 holds the node names in node order, then the names of the named
// switches; part 1 the node table, the switch table, every switch's mask
// words, the links and the extra links.
//
// A switch's mask has a bit per bone it passes, in as many words as its
// highest bone needs (the instance widens or cuts it to its skeleton).
//
// Test and tool code only; single-threaded. Failures answer false with a
// text.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/packwriter/pack_writer.h"

namespace modelblocks {

struct ModelPackPlan;

struct HierNodeParams {
  uint32_t kind = 0;  // 1 to 12, as the animation layer numbers them
  std::string name;
  std::string switchName;  // SwitchNode: the switch it takes its mask from
};
struct HierSwitchParams {
  std::string name;
  bool named = true;  // false: the switch record carries no name
  std::vector<uint32_t> bones;
  float blend = 0.0f;
};
struct BlendHierarchyParams {
  std::string name;
  std::string root;
  std::vector<HierNodeParams> nodes;
  std::vector<HierSwitchParams> switches;
  std::vector<std::pair<std::string, std::string>> links;       // parent reads from child
  std::vector<std::pair<std::string, std::string>> extraLinks;  // additive base or switch outside
};

struct BlendHierarchyParts {
  std::vector<uint8_t> header;  // the 40-byte record
  std::vector<uint8_t> strings;
  std::vector<uint8_t> structure;
};

// The kind of a node kind's name ("PoseNode" ... "IKEmitterNode"); 0 when
// there is none.
uint32_t HierNodeKind(const std::string& name);

bool BuildBlendHierarchy(const BlendHierarchyParams& params, BlendHierarchyParts* out, std::string* error);

// Adds a built hierarchy to a pack plan as "<name>:hier".
void AddBlendHierarchy(const BlendHierarchyParams& params, const BlendHierarchyParts& parts, PackWriter* w,
                       ModelPackPlan* plan);

}  // namespace modelblocks
