/*
 * Turns the parameters of a mapping into a string part, a structure part and a record of counts,
 * then places these in a pack plan. Building checks the limits first, then appends fixed-size
 * records group by group while a string table hands out the offsets they hold. The string and
 * structure parts of one build belong together, because the records refer to texts by byte offset.
 * Adding checks nothing itself, so it belongs after a build that answered true.
 */
#include "tools/modelblocks/hierarchy_mapping_writer.h"

#include <cstring>
#include <map>

#include "engine/animation/anim_mapping_resource.h"
#include "tools/modelblocks/block_writing.h"
#include "tools/modelblocks/model_pack_writer.h"

namespace modelblocks {

namespace {

// The strings part: the mapping's name at 0, every other text once after it.
class Strings {
 public:
  // The name is stored but not entered in offsets_, so a later text equal to it is stored again at
  // an offset above 0. A synchronisation group named like the mapping thus stays distinct from "no
  // group".
  explicit Strings(const std::string& name) { Add(name); }
  // Offsets count the terminators too: after the name "ab" the next new text starts at 3, and
  // asking for it again answers 3 without growing the part.
  uint32_t Offset(const std::string& text) {
    const auto it = offsets_.find(text);
    if (it != offsets_.end()) return it->second;
    const uint32_t at = Add(text);
    offsets_.emplace(text, at);
    return at;
  }
  std::vector<uint8_t> Bytes() const { return bytes_; }

 private:
  uint32_t Add(const std::string& text) {
    const auto at = static_cast<uint32_t>(bytes_.size());
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    bytes_.push_back(0);
    return at;
  }
  std::map<std::string, uint32_t> offsets_;
  std::vector<uint8_t> bytes_;
};

}  // namespace

bool BuildHierarchyMapping(const HierarchyMappingParams& params, HierarchyMappingParts* out, std::string* error) {
  *out = HierarchyMappingParts{};
  const std::string prefix = "mapping '" + params.name + "': ";
  for (const auto& ik : params.iks) {
    if (ik.chains.size() > 0xFFFF) return Refuse(error, prefix + "IK node '" + ik.node + "' has too many chains");
  }
  for (const auto& b : params.blends) {
    if (b.inputs.size() > 0xFFFF) return Refuse(error, prefix + "blend '" + b.node + "' has too many inputs");
  }
  for (const auto& s : params.switches) {
    for (uint32_t bone : s.bones) {
      // The switch loop below picks the mask word with bone / 32, so this limit keeps that index
      // between 0 and 4.
      if (bone >= 160) return Refuse(error, prefix + "switch '" + s.node + "' names bone " + std::to_string(bone));
    }
  }
  Strings strings(params.name);
  std::vector<uint8_t>& s = out->structure;
  omAnimMappingData header{};
  header.bindingCount = static_cast<uint32_t>(params.bindings.size());
  header.leafCount = static_cast<uint32_t>(params.leaves.size());
  header.ikCount = static_cast<uint32_t>(params.iks.size());
  header.blendCount = static_cast<uint32_t>(params.blends.size());
  header.switchCount = static_cast<uint32_t>(params.switches.size());

  for (const auto& b : params.bindings) {
    omAnimMappingBinding r{};
    r.nodeNameOffset = strings.Offset(b.node);
    r.bindingNameOffset = strings.Offset(b.binding);
    AppendRecords(&s, &r, 1);
  }
  for (const auto& l : params.leaves) {
    omAnimMappingLeaf r{};
    r.nodeNameOffset = strings.Offset(l.node);
    r.animNameOffset = strings.Offset(l.animation);
    r.flags = l.flags;
    r.phase = l.phase;
    r.rate = l.rate;
    r.syncGroupOffset = l.syncGroup.empty() ? 0 : strings.Offset(l.syncGroup);
    AppendRecords(&s, &r, 1);
  }
  AlignTo(&s, 4);
  for (const auto& ik : params.iks) {
    omAnimMappingIK r{};
    r.nodeNameOffset = strings.Offset(ik.node);
    r.chainCount = static_cast<uint16_t>(ik.chains.size());
    AppendRecords(&s, &r, 1);
  }
  // Chains carry no node of their own; they are matched by order and chainCount. With counts 2 and
  // 3, the second node's chains start at index 2, so this loop must walk the nodes in the same
  // order as the one above.
  for (const auto& ik : params.iks) {
    for (const auto& c : ik.chains) {
      omAnimMappingChain r{};
      r.boneOffset = strings.Offset(c.bone);
      r.rootBoneOffset = strings.Offset(c.rootBone);
      // An empty reference bone is not turned into 0 as an empty synchronisation group is; it gets
      // the offset of an empty text.
      r.referenceBoneOffset = strings.Offset(c.referenceBone);
      std::memcpy(r.boneVector, c.boneVector.data(), sizeof r.boneVector);
      std::memcpy(r.rootVector, c.rootVector.data(), sizeof r.rootVector);
      std::memcpy(r.target, c.target.data(), sizeof r.target);
      const uint32_t hintWord = c.hasHint ? 1 : 0;  // a hint record follows the chains
      std::memcpy(reinterpret_cast<uint8_t*>(&r) + offsetof(omAnimMappingChain, hint), &hintWord, 4);
      AppendRecords(&s, &r, 1);
    }
  }
  for (const auto& ik : params.iks) {
    for (const auto& c : ik.chains) {
      // Chains without a hint leave no gap: if chains 0 and 2 have one, chain 2's is the second
      // hint record.
      if (!c.hasHint) continue;
      omAnimMappingHint h{{c.hintVector[0], c.hintVector[1], c.hintVector[2]}, c.hintValue};
      AppendRecords(&s, &h, 1);
    }
  }
  AlignTo(&s, 4);
  for (const auto& b : params.blends) {
    omAnimMappingBlend r{};
    r.nodeNameOffset = strings.Offset(b.node);
    r.inputCount = static_cast<uint16_t>(b.inputs.size());
    AppendRecords(&s, &r, 1);
  }
  for (const auto& b : params.blends) {
    for (const auto& in : b.inputs) {
      omAnimMappingInput r{};
      r.childNameOffset = strings.Offset(in.child);
      r.priority = in.priority;
      r.w0 = in.w0;
      r.w1 = in.w1;
      r.w2 = in.w2;
      AppendRecords(&s, &r, 1);
    }
  }
  for (const auto& sw : params.switches) {
    omAnimMappingSwitch r{};
    r.nodeNameOffset = strings.Offset(sw.node);
    // Bone 37 sets bit 5 of word 1. A bone listed twice sets the same bit again and changes
    // nothing.
    for (uint32_t bone : sw.bones) r.mask[bone / 32] |= 1u << (bone % 32);
    r.blend = sw.blend;
    if (!sw.second.empty()) {
      r.secondNameOffset = strings.Offset(sw.second);
      r.hasSecondName = 1;
    }
    AppendRecords(&s, &r, 1);
  }
  // Bytes answers a copy, so it is taken after the last Offset call; a text added later would be
  // missing from it.
  out->strings = strings.Bytes();
  out->header.resize(sizeof header);
  std::memcpy(out->header.data(), &header, sizeof header);
  return true;
}

void AddHierarchyMapping(const HierarchyMappingParams& params, const HierarchyMappingParts& parts, PackWriter* w,
                         ModelPackPlan* plan) {
  const uint32_t type =
      plan->Type(w, "OMNIX:HierarchyMapping:amxml", ModelTypeKey("HierarchyMapping", "amxml", 11), 11);
  const uint32_t item = w->AddItem(params.name, type);
  PackWriterStream& main = plan->main;
  // Read before the push, so that it is the index of the block added below.
  const uint32_t block = static_cast<uint32_t>(main.blocks.size());
  PackWriterBlock header;
  header.bytes = parts.header;
  main.blocks.push_back(header);
  main.blockDefs.push_back({item, block, 0});
  main.itemLoads.push_back({item, 0, 0, 0, {{0, parts.strings}, {1, parts.structure}}});
}

}  // namespace modelblocks
