// Deferred lighting on the recording device (log in counters mode): the
// volume light pass drawing 10,000 point lights (instance records through
// the transient ring in batches of 512) and the tiled light buffers taking
// 10,000 point lights, each against memcpy of the same 32-byte records.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "benchmarks/support/standin_device.h"
#include "engine/renderer/deferred_lighting_renderer.h"
#include "engine/renderer/deferred_lighting_settings.h"
#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/light_pass.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/tiled_light_buffers.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/platform/thread.h"

namespace {

// Times two ways of handing the same 10,000 made-up point lights to the renderer, with a plain
// copy of as many bytes as the yardstick. A Rig builds the device, the effect system and the
// fragment manager and fills one float array before timing starts. The volume benchmark offers
// that array through a light provider set in the pass's settings, while the tiled benchmark passes
// it straight to the buffers. Both make a Rig of their own, so neither sees state the other left
// behind.
constexpr uint32_t kLights = 10000;
// Eight floats of 4 bytes make the 32 bytes a light that the throughput figures below write as a
// literal, so the two must change together. One iteration counts 10,000 * 32 = 320,000 bytes.
constexpr uint32_t kPointFloats = 8;

class Host : public FragmentRenderHost {
 public:
  void SceneCallback(FragmentScene*) override {}
};

// Point lights only.
class PointProvider : public LightProvider {
 public:
  // Keeps only the pointer: the vector must outlive the provider. The light count comes from its
  // length, 80,000 / 8 = 10,000.
  explicit PointProvider(const std::vector<float>* records) : records_(records) {}
  void AddPointLights(LightSink* sink, void*) override {
    sink->AddPointLights(records_->data(), static_cast<uint32_t>(records_->size() / kPointFloats));
  }
  void AddSpotLights(LightSink*, void*) override {}
  void AddShadowedSpotLights(LightSink*, void*) override {}
  void AddTubeLights(LightSink*, void*) override {}
  uint32_t GetDirectionalLights(void*, LightParamObject* const** lights) override {
    *lights = nullptr;
    return 0;
  }

 private:
  const std::vector<float>* records_;
};

// The stand-in device with its effect system and a fragment render manager.
struct Rig {
  Rig() {
    ThreadRegistry::RegisterCurrent(-1);
    effects = o3dxEffectSystem::Create(device, 65536);
    manager = std::make_unique<oFragmentRenderManager>(&host, device, effects, nullptr, 7, 24, 0x8000);
    records.resize(size_t{kLights} * kPointFloats);
    for (uint32_t i = 0; i < kLights; ++i) {
      float* r = &records[size_t{i} * kPointFloats];
      // Spreads the lights over a 100 by 100 grid, one unit apart: light 250 gets 50 in the first
      // float and 2 in the second.
      r[0] = float(i % 100);
      r[1] = float(i / 100);
      r[2] = 0.0f;
      r[3] = r[4] = r[5] = 1.0f;
      r[6] = 0.5f;
      r[7] = 2.0f;
    }
  }
  ~Rig() {
    manager.reset();
    effects->Release();
  }

  standin_device::StandInDevice standIn;
  o3dDevice* device = standIn.device;
  Host host;
  o3dxEffectSystem* effects = nullptr;
  std::unique_ptr<oFragmentRenderManager> manager;
  std::vector<float> records;
};

void BM_VolumePassTenThousandPointLights(benchmark::State& state) {
  Rig rig;
  {
    DeferredLightingRenderer renderer(rig.manager.get(), nullptr);
    DeferredLightingSettings* settings = new DeferredLightingSettings();
    PointProvider provider(&rig.records);
    settings->lightProvider = &provider;
    settings->iblEnabled = 0;
    settings->directionalLightsEnabled = 0;
    VolumeLightPass pass(&renderer, rig.manager.get(), settings);
    // Gives up the benchmark's own reference once the pass has been given the settings; nothing
    // below touches them through this pointer.
    settings->Release();
    RenderCamera camera;
    LightPassInputs in;
    in.context = rig.device->GetImmediateContext();
    in.camera = &camera;
    in.width = 640;
    in.height = 480;
    for (auto _ : state) {
      pass.Render(in);
      // The frame change is inside the timed loop, so its cost is part of the figure.
      rig.device->EndFrame();
      rig.device->BeginFrame();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kLights * 32);
  }
}
BENCHMARK(BM_VolumePassTenThousandPointLights)->Unit(benchmark::kMicrosecond);

void BM_TiledBuffersTenThousandPointLights(benchmark::State& state) {
  Rig rig;
  {
    TiledLightBuffers buffers(rig.device);
    for (auto _ : state) {
      buffers.AddPointLights(rig.records.data(), kLights);
      benchmark::DoNotOptimize(buffers.Points().count);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kLights * 32);
  }
}
BENCHMARK(BM_TiledBuffersTenThousandPointLights)->Unit(benchmark::kMicrosecond);

void BM_MemcpyTenThousandPointRecords(benchmark::State& state) {
  std::vector<float> source(size_t{kLights} * kPointFloats, 1.0f), target(source.size());
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size() * sizeof(float));
    // Makes the compiler treat the copied bytes as read, so the memcpy cannot be dropped as dead
    // work.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kLights * 32);
}
BENCHMARK(BM_MemcpyTenThousandPointRecords)->Unit(benchmark::kMicrosecond);

}  // namespace
