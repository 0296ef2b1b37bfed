// libFuzzer target for physics descriptions: the input is the description.
// It is either refused with no hull left made, or fixed up with every shape
// and array inside the bytes given.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/model/model_physics_builder.h"
#include "engine/model/model_physics_description.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/string.h"

namespace {

class CountingBuilder : public ModelPhysicsBuilder {
 public:
  void* MakeHull(const float* points, uint32_t count) override {
    if (count == 0 || count > 4096) return nullptr;
    volatile float sum = 0;
    for (uint32_t i = 0; i < count * 3; ++i) sum = sum + points[i];
    ++live;
    return &live;
  }
  void ReleaseHull(void*) override { --live; }
  uint32_t FixUpMesh(uint8_t* shape, uint8_t* data, uint32_t available) override {
    const uint32_t want = shape[4];
    if (want > available) return 0;
    std::memset(data, 0, want);
    return want;
  }
  int live = 0;
};

CountingBuilder gBuilder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  if (ResourceArena::Start(64) != ResourceArena::StartResult::kStarted) std::abort();
  ModelPhysicsBuilder::Install(&gBuilder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  ResourceArena* arena = ResourceArena::Get();
  auto* block = static_cast<uint8_t*>(arena->Allocate(size + 16, 16));
  if (block == nullptr) return 0;
  if (size != 0) std::memcpy(block, data, size);
  auto* description = reinterpret_cast<omModelPhysicsDescription*>(block);
  oStringA note;
  const uint32_t total = description->FixUp(static_cast<uint32_t>(size), &note);
  if (total == 0) {
    if (gBuilder.live != 0 || note.IsEmpty()) std::abort();
  } else {
    if (total > ((size + 15) & ~size_t{15})) std::abort();
    for (uint32_t b = 0; b < description->BodyCount(); ++b) {
      for (uint32_t s = 0;; ++s) {
        const uint8_t* shape = description->Shape(b, s);
        if (shape == nullptr) break;
        if (shape < block || shape + omModelPhysicsDescription::ShapeBytes(shape[0]) > block + size) std::abort();
      }
    }
    description->ReleaseHulls();
    if (gBuilder.live != 0) std::abort();
  }
  arena->Free(block);
  return 0;
}
