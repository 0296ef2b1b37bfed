// libFuzzer target for particle effect descriptions: the first 124 bytes are
// the header, the rest the data block. The fix-up either refuses the block
// and leaves header and block untouched, or fixes it up; every record it
// laid out is then read through its slots, which must all lie inside the
// block. A fixed-up effect is then played: an instance runs three steps
// inline, its bounds are updated and its quads written into a buffer of
// exactly its vertex count.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <vector>

#include "engine/particles/particle_effect.h"
#include "engine/particles/particle_effect_instance.h"
#include "engine/particles/particle_manager.h"
#include "engine/particles/particle_renderer.h"
#include "engine/particles/particle_system.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/string.h"

namespace {

const uint8_t* gBlock = nullptr;
uint64_t gSize = 0;

void Inside(const void* p, uint64_t bytes) {
  const auto* at = static_cast<const uint8_t*>(p);
  if (at < gBlock || bytes > gSize || static_cast<uint64_t>(at - gBlock) > gSize - bytes) std::abort();
}

void Name(const char* name) {
  if (name == nullptr) return;
  Inside(name, 1);
  if (std::memchr(name, 0, gSize - static_cast<uint64_t>(reinterpret_cast<const uint8_t*>(name) - gBlock)) == nullptr) {
    std::abort();
  }
}

void Walk(const ParticleEffectHeader* h) {
  Name(h->firstMaterialName.Get());
  Name(h->secondMaterialName.Get());
  Name(h->thirdMaterialName.Get());
  const ParticleMaterialDesc* materials = h->materials.Get();
  if (h->materialCount != 0) Inside(materials, 168ull * h->materialCount);
  for (uint32_t i = 0; i < h->emitterCount; ++i) {
    const EmitterDesc& e = h->emitters.Get()[i];
    Inside(&e, sizeof e);
    Name(e.name.Get());
    for (uint32_t k = 0; k < e.keyCount; ++k) Inside(e.Key(k), sizeof(EmitterKey));
    for (uint32_t b = 0; b < e.batchCount; ++b) {
      const ParticleBatchDesc& d = e.batches.Get()[b];
      Inside(&d, sizeof d);
      const ParticleMaterialDesc* m = d.material.Get();
      if (m < materials || m >= materials + h->materialCount) std::abort();
      Inside(d.speedCurve.Get(), uint64_t{d.speedKeyCount} * d.speedKeyStride);
    }
    for (uint32_t k = 0; k < e.eventCount; ++k) Name(e.events.Get()[k].name.Get());
    if (e.shape == kPolygonShape) {
      const ShapeOutline* o = e.outline.Get();
      Inside(o, sizeof *o);
      if (o->vertexCount != 0) Inside(o->vertices.Get(), 8ull * o->vertexCount);
      for (uint32_t t = 0; t < o->triangleCount; ++t) {
        for (uint16_t v : o->triangles.Get()[t].v) {
          if (v >= o->vertexCount) std::abort();
        }
      }
      for (uint32_t k = 0; k < o->edgeCount; ++k) Inside(&o->edges.Get()[k], 8);
    }
  }
  for (uint32_t i = 0; i < h->materialCount; ++i) {
    const ParticleMaterialDesc& m = materials[i];
    Name(m.modelName.Get());
    Name(m.eventChildName.Get());
    Name(m.impactChildName.Get());
    Name(m.attachedChildName.Get());
    Inside(m.colourKeys.Get(), uint64_t{m.colourKeyCount} * m.colourKeyStride);
    if (m.frameCount != 0) Inside(m.frames.Get(), 32ull * m.frameCount);
  }
}

void Play(const ParticleEffectHeader* h) {
  ParticleManager manager;
  auto* instance = new ParticleEffectInstance(&manager, h, nullptr, nullptr, nullptr);
  instance->Start();
  const float at[3] = {1, 2, 3}, up[3] = {0, 1, 0};
  instance->SetPosition(at);
  instance->SetDirection(up);
  for (int step = 0; step < 3; ++step) manager.AdvanceInstance(instance, 0.1f, nullptr);
  manager.PostAdvance();
  uint64_t vertices = 0;
  for (const ParticleRenderBucket& b : instance->buckets) {
    for (const ParticleRenderBucket::Entry& e : b.entries) vertices += e.vertexCount > 0 ? e.vertexCount : 0;
  }
  std::vector<ParticleVertex> out(vertices);
  const float camera[3] = {0, 0, -10};
  ParticleRenderer::QueueRenderJobs(instance, nullptr, camera, out.data());
  manager.ReleaseInstance(instance);
  manager.CompleteFrame();
  manager.PostAdvance();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  if (ResourceArena::Start(64) != ResourceArena::StartResult::kStarted) std::abort();
  // A small pool with a low ceiling keeps runaway emission cheap.
  Particles::StartUp(64 * sizeof(ParticleBlock), nullptr, 256);
  // No resource system runs here: child effects are looked up by nothing, so
  // the finder's cache of references does not grow with every fuzzed name.
  Particles::SetEffectFinder(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(ParticleEffectHeader) || size > (1u << 20)) return 0;
  ResourceArena* arena = ResourceArena::Get();
  auto* header = static_cast<ParticleEffectHeader*>(arena->Allocate(sizeof(ParticleEffectHeader), 16));
  const uint64_t blockBytes = size - sizeof(ParticleEffectHeader);
  auto* block = static_cast<uint8_t*>(arena->Allocate(blockBytes == 0 ? 1 : blockBytes, 64));
  if (header == nullptr || block == nullptr) std::abort();
  std::memcpy(header, data, sizeof *header);
  std::memcpy(block, data + sizeof *header, blockBytes);
  gBlock = block;
  gSize = blockBytes;
  oStringA message;
  if (FixUpParticleEffect(header, block, blockBytes, "Fuzz", &message)) {
    Walk(header);
    Play(header);
  } else if (std::memcmp(header, data, sizeof *header) != 0 ||
             std::memcmp(block, data + sizeof *header, blockBytes) != 0) {
    std::abort();
  }
  arena->Free(block);
  arena->Free(header);
  return 0;
}
