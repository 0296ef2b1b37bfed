/*
 * Resolves a blend hierarchy described by names into indices and packs it as a fixed header, a
 * structure stream and a string block. BuildBlendHierarchy first maps node and switch names to
 * their positions, then appends nodes, switches, switch masks, links and extra links in that
 * order. The header's counts are what lets a reader split the stream, so order and counts must
 * change together. AddBlendHierarchy puts the parts of a successful build into a pack plan.
 */
#include "tools/modelblocks/blend_hierarchy_writer.h"

#include <cstring>
#include <map>

#include "engine/animation/anim_hierarchy_resource.h"
#include "engine/animation/anim_node.h"
#include "tools/modelblocks/block_writing.h"
#include "tools/modelblocks/model_pack_writer.h"

namespace modelblocks {

namespace {

// Leaves index untouched when the name is missing.
bool Lookup(const std::map<std::string, uint32_t>& indices, const std::string& name, const std::string& what,
            uint32_t* index, std::string* error) {
  const auto it = indices.find(name);
  if (it == indices.end()) return Refuse(error, what + " '" + name + "' is not known");
  *index = it->second;
  return true;
}

}  // namespace

// Searches the kinds from 1 up. 0 means no kind has that name, and BuildBlendHierarchy refuses a
// node with it.
uint32_t HierNodeKind(const std::string& name) {
  for (uint32_t kind = 1; kind < kAnimNodeKindCount; ++kind) {
    if (name == omAnimNodeKindName(kind)) return kind;
  }
  return 0;
}

bool BuildBlendHierarchy(const BlendHierarchyParams& params, BlendHierarchyParts* out, std::string* error) {
  *out = BlendHierarchyParts{};
  const std::string prefix = "hierarchy '" + params.name + "': ";
  std::map<std::string, uint32_t> nodes, switches;
  for (size_t i = 0; i < params.nodes.size(); ++i) {
    const HierNodeParams& n = params.nodes[i];
    if (n.kind < 1 || n.kind >= kAnimNodeKindCount) {
      return Refuse(error, prefix + "node '" + n.name + "' has kind " + std::to_string(n.kind));
    }
    // emplace inserts nothing when the name is taken, which exposes duplicates. The stored
    // position is also the node's place in the structure stream, so it can serve as its index
    // there.
    if (n.name.empty() || !nodes.emplace(n.name, static_cast<uint32_t>(i)).second) {
      return Refuse(error, prefix + "node names must be present and distinct ('" + n.name + "')");
    }
  }
  for (size_t i = 0; i < params.switches.size(); ++i) {
    // Names must differ even for switches whose name is not written out, because nodes find their
    // switch by it.
    if (!switches.emplace(params.switches[i].name, static_cast<uint32_t>(i)).second) {
      return Refuse(error, prefix + "two switches are named '" + params.switches[i].name + "'");
    }
  }
  omAnimHierData header{};
  std::string why;
  // A hierarchy without nodes fails here too, since no root can be found.
  if (!Lookup(nodes, params.root, "root", &header.rootIndex, &why)) return Refuse(error, prefix + why);
  header.nodeCount = static_cast<uint32_t>(params.nodes.size());
  header.switchCount = static_cast<uint32_t>(params.switches.size());
  header.linkCount = static_cast<uint32_t>(params.links.size());
  header.extraLinkCount = static_cast<uint32_t>(params.extraLinks.size());

  std::vector<uint8_t>& s = out->structure;
  for (const HierNodeParams& n : params.nodes) {
    omAnimHierNode record{n.kind, 0, 0, 0};
    // switchName is looked up for switch nodes only; for other kinds it is ignored and the index
    // stays 0.
    if (n.kind == kAnimSwitchNode && !Lookup(switches, n.switchName, "switch", &record.switchIndex, &why)) {
      return Refuse(error, prefix + "node '" + n.name + "': " + why);
    }
    AppendRecords(&s, &record, 1);
  }
  std::vector<std::vector<uint32_t>> masks;
  for (const HierSwitchParams& w : params.switches) {
    std::vector<uint32_t> words;
    for (uint32_t bone : w.bones) {
      // The limit of 160 bones keeps a mask to five words.
      if (bone >= 160) return Refuse(error, prefix + "switch '" + w.name + "' names bone " + std::to_string(bone));
      // The mask grows just far enough for the highest bone. Bones 3 and 40 give two words, 1 << 3
      // = 8 and 1 << 8 = 256; a switch without bones has none, and a repeated bone sets the same
      // bit again.
      if (words.size() <= bone / 32) words.resize(bone / 32 + 1, 0);
      words[bone / 32] |= 1u << (bone % 32);
    }
    omAnimHierSwitch record{};
    record.maskWordCount = static_cast<uint32_t>(words.size());
    record.blend = w.blend;
    record.hasName = w.named ? 1 : 0;
    AppendRecords(&s, &record, 1);
    masks.push_back(words);
  }
  // Masks follow after the last switch record, in switch order, so each one is found by adding up
  // the maskWordCount values before it.
  for (const auto& words : masks) AppendRecords(&s, words.data(), words.size());
  for (const auto& [parent, child] : params.links) {
    omAnimHierLink link{};
    if (!Lookup(nodes, parent, "link parent", &link.parent, &why) ||
        !Lookup(nodes, child, "link child", &link.child, &why)) {
      return Refuse(error, prefix + why);
    }
    AppendRecords(&s, &link, 1);
  }
  for (const auto& [node, other] : params.extraLinks) {
    omAnimHierExtraLink link{};
    if (!Lookup(nodes, node, "extra link node", &link.node, &why) ||
        !Lookup(nodes, other, "extra link child", &link.other, &why)) {
      return Refuse(error, prefix + why);
    }
    AppendRecords(&s, &link, 1);
  }
  // Zero-terminated names in node order, followed by those of the named switches; hasName in a
  // switch record tells whether it has a string here.
  for (const HierNodeParams& n : params.nodes)
    out->strings.insert(out->strings.end(), n.name.c_str(), n.name.c_str() + n.name.size() + 1);
  for (const HierSwitchParams& w : params.switches) {
    if (w.named) out->strings.insert(out->strings.end(), w.name.c_str(), w.name.c_str() + w.name.size() + 1);
  }
  out->header.resize(sizeof header);
  std::memcpy(out->header.data(), &header, sizeof header);
  return true;
}

void AddBlendHierarchy(const BlendHierarchyParams& params, const BlendHierarchyParts& parts, PackWriter* w,
                       ModelPackPlan* plan) {
  const uint32_t type = plan->Type(w, "OMNIX:BlendHierarchy:hier", ModelTypeKey("BlendHierarchy", "hier", 14), 14);
  const uint32_t item = w->AddItem(params.name, type);
  PackWriterStream& main = plan->main;
  // Read before the push, so it is the index of the header block added below.
  const uint32_t block = static_cast<uint32_t>(main.blocks.size());
  PackWriterBlock header;
  header.bytes = parts.header;
  main.blocks.push_back(header);
  main.blockDefs.push_back({item, block, 0});
  // The strings are step 0 and the structure step 1.
  main.itemLoads.push_back({item, 0, 0, 0, {{0, parts.strings}, {1, parts.structure}}});
}

}  // namespace modelblocks
