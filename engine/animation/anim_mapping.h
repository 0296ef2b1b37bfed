// omAnimMapping: the runtime form of a HierarchyMapping: what each node of a
// blend graph holds, in five tables each sorted by the node name's symbol
// handle (an unsigned number, not the text). Built from the resource data of
// a ready mapping, a skeleton (without one the IK table stays empty) and the
// animation set through which each leaf's animation is resolved by name, or
// filled by a graph's CaptureMapping; applied to a graph by the nodes' Bind.
// The document holds its own references to every name, and one use of each
// leaf animation's reference until it is destroyed.
//
// Threads: built and read on one thread (the graph owner's).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/animation/anim_bone_mask.h"
#include "engine/animation/anim_ik_chain.h"
#include "engine/animation/anim_node_kinds.h"
#include "src/core/text/symbol.h"

struct omAnimMappingData;
class omAnimRefSet;
class omModelSkeleton;
class omAnimNode;

struct BlendInputEntry {
  oSymbol childName;
  float w0 = 1.0f;
  float w1 = 1.0f;
  float w2 = 1.0f;
  uint16_t priority = 0;
};

class omAnimMapping {
 public:
  struct Binding {
    oSymbol nodeName;
    oSymbol bindingName;
    omAnimNode* node = nullptr;  // set by a capture only
  };
  struct IKEntry {
    std::vector<IKChainDef> chains;
    oSymbol nodeName;
  };
  struct BlendEntry {
    std::vector<BlendInputEntry> inputs;
    oSymbol nodeName;
  };
  struct SwitchEntry {
    BoneMask mask;
    oSymbol nodeName;
    float blend = 0.0f;
  };

  // An empty document named nothing.
  omAnimMapping() = default;
  // The document of a mapping's data; empty when the data is null or its
  // structure is not ready. Each leaf naming an animation acquires its
  // reference from animSet (none without a set); the leaf's anim is the
  // record when the reference has it already.
  omAnimMapping(const omAnimMappingData* data, const omModelSkeleton* skeleton, omAnimRefSet* animSet = nullptr);
  omAnimMapping(const omAnimMapping&) = delete;
  omAnimMapping& operator=(const omAnimMapping&) = delete;
  // Gives every leaf's animation reference back to animSet.
  ~omAnimMapping();

  // The entries for a node name; null when the document has none.
  const LeafParams* FindLeaf(uint16_t nodeName) const;
  const Binding* FindBinding(uint16_t nodeName) const;
  const IKEntry* FindIK(uint16_t nodeName) const;
  const BlendEntry* FindBlend(uint16_t nodeName) const;
  const SwitchEntry* FindSwitch(uint16_t nodeName) const;

  // The entry for a node name, inserted at its sorted place (with default
  // contents) when the document has none; inserted tells which. A later
  // insertion into the same table may move the entry.
  LeafParams& LeafEntry(const oSymbol& nodeName);
  Binding& BindingEntry(const oSymbol& nodeName, bool* inserted = nullptr);
  IKEntry& IKEntryFor(const oSymbol& nodeName);
  BlendEntry& BlendEntryFor(const oSymbol& nodeName);
  SwitchEntry& SwitchEntryFor(const oSymbol& nodeName);

  oSymbol name;                     // the binding name of every node the document does not list
  omAnimRefSet* animSet = nullptr;  // the set the leaf animations were resolved from
  std::vector<LeafParams> leaves;
  std::vector<Binding> bindings;
  std::vector<IKEntry> ikEntries;
  std::vector<BlendEntry> blendEntries;
  std::vector<SwitchEntry> switchEntries;
};
