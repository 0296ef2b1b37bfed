// Fuzzes the checks on "KRig" blocks: the input is laid into a block of the
// resource arena, each word with its top bit set becoming the block's
// offset plus its low 31 bits (a slot into the block); a rig that passes
// is built into a rig model, its inputs are set and it advances once. The
// model, collision-model and greeble slots of a passing rig are imports in
// a loaded file: the loader binds them to a loaded record or leaves them 0,
// so before the build each one that is set names one fake model (a
// zeroed record, or 0 for the greebles) and the opaque effect slots 0.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/kinematics/kinematic_rig_model.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace {
omModel2Model* gModel = nullptr;

// Every node of a checked rig, breadth first, its import slots bound.
void BindImports(const KRigRoot* rig, uint32_t model) {
  std::vector<KRigNode*> pending{const_cast<KRigNode*>(rig->root.Get())};
  while (!pending.empty()) {
    KRigNode* node = pending.back();
    pending.pop_back();
    if (!node->model.IsNull()) node->model = Ptr32<const omModel2Model>::FromOffset(model);
    if (!node->collisionModel.IsNull()) node->collisionModel = Ptr32<const omModel2Model>::FromOffset(model);
    node->greebles = nullptr;
    node->effects[0] = node->effects[1] = 0;
    for (uint32_t i = 0; i < node->childCount; ++i) pending.push_back(const_cast<KRigNode*>(&node->children.Get()[i]));
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(8);
  oSymbolTable::Acquire();
  gModel = static_cast<omModel2Model*>(ResourceArena::Get()->Allocate(sizeof(omModel2Model), 16));
  std::memset(static_cast<void*>(gModel), 0, sizeof(omModel2Model));
  gModel->sphere[3] = 1.0f;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(KRigRoot) || size > 65536) return 0;
  ResourceArena* arena = ResourceArena::Get();
  auto* block = static_cast<uint8_t*>(arena->Allocate(size, 16));
  if (block == nullptr) return 0;
  std::memcpy(block, data, size);
  const uint32_t base = arena->OffsetOf(block);
  for (size_t at = 0; at + 4 <= size; at += 4) {
    uint32_t w;
    std::memcpy(&w, block + at, 4);
    if ((w & 0x80000000u) != 0) {
      w = base + (w & 0x7FFFFFFFu);
      std::memcpy(block + at, &w, 4);
    }
  }
  std::string error;
  if (CheckKRig(base, base, static_cast<uint32_t>(size), &error)) {
    BindImports(reinterpret_cast<const KRigRoot*>(block), arena->OffsetOf(gModel));
    KinematicRigModel model(reinterpret_cast<const KRigRoot*>(block), KinematicRigModel::kKinematicPhysics);
    if (model.Build()) {
      float x = 0.5f;
      model.Inputs().ForEach([&](const KinematicInput& input) {
        if (float* value = model.GetInput(input.name.Text(), false)) *value = x;
        x = -x * 1.5f;
      });
      model.Advance(1.0f / 60.0f);
      model.FindOutput("Root");
      model.FindTaggedParts("");
    }
  }
  arena->Free(block);
  return 0;
}
