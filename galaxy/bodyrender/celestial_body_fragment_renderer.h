// CelestialBodyFragmentRenderer: the body renderer in the render pipeline.
// It joins the fragment render manager's renderers and turns the manager's
// frame into the body renderer's: a scene the manager adds gets a view
// record (and loses it when removed), a scene with submitted bodies asks to
// draw in the body layer of its pass kinds, the body layer's draw renders
// the scene's bodies far to near through their binders with the drawing
// context (camera position from the scene's main camera, the scene's
// culling volume, the context's global parameters), and the end of the
// frame empties the submissions.
//
// The pipeline's renderer roster makes it at the celestial body position
// once RegisterCelestialBodyRenderer has given the roster its factory; the
// roster's entry owns the body renderer and its fragment renderer.
//
// Threads: the RunLoop thread (the device thread); the draws do not run on
// workers.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/graphics/renderer_roster.h"
#include "engine/renderer/fragment_renderer.h"

class CelestialBodyRenderer;

class CelestialBodyFragmentRenderer final : public FragmentRenderer {
 public:
  static constexpr uint32_t kBodyLayer = 0;
  static constexpr uint32_t kAllPasses = 0xFFFFFFFFu;

  CelestialBodyFragmentRenderer(oFragmentRenderManager* renderManager, CelestialBodyRenderer* bodies,
                                uint32_t layer = kBodyLayer);
  ~CelestialBodyFragmentRenderer() override;

  void BeginSubmission() override {}
  void EndSubmission() override {}
  // The frame's submissions go (the body renderer's frame reset).
  void ReleaseFrameItems() override;
  // Joins the manager's pass kinds, layers and scenes (once).
  bool Initialise() override;
  bool Attached() const { return attached_; }
  uint32_t PrepareItems(FragmentScene* scene, PassKind* passKind) override;
  void BeginView(FragmentScene* scene, PassKind* passKind, o3dDevice* device) override;
  void DrawLayer(FragmentScene* scene, PassKind* passKind, RenderLayer* layer, uint32_t jobIndex,
                 RenderContext* context) override;
  bool DrawOnWorkers() override { return false; }
  void OnSceneAdded(FragmentScene* scene) override;
  void OnSceneRemoved(FragmentScene* scene) override;

  CelestialBodyRenderer* Bodies() const { return bodies_; }
  uint32_t Layer() const { return layer_; }

 private:
  CelestialBodyRenderer* bodies_;
  uint32_t layer_;
  bool attached_ = false;
};

// The roster's entry at the celestial body position: the body renderer and
// its fragment renderer, ready once the renderer has joined the views.
class CelestialBodyRosterEntry final : public RosterRenderer {
 public:
  static constexpr uint32_t kPosition = 11;
  explicit CelestialBodyRosterEntry(oFragmentRenderManager* manager);
  ~CelestialBodyRosterEntry() override;
  uint32_t Status() const override { return fragments_->Attached() ? 1u : 0u; }
  uint32_t Initialise() override;
  FragmentRenderer* Renderer() const override { return fragments_.get(); }
  CelestialBodyRenderer* Bodies() const { return bodies_.get(); }

 private:
  std::unique_ptr<CelestialBodyRenderer> bodies_;
  std::unique_ptr<CelestialBodyFragmentRenderer> fragments_;
};

// Gives the roster its factory for the celestial body position (false
// when the roster refuses it); the mirror takes it away.
bool RegisterCelestialBodyRenderer();
void UnregisterCelestialBodyRenderer();
