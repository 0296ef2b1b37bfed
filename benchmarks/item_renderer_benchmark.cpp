// The item renderer's per-view work: preparing (radix sort by layer,
// lighting slot and variant) and drawing the run of 10,000 items of 100
// material variants and 4 lighting slots on the recording device in
// counters mode, with items whose draws do nothing. Reported per item; the
// peer is std::stable_sort of the same 10,000 keys alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "benchmarks/support/standin_device.h"
#include "engine/renderer/fragment_material.h"
#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/item_fragment_renderer.h"
#include "engine/renderer/lighting_environment.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/pass_lighting_slot.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_item.h"
#include "engine/renderer/render_layer.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/platform/thread.h"
#include "src/core/text/symbol.h"

namespace {

// One frame is set up by hand around the item renderer: materials, lighting environments and
// shuffled items are created, submitted to one scene, and numbered before timing starts. The timed
// loop then repeats only the prepare and draw steps on that unchanged submission. These three
// constants shape both benchmarks, since the peer rebuilds its sort keys from them; changing one
// changes both workloads together.
constexpr uint32_t kItems = 10000;
constexpr uint32_t kVariants = 100;
constexpr uint32_t kSlots = 4;

class NoScenes : public FragmentRenderHost {
 public:
  void SceneCallback(FragmentScene*) override {}
};

class QuietItem : public RenderItem {
 public:
  QuietItem(ItemFragmentRenderer* owner, const FragmentMaterialHandle& material)
      : RenderItem(owner, material, nullptr, nullptr) {}
  void BeginDraw(RenderContext*) override {}
  // The counter is the only work an item does, so the time measured belongs to the renderer.
  void Draw(RenderContext*) override { ++draws; }
  uint64_t draws = 0;
};

// A material whose tint makes its pass effect its own: of the one-pass
// "StandInPanel" or of the two-pass "StandInHull".
FragmentMaterial* Material(float tint, bool twoPass) {
  ResourceArena* arena = ResourceArena::Get();
  // One allocation holds the material, then one 12-byte parameter record, then its 16-byte colour
  // value. It is zeroed so that fields not set below start at zero.
  void* block = arena->Allocate(sizeof(FragmentMaterial) + 12 + 16);
  std::memset(block, 0, sizeof(FragmentMaterial) + 12 + 16);
  auto* r = static_cast<FragmentMaterial*>(block);
  auto* param = reinterpret_cast<FragmentMaterialValueParam*>(r + 1);
  auto* value = reinterpret_cast<uint8_t*>(param + 1);
  const float rgba[4] = {tint, tint, tint, 1.0f};
  std::memcpy(value, rgba, 16);
  const std::string effect = twoPass ? "StandInHull" : "StandInPanel";
  // The explicit length 13 is needed because the text holds embedded zero bytes, and a plain C
  // string would end at the first one. The parameter's name starts at effect.size() + 6: for
  // StandInPanel, 12 characters long, Main is at 13 and c_tint at 18.
  const std::string names = effect + std::string("\0Main\0c_tint\0", 13);
  *param = {static_cast<uint32_t>(effect.size() + 6), 3, 0};
  r->valueParamCount = 1;
  r->valueParams = param;
  r->values = value;
  FragmentMaterial::Fixup(r, names.data());
  return r;
}

void BM_PrepareAndDrawTenThousandItems(benchmark::State& state) {
  oFileSystem::StartUp(true);
  oSymbolTable::Acquire();
  ThreadRegistry::RegisterCurrent(-1);
  standin_device::StandInDevice standIn;
  o3dDevice* device = standIn.device;
  o3dxEffectSystem* effects = o3dxEffectSystem::Create(device, 65536);
  NoScenes host;
  {
    oStringA archive;
    NormalisePath(archive, oStringA(STANDIN_EFFECTS_ARCHIVE));
    // The manager is declared before the pass, layers, renderer and scene that use it, so it is
    // destroyed after them. The enclosing block ends before the effect system is released.
    auto manager = std::make_unique<oFragmentRenderManager>(&host, device, effects, archive.Text(), 7, 24, 0x8000);
    RendererStartup(manager.get());
    static const char* const kLit[] = {"HDR"};
    PassKind lit(manager.get(), "Lit", 0, 25, 1, kLit, 1);
    std::vector<std::unique_ptr<RenderLayer>> layers;
    for (uint32_t l = 0; l < 25; ++l) layers.push_back(std::make_unique<RenderLayer>(&lit, "", l, 0, false));
    // Must match the layer drawn in the timed loop and the factor 3 in the peer's keys.
    lit.defaultLayer = 3;
    ItemFragmentRenderer renderer(manager.get(), device);
    renderer.Initialise();
    RenderCamera camera;
    FragmentScene scene(manager.get(), manager->Pipelines()[0], &camera);
    std::vector<FragmentMaterial*> materials;
    // Tints run from 0.00 to 0.99 in steps of 0.01, so no two materials have the same value.
    for (uint32_t v = 0; v < kVariants; ++v)
      materials.push_back(Material(static_cast<float>(v) / kVariants, state.range(0) == 2));
    std::vector<LightingEnvironment*> environments;
    for (uint32_t s = 0; s < kSlots; ++s) {
      environments.push_back(new LightingEnvironment(manager.get()));
      environments.back()->CreatePassSlot(&lit)->Release();
    }
    std::vector<std::unique_ptr<QuietItem>> items;
    std::vector<uint32_t> order(kItems);
    for (uint32_t i = 0; i < kItems; ++i) order[i] = i;
    // The fixed seed gives the same shuffled order in each run, so the sort has real work and
    // results stay comparable.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (uint32_t i : order) {
      items.push_back(std::make_unique<QuietItem>(&renderer, FragmentMaterialHandle(materials[i % kVariants])));
      // Item 1234 gets variant 34 and slot 12 % 4 = 0. Each of the 400 variant and slot pairs is
      // used by 25 items.
      items.back()->SetLightingEnvironment(environments[(i / kVariants) % kSlots]);
    }
    manager->SubmitScenes(false);
    for (auto& item : items) renderer.Submit(&scene, item.get(), 1u);
    manager->BeginFrame();
    RenderContext* context = manager->GetRenderContext(true);
    // Checked before timing because other numbers would mean a different sort and a different
    // count of state changes. After the error the timed loop runs no iterations, but the cleanup
    // below still happens.
    if (lit.maxVariantsPerLayer != kVariants || lit.numberedLightingSlots != kSlots) {
      state.SkipWithError("the variants or slots were not numbered as planned");
    }
    for (auto _ : state) {
      if (renderer.PrepareItems(&scene, &lit) == 0) state.SkipWithError("nothing prepared");
      renderer.DrawLayer(&scene, &lit, layers[3].get(), 0, context);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kItems);
    // Rate and invert together give seconds per item, printed with an SI prefix: 500 us for a pass
    // over 10,000 items shows as 50n.
    state.counters["ns/item"] = benchmark::Counter(static_cast<double>(state.iterations()) * kItems,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    manager->EndFrame();
    // The items are destroyed before the environments and materials they were given are let go.
    items.clear();
    for (LightingEnvironment* e : environments) e->Release();
    for (FragmentMaterial* m : materials) FragmentMaterial::Unload(m);
    RendererShutdown();
  }
  effects->Release();
}
// The argument is the variants' pass count: a second pass leaves pass 1
// applied, so every item applies pass 0 again.
BENCHMARK(BM_PrepareAndDrawTenThousandItems)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The peer: a stable sort of the same 10,000 composite keys, nothing drawn.
void BM_StableSortOfTheKeys(benchmark::State& state) {
  std::vector<uint32_t> keys(kItems);
  // The key is layer * 400 + slot * 100 + variant. For i = 567 the slot is 1 and the variant 67,
  // giving 1200 + 100 + 67 = 1367. Keys run from 1200 to 1599, each appearing 25 times.
  for (uint32_t i = 0; i < kItems; ++i)
    keys[i] = ((i / kVariants) % kSlots) * kVariants + 3 * kSlots * kVariants + i % kVariants;
  std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
  std::vector<uint32_t> work;
  for (auto _ : state) {
    // Restores the shuffled order, since a second sort of the same vector would meet sorted input.
    // The copy is timed too, but reuses the capacity of work after the first pass.
    work = keys;
    std::stable_sort(work.begin(), work.end());
    benchmark::DoNotOptimize(work.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kItems);
}
BENCHMARK(BM_StableSortOfTheKeys)->Unit(benchmark::kMicrosecond);

}  // namespace
