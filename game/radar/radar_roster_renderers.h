// The render pipeline's places of the radar's renderers: roster position 15
// holds the radar display renderer, 16 the schematic panel renderer, 17 the
// schematic item renderer, 18 the target marker renderer and 19 the
// schematic impact view. Each is made by its factory when the pipeline is
// built (not without a fragment render manager) and is ready once its
// device objects exist; until then the roster is asked to try again.
//
// The radar display, the target marker and the impact view draw in the
// main scene group's cockpit pass ("CockpitMid", scene pass 19), where the
// cockpit's holographic displays are drawn; the panel and item renderers
// draw in the passes of their schematics' effects.
//
// What the graphics manager hands the roster each frame: the GUI brightness
// goes to the radar display (its brightness) and to the impact view (its
// luminance scale); the colour matrix to the radar display; the frame's
// advance flips the impact view's write buffer.
//
// RadarRoster::DisplayRenderer finds the radar display renderer of a
// graphics manager's pipeline (null before the build or when position 15
// holds something else), RadarRoster::ImpactView its schematic impact view
// (position 19) the same way.
//
// Threads: the RunLoop thread (the roster's polls and the frame).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/graphics/renderer_roster.h"

class FragmentRenderer;
class IGraphicsManager;
class RadarDisplayRenderer;
class RenderLayer;
class SchematicImpactView;

// One position's entry around its fragment renderer.
class RadarRosterEntry final : public RosterRenderer {
 public:
  enum Kind : uint32_t { kDisplay, kPanels, kItems, kTargetMarkers, kImpacts, kKindCount };
  static constexpr uint32_t kFirstPosition = 15;
  // The scene pass the cockpit's displays draw in.
  static constexpr uint32_t kCockpitPass = 19;

  RadarRosterEntry(Kind kind, std::unique_ptr<FragmentRenderer> renderer);
  ~RadarRosterEntry() override;

  // The factories of positions 15 to 19.
  static RosterRenderer* MakeDisplay(const RosterContext& context);
  static RosterRenderer* MakePanels(const RosterContext& context);
  static RosterRenderer* MakeItems(const RosterContext& context);
  static RosterRenderer* MakeTargetMarkers(const RosterContext& context);
  static RosterRenderer* MakeImpacts(const RosterContext& context);

  uint32_t Status() const override { return ready_ ? 1 : 0; }
  uint32_t Initialise() override;
  FragmentRenderer* Renderer() const override { return renderer_.get(); }
  void SetGuiBrightness(float factor) override;
  void SetColourMatrix(const oVector4 rows[3]) override;
  void AdvanceFrame() override;
  Kind EntryKind() const { return kind_; }

 private:
  Kind kind_;
  std::unique_ptr<FragmentRenderer> renderer_;
  bool ready_ = false;
};

namespace RadarRoster {
// Registers (or, off, removes) the factories of positions 15 to 19.
void Register(bool on);
// The layer the cockpit's displays draw in: the cockpit pass of the
// manager's main scene group (null without one).
RenderLayer* CockpitLayer(const IGraphicsManager* graphics);
RadarDisplayRenderer* DisplayRenderer(const IGraphicsManager* graphics);
SchematicImpactView* ImpactView(const IGraphicsManager* graphics);
}  // namespace RadarRoster
