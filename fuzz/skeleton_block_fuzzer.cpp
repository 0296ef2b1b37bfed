// libFuzzer target for skeleton blocks: the first byte chooses whether the
// physics description is fixed up; the rest is the block. A block is either
// refused or fixed up with every array inside it; lookups, mappings between
// two copies and level tables then run over it.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/model/hierarchy_mapping.h"
#include "engine/model/model_physics_builder.h"
#include "engine/model/model_physics_description.h"
#include "engine/model/model_skeleton.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"
#include "tools/modelblocks/recording_physics_builder.h"

namespace {

modelblocks::RecordingPhysicsBuilder* gBuilder = nullptr;

// Checks where an array starts, not how long it is. A null array passes, and so does a start
// exactly at the block's end, which an empty array may have.
void CheckInside(const void* array, const uint8_t* block, uint32_t size) {
  if (array == nullptr) return;
  const auto* p = static_cast<const uint8_t*>(array);
  if (p < block || p > block + size) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  if (ResourceArena::Start(64) != ResourceArena::StartResult::kStarted) std::abort();
  if (oSymbolTable::Acquire() == nullptr) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  ResourceArena* arena = ResourceArena::Get();
  modelblocks::RecordingPhysicsBuilder builder;
  // The mesh size comes from the middle input byte, so it varies with the input without taking a
  // byte from the block; inputs of one or two bytes give 0.
  builder.meshBytes = size > 2 ? data[size / 2] : 0;
  gBuilder = &builder;
  ModelPhysicsBuilder::Install(&builder);
  const uint32_t bytes = static_cast<uint32_t>(size - 1);
  // The spare 16 bytes cover rounding the second copy's start up to 16: with 17 bytes the stride
  // is 32 and that copy ends at 49, inside the 50 allocated.
  auto* blocks = static_cast<uint8_t*>(arena->Allocate(size_t{bytes} * 2 + 16, 16));
  if (blocks == nullptr) {
    ModelPhysicsBuilder::Install(nullptr);
    return 0;
  }
  const uint32_t stride = (bytes + 15) & ~15u;
  std::memcpy(blocks, data + 1, bytes);
  std::memcpy(blocks + stride, data + 1, bytes);
  auto* a = reinterpret_cast<omModelSkeleton*>(blocks);
  auto* b = reinterpret_cast<omModelSkeleton*>(blocks + stride);
  const bool withPhysics = (data[0] & 1) != 0;
  oStringA message;
  omModelSkeleton::Sizes sizes;
  // The second copy is fixed up only once the first is accepted, and without physics, so any hulls
  // to release later belong to the first.
  const bool good = a->FixUp(bytes, withPhysics, &sizes, &message) && b->FixUp(bytes, false, nullptr, &message);
  if (good) {
    const uint8_t* base = blocks;
    CheckInside(a->NodeNames(), base, bytes);
    CheckInside(a->MemberNames(), base, bytes);
    CheckInside(a->GroupRanges(), base, bytes);
    CheckInside(a->NodeBits(), base, bytes);
    CheckInside(a->RecordList(), base, bytes);
    if (sizes.skeletonBytes > bytes) std::abort();
    for (uint32_t i = 0; i < a->NodeCount(); ++i) {
      // A repeated name may be found at an earlier index, so only a result beyond i is wrong.
      if (a->NodeNames() != nullptr && a->Find(a->NodeNames()[i]) > i) std::abort();
      (void)a->GetNodeRecord(i);
    }
    // Runs one past the last group, so the lookup also meets a group number out of range.
    for (uint32_t g = 0; g <= a->GroupCount(); ++g) (void)a->FindInGroup(g, static_cast<uint16_t>(g));
    (void)a->Find16(1);
    (void)a->FindByName("node");
    const HierarchyMapping* ab = HierarchyMapping::Get(a, b);
    const HierarchyMapping* ba = HierarchyMapping::Get(b, a);
    uint8_t table[4] = {data[0], static_cast<uint8_t>(data[0] >> 1), 2, 0};
    HierarchyMapping::FreeLevelTable(HierarchyMapping::RemapLevelTable(ab, table, 4), 4);
    HierarchyMapping::FreeLevelTable(HierarchyMapping::RemapLevelTable(ba, table, 4), 4);
    if (omModelPhysicsDescription* physics = a->Physics()) physics->ReleaseHulls();
    a->OnDestroy();
    b->OnDestroy();
  }
  // Holds for refused blocks too: a fix-up that fails must leave none of the builder's objects
  // alive.
  if (gBuilder->LiveObjects() != 0) std::abort();
  // The builder lives on this call's stack, so it is uninstalled before returning, as on the early
  // return above.
  ModelPhysicsBuilder::Install(nullptr);
  arena->Free(blocks);
  return 0;
}
