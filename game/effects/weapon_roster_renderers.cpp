#include "game/effects/weapon_roster_renderers.h"

#include <algorithm>

#include "engine/renderer/fragment_renderer.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_layer.h"

// The trails' part in the manager's frames. Preparing and ending run on
// the thread that drives the frame; the layer draws may run on the pass
// recorder's workers, so they take the renderer's draw lock.
class TrailsRosterRenderer::Drawer final : public FragmentRenderer {
 public:
  Drawer(oFragmentRenderManager* renderManager, TrailsRosterRenderer& owner)
      : FragmentRenderer(renderManager), owner_(owner) {}

  void BeginSubmission() override { owner_.trails_.ClearSubmissions(); }
  void EndSubmission() override {}
  void ReleaseFrameItems() override {}
  bool Initialise() override { return true; }
  void BeginFrame(o3dDevice*, o3dDeviceContext*) override {
    owner_.draws_ = 0;
    owner_.trails_.PrepareFrame();
  }
  uint32_t PrepareItems(FragmentScene* scene, PassKind* passKind) override {
    const TrailScene* trails = owner_.Find(scene);
    const TrailFragmentRenderer::SceneHandler* handler = trails != nullptr ? owner_.trails_.Handler(trails) : nullptr;
    if (handler == nullptr || handler->batches.empty() || passKind == nullptr || kLayer >= passKind->layerCapacity) {
      return 0;
    }
    const RenderLayer* layer = passKind->layers[kLayer];
    return layer != nullptr ? layer->mask : 0;
  }
  void BeginView(FragmentScene*, PassKind*, o3dDevice*) override {}
  void DrawLayer(FragmentScene* scene, PassKind* passKind, RenderLayer* layer, uint32_t, RenderContext*) override {
    if (layer == nullptr || passKind == nullptr || layer->index != kLayer) return;
    TrailScene* trails = owner_.Find(scene);
    if (trails == nullptr) return;
    const std::lock_guard<std::mutex> lock(owner_.drawLock_);
    owner_.draws_ += static_cast<uint32_t>(owner_.trails_.DrawPass(trails, kLayer, passKind->slot, ~0u).size());
  }
  void EndFrame() override {
    owner_.trails_.EndFrame();
    owner_.drawsLastFrame_ = owner_.draws_.load();
    ++owner_.frames_;
  }
  bool DrawOnWorkers() override { return true; }
  void OnSceneRemoved(FragmentScene* scene) override { owner_.DropScene(scene); }

 private:
  TrailsRosterRenderer& owner_;
};

TrailsRosterRenderer::TrailsRosterRenderer(oFragmentRenderManager* manager) {
  if (manager != nullptr) drawer_ = std::make_unique<Drawer>(manager, *this);
}

TrailsRosterRenderer::~TrailsRosterRenderer() {
  drawer_.reset();
  for (SceneEntry& entry : scenes_) trails_.DestroySceneHandler(entry.trails.get());
}

RosterRenderer* TrailsRosterRenderer::Make(const RosterContext& context) {
  return new TrailsRosterRenderer(context.manager);
}

TrailScene* TrailsRosterRenderer::Find(const FragmentScene* scene) const {
  for (const SceneEntry& entry : scenes_) {
    if (entry.scene == scene) return entry.trails.get();
  }
  return nullptr;
}

TrailScene* TrailsRosterRenderer::SceneFor(FragmentScene* scene) {
  // A renderer without an entry in the manager's table is never called: its
  // submissions would never be drawn nor cleared.
  if (scene == nullptr || drawer_ == nullptr || drawer_->slot < 0) return nullptr;
  if (TrailScene* known = Find(scene)) return known;
  scenes_.push_back(SceneEntry{scene, std::make_unique<TrailScene>()});
  TrailScene* made = scenes_.back().trails.get();
  trails_.CreateSceneHandler(made);
  return made;
}

bool TrailsRosterRenderer::AcceptsScene(const FragmentScene& scene) {
  return scene.enabled != 0 && (scene.flags & FragmentScene::kFarLayer) == 0;
}

void TrailsRosterRenderer::DropScene(FragmentScene* scene) {
  for (size_t i = 0; i < scenes_.size(); ++i) {
    if (scenes_[i].scene != scene) continue;
    trails_.DestroySceneHandler(scenes_[i].trails.get());
    scenes_.erase(scenes_.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

RosterRenderer* BeamsRosterRenderer::Make(const RosterContext&) { return new BeamsRosterRenderer(); }

uint32_t BeamsRosterRenderer::Initialise() {
  ready_ = beams_->CreateResources() == 1;
  return ready_ ? kGoOn : kTryLater;
}

RosterRenderer* ProjectilesRosterRenderer::Make(const RosterContext& context) {
  return new ProjectilesRosterRenderer(context.resourceContext);
}

namespace WeaponRoster {

void Register(bool on) {
  RendererRoster::SetFactory(TrailsRosterRenderer::kPosition, on ? &TrailsRosterRenderer::Make : nullptr);
  RendererRoster::SetFactory(BeamsRosterRenderer::kPosition, on ? &BeamsRosterRenderer::Make : nullptr);
  RendererRoster::SetFactory(ProjectilesRosterRenderer::kPosition, on ? &ProjectilesRosterRenderer::Make : nullptr);
}

}  // namespace WeaponRoster
