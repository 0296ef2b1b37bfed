// Material instance look-ups: a cache hit of GetMaterialInstance (with the
// release that gives the reference back) over the stand-in effect library,
// against a bare ordered-map find of the same five-word key under a mutex.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "engine/renderer/fragment_material.h"
#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_layer.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/platform/thread.h"
#include "src/core/text/symbol.h"

namespace {

class NoScenes : public FragmentRenderHost {
 public:
  void SceneCallback(FragmentScene*) override {}
};

struct Renderer {
  Renderer() {
    oFileSystem::StartUp(true);
    oSymbolTable::Acquire();
    ThreadRegistry::RegisterCurrent(-1);
    effects = o3dxEffectSystem::Create(nullptr, 65536);
    oStringA archive;
    NormalisePath(archive, oStringA(STANDIN_EFFECTS_ARCHIVE));
    manager = new oFragmentRenderManager(&host, nullptr, effects, archive.Text(), 7, 24, 0x8000);
    RendererStartup(manager);
    manager->CreateDepthPassKind();
    manager->CreateShadowPassKind();
    static const char* const kLit[] = {"HDR"};
    lit = new PassKind(manager, "Lit", 2, 25, 1, kLit, 1);
    for (uint32_t l = 0; l < 25; ++l) new RenderLayer(lit, "", l, l, false);
  }
  // A material of an effect with one value parameter, as a loader leaves it.
  FragmentMaterial* Material(const char* effect) {
    ResourceArena* arena = ResourceArena::Get();
    void* block = arena->Allocate(sizeof(FragmentMaterial) + 12 + 16);
    std::memset(block, 0, sizeof(FragmentMaterial) + 12 + 16);
    auto* r = static_cast<FragmentMaterial*>(block);
    auto* param = reinterpret_cast<FragmentMaterialValueParam*>(r + 1);
    auto* value = reinterpret_cast<uint8_t*>(param + 1);
    const float gloss = 3.0f;
    std::memcpy(value, &gloss, 4);
    const std::string names = std::string(effect) + std::string("\0Main\0c_gloss\0", 14);
    *param = {static_cast<uint32_t>(std::strlen(effect) + 6), 0, 0};
    r->valueParamCount = 1;
    r->valueParams = param;
    r->values = value;
    FragmentMaterial::Fixup(r, names.data());
    return r;
  }

  NoScenes host;
  o3dxEffectSystem* effects = nullptr;
  oFragmentRenderManager* manager = nullptr;
  PassKind* lit = nullptr;
};

Renderer& Shared() {
  static Renderer* renderer = new Renderer();
  return *renderer;
}

void BM_GetMaterialInstanceHit(benchmark::State& state) {
  Renderer& r = Shared();
  const FragmentMaterialHandle handle(r.Material("StandInHull"));
  // Other cached instances around the one asked for.
  const char* others[] = {"StandInGlass", "StandInGhost", "StandInPlain"};
  for (const char* name : others)
    r.manager->GetMaterialInstance(FragmentMaterialHandle(r.Material(name)), nullptr, nullptr, 0, 0);
  MaterialInstance* held = r.manager->GetMaterialInstance(handle, nullptr, nullptr, 0, 0);
  for (auto _ : state) {
    MaterialInstance* i = r.manager->GetMaterialInstance(handle, nullptr, nullptr, 0, 0);
    benchmark::DoNotOptimize(i);
    i->Release();
  }
  held->Release();
}
BENCHMARK(BM_GetMaterialInstanceHit);

// The peer: the same key shape found in an ordered map of four under a
// mutex, with a count raised and lowered.
void BM_MapFindUnderMutex(benchmark::State& state) {
  using Key = std::tuple<uintptr_t, uintptr_t, uintptr_t, uint16_t, uint16_t>;
  std::map<Key, int> cache;
  for (uintptr_t i = 1; i <= 4; ++i) cache[{i * 4096, 0, 0, 0, 7}] = 1;
  std::mutex lock;
  const Key key{4096, 0, 0, 0, 7};
  for (auto _ : state) {
    {
      std::lock_guard<std::mutex> guard(lock);
      auto it = cache.find(key);
      ++it->second;
      benchmark::DoNotOptimize(&*it);
    }
    std::lock_guard<std::mutex> guard(lock);
    --cache.find(key)->second;
  }
}
BENCHMARK(BM_MapFindUnderMutex);

}  // namespace
