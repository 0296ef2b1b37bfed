// libFuzzer target for HierarchyMapping parts: five u32 table counts
// (bindings, leaves, IK, blends, switches), a u32 length of the strings
// part, the strings part, then the structure part. A mapping is either
// refused untouched or fixed up with every table, chain, hint and input
// inside the structure and every name interned; an accepted mapping is then
// read record by record, built into a document on a four-bone skeleton,
// bound to a small graph whose nodes carry the document's first names of
// each kind (and captured back), and unloaded, giving every name back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_log.h"
#include "engine/animation/anim_mapping.h"
#include "engine/animation/anim_mapping_resource.h"
#include "engine/animation/anim_node.h"
#include "engine/animation/anim_node_pools.h"
#include "engine/model/model_skeleton.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"
#include "tools/modelblocks/model_blocks.h"

namespace {

volatile uint32_t gSink = 0;

void Touch(uint16_t symbol) {
  const char* text = oSymbolTable::Global()->GetText(symbol);
  if (text != nullptr) gSink = gSink + static_cast<uint8_t>(text[0]);
}

void Read(const omAnimMappingData& d) {
  Touch(d.name);
  for (uint32_t i = 0; i < d.bindingCount; ++i) Touch(d.bindings.Get()[i].bindingName);
  for (uint32_t i = 0; i < d.leafCount; ++i) Touch(d.leaves.Get()[i].syncGroup);
  for (uint32_t i = 0; i < d.ikCount; ++i) {
    const omAnimMappingIK& ik = d.iks.Get()[i];
    for (uint32_t k = 0; k < ik.chainCount; ++k) {
      const omAnimMappingChain& c = ik.chains.Get()[k];
      Touch(c.referenceBone);
      if (const omAnimMappingHint* h = c.hint.Get()) gSink = gSink + static_cast<uint32_t>(h->value != 0.0f);
    }
  }
  for (uint32_t i = 0; i < d.blendCount; ++i) {
    const omAnimMappingBlend& b = d.blends.Get()[i];
    for (uint32_t k = 0; k < b.inputCount; ++k) Touch(b.inputs.Get()[k].childName);
  }
  for (uint32_t i = 0; i < d.switchCount; ++i) Touch(d.switches.Get()[i].secondName);
}

const omModelSkeleton* gSkeleton = nullptr;

// root PoseNode -> SwitchNode -> NormalBlendNode -> IKEmitterNode -> LeafNode,
// each named after the document's first entry of its kind (when it has
// one), bound with the document and captured into a second one.
void BindSmallGraph(const omAnimMapping& document) {
  omAnimInstance* instance = omAnimInstance::Create(gSkeleton, true, false);
  if (instance == nullptr) std::abort();
  instance->BeginChanges();
  auto make = [instance](uint32_t kind, const oSymbol& name) {
    AnimListenerLink link;
    if (!instance->CreateNode(&link, nullptr, name, kind)) std::abort();
    return link.Node();
  };
  omAnimNode* sw =
      make(kAnimSwitchNode, document.switchEntries.empty() ? oSymbol() : document.switchEntries[0].nodeName);
  omAnimNode* blend =
      make(kAnimNormalBlendNode, document.blendEntries.empty() ? oSymbol() : document.blendEntries[0].nodeName);
  omAnimNode* emitter =
      make(kAnimIKEmitterNode, document.ikEntries.empty() ? oSymbol() : document.ikEntries[0].nodeName);
  omAnimNode* leaf = make(kAnimLeafNode, document.leaves.empty() ? oSymbol() : document.leaves[0].nodeName);
  instance->Root()->AddChild(sw);
  sw->AddChild(blend);
  blend->AddChild(emitter);
  if (!document.blendEntries.empty() && !document.blendEntries[0].inputs.empty()) {
    blend->AddChild(make(kAnimLeafNode, document.blendEntries[0].inputs[0].childName));
  }
  emitter->AddChild(leaf);
  oStringA errors;
  instance->Root()->Bind(document, &errors);
  omAnimMapping captured;
  instance->Root()->CaptureMapping(captured);
  instance->PruneFinishedSources(true);
  delete instance;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  if (ResourceArena::Start(64) != ResourceArena::StartResult::kStarted) std::abort();
  if (oSymbolTable::Acquire() == nullptr) std::abort();
  if (!omAnimNodePools::Create()) std::abort();
  modelblocks::SkeletonParams params;
  for (const char* bone : {"Hip", "Knee", "Foot", "Toe"}) {
    params.nodes.push_back(oSymbol(oStringA(bone), true).Handle());
    params.parents.push_back(params.parents.empty() ? 255 : static_cast<uint8_t>(params.parents.size() - 1));
  }
  const std::vector<uint8_t> bytes = modelblocks::BuildSkeletonBlock(params);
  auto* skeleton = static_cast<omModelSkeleton*>(modelblocks::CopyToArena(bytes));
  if (skeleton == nullptr || !skeleton->FixUp(static_cast<uint32_t>(bytes.size()), false, nullptr, nullptr)) {
    std::abort();
  }
  gSkeleton = skeleton;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 24 || size > (1u << 20)) return 0;
  omAnimMappingData header{};
  std::memcpy(&header.bindingCount, data, 4);
  std::memcpy(&header.leafCount, data + 4, 4);
  std::memcpy(&header.ikCount, data + 8, 4);
  std::memcpy(&header.blendCount, data + 12, 4);
  std::memcpy(&header.switchCount, data + 16, 4);
  uint32_t stringBytes;
  std::memcpy(&stringBytes, data + 20, 4);
  if (stringBytes > size - 24) stringBytes = static_cast<uint32_t>(size - 24);
  const size_t structureBytes = size - 24 - stringBytes;
  ResourceArena* arena = ResourceArena::Get();
  auto* d = static_cast<omAnimMappingData*>(arena->Allocate(sizeof(omAnimMappingData)));
  auto* strings = static_cast<char*>(arena->Allocate(stringBytes + 1));
  auto* structure = static_cast<uint8_t*>(arena->Allocate(structureBytes + 1));
  if (d == nullptr || strings == nullptr || structure == nullptr) std::abort();
  *d = header;
  std::memcpy(strings, data + 24, stringBytes);
  std::memcpy(structure, data + 24 + stringBytes, structureBytes);
  std::string reason;
  if (AnimMappingFixUp(d, structure, static_cast<uint32_t>(structureBytes), strings, stringBytes, &reason)) {
    Read(*d);
    {
      const omAnimMapping document(d, gSkeleton, nullptr);
      BindSmallGraph(document);
    }
    AnimMappingUnload(d);  // frees the structure
  } else {
    arena->Free(structure);
  }
  TakeAnimLogLines();
  arena->Free(strings);
  arena->Free(d);
  return 0;
}
