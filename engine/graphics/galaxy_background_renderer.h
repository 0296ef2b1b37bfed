// GalaxyBackgroundRenderer: the fragment renderer of roster position 10 that
// draws the galaxy backdrop behind every scene. It keeps one record per
// view (made when the manager tells it about a scene, deleted when the
// scene goes); the background node component writes the view's settings,
// model, value word and view mask into the record each frame and marks it
// present, and every frame's reset clears those marks again. A view whose
// record is present answers the record's value word as its layer mask (a
// backdrop pass's first layer without one: only a model provider gives
// one); the
// draw writes the record's settings into the backdrop effect and draws one
// full-screen quad, only in passes that draw the backdrop (the pass kind's
// first flag) and only while the record has a nebula texture.
// GalaxyBackgroundRosterRenderer puts it in the roster. Making a renderer
// registers the stand-in device's "galaxy_background" kernel.
//
// Threads: made and destroyed on the RunLoop thread; the records are
// written by the game thread's submission before the frame's views draw;
// the draw runs in the pass recorder's job. Bad input: a scene whose entry
// of the renderer is taken keeps the earlier entry (no second record).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/graphics/background_node_settings.h"
#include "engine/graphics/renderer_roster.h"
#include "engine/renderer/fragment_renderer.h"

class QuadRenderer;
class o3dxEffect;

class GalaxyBackgroundRenderer;

// Which views draw the backdrop, and each such view's bit.
class BackgroundViewFilter {
 public:
  virtual bool Accepts(const FragmentScene* view) const = 0;
  virtual uint32_t ViewBit(const FragmentScene* view) const = 0;

 protected:
  ~BackgroundViewFilter() = default;
};

// One view's record.
class GalaxyBackgroundView {
 public:
  GalaxyBackgroundView(GalaxyBackgroundRenderer* owner, FragmentScene* scene) : owner_(owner), scene_(scene) {}
  // Leaves the view's table (when the entry is still this record).
  ~GalaxyBackgroundView();
  GalaxyBackgroundView(const GalaxyBackgroundView&) = delete;
  GalaxyBackgroundView& operator=(const GalaxyBackgroundView&) = delete;

  GalaxyBackgroundRenderer* Owner() const { return owner_; }
  FragmentScene* Scene() const { return scene_; }

  uint32_t present = 0;
  uint32_t valueWord = 0;
  uint32_t viewMask = 0;
  const void* model = nullptr;
  // The brightness a view that asks for the override (view flag 8) draws
  // with.
  float ownBrightness = 1.0f;
  BackgroundNodeSettings settings;

 private:
  GalaxyBackgroundRenderer* owner_;
  FragmentScene* scene_;
};

class GalaxyBackgroundRenderer final : public FragmentRenderer {
 public:
  // The pass kinds that draw the backdrop have this bit in their kind
  // value.
  static constexpr uint32_t kBackdropPass = 1;
  // The layer mask a present record without a value word answers in a
  // backdrop pass: the pass's first layer.
  static constexpr uint32_t kFirstLayerMask = 1;

  // Takes one reference to the effect (may be null: nothing is drawn); the
  // quad renderer is the manager's when none is given. Tells itself about
  // the manager's existing scenes.
  GalaxyBackgroundRenderer(oFragmentRenderManager* manager, o3dxEffect* effect, QuadRenderer* quads = nullptr);
  // Releases the effect, leaves every view, deletes the records.
  ~GalaxyBackgroundRenderer() override;

  // Frame begin: first status byte 0, second 1.
  void BeginSubmission() override {
    status[0] = 0;
    status[1] = 1;
  }
  void EndSubmission() override { status[1] = 0; }
  // The reset: every record's present flag and value word cleared.
  void ReleaseFrameItems() override;
  bool Initialise() override { return true; }
  // The view record's value word when it is present (the first layer of a
  // backdrop pass when that word is 0), else 0.
  uint32_t PrepareItems(FragmentScene* scene, PassKind* passKind) override;
  void BeginView(FragmentScene*, PassKind*, o3dDevice*) override {}
  void DrawLayer(FragmentScene* scene, PassKind* passKind, RenderLayer* layer, uint32_t jobIndex,
                 RenderContext* context) override;
  bool DrawOnWorkers() override { return false; }
  void OnSceneAdded(FragmentScene* scene) override;
  void OnSceneRemoved(FragmentScene* scene) override;

  // The scene's record (null when it has none).
  GalaxyBackgroundView* ViewRecord(FragmentScene* scene) const;
  size_t ViewCount() const { return views_.size(); }
  // Record i in the order the scenes came (null past the end).
  GalaxyBackgroundView* ViewAt(size_t i) const { return i < views_.size() ? views_[i].get() : nullptr; }
  // What the celestial body rendering adds (black holes, local stars).
  BackgroundBodies& Bodies() { return bodies_; }
  o3dxEffect* Effect() const { return effect_; }
  uint32_t Draws() const { return draws_; }

  uint8_t status[2] = {1, 0};

 private:
  o3dxEffect* effect_;
  QuadRenderer* quads_;
  BackgroundBodies bodies_;
  std::vector<std::unique_ptr<GalaxyBackgroundView>> views_;
  uint32_t draws_ = 0;
};

class GalaxyBackgroundRosterRenderer final : public RosterRenderer {
 public:
  static constexpr uint32_t kPosition = 10;
  static constexpr const char* kEffectName = "GalaxyBackground";

  GalaxyBackgroundRosterRenderer(oFragmentRenderManager* manager, o3dxEffect* effect);
  // The roster's factory for position 10 (null without a render manager):
  // the effect "GalaxyBackground" of the manager's effect system.
  static RosterRenderer* Make(const RosterContext& context);

  uint32_t Status() const override { return 1; }
  uint32_t Initialise() override { return kGoOn; }
  FragmentRenderer* Renderer() const override { return renderer_.get(); }

 private:
  std::unique_ptr<GalaxyBackgroundRenderer> renderer_;
};
