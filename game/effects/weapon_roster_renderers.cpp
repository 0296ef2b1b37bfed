/*
 * Joins the trail, beam and projectile renderers to the render manager's frames. Each outer class
 * owns a nested FragmentRenderer that receives the manager's calls and passes them on, together
 * with a table holding one data object per FragmentScene. Game code gets such an object from
 * SceneFor or PolySceneFor, which make it on first use and return null when the nested renderer
 * has no slot. In a frame, BeginFrame zeroes the counters, PrepareItems answers with a layer mask
 * or 0, DrawLayer draws and counts, and EndFrame publishes the counts. A removed scene must leave
 * its table through DropScene, because the tables are keyed by the scene's address.
 */
#include "game/effects/weapon_roster_renderers.h"

#include <algorithm>
#include <cstring>

#include "engine/renderer/effect_library.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_renderer.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/material_instance.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_layer.h"
#include "src/core/o3dx/o3dx_effect_system.h"

// The trails' part in the manager's frames. Preparing and ending run on
// the thread that drives the frame; the layer draws may run on the pass
// recorder's workers, so they take the renderer's draw lock.
class TrailsRosterRenderer::Drawer final : public FragmentRenderer {
 public:
  Drawer(oFragmentRenderManager* renderManager, TrailsRosterRenderer& owner)
      : FragmentRenderer(renderManager), owner_(owner) {}

  // The poly trail renderer exists only after Initialise, so it is tested here and at its other
  // uses; trails_ is a plain member and needs no test.
  void BeginSubmission() override {
    owner_.trails_.ClearSubmissions();
    if (owner_.polyTrails_ != nullptr) owner_.polyTrails_->BeginFrame();
  }
  void EndSubmission() override {}
  void ReleaseFrameItems() override {}
  bool Initialise() override { return true; }
  // The counters restart here because DrawLayer only adds to them. Trails are prepared by one call
  // covering the whole renderer, poly trails scene by scene.
  void BeginFrame(o3dDevice*, o3dDeviceContext*) override {
    owner_.draws_ = 0;
    owner_.polyDraws_ = 0;
    owner_.trails_.PrepareFrame();
    if (owner_.polyTrails_ == nullptr) return;
    for (SceneEntry& entry : owner_.scenes_) {
      if (entry.polyTrails != nullptr) owner_.polyTrails_->RunViewJobs(entry.polyTrails.get());
    }
  }
  // Answers with the layer's mask when the scene has at least one trail batch or one poly trail
  // material, otherwise 0. For example, an empty batch list with one material still gives the
  // mask. The capacity test must come before layers[kLayer] is read: with a capacity equal to
  // kLayer, that index would already be past the end.
  uint32_t PrepareItems(FragmentScene* scene, PassKind* passKind) override {
    const SceneEntry* entry = owner_.Find(scene);
    if (entry == nullptr || passKind == nullptr || kLayer >= passKind->layerCapacity) return 0;
    const TrailFragmentRenderer::SceneHandler* handler =
        entry->trails != nullptr ? owner_.trails_.Handler(entry->trails.get()) : nullptr;
    const PolyTrailSceneData* poly = entry->polyTrails != nullptr && owner_.polyTrails_ != nullptr
                                         ? owner_.polyTrails_->SceneData(entry->polyTrails.get())
                                         : nullptr;
    const bool trails = handler != nullptr && !handler->batches.empty();
    const bool polyTrails = poly != nullptr && !poly->materials.empty();
    if (!trails && !polyTrails) return 0;
    const RenderLayer* layer = passKind->layers[kLayer];
    return layer != nullptr ? layer->mask : 0;
  }
  void BeginView(FragmentScene*, PassKind*, o3dDevice*) override {}
  void DrawLayer(FragmentScene* scene, PassKind* passKind, RenderLayer* layer, uint32_t, RenderContext*) override {
    if (layer == nullptr || passKind == nullptr || layer->index != kLayer) return;
    const SceneEntry* entry = owner_.Find(scene);
    if (entry == nullptr) return;
    // Taken only after the layer and scene tests, so a worker handling some other layer returns
    // without waiting. It covers both kinds of trail, since either renderer may be asked to draw
    // by several workers at once.
    const std::lock_guard<std::mutex> lock(owner_.drawLock_);
    if (entry->trails != nullptr) {
      owner_.draws_ +=
          static_cast<uint32_t>(owner_.trails_.DrawPass(entry->trails.get(), kLayer, passKind->slot, ~0u).size());
    }
    if (entry->polyTrails != nullptr && owner_.polyTrails_ != nullptr) {
      owner_.polyDraws_ += static_cast<uint32_t>(owner_.polyTrails_->Draw(entry->polyTrails.get()).size());
    }
  }
  // The finished totals are copied out so that readers of the last-frame values don't see the next
  // frame's counters while they are still climbing.
  void EndFrame() override {
    owner_.trails_.EndFrame();
    owner_.drawsLastFrame_ = owner_.draws_.load();
    owner_.polyDrawsLastFrame_ = owner_.polyDraws_.load();
    ++owner_.frames_;
  }
  bool DrawOnWorkers() override { return true; }
  void OnSceneRemoved(FragmentScene* scene) override { owner_.DropScene(scene); }

 private:
  TrailsRosterRenderer& owner_;
};

// Without a manager there is no drawer, and Entry then refuses every scene; the object can still
// be constructed and destroyed.
TrailsRosterRenderer::TrailsRosterRenderer(oFragmentRenderManager* manager) : manager_(manager) {
  if (manager != nullptr) drawer_ = std::make_unique<Drawer>(manager, *this);
}

// The order matters. The drawer goes first because its callbacks reach into this object. Scene
// handlers are destroyed while scenes_ still owns the scenes they were made for. The poly trail
// renderer goes before the effect library, since its material was found there.
TrailsRosterRenderer::~TrailsRosterRenderer() {
  drawer_.reset();
  for (SceneEntry& entry : scenes_) {
    trails_.DestroySceneHandler(entry.trails.get());
    if (polyTrails_ != nullptr) polyTrails_->DestroySceneData(entry.polyTrails.get());
  }
  polyTrails_.reset();
  if (effects_ != nullptr) effects_->Release();
}

RosterRenderer* TrailsRosterRenderer::Make(const RosterContext& context) {
  return new TrailsRosterRenderer(context.manager);
}

// A repeated call returns at once, so the library and renderer are made only once. The material
// stays null when there is no manager, no effect system or the archive doesn't load; the renderer
// is still made with it and the answer is still kGoOn. A library that failed to load is kept and
// released by the destructor.
uint32_t TrailsRosterRenderer::Initialise() {
  if (polyTrails_ != nullptr) return kGoOn;
  PolyTrailMaterial material = nullptr;
  if (manager_ != nullptr && manager_->effectSystem != nullptr) {
    effects_ = new EffectLibrary(manager_->effectSystem);
    if (effects_->Load(o3dxEffectSystem::kArchivePath)) material = effects_->Find(kPolyTrailEffect);
  }
  polyTrails_ = std::make_unique<PolyTrailFragmentRenderer>(kLayer, material);
  return kGoOn;
}

// Finds the scene's entry or makes one. The returned pointer is good only until scenes_ next grows
// or shrinks, so callers use it at once and don't store it. The trail scenes sit behind
// unique_ptr, so their own addresses survive when the vector moves its entries.
TrailsRosterRenderer::SceneEntry* TrailsRosterRenderer::Entry(FragmentScene* scene) {
  // A renderer without an entry in the manager's table is never called: its
  // submissions would never be drawn nor cleared.
  if (scene == nullptr || drawer_ == nullptr || drawer_->slot < 0) return nullptr;
  for (SceneEntry& entry : scenes_) {
    if (entry.scene == scene) return &entry;
  }
  scenes_.push_back(SceneEntry{scene, std::make_unique<TrailScene>(), std::make_unique<PolyTrailScene>()});
  SceneEntry& made = scenes_.back();
  trails_.CreateSceneHandler(made.trails.get());
  return &made;
}

// Unlike Entry this never adds anything, so the frame callbacks can ask about scenes that have no
// trails without growing the table.
const TrailsRosterRenderer::SceneEntry* TrailsRosterRenderer::Find(const FragmentScene* scene) const {
  for (const SceneEntry& entry : scenes_) {
    if (entry.scene == scene) return &entry;
  }
  return nullptr;
}

// The table keeps ownership: the pointer stays valid until DropScene removes this scene or the
// renderer is destroyed.
TrailScene* TrailsRosterRenderer::SceneFor(FragmentScene* scene) {
  SceneEntry* entry = Entry(scene);
  return entry != nullptr ? entry->trails.get() : nullptr;
}

PolyTrailScene* TrailsRosterRenderer::PolySceneFor(FragmentScene* scene) {
  SceneEntry* entry = Entry(scene);
  return entry != nullptr ? entry->polyTrails.get() : nullptr;
}

// True only for an enabled scene whose kFarLayer flag is clear; other flag bits don't matter.
// SceneFor and PolySceneFor don't make this test themselves, so a caller that needs it must ask
// first.
bool TrailsRosterRenderer::AcceptsScene(const FragmentScene& scene) {
  return scene.enabled != 0 && (scene.flags & FragmentScene::kFarLayer) == 0;
}

// The handler and scene data are destroyed before erase, because erase frees the scenes they refer
// to. Entry keeps at most one entry per scene, so the search can stop at the first match. A stale
// entry would be found again if a later scene were allocated at the same address.
void TrailsRosterRenderer::DropScene(FragmentScene* scene) {
  for (size_t i = 0; i < scenes_.size(); ++i) {
    if (scenes_[i].scene != scene) continue;
    trails_.DestroySceneHandler(scenes_[i].trails.get());
    if (polyTrails_ != nullptr) polyTrails_->DestroySceneData(scenes_[i].polyTrails.get());
    scenes_.erase(scenes_.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

// The beams' part in the manager's frames. The renderer draws on the
// frame's thread, so a pass's draws never overlap.
class BeamsRosterRenderer::Frames final : public FragmentRenderer {
 public:
  Frames(oFragmentRenderManager* renderManager, BeamsRosterRenderer& owner)
      : FragmentRenderer(renderManager), owner_(owner) {}
  // EndFrame makes the same call, so EndPass runs both before new submissions arrive and after the
  // frame's draws.
  void BeginSubmission() override { owner_.beams_->EndPass(); }
  void EndSubmission() override {}
  void ReleaseFrameItems() override {}
  bool Initialise() override { return true; }
  void BeginFrame(o3dDevice*, o3dDeviceContext*) override {
    owner_.draws_ = 0;
    owner_.instances_ = 0;
  }
  uint32_t PrepareItems(FragmentScene* scene, PassKind* passKind) override {
    return owner_.PrepareScene(scene, passKind);
  }
  void BeginView(FragmentScene*, PassKind*, o3dDevice*) override {}
  void DrawLayer(FragmentScene* scene, PassKind*, RenderLayer* layer, uint32_t, RenderContext*) override {
    owner_.DrawScene(scene, layer);
  }
  void EndFrame() override {
    owner_.beams_->EndPass();
    owner_.drawsLastFrame_ = owner_.draws_.load();
    owner_.instancesLastFrame_ = owner_.instances_.load();
  }
  bool DrawOnWorkers() override { return false; }
  void OnSceneRemoved(FragmentScene* scene) override { owner_.DropScene(scene); }

 private:
  BeamsRosterRenderer& owner_;
};

BeamsRosterRenderer::BeamsRosterRenderer(oFragmentRenderManager* manager) {
  if (manager != nullptr) frames_ = std::make_unique<Frames>(manager, *this);
}

// The frame callbacks are removed first; then pass data is destroyed for each scene while both
// beams_ and the scene objects still exist.
BeamsRosterRenderer::~BeamsRosterRenderer() {
  frames_.reset();
  scenes_.ForEach([this](BeamScene* beams) { beams_->DestroyPassData(beams); });
}

RosterRenderer* BeamsRosterRenderer::Make(const RosterContext& context) {
  return new BeamsRosterRenderer(context.manager);
}

// Any result other than 1 from CreateResources leaves ready_ false and answers kTryLater, so this
// may be called again; each call sets ready_ afresh.
uint32_t BeamsRosterRenderer::Initialise() {
  ready_ = beams_->CreateResources() == 1;
  return ready_ ? kGoOn : kTryLater;
}

// Pass data is created for the object before the table takes it over. Moving the unique_ptr
// doesn't move the BeamScene, so the address given to CreatePassData remains the one that
// DropScene later hands to DestroyPassData.
BeamScene* BeamsRosterRenderer::SceneFor(FragmentScene* scene) {
  // A renderer without an entry in the manager's table is never called: its
  // submissions would never be drawn nor emptied.
  if (scene == nullptr || frames_ == nullptr || frames_->slot < 0) return nullptr;
  if (BeamScene* known = scenes_.Find(scene)) return known;
  auto made = std::make_unique<BeamScene>();
  beams_->CreatePassData(made.get());
  return scenes_.Add(scene, std::move(made));
}

// Fills the beam scene from the render scene, then updates and prepares it; the fields must be
// written before UpdatePass and PreparePass read them. Since SceneFor refuses a null scene, one
// found in the table can be dereferenced here.
uint32_t BeamsRosterRenderer::PrepareScene(FragmentScene* scene, const PassKind* passKind) {
  BeamScene* beams = scenes_.Find(scene);
  if (beams == nullptr || passKind == nullptr || kLayer >= passKind->layerCapacity) return 0;
  const RenderLayer* layer = passKind->layers[kLayer];
  if (layer == nullptr) return 0;
  beams->enabled = scene->enabled != 0;
  beams->passBit = passKind->slot;
  // Without a main camera the position and matrix keep their previous values. The copy's length is
  // taken from the destination, so its array and the camera's matrix must keep the same size and
  // layout.
  if (RenderCamera* camera = scene->mainCamera) {
    for (int k = 0; k < 3; ++k) beams->camera[k] = camera->transform.translation.Lane(k);
    std::memcpy(beams->viewProjection, &camera->GetViewProjection(), sizeof(beams->viewProjection));
  }
  beams_->UpdatePass(beams);
  return beams_->PreparePass(beams) != 0 ? layer->mask : 0;
}

// Draws only on the layer whose index is kLayer and returns an empty list otherwise. Two draws
// holding 3 and 5 instances add 2 to draws_ and 8 to instances_. The frame callback ignores the
// returned list.
std::vector<BeamDraw> BeamsRosterRenderer::DrawScene(FragmentScene* scene, const RenderLayer* layer) {
  BeamScene* beams = scenes_.Find(scene);
  if (beams == nullptr || layer == nullptr || layer->index != kLayer) return {};
  std::vector<BeamDraw> draws = beams_->DrawPass(beams, layer->index);
  uint32_t instances = 0;
  for (const BeamDraw& draw : draws) instances += static_cast<uint32_t>(draw.instances.size());
  draws_ += static_cast<uint32_t>(draws.size());
  instances_ += instances;
  return draws;
}

// Take removes the scene from the table and hands over ownership, so the BeamScene lives until the
// end of this statement and is still valid in DestroyPassData. An unknown scene does nothing.
void BeamsRosterRenderer::DropScene(FragmentScene* scene) {
  if (std::unique_ptr<BeamScene> beams = scenes_.Take(scene)) beams_->DestroyPassData(beams.get());
}

// The projectile renderer's part in the manager's frames: its frame start
// (the types' materials), the scenes' passes and the frame's counts. The
// renderer draws on the frame's thread, so a pass's draws never overlap.
class ProjectilesRosterRenderer::FrameStart final : public FragmentRenderer {
 public:
  FrameStart(oFragmentRenderManager* renderManager, ProjectilesRosterRenderer& owner)
      : FragmentRenderer(renderManager), owner_(owner) {}
  void BeginSubmission() override { owner_.ClearSubmissions(); }
  void EndSubmission() override {}
  void ReleaseFrameItems() override {}
  bool Initialise() override { return true; }
  // Materials are prepared once per frame here, not once per scene or pass.
  void BeginFrame(o3dDevice*, o3dDeviceContext*) override {
    owner_.draws_ = 0;
    owner_.instances_ = 0;
    owner_.projectiles_->PrepareMaterials();
  }
  uint32_t PrepareItems(FragmentScene* scene, PassKind* passKind) override {
    return owner_.PrepareScene(scene, passKind);
  }
  void BeginView(FragmentScene*, PassKind*, o3dDevice*) override {}
  void DrawLayer(FragmentScene* scene, PassKind*, RenderLayer* layer, uint32_t, RenderContext* context) override {
    owner_.DrawScene(scene, layer, context);
  }
  void EndFrame() override {
    owner_.drawsLastFrame_ = owner_.draws_.load();
    owner_.instancesLastFrame_ = owner_.instances_.load();
  }
  bool DrawOnWorkers() override { return false; }
  void OnSceneRemoved(FragmentScene* scene) override { owner_.DropScene(scene); }

 private:
  ProjectilesRosterRenderer& owner_;
};

// The resource arrives as an untyped pointer and is cast without a check, so it must really point
// to a ResourceObject. The renderer keeps working with the address of materials_, which therefore
// has to live in the same object. A null manager gives a null device and effect system, and no
// frame callbacks.
ProjectilesRosterRenderer::ProjectilesRosterRenderer(const void* resource, oFragmentRenderManager* manager)
    : materials_(manager, static_cast<ResourceObject*>(const_cast<void*>(resource))),
      projectiles_(std::make_unique<ProjectileRenderer>(kLayer, &materials_, resource,
                                                        manager != nullptr ? manager->Device() : nullptr,
                                                        manager != nullptr ? manager->effectSystem : nullptr)) {
  if (manager != nullptr) frameStart_ = std::make_unique<FrameStart>(manager, *this);
}

ProjectilesRosterRenderer::~ProjectilesRosterRenderer() {
  frameStart_.reset();
  scenes_.ForEach([this](ProjectileScene* projectiles) { projectiles_->DestroyPassData(projectiles); });
}

// A negative slot means the manager's table has no entry for the frame part; then SceneFor hands
// out no scenes.
bool ProjectilesRosterRenderer::TakesPartInFrames() const { return frameStart_ != nullptr && frameStart_->slot >= 0; }

// The layer is set before CreatePassData, so the pass data is created for a scene that already
// knows its layer.
ProjectileScene* ProjectilesRosterRenderer::SceneFor(FragmentScene* scene) {
  if (scene == nullptr || !TakesPartInFrames()) return nullptr;
  if (ProjectileScene* known = scenes_.Find(scene)) return known;
  auto made = std::make_unique<ProjectileScene>();
  made->layer = kLayer;
  projectiles_->CreatePassData(made.get());
  return scenes_.Add(scene, std::move(made));
}

// Unlike the beams' version this leaves the camera alone; DrawScene copies it just before drawing.
// The mask is returned only when PreparePass reports something other than 0.
uint32_t ProjectilesRosterRenderer::PrepareScene(FragmentScene* scene, const PassKind* passKind) {
  ProjectileScene* projectiles = scenes_.Find(scene);
  if (projectiles == nullptr || passKind == nullptr || kLayer >= passKind->layerCapacity) return 0;
  const RenderLayer* layer = passKind->layers[kLayer];
  if (layer == nullptr) return 0;
  projectiles->passBit = passKind->slot;
  if (projectiles_->PreparePass(projectiles) == 0) return 0;
  return layer->mask;
}

std::vector<ProjectileDraw> ProjectilesRosterRenderer::DrawScene(FragmentScene* scene, const RenderLayer* layer,
                                                                 RenderContext* context) {
  ProjectileScene* projectiles = scenes_.Find(scene);
  if (projectiles == nullptr || layer == nullptr || layer->index != kLayer) return {};
  if (RenderCamera* camera = scene->mainCamera) {
    // The muzzle effect's camera: the scene camera's rows and its
    // view-projection brought up to date.
    projectiles->camera = camera->transform;
    std::memcpy(projectiles->viewProjection, &camera->GetViewProjection(), sizeof(projectiles->viewProjection));
  }
  // Every pass kind of a scene has a layer at the projectiles' index; a
  // streak is drawn only in the one its material's variant belongs to, so
  // a shot is drawn once per scene, not once per pass.
  std::vector<ProjectileDraw> draws = projectiles_->DrawPass(projectiles, layer->index, context, layer);
  // Muzzle draws count as draws but not as instances: a streak draw of 4 instances plus one muzzle
  // draw adds 2 to draws_ and 4 to instances_.
  uint32_t instances = 0;
  for (const ProjectileDraw& draw : draws) {
    if (!draw.muzzle) instances += draw.instances;
  }
  draws_ += static_cast<uint32_t>(draws.size());
  instances_ += instances;
  return draws;
}

void ProjectilesRosterRenderer::DropScene(FragmentScene* scene) {
  if (std::unique_ptr<ProjectileScene> projectiles = scenes_.Take(scene)) {
    projectiles_->DestroyPassData(projectiles.get());
  }
}

// The context's resource goes straight to the constructor's cast, so it must meet the requirement
// described there. The object is allocated with new and no pointer is kept here, so the caller
// takes ownership.
RosterRenderer* ProjectilesRosterRenderer::Make(const RosterContext& context) {
  return new ProjectilesRosterRenderer(context.resourceContext, context.manager);
}

namespace WeaponRoster {

// Switching off puts null at the same three positions. Only the factories are replaced; this
// function makes and destroys no renderer itself.
void Register(bool on) {
  RendererRoster::SetFactory(TrailsRosterRenderer::kPosition, on ? &TrailsRosterRenderer::Make : nullptr);
  RendererRoster::SetFactory(BeamsRosterRenderer::kPosition, on ? &BeamsRosterRenderer::Make : nullptr);
  RendererRoster::SetFactory(ProjectilesRosterRenderer::kPosition, on ? &ProjectilesRosterRenderer::Make : nullptr);
}

}  // namespace WeaponRoster
