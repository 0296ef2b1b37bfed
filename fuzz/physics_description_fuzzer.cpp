// libFuzzer target for physics descriptions: the input is the description.
// It is either refused with no hull left made, or fixed up with every shape
// and array inside the bytes given; a model instance is then built over it,
// moved and destroyed, leaving no physics object behind. The same bytes
// then go through the physics layer's own builder: its hulls, mesh fix-up,
// shapes, bodies and joints made from them, moved and let go.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/model/model_physics_builder.h"
#include "engine/model/model_physics_description.h"
#include "engine/model/model_physics_instance.h"
#include "engine/model/physics_layer_builder.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/string.h"
#include "tools/modelblocks/recording_physics_builder.h"

namespace {

modelblocks::RecordingPhysicsBuilder* gBuilder = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  if (ResourceArena::Start(64) != ResourceArena::StartResult::kStarted) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  ResourceArena* arena = ResourceArena::Get();
  modelblocks::RecordingPhysicsBuilder builder;
  builder.meshBytes = size > 2 ? data[size / 2] : 0;
  gBuilder = &builder;
  ModelPhysicsBuilder::Install(&builder);
  auto* block = static_cast<uint8_t*>(arena->Allocate(size + 16, 16));
  if (block == nullptr) {
    ModelPhysicsBuilder::Install(nullptr);
    return 0;
  }
  if (size != 0) std::memcpy(block, data, size);
  auto* description = reinterpret_cast<omModelPhysicsDescription*>(block);
  oStringA note;
  const uint32_t total = description->FixUp(static_cast<uint32_t>(size), &note);
  if (total == 0) {
    if (gBuilder->LiveObjects() != 0 || note.IsEmpty()) std::abort();
  } else {
    if (total > ((size + 15) & ~size_t{15})) std::abort();
    for (uint32_t b = 0; b < description->BodyCount(); ++b) {
      for (uint32_t s = 0;; ++s) {
        const uint8_t* shape = description->Shape(b, s);
        if (shape == nullptr) break;
        if (shape < block || shape + omModelPhysicsDescription::ShapeBytes(shape[0]) > block + size) std::abort();
      }
    }
    {
      // An instance over it: made, moved and destroyed with nothing left.
      int world = 0;
      const ModelTransform at = ModelTransform::Identity();
      ModelTransform moved = at;
      moved.m[9] = 3.0f;
      omModelPhysicsInstance instance(&world, description, at, size > 1 ? data[1] / 16.0f : 1.0f, nullptr,
                                      (size & 1) != 0, size);
      instance.Place(at, moved);
      instance.Place(moved, moved);
      if (instance.BodyCount() != 0 && instance.GetWorld() != nullptr && instance.GetWorld() != &world) std::abort();
    }
    description->ReleaseHulls();
    if (gBuilder->LiveObjects() != 0) std::abort();
  }
  ModelPhysicsBuilder::Install(nullptr);
  // The physics layer's objects from the same bytes.
  if (size != 0) std::memcpy(block, data, size);
  PhysicsLayerModelBuilder layer;
  ModelPhysicsBuilder::Install(&layer);
  if (description->FixUp(static_cast<uint32_t>(size), &note) != 0) {
    {
      const ModelTransform at = ModelTransform::Identity();
      ModelTransform moved = at;
      moved.m[10] = -2.0f;
      omModelPhysicsInstance instance(nullptr, description, at, size > 2 ? data[2] / 16.0f : 1.0f, nullptr,
                                      (size & 2) != 0, 0);
      instance.Place(at, moved);
    }
    description->ReleaseHulls();
  }
  ModelPhysicsBuilder::Install(nullptr);
  arena->Free(block);
  return 0;
}
