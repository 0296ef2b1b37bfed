// The per-frame work of the game's labels on the recording device:
// - rebuilding 200 labels of 20 glyphs (one font: one quad batch) with the
//   text mesh builder, as a label set does every frame;
// - the light masks of 10,000 list items against 32 lights, against a
//   plain loop over the same sphere-plane tests (lights' planes gathered
//   into arrays first, the same distance and size rules);
// - the dust mote field of 1,024 motes following a camera that moves 10
//   units a frame.
// Run by hand, pinned, and compare the medians.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "benchmarks/support/standin_device.h"
#include "engine/graphics/dust_mote_field.h"
#include "engine/graphics/frame_light_set.h"
#include "engine/graphics/mesh_light_mask.h"
#include "engine/graphics/text_mesh_builder.h"
#include "engine/graphics/text_mesh_item.h"
#include "engine/graphics/text_mesh_objects.h"
#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_render_manager.h"
#include "src/core/o3dx/o3dx_effect_system.h"

namespace {

class NoScenes final : public FragmentRenderHost {
 public:
  void SceneCallback(FragmentScene*) override {}
};

void BM_TextMeshRebuild200LabelsOf20Glyphs(benchmark::State& state) {
  standin_device::StandInDevice stand;
  o3dxEffectSystem* effects = o3dxEffectSystem::Create(stand.device, 4096);
  NoScenes host;
  auto* manager = new oFragmentRenderManager(&host, stand.device, effects, "Missing\\Effects.arc", 7, 24, 0x8000);
  static const StringTriple fonts[] = {{"StandInFont", "StandInFont", "StandInGlyphs"}};
  TextMeshBuilder builder;
  TextMeshBuilderDescription description;
  description.renderer = manager;
  description.fonts = fonts;
  description.fontCount = 1;
  description.glyphCapacity = 16384;
  builder.Init(description);
  std::vector<TextMeshItem> items(200);
  for (size_t i = 0; i < items.size(); ++i) {
    items[i].font = "StandInFont";
    items[i].text = ("LABEL " + std::to_string(1000000 + i) + " ABCDEF").substr(0, 20).c_str();
    items[i].size = 1.0f;
  }
  std::vector<uint32_t> slots(items.size());
  for (auto _ : state) {
    TextMeshResult* result = builder.Rebuild(items.data(), static_cast<uint32_t>(items.size()), slots.data());
    benchmark::DoNotOptimize(result);
    if (result != nullptr) result->Release();
  }
  builder.ReleaseBuffers();
  delete manager;
  effects->Release();
}
BENCHMARK(BM_TextMeshRebuild200LabelsOf20Glyphs)->Unit(benchmark::kMicrosecond);

constexpr uint32_t kItems = 10000;
constexpr uint32_t kLights = 32;

// 32 spot lights (flag A, size threshold 0.001), each bounded by one plane
// at its own place; 10,000 items on a grid, within reach.
struct LightScene {
  LightScene() : items(kItems), transforms(kItems) {
    for (uint32_t i = 0; i < kLights; ++i) {
      FrameLight light;
      light.transform = oMatrix44::Identity();
      light.kind = 1;
      light.maskBit = 1u << i;
      light.flagA = 1;
      light.kindFlags = 0x20;
      light.options = FrameLightSet::kEntryOption;
      light.firstVector = oVector4(0, 0, 0, 0.0005f);
      light.planes.SetCounts(1, 0);
      light.planes.planes[0] = oVector4(1, 0, 0, 10.0f * static_cast<float>(i));
      lights.push_back(light);
    }
    set.Build(lights.data(), kLights, 0, oVector4(0, 0, 0, 0));
    for (uint32_t n = 0; n < kItems; ++n) {
      transforms[n].own.translation = oVector4(static_cast<float>(n % 100) * 3.0f, 0, 0, 1);
      transforms[n].parent.translation = oVector4(0, static_cast<float>(n / 100), 0, 1);
      items[n].present = 1;
      items[n].transform = &transforms[n];
      items[n].sphere = oVector4(0, 0, 0, 1.5f);
      items[n].maxDistance = 1.0e6f;
    }
    record.count = kItems;
    record.items = items.data();
  }
  std::vector<FrameLight> lights;
  FrameLightSet set;
  std::vector<MeshLightListItem> items;
  std::vector<MeshLightTransform> transforms;
  MeshLightListRecord record;
};

void BM_MeshLightMaskUpdateList10000Items32Lights(benchmark::State& state) {
  LightScene scene;
  for (auto _ : state) {
    MeshLightMask::UpdateList(&scene.record, scene.set);
    benchmark::DoNotOptimize(scene.items[kItems - 1].mask);
  }
}
BENCHMARK(BM_MeshLightMaskUpdateList10000Items32Lights)->Unit(benchmark::kMicrosecond);

// The same tests over arrays: each light's plane and threshold gathered
// once, the sphere against the plane with vector arithmetic.
void BM_PlainSpherePlaneLoop10000Items32Lights(benchmark::State& state) {
  LightScene scene;
  std::vector<oVector4> planes(kLights);
  std::vector<float> thresholds(kLights);
  std::vector<uint32_t> bits(kLights);
  for (uint32_t i = 0; i < kLights; ++i) {
    planes[i] = scene.lights[i].planes.planes[0];
    thresholds[i] = scene.set.Entry(i).x();
    bits[i] = scene.lights[i].maskBit;
  }
  const oVector4 origin = scene.set.Position();
  for (auto _ : state) {
    for (MeshLightListItem& item : scene.items) {
      const oVector4 centre = MeshLightMask::WorldCentre(item.transform, item.sphere);
      const float radius = item.sphere.w();
      const oVector4 d = centre - origin;
      const float distance = std::sqrt(d.x() * d.x() + d.y() * d.y() + d.z() * d.z());
      uint32_t mask = 0;
      if (distance <= item.maxDistance) {
        for (uint32_t i = 0; i < kLights; ++i) {
          const oVector4 p = planes[i] * centre;
          const float side = p.x() + p.y() + p.z() - planes[i].w();
          if (radius > thresholds[i] && side <= radius) mask |= bits[i];
        }
      }
      item.mask = mask;
    }
    benchmark::DoNotOptimize(scene.items[kItems - 1].mask);
  }
}
BENCHMARK(BM_PlainSpherePlaneLoop10000Items32Lights)->Unit(benchmark::kMicrosecond);

void BM_DustMoteSetCentre1024MotesMoving10Units(benchmark::State& state) {
  standin_device::StandInDevice stand;
  DustMoteFieldInstance field(nullptr, FragmentMaterialHandle(), stand.device, 1024, 1);
  float x = 0.0f;
  for (auto _ : state) {
    x += 10.0f;
    field.SetCentre(oVector4(x, 0.5f * x, 0.0f, 1.0f));
    benchmark::DoNotOptimize(field.Motes()[0].drawn);
  }
}
BENCHMARK(BM_DustMoteSetCentre1024MotesMoving10Units)->Unit(benchmark::kMicrosecond);

}  // namespace
