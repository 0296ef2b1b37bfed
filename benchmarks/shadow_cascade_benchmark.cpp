// One directional shadow cascade per frame: the split, the fit of its
// orthographic cameras and lookup rows, and its caster culling volume.
#include <benchmark/benchmark.h>

#include "engine/renderer/directional_shadow_renderer.h"
#include "engine/renderer/light_param_object.h"

namespace {

// Supplies the scene camera and discards the tile cameras it is handed. Reading the plane count
// keeps the compiler from dropping the culling volume's work.
class Host : public ShadowCascadeHost {
 public:
  RenderCamera* SceneCamera() override { return &camera; }
  void SetTileCameras(uint32_t, uint32_t, const RenderCamera&, const RenderCamera&, const ShadowCasterVolume& volume,
                      float) override {
    benchmark::DoNotOptimize(volume.Planes().planeCount);
  }
  RenderCamera camera;
};

void RunCascadeUpdate(benchmark::State& state, uint32_t mode, uint32_t method) {
  Host host;
  host.camera.transform.translation = oVector4(3.0f, 2.0f, 1.0f, 1.0f);
  host.camera.LookAt(oVector4(3.5f, 1.8f, 10.0f, 1.0f));
  LightParamObject light;
  light.direction = oVector4(0.3f, -1.0f, 0.2f, 0.0f);
  light.atlasLayout.kind = 0;
  light.cascadeModes[0] = mode;
  // Declared after host and light, whose addresses it is given, so it is destroyed before either
  // of them.
  DirectionalShadowRenderer renderer(&host);
  renderer.cullingVolumeMethod = method;
  renderer.AddAtlas(&light, nullptr);
  for (auto _ : state) {
    // Camera and light stay the same between iterations, so each one repeats the update of cascade
    // 0 on equal input.
    renderer.UpdateCascades(0);
    benchmark::DoNotOptimize(light.rowsU[0]);
  }
}

// The last two arguments are the cascade mode and the culling volume method; each of the other two
// runs changes just one of them from this one.
void BM_CascadeStableOpen(benchmark::State& state) { RunCascadeUpdate(state, 0, 1); }
void BM_CascadeStableClosed(benchmark::State& state) { RunCascadeUpdate(state, 0, 0); }
void BM_CascadeSearchOpen(benchmark::State& state) { RunCascadeUpdate(state, 1, 1); }
BENCHMARK(BM_CascadeStableOpen);
BENCHMARK(BM_CascadeStableClosed);
BENCHMARK(BM_CascadeSearchOpen);

}  // namespace
