// A manager on the recording device with the stand-in effect archive, a
// host that records layer hooks and scene callbacks, and a renderer that
// records what the frame asks of it: the fixture of the view, lighting and
// item renderer tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_renderer.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_layer.h"
#include "engine/renderer/render_pipeline.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/platform/thread.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"
#include "tests/core/o3dx/o3dx_fixture.h"

namespace view_test {

class RecordingHost : public FragmentRenderHost {
 public:
  void OnLayerBegin(RenderLayer* layer) override {
    if (onLayerBegin) onLayerBegin(layer);
    log.push_back("layer-begin " + std::to_string(layer->index));
  }
  void OnLayerDrawn(RenderLayer* layer) override { log.push_back("layer-drawn " + std::to_string(layer->index)); }
  void SceneCallback(FragmentScene* scene) override {
    submitted.push_back(scene);
    if (onScene) onScene(scene);
  }
  std::vector<std::string> log;
  std::vector<FragmentScene*> submitted;
  std::function<void(RenderLayer*)> onLayerBegin;
  std::function<void(FragmentScene*)> onScene;
};

// Records its frame calls into the host's log.
class LoggingRenderer : public FragmentRenderer {
 public:
  LoggingRenderer(oFragmentRenderManager* owner, std::vector<std::string>* out) : FragmentRenderer(owner), log(out) {}
  void BeginSubmission() override {}
  void EndSubmission() override {}
  void ReleaseFrameItems() override {}
  bool Initialise() override { return true; }
  uint32_t PrepareItems(FragmentScene*, PassKind*) override {
    log->push_back("prepare");
    return mask;
  }
  void BeginView(FragmentScene*, PassKind*, o3dDevice*) override { log->push_back("begin-view"); }
  void DrawLayer(FragmentScene*, PassKind*, RenderLayer* layer, uint32_t, RenderContext*) override {
    log->push_back("draw " + std::to_string(layer->index));
  }
  void EndView(FragmentScene*, PassKind*) override { log->push_back("end-view"); }
  bool DrawOnWorkers() override { return false; }

  std::vector<std::string>* log;
  uint32_t mask = 0xFFFFFFFFu;
};

class ViewTest : public o3dx_test::EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(ThreadRegistry::RegisterCurrent(-1));
    oStringA name;
    NormalisePath(name, oStringA(STANDIN_EFFECTS_ARCHIVE));
    archive = name.Text();
    manager = std::make_unique<oFragmentRenderManager>(&host, device, effects, archive.c_str(), 7, 24, 0x8000);
    pipeline = manager->Pipelines()[0];
  }
  void TearDown() override {
    Teardown();
    manager.reset();
    oSymbolTable::ReleaseGlobal();
    oFileSystem::ShutDown();
    EffectTest::TearDown();
  }
  // Tests release their views, layers and renderers here, before the manager.
  virtual void Teardown() {
    layers.clear();
    kinds.clear();
  }
  // A pass kind at the next slot with `count` layers at indices 0..count-1
  // (value 1, not depth sorted) in a table of `capacity`.
  PassKind* Kind(uint32_t capacity, uint32_t count, uint32_t kindValue = 1, const char* name = "Main") {
    static const char* const kTechniques[] = {"Main"};
    kinds.push_back(
        std::make_unique<PassKind>(manager.get(), name, manager->passKindCount, capacity, kindValue, kTechniques, 1));
    PassKind* kind = kinds.back().get();
    for (uint32_t i = 0; i < count; ++i) {
      layers.push_back(std::make_unique<RenderLayer>(kind, "layer", i, 1, false));
    }
    return kind;
  }
  void Frame() {
    manager->SubmitScenes(false);
    manager->RenderFrame(true);
  }

  std::string archive;
  RecordingHost host;
  std::unique_ptr<oFragmentRenderManager> manager;
  RenderPipeline* pipeline = nullptr;
  std::vector<std::unique_ptr<PassKind>> kinds;
  std::vector<std::unique_ptr<RenderLayer>> layers;
};

}  // namespace view_test
