// GForceComponent: the ship's g-force accumulator between -1 and +1 (IGForce).
// Once a frame (GamePhaseHubC, order key 0) the ship's acceleration along
// its up axis, in g, builds the accumulator toward +1 above the positive
// threshold and toward -1 below minus the negative threshold, each over its
// build time, and lets it recover toward 0 over the recovery time in
// between; in supercruise it is held at 0. For the local player's ship the
// audio value "accum_g_force_self" follows the accumulator's magnitude.
//
// Settings record, after the 8-byte header, five f32: positive threshold,
// negative threshold (a positive number), positive build time, negative
// build time, recovery time (seconds). A shorter block: thresholds 4 and
// 2 g, 5 s each, reported once. Game thread.
//
// Over the views of this ship the full-screen colour overlay darkens the
// screen for positive g and reddens it for negative g, growing with the
// accumulator (alpha 0.8 at full strain). That pass runs in the
// render-phase hub (GamePhaseHubF, order key 0) from the secondary
// activation on, with the render context of the view being drawn; it only
// reads the accumulator and sets the seen flag. The overlay's lock decides
// between writers: one that finds it locked leaves its colour alone.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/g_force.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/vector.h"

class FullScreenOverlay;
class IAudioService;
class IGraphicsManager;
class RenderContext;

struct GForceSettings {
  float positiveThreshold = 4.0f;
  float negativeThreshold = 2.0f;
  float positiveBuildTime = 5.0f;
  float negativeBuildTime = 5.0f;
  float recoveryTime = 5.0f;
};

class GForceComponent final : public ComponentBase, public IGForce {
 public:
  static constexpr const char* kClassName = "GForceComponent";
  static constexpr uint32_t kClassKey = 0xEACA08A0u;
  static constexpr uint32_t kPoolElements = 32;
  static constexpr uint32_t kSettingsOffset = 8;
  // Metres per second squared to g.
  static constexpr float kPerG = 0.10204081f;
  static constexpr const char* kAudioValue = "accum_g_force_self";

  GForceComponent(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  void OnSecondaryOn() override { StartOverlay(); }
  void OnSecondaryOff() override { StopOverlay(); }
  // The overlay pass on and off.
  void StartOverlay();
  void StopOverlay();

  bool IsActive() const override { return active_; }
  int32_t GetWarningLevel() const override;

  bool Accumulate(float dt);
  // The render-phase pass: the view of `renderContext` (a `const
  // RenderContext*`; none without a device) over the graphics manager's
  // colour overlay. Answers false (the pass stays).
  bool ApplyOverlay(const void* renderContext);
  // The overlay pass for one view: only views with bit 0 of their flag
  // word count; a view whose owner set holds this ship marks it seen, and
  // from then on, while the accumulator is not 0, each such view sets the
  // overlay's colour and locks it for one drawn frame unless it is locked
  // already. Answers false.
  bool ApplyOverlayToView(const RenderContext& view, FullScreenOverlay* overlay);
  // The graphics manager's colour overlay (null without one).
  FullScreenOverlay* ColourOverlay() const;
  // The colour for an accumulator value: (R, 0, 0, 0.8) x |a|, R = 1 for
  // negative g.
  static oVector4 OverlayColour(float accumulator);
  bool IsSeen() const { return seen_; }

  float Accumulator() const { return accumulator_; }
  float CurrentG() const { return currentG_; }

  static std::atomic<bool> gShortSettingsReported;

 private:
  GForceSettings settings_;
  UpdateSlot slot_;
  UpdateSlot overlaySlot_;
  IAudioService* audio_ = nullptr;
  IGraphicsManager* graphics_ = nullptr;
  bool seen_ = false;
  float currentG_ = 0.0f;
  float accumulator_ = 0.0f;
  bool active_ = false;

  static const UpdatePass<GForceComponent, &GForceComponent::slot_, float, &GForceComponent::Accumulate> kPass;
  static const UpdatePass<GForceComponent, &GForceComponent::overlaySlot_, const void*, &GForceComponent::ApplyOverlay>
      kOverlayPass;
};
