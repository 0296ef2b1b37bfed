// Renderer core: a layer's merge, depth sort and walk of 100,000 fragments
// against std::stable_sort of {key, pointer} pairs with the same walk; one
// frame cycle with 24 idle renderers and four views; rebuilding a 50-node
// pipeline on the recording device (log in counters mode).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "benchmarks/support/standin_device.h"
#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_renderer.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/pipeline_thread_manager.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_layer.h"
#include "engine/renderer/render_pipeline.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/platform/thread.h"

namespace {

// Times three parts of the renderer core with renderers and nodes that do no drawing of their own,
// so that the measured cost is the machinery around them. LayerRig owns a fixed set of fragments
// with random sort keys, and both sorting benchmarks use it. Each fragment leads through a shared
// callback record to Step, which adds the key to a global sum, so both walks do the same work per
// fragment. The frame benchmark runs submit, begin, views and end in that order on one recorder,
// and the pipeline benchmark links its nodes once and times only repeated builds.
class Host : public FragmentRenderHost {
 public:
  void SceneCallback(FragmentScene*) override {}
};

// A renderer that draws nothing, or (when it owns the layer) whose fragment
// callback only steps to the next fragment.
class IdleRenderer : public FragmentRenderer {
 public:
  explicit IdleRenderer(oFragmentRenderManager* m) : FragmentRenderer(m) {}
  void BeginSubmission() override {}
  void EndSubmission() override {}
  void ReleaseFrameItems() override {}
  bool Initialise() override { return true; }
  // Returns what the rig stored: the layer's mask in LayerRig, but 0 in the frame cycle, where
  // nobody sets it.
  uint32_t PrepareItems(FragmentScene*, PassKind*) override { return mask; }
  void BeginView(FragmentScene*, PassKind*, o3dDevice*) override {}
  void DrawLayer(FragmentScene*, PassKind*, RenderLayer*, uint32_t, RenderContext*) override {}
  bool DrawOnWorkers() override { return false; }
  uint32_t mask = 0;
};

// Grows over all walks and is handed to DoNotOptimize so that they cannot be dropped. One walk
// adds at most 100,000 * 4,095 = 409,500,000, so 32 bits could overflow at the eleventh.
uint64_t gWalked = 0;

// Consumes one fragment per call and returns its successor, from which a list walk goes on. The
// pair benchmark ignores the result and passes null for the two unused arguments.
Fragment* Step(void*, Fragment* fragment, RenderContext*) {
  gWalked += fragment->sortKey;
  return fragment->next;
}

constexpr uint32_t kFragments = 100000;

struct LayerRig {
  LayerRig() {
    ThreadRegistry::RegisterCurrent(-1);
    // Manager, kind and layer are built in this order because each takes a raw pointer to the one
    // before. The members are declared in the same order, so they are destroyed in reverse.
    manager = std::make_unique<oFragmentRenderManager>(&host, nullptr, nullptr, nullptr, 7, 24, 0x8000);
    kind = std::make_unique<PassKind>(manager.get(), "Main", 0, 1, 1, nullptr, 0);
    layer = std::make_unique<RenderLayer>(kind.get(), "AlphaSort", 0, 2, true);
    renderer = std::make_unique<IdleRenderer>(manager.get());
    renderer->mask = layer->mask;
    storage.resize(kFragments);
    // The fixed seed gives both sorting benchmarks the same keys in each run.
    std::mt19937 random(5);
    for (Fragment& f : storage) {
      f = Fragment{};
      // Keys run from 0 to 4,095, so about 24 of the 100,000 fragments share each one and ties are
      // common.
      f.sortKey = random() % 4096;
      // Points into this rig, so the rig must stay where it was built.
      f.callback = &record;
    }
    // Set by hand, since the sorting benchmarks call DrawLayer without SubmitScenes or BeginFrame.
    manager->activeRendererFlags = layer->mask;
  }
  // The fragments as the preparation jobs leave them: one thread's list.
  void Fill() {
    // The same fragments are appended again each iteration, so the old lists must be dropped
    // first.
    layer->ResetLists();
    for (Fragment& f : storage) layer->Append(0, &f);
  }

  Host host;
  std::unique_ptr<oFragmentRenderManager> manager;
  std::unique_ptr<PassKind> kind;
  std::unique_ptr<RenderLayer> layer;
  std::unique_ptr<IdleRenderer> renderer;
  std::vector<Fragment> storage;
  FragmentCallbackRecord record{nullptr, &Step};
};

void BM_DrawLayerFragments(benchmark::State& state) {
  LayerRig rig;
  oFragmentPipelineThreadManager* recorder = rig.manager->Pipelines()[0]->ThreadManager();
  for (auto _ : state) {
    // Refilling is timed too, just as the pair version times rebuilding its array.
    rig.Fill();
    rig.manager->DrawLayer(rig.layer.get(), recorder);
  }
  benchmark::DoNotOptimize(gWalked);
  state.SetItemsProcessed(state.iterations() * kFragments);
}
BENCHMARK(BM_DrawLayerFragments)->Unit(benchmark::kMicrosecond);

void BM_StableSortPairsAndWalk(benchmark::State& state) {
  LayerRig rig;
  std::vector<std::pair<uint32_t, Fragment*>> pairs;
  // Reserved once; clear keeps the capacity, so refilling the pairs does not allocate inside the
  // loop.
  pairs.reserve(kFragments);
  for (auto _ : state) {
    pairs.clear();
    for (Fragment& f : rig.storage) pairs.emplace_back(f.sortKey, &f);
    // Compares keys only, so fragments with equal keys keep their storage order.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& p : pairs) p.second->callback->callback(nullptr, p.second, nullptr);
  }
  benchmark::DoNotOptimize(gWalked);
  state.SetItemsProcessed(state.iterations() * kFragments);
}
BENCHMARK(BM_StableSortPairsAndWalk)->Unit(benchmark::kMicrosecond);

void BM_FrameCycleOfIdleRenderers(benchmark::State& state) {
  ThreadRegistry::RegisterCurrent(-1);
  Host host;
  oFragmentRenderManager manager(&host, nullptr, nullptr, nullptr, 7, 24, 0x8000);
  PassKind kind(&manager, "Main", 0, 2, 1, nullptr, 0);
  RenderLayer opaque(&kind, "Opaque", 0, 1, false);
  RenderLayer alpha(&kind, "AlphaSort", 1, 2, true);
  std::vector<std::unique_ptr<IdleRenderer>> renderers;
  for (int i = 0; i < 24; ++i) renderers.push_back(std::make_unique<IdleRenderer>(&manager));
  RenderCamera camera;
  std::vector<std::unique_ptr<FragmentScene>> scenes;
  for (int i = 0; i < 4; ++i) {
    scenes.push_back(std::make_unique<FragmentScene>(&manager, manager.Pipelines()[0], &camera));
  }
  oFragmentPipelineThreadManager* recorder = manager.Pipelines()[0]->ThreadManager();
  for (auto _ : state) {
    manager.SubmitScenes(false);
    manager.BeginFrame();
    for (auto& scene : scenes) {
      manager.BeginView(scene.get(), &kind, recorder);
      manager.DrawLayer(&opaque, recorder);
      manager.DrawLayer(&alpha, recorder);
      manager.EndView();
    }
    manager.EndFrame();
  }
}
BENCHMARK(BM_FrameCycleOfIdleRenderers)->Unit(benchmark::kMicrosecond);

class BenchNode : public RenderNode {
 public:
  using RenderNode::RenderNode;
  void Render(oFragmentPipelineThreadManager*) override {}
};

void BM_RebuildFiftyNodePipeline(benchmark::State& state) {
  standin_device::StandInDevice standIn;
  o3dDevice* device = standIn.device;
  {
    RenderPipeline pipeline(nullptr, device);
    std::vector<std::unique_ptr<BenchNode>> nodes;
    // A chain of passes, every fifth one sampled by the next and every
    // tenth handing its targets over.
    for (int i = 0; i < 50; ++i) {
      nodes.push_back(std::make_unique<BenchNode>(&pipeline));
      BenchNode* n = nodes.back().get();
      n->SetTargetSize(i % 3 == 0 ? 640 : 320, i % 3 == 0 ? 480 : 240, o3dFormat_R8G8B8A8un_In32, 0);
      n->AddInputPort();
      if (i == 0) continue;
      BenchNode* previous = nodes[i - 1].get();
      // Tested before the i % 10 case. Of the 49 links, 9 go here (5, 10 to 45), 5 to the next
      // branch (1, 11, 21, 31, 41) and 35 to the last.
      if (i % 5 == 0) {
        pipeline.Link(previous, 1, n, 2);
      } else if (i % 10 == 1) {
        // Takes over the previous node's size before port 1 is linked to port 1. Node 1 changes
        // from 320x240 to node 0's 640x480.
        n->SetTargetSize(previous->configured.width, previous->configured.height, o3dFormat_R8G8B8A8un_In32, 0);
        pipeline.Link(previous, 1, n, 1);
      } else {
        pipeline.AddNodeInput(previous, n);
      }
    }
    pipeline.SetRoot(nodes.back().get(), nullptr);
    for (auto _ : state) {
      if (!pipeline.Build()) state.SkipWithError("the pipeline did not build");
    }
    nodes.clear();
  }
}
BENCHMARK(BM_RebuildFiftyNodePipeline)->Unit(benchmark::kMicrosecond);

}  // namespace
