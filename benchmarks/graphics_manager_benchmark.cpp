// The graphics manager's frame on the recording device in counters mode
// with its CPU screen kernels unregistered and its clears and copies
// leaving the bytes alone:
// options, the feature set's frame, the views submitted and the pipeline
// played back (the scene, view 0's HDR node, the presentation into the
// back buffer), against a 60 Hz frame; and the views unlinked, the outputs
// relinked and the pipeline rebuilt after an option change, against 1 ms.
//
// Run from any folder: the stand-in graphics settings are copied into a
// scratch folder first.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "benchmarks/support/standin_device.h"
#include "engine/graphics/graphics_options.h"
#include "engine/graphics/render_feature_set.h"
#include "engine/graphics/render_host.h"
#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/render_pipeline.h"
#include "game/graphics/graphics_manager_component.h"
#include "platform/d3d11/sd3d_kernels.h"
#include "src/core/file/file_system.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/platform/thread.h"

namespace {

class QuietRenderHost : public FragmentRenderHost {
 public:
  void SceneCallback(FragmentScene*) override {}
};

class BenchHost final : public IRenderHost {
 public:
  o3dDevice* GetDevice() const override { return device; }
  oFragmentRenderManager* GetRenderManager() const override { return manager; }
  o3dSurface* GetBackBuffer() const override { return device->GetBackBufferSurface(); }
  uint32_t GetDisplayWidth() const override { return standin_device::kWidth; }
  uint32_t GetDisplayHeight() const override { return standin_device::kHeight; }
  uint64_t GetDedicatedVideoMemory() const override { return 4ull << 30; }
  const char* GetSettingsFolder() const override { return settings.c_str(); }
  const char* GetDataFolder() const override { return data.c_str(); }
  RenderDeviceCounters GetDeviceCounters() const override { return RenderDeviceCounters(); }
  void SetFrameDriver(IRenderFrameDriver* d) override { driver = d; }

  o3dDevice* device = nullptr;
  oFragmentRenderManager* manager = nullptr;
  std::string settings;
  std::string data;
  IRenderFrameDriver* driver = nullptr;
};

struct Rig {
  Rig() {
    ThreadRegistry::RegisterCurrent(-1);
    folder = std::filesystem::temp_directory_path() / ("graphics_manager_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::copy(STANDIN_GRAPHICS_DATA, folder / "data", std::filesystem::copy_options::recursive);
    oFileSystem::StartUp(true);
    previous = oFileSystem::GetCurrentDirectory();
    oFileSystem::SetCurrentDirectory(oStringA((folder / "data").c_str()));
    effects = o3dxEffectSystem::Create(standIn.device, 65536);
    manager = std::make_unique<oFragmentRenderManager>(&renderHost, standIn.device, effects, nullptr, 7, 24, 0x8000);
    host.device = standIn.device;
    host.manager = manager.get();
    host.data = (folder / "data").string() + "/";
    host.settings = (folder / "home/Options").string() + "/";
    component = std::make_unique<GraphicsManagerComponent>(nullptr, nullptr);
    component->SetRenderHost(&host);
    for (int i = 0; i < 100; ++i) {
      ReadinessReporter reporter;
      if (component->ReadinessPhase1(reporter)) break;
    }
    // Counters only: the screen passes are recorded, not run on the CPU,
    // and clears and copies leave the bytes alone, so the figure is the
    // pipeline's own work and the device layer's recording of it.
    for (const char* kernel : kKernels) {
      kept.push_back({sd3d::FindVertexKernel(kernel), sd3d::FindPixelKernel(kernel)});
      sd3d::RegisterVertexKernel(kernel, sd3d::VertexKernel());
      sd3d::RegisterPixelKernel(kernel, sd3d::PixelKernel());
    }
    standIn.recorder.SetPixelWork(false);
    Frame();  // the first frame makes the targets
  }
  ~Rig() {
    for (size_t k = 0; k < kept.size(); ++k) {
      sd3d::RegisterVertexKernel(kKernels[k], kept[k].first);
      sd3d::RegisterPixelKernel(kKernels[k], kept[k].second);
    }
    ReadinessReporter reporter;
    component->ReadinessPhase3(reporter);
    component.reset();
    manager.reset();
    if (effects != nullptr) effects->Release();
    oFileSystem::SetCurrentDirectory(previous);
    oFileSystem::ShutDown();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  void Frame() {
    if (standIn.device->BeginFrame()) {
      component->RenderFrame();
      standIn.device->EndFrame();
    }
  }

  static constexpr const char* kKernels[] = {"clear", "copy", "combine", "blit", "mip", "restore"};
  std::vector<std::pair<sd3d::VertexKernel, sd3d::PixelKernel>> kept;
  standin_device::StandInDevice standIn;
  std::filesystem::path folder;
  oStringA previous;
  QuietRenderHost renderHost;
  o3dxEffectSystem* effects = nullptr;
  std::unique_ptr<oFragmentRenderManager> manager;
  BenchHost host;
  std::unique_ptr<GraphicsManagerComponent> component;
};

constexpr double kFrameSeconds = 1.0 / 60.0;

void BM_MonoFrame(benchmark::State& state) {
  Rig rig;
  if (!rig.component->IsPipelineReady()) {
    state.SkipWithError("the pipeline was not built");
    return;
  }
  for (auto _ : state) rig.Frame();
  state.counters["share_of_60Hz_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrameSeconds,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MonoFrame)->Unit(benchmark::kMicrosecond);

void BM_RebuildOutputsAfterAnOptionChange(benchmark::State& state) {
  Rig rig;
  if (!rig.component->IsPipelineReady()) {
    state.SkipWithError("the pipeline was not built");
    return;
  }
  QualityOptions options = *rig.component->GetQualityOptions();
  uint32_t level = 0;
  for (auto _ : state) {
    options.SetBloomLevel(level);
    level ^= 1;
    rig.component->GetRenderFeatureSet()->ApplyGraphicsOptions(options);
    rig.component->UnlinkViews();
    rig.component->RebuildOutputs();
    rig.component->Pipeline()->Build();
  }
}
BENCHMARK(BM_RebuildOutputsAfterAnOptionChange)->Unit(benchmark::kMicrosecond);

// The same without the renderer's plan of the relinked graph (which makes
// the targets anew): the graphics manager's own part.
void BM_UnlinkViewsAndRebuildOutputs(benchmark::State& state) {
  Rig rig;
  if (!rig.component->IsPipelineReady()) {
    state.SkipWithError("the pipeline was not built");
    return;
  }
  QualityOptions options = *rig.component->GetQualityOptions();
  uint32_t level = 0;
  for (auto _ : state) {
    options.SetBloomLevel(level);
    level ^= 1;
    rig.component->GetRenderFeatureSet()->ApplyGraphicsOptions(options);
    rig.component->UnlinkViews();
    rig.component->RebuildOutputs();
  }
}
BENCHMARK(BM_UnlinkViewsAndRebuildOutputs)->Unit(benchmark::kMicrosecond);

}  // namespace
