// libFuzzer target for BlendHierarchy parts: five u32 header words (root
// index, node, switch, link and extra-link counts), a u32 length of the
// strings part, the strings part, then the structure part. A hierarchy is
// either refused untouched or fixed up with every table, mask word and
// index inside its part and every name interned; an accepted hierarchy is
// built into an instance of a four-bone skeleton, its masks computed, its
// graph captured into a document and the document bound back to it, and
// then unloaded, giving every name back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/animation/anim_hierarchy_resource.h"
#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_log.h"
#include "engine/animation/anim_mapping.h"
#include "engine/animation/anim_node.h"
#include "engine/animation/anim_node_pools.h"
#include "engine/model/model_skeleton.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"
#include "tools/modelblocks/model_blocks.h"

namespace {

// The scope the hierarchy's reference resolves in: one item, "fuzz".
class OneItem : public ResourceObject {
 public:
  ResourceEntry entry;
  ResourceEntry* Find(const char* lowerName, uint32_t, uint32_t) override {
    return std::strcmp(lowerName, "fuzz") == 0 ? &entry : nullptr;
  }
};

OneItem* gScope = nullptr;
const omModelSkeleton* gSkeleton = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  if (!ResourceSystem::Init(64)) std::abort();
  if (oSymbolTable::Acquire() == nullptr) std::abort();
  if (!omAnimNodePools::Create()) std::abort();
  gScope = new OneItem();
  modelblocks::SkeletonParams params;
  for (uint32_t i = 0; i < 4; ++i) {
    const std::string name = "bone" + std::to_string(i);
    params.nodes.push_back(oSymbol(oStringA(name.c_str()), true).Handle());
    params.parents.push_back(i == 0 ? 255 : static_cast<uint8_t>(i - 1));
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
  if (size < 24 || size > (1u << 16)) return 0;
  omAnimHierData header{};
  std::memcpy(&header.rootIndex, data, 4);
  std::memcpy(&header.nodeCount, data + 4, 4);
  std::memcpy(&header.switchCount, data + 8, 4);
  std::memcpy(&header.linkCount, data + 12, 4);
  std::memcpy(&header.extraLinkCount, data + 16, 4);
  uint32_t stringBytes;
  std::memcpy(&stringBytes, data + 20, 4);
  if (stringBytes > size - 24) stringBytes = static_cast<uint32_t>(size - 24);
  const size_t structureBytes = size - 24 - stringBytes;
  ResourceArena* arena = ResourceArena::Get();
  auto* d = static_cast<omAnimHierData*>(arena->Allocate(sizeof(omAnimHierData), 16));
  auto* strings = static_cast<char*>(arena->Allocate(stringBytes + 1));
  auto* structure = static_cast<uint8_t*>(arena->Allocate(structureBytes + 1, 16));
  if (d == nullptr || strings == nullptr || structure == nullptr) std::abort();
  *d = header;
  std::memcpy(strings, data + 24, stringBytes);
  std::memcpy(structure, data + 24 + stringBytes, structureBytes);
  std::string reason;
  if (AnimHierFixUp(d, structure, static_cast<uint32_t>(structureBytes), strings, stringBytes, &reason)) {
    gScope->entry.dataWord = reinterpret_cast<uintptr_t>(d);
    {
      ResourceRef ref(oStringA("fuzz:hier"), gScope);
      omAnimInstance* instance = omAnimInstance::Create(gSkeleton, true, false);
      if (instance == nullptr) std::abort();
      instance->BeginChanges();
      AnimListenerLink root;
      const bool makeRoot = d->nodes.Get()[d->rootIndex].kind == kAnimPoseNode;
      if (instance->InstantiateHierarchy(&root, nullptr, &ref, makeRoot)) {
        instance->PruneFinishedSources(true);
        instance->BeginChanges();
        // A root a later link released died with the prune: its link reads
        // empty.
        if (omAnimNode* node = root.Node()) {
          omAnimMapping document;
          node->CaptureMapping(document);
          node->Bind(document, nullptr);
        }
      }
      instance->PruneFinishedSources(true);
      root.Unlink();
      delete instance;
    }
    gScope->entry.dataWord = ResourceEntry::kNoData;
    AnimHierUnload(d);  // frees the structure
  } else {
    arena->Free(structure);
  }
  TakeAnimLogLines();
  arena->Free(strings);
  arena->Free(d);
  return 0;
}
