// One frame of the second-format model renderer through the fragment
// render manager on the recording device: 200 stand-in hulls, half at
// level 0 and half at level 1, each posed by a pose source of its own
// (palettes, CPU skinning of the gear, the pennant's cloth, collect, sort
// and the device draws). Run by hand; the goal is a frame of at most 2 ms.
// The device's call texts are off while it is timed.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/models/model2_instance.h"
#include "engine/models/model2_renderer.h"
#include "platform/d3d11/sd3d_recorder.h"
#include "tools/modelview/model_view.h"

namespace {

void BM_ModelRendererFrame200Hulls(benchmark::State& state) {
  ModelViewScene scene;
  ModelViewOptions options;
  options.overlay = STANDIN_MODELS_DATA "/StandInModels.ovl";
  options.effects = STANDIN_EFFECTS_ARCHIVE;
  std::string error;
  if (!scene.Open(options, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  constexpr uint32_t kHulls = 200;
  std::vector<std::unique_ptr<omModel2Instance>> hulls;
  for (uint32_t i = 0; i < kHulls; ++i) {
    omAnimPoseSource* pose = scene.MakeGearPose();
    ModelViewScene::SetGear(pose, 0.5f, 0.5f, 1);
    hulls.push_back(std::make_unique<omModel2Instance>(scene.Models(), scene.Hull(), pose, 0));
    hulls.back()->materials = scene.HullMaterials();
    hulls.back()->liveWorld[12] = 14.0f * static_cast<float>(i % 20);
    hulls.back()->liveWorld[14] = 14.0f * static_cast<float>(i / 20);
  }
  scene.SetSubmission([&](FragmentScene* sc) {
    Model2ViewContext* view = scene.Models()->View(sc);
    if (view == nullptr) return;
    for (uint32_t i = 0; i < kHulls; ++i) hulls[i]->Submit(view, i % 2);
  });
  scene.Frame();  // the first frame makes the buffers
  // The device keeps its counters and checks but writes no call texts (the
  // text log alone grows by some 10,000 entries a frame).
  scene.Recorder().SetCountersOnly(true);
  for (auto _ : state) {
    scene.Frame();
    scene.Models()->simulationAccumulator += 1.0f / 60.0f;
  }
  state.SetItemsProcessed(state.iterations() * kHulls);
  hulls.clear();
}
BENCHMARK(BM_ModelRendererFrame200Hulls)->Unit(benchmark::kMicrosecond);

}  // namespace
