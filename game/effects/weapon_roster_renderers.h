// The render pipeline's places of the weapon visuals and trails: roster
// position 9 holds the trail fragment renderer, 13 the beam renderer and
// 14 the projectile renderer, each made by its factory when the pipeline is
// built and ready once its resources exist.
//
// The beam renderer finds its textures in its items' data (the position's
// ItemDataBeamTextures), the projectile renderer its types' materials in
// the resource context the build hands over (FragmentProjectileMaterials
// over the fragment render manager), asked at each of the manager's frame
// begins.
//
// Threads: the RunLoop thread (the roster's polls and the frame).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/graphics/renderer_roster.h"
#include "game/effects/beam_renderer.h"
#include "game/effects/poly_trail_fragment_renderer.h"
#include "game/effects/projectile_renderer.h"
#include "game/effects/trail_fragment_renderer.h"

class EffectLibrary;
class FragmentScene;
class RenderLayer;
class PassKind;
class RenderContext;
class oFragmentRenderManager;

// The position also holds the poly trail fragment renderer, made at the
// roster's initialisation with the "PolyTrail" effect of the effects
// archive as its material (none without a manager or that effect: its
// trails are then kept but not drawn).
//
// With a fragment render manager the trails take part in its frames: the
// submissions and poly trail registrations of the previous frame go when
// the scenes are submitted, the trails are prepared (and the poly trails'
// view jobs run) when the frame begins, each scene's batches are drawn
// (recorded) in the trails' layer, and the frame ends with the manager's.
// Each fragment scene gets its trail scene and poly trail scene at the
// first ask; they go with the scene. Without a manager, or when the manager
// has no free renderer entry, no scene is handed out and nothing is
// submitted.
class TrailsRosterRenderer final : public RosterRenderer {
 public:
  static constexpr uint32_t kPosition = 9;
  // The trails' render layer.
  static constexpr uint32_t kLayer = 2;
  static RosterRenderer* Make(const RosterContext& context);

  explicit TrailsRosterRenderer(oFragmentRenderManager* manager = nullptr);
  ~TrailsRosterRenderer() override;

  static constexpr const char* kPolyTrailEffect = "PolyTrail";

  uint32_t Status() const override { return polyTrails_ != nullptr ? 1 : 0; }
  uint32_t Initialise() override;
  TrailFragmentRenderer& Trails() { return trails_; }
  // Null until the roster is initialised.
  PolyTrailFragmentRenderer* PolyTrails() const { return polyTrails_.get(); }

  // The trail scene of one of the manager's scenes (null when the trails
  // take no part in the manager's frames).
  TrailScene* SceneFor(FragmentScene* scene);
  PolyTrailScene* PolySceneFor(FragmentScene* scene);
  // Trails are drawn in scenes that take part in frames, not in far layers.
  static bool AcceptsScene(const FragmentScene& scene);
  // The draws recorded in the last frame, over all scenes and passes.
  uint32_t DrawsLastFrame() const { return drawsLastFrame_.load(); }
  uint32_t PolyDrawsLastFrame() const { return polyDrawsLastFrame_.load(); }
  uint32_t Frames() const { return frames_; }

 private:
  class Drawer;
  struct SceneEntry {
    FragmentScene* scene;
    std::unique_ptr<TrailScene> trails;
    std::unique_ptr<PolyTrailScene> polyTrails;
  };
  SceneEntry* Entry(FragmentScene* scene);
  const SceneEntry* Find(const FragmentScene* scene) const;
  void DropScene(FragmentScene* scene);

  oFragmentRenderManager* manager_;
  TrailFragmentRenderer trails_{kLayer};
  EffectLibrary* effects_ = nullptr;
  std::unique_ptr<PolyTrailFragmentRenderer> polyTrails_;
  std::vector<SceneEntry> scenes_;
  std::mutex drawLock_;
  std::atomic<uint32_t> draws_{0};
  std::atomic<uint32_t> drawsLastFrame_{0};
  std::atomic<uint32_t> polyDraws_{0};
  std::atomic<uint32_t> polyDrawsLastFrame_{0};
  uint32_t frames_ = 0;
  // Last: it leaves the manager before the trails go.
  std::unique_ptr<Drawer> drawer_;
};

// The data a roster renderer keeps for each of the manager's scenes it was
// asked for, found by the scene.
template <typename Data>
class RosterScenes {
 public:
  Data* Find(const FragmentScene* scene) const {
    for (const Entry& entry : entries_) {
      if (entry.scene == scene) return entry.data.get();
    }
    return nullptr;
  }
  Data* Add(FragmentScene* scene, std::unique_ptr<Data> data) {
    entries_.push_back(Entry{scene, std::move(data)});
    return entries_.back().data.get();
  }
  // The scene's data out of the list (null when none was kept for it).
  std::unique_ptr<Data> Take(const FragmentScene* scene) {
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].scene != scene) continue;
      std::unique_ptr<Data> data = std::move(entries_[i].data);
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
      return data;
    }
    return nullptr;
  }
  template <typename F>
  void ForEach(F&& f) const {
    for (const Entry& entry : entries_) f(entry.data.get());
  }

 private:
  struct Entry {
    FragmentScene* scene;
    std::unique_ptr<Data> data;
  };
  std::vector<Entry> entries_;
};

// With a fragment render manager the beams take part in its frames: each
// fragment scene gets its beam scene (with the pass data) at the first ask,
// gone with the scene; a pass kind with a layer at the beams' index updates
// the scene's pass (its textures) and, when it holds a batch, draws
// (records) it in that layer from the scene camera; the frame's end and the
// next submission empty the batches. Without a manager, or when the
// manager has no free renderer entry, no scene is handed out.
class BeamsRosterRenderer final : public RosterRenderer {
 public:
  static constexpr uint32_t kPosition = 13;
  static constexpr uint32_t kLayer = 6;
  static RosterRenderer* Make(const RosterContext& context);

  explicit BeamsRosterRenderer(oFragmentRenderManager* manager = nullptr);
  ~BeamsRosterRenderer() override;

  uint32_t Status() const override { return ready_ ? 1 : 0; }
  uint32_t Initialise() override;
  BeamRenderer* Beams() { return beams_.get(); }
  void SetTextures(IBeamTextures* textures) { beams_->SetTextures(textures); }

  BeamScene* SceneFor(FragmentScene* scene);
  // The manager's steps, also run by its frames: the pass kind's beam
  // layer mask when the scene's pass holds a batch after its update (0
  // otherwise), and the batches drawn in that layer.
  uint32_t PrepareScene(FragmentScene* scene, const PassKind* passKind);
  std::vector<BeamDraw> DrawScene(FragmentScene* scene, const RenderLayer* layer);
  // The batches of the frame, over all scenes and pass kinds.
  uint32_t DrawsLastFrame() const { return drawsLastFrame_.load(); }
  uint32_t InstancesLastFrame() const { return instancesLastFrame_.load(); }

 private:
  class Frames;
  void DropScene(FragmentScene* scene);

  // Before the renderer: its texture records give their uses back here.
  ItemDataBeamTextures textures_;
  std::unique_ptr<BeamRenderer> beams_ = std::make_unique<BeamRenderer>(kLayer, &textures_);
  bool ready_ = false;
  RosterScenes<BeamScene> scenes_;
  std::atomic<uint32_t> draws_{0};
  std::atomic<uint32_t> instances_{0};
  std::atomic<uint32_t> drawsLastFrame_{0};
  std::atomic<uint32_t> instancesLastFrame_{0};
  // Last: it leaves the manager before the renderer goes.
  std::unique_ptr<Frames> frames_;
};

class ProjectilesRosterRenderer final : public RosterRenderer {
 public:
  static constexpr uint32_t kPosition = 14;
  static constexpr uint32_t kLayer = 6;
  // The resource the build hands over is kept referenced with the renderer;
  // the types' materials are the manager's instances of the materials that
  // resource's scope holds (none without a manager).
  // With a manager the renderer's frame start (PrepareMaterials) runs at
  // each of the manager's frame begins.
  explicit ProjectilesRosterRenderer(const void* resource, oFragmentRenderManager* manager = nullptr);
  ~ProjectilesRosterRenderer() override;
  static RosterRenderer* Make(const RosterContext& context);

  uint32_t Status() const override { return projectiles_->IsReady() ? 1 : 0; }
  uint32_t Initialise() override { return projectiles_->CreateResources() == 1 ? kGoOn : kTryLater; }
  ProjectileRenderer* Projectiles() { return projectiles_.get(); }
  // A manager was given and its renderer table had room for the frame
  // start.
  bool TakesPartInFrames() const;
  void SetMaterials(IProjectileMaterials* materials) { projectiles_->SetMaterials(materials); }

  // The projectile scene of one of the manager's scenes, made with its pass
  // data at the first ask and gone with the scene (null when the renderer
  // takes no part in the manager's frames: nothing would draw or clear
  // what is submitted there). Projectiles and muzzle entries submitted to
  // it are drawn in the scene's passes of this frame and cleared when the
  // scenes are next submitted.
  ProjectileScene* SceneFor(FragmentScene* scene);
  // The manager's steps, also run by its frames: the layer mask of the
  // pass kind's projectile layer when the scene has something to draw in
  // it (0 otherwise), and the draws of that layer (issued on the context's
  // device when one is given), the muzzle flashes seen from the scene's
  // camera.
  uint32_t PrepareScene(FragmentScene* scene, const PassKind* passKind);
  std::vector<ProjectileDraw> DrawScene(FragmentScene* scene, const RenderLayer* layer,
                                        RenderContext* context = nullptr);
  // Every pass list emptied (the next frame's submissions begin).
  void ClearSubmissions() { projectiles_->ClearPassLists(); }
  // The draws and projectile instances recorded in the last whole frame,
  // over all scenes.
  uint32_t DrawsLastFrame() const { return drawsLastFrame_.load(); }
  uint32_t InstancesLastFrame() const { return instancesLastFrame_.load(); }

 private:
  class FrameStart;
  void DropScene(FragmentScene* scene);

  FragmentProjectileMaterials materials_;
  std::unique_ptr<ProjectileRenderer> projectiles_;
  RosterScenes<ProjectileScene> scenes_;
  std::atomic<uint32_t> draws_{0};
  std::atomic<uint32_t> instances_{0};
  std::atomic<uint32_t> drawsLastFrame_{0};
  std::atomic<uint32_t> instancesLastFrame_{0};
  // Last: it leaves the manager before the renderer goes.
  std::unique_ptr<FrameStart> frameStart_;
};

namespace WeaponRoster {
// Registers the three factories (and with null removes them).
void Register(bool on);
}  // namespace WeaponRoster
