// CockpitHeatEffectsManager: turns the ship's heat into the cockpit's heat
// effects. Each frame the ice on the glass follows a target that falls from
// the maximum ice to the minimum as the heat goes from the ice start heat to
// the ice end heat, and two global audio parameters get the ice and its
// rate of change. The cockpit's own heat moves toward the ship's heat while
// the gate says the ship's heat drives the cockpit, and cools down to the
// cold heat otherwise; between the cold and the hot heat it sets the
// condensation on the glass and the heat overlay's intensity, makes the
// cockpit panels glitch now and then (more often the hotter it is), and a
// heat crossing the midpoint sends "CockpitHeatEffectsOn" (rising) or
// "CockpitHeatEffectsOff" (falling) to the state machine "CockpitHeatState".
//
// The heat overlay is an "effectstate" resource whose record (copied once
// it has loaded) sits on layer 2 of the effect blending stack for the main
// views while the cockpit is shown; its weight is the intensity.
//
// Where it reads the ship: the heat is the ship's heat level
// (ShipHeatState::GetHeatLevel); the gate is whether the local player flies
// the ship (IShipControl::IsFlownByLocalPlayer); the panels are the
// cockpit's (ICockpitUI, whose glitch effect on one screen is the panel
// disturbance); the state machine comes from the IStateMachineHost found
// through the owner.
//
// Data, after the common first word: minimum ice, maximum ice, ice start
// heat, ice end heat, ice follow rate (per second), pattern period
// (seconds), ice parameter name, ice-rate parameter name (text slots),
// cold heat, hot heat, heat rate (per second), cold condensation, hot
// condensation, cold panel chance, hot panel chance, panel interval
// minimum and maximum (seconds), overlay resource name (text slot).
// A name slot of 0 means the name is not used. Equal start and end heats
// (or cold and hot heats) make a step at that heat.
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/activities/activity.h"
#include "engine/activities/bound_interface.h"
#include "engine/postfx/effect_state.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/vector.h"

class CockpitGlassEffects;
class ICockpitUI;
class IAudioService;
class IGraphicsManager;
class IResourceService;
class IShipControl;
class IStateMachineHost;
class ShipHeatState;

class CockpitHeatEffectsManager final : public Activity {
 public:
  static constexpr const char* kClassName = "CockpitHeatEffectsManager";
  static constexpr uint32_t kClassKey = 0x4785722Fu;
  // The pool starts with room for one and grows.
  static constexpr uint32_t kPoolElements = 1;
  static constexpr const char* kMachineName = "CockpitHeatState";
  static constexpr const char* kHeatOnEvent = "CockpitHeatEffectsOn";
  static constexpr const char* kHeatOffEvent = "CockpitHeatEffectsOff";
  // The overlay's layer of the effect blending stack and the view id it is
  // pushed for (the main views' entry).
  static constexpr uint32_t kOverlayLayer = 2;
  static constexpr uint32_t kOverlayViewId = 0;
  // A panel timer below this has run out.
  static constexpr float kPanelTimerEpsilon = 0.00001f;
  // The panel disturbance: a glitch on one screen.
  static constexpr bool kDisturbAllPanels = false;
  static constexpr int32_t kDisturbKind = 1;

  CockpitHeatEffectsManager(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~CockpitHeatEffectsManager() override;

  void Start() override;
  void Stop() override;
  bool IsReadyToStart(ReadinessReporter&) override { return true; }
  bool IsBlocking() const override { return false; }
  // True once the overlay's release has run (at once when none is due).
  bool IsReadyToDestroy(ReadinessReporter& reporter) override;

  // The per-frame operations, as the hubs run them; only the overlay load
  // and the overlay release ask for removal.
  bool Update(float dt);
  bool HeatEvents(float dt);
  bool LoadOverlay(float dt);
  bool Visibility(bool hide);
  bool ReleaseOverlay(float dt);

  // The glass and the blending stack, for owners that have them elsewhere
  // (tests, tools); null keeps the graphics manager's.
  void UseServices(CockpitGlassEffects* glass, HighDynamicRange::EffectBlendingStack* stack) {
    glass_ = glass;
    stack_ = stack;
  }

  // The ice target for a heat: from the maximum ice at the ice start heat
  // down to the minimum ice at the ice end heat, kept between the two.
  float IceTargetFor(float heat) const;
  // The heat's place between the cold and the hot heat, 0 to 1.
  float HeatFraction(float heat) const;

  float IceTarget() const { return iceTarget_; }
  float IceCurrent() const { return iceCurrent_; }
  float IcePrevious() const { return icePrevious_; }
  float Heat() const { return heat_; }
  float PreviousHeat() const { return previousHeat_; }
  float PanelTimer() const { return panelTimer_; }
  float PatternTimer() const { return patternTimer_; }
  oVector4 PatternA() const { return patternA_; }
  oVector4 PatternB() const { return patternB_; }
  // The owned copy of the overlay's record (null before it has loaded and
  // after its release).
  const HighDynamicRange::EffectState* Overlay() const { return overlay_.get(); }
  bool OverlayShown() const { return overlayShown_; }

  float MinimumIce() const { return ParamFloat(0); }
  float MaximumIce() const { return ParamFloat(1); }
  float IceStartHeat() const { return ParamFloat(2); }
  float IceEndHeat() const { return ParamFloat(3); }
  float IceFollowRate() const { return ParamFloat(4); }
  float PatternPeriod() const { return ParamFloat(5); }
  const char* IceParameterName() const { return DataText(Param(6)); }
  const char* IceRateParameterName() const { return DataText(Param(7)); }
  float ColdHeat() const { return ParamFloat(8); }
  float HotHeat() const { return ParamFloat(9); }
  float HeatRate() const { return ParamFloat(10); }
  float ColdCondensation() const { return ParamFloat(11); }
  float HotCondensation() const { return ParamFloat(12); }
  float ColdPanelChance() const { return ParamFloat(13); }
  float HotPanelChance() const { return ParamFloat(14); }
  float PanelIntervalMinimum() const { return ParamFloat(15); }
  float PanelIntervalMaximum() const { return ParamFloat(16); }
  const char* OverlayName() const { return DataText(Param(17)); }

 private:
  CockpitGlassEffects* Glass() const;
  HighDynamicRange::EffectBlendingStack* Stack() const;
  float SourceHeat(float fallback) const;
  void ShowOverlay(bool show);
  void FreeOverlay();

  IGraphicsManager* graphics_ = nullptr;
  CockpitGlassEffects* glass_ = nullptr;
  HighDynamicRange::EffectBlendingStack* stack_ = nullptr;
  UpdateSlot slot_;
  UpdateSlot visibilitySlot_;
  UpdateSlot loadSlot_;
  UpdateSlot releaseSlot_;
  UpdateSlot heatEventSlot_;
  IResourceService* resources_ = nullptr;
  IAudioService* audio_ = nullptr;
  const ShipHeatState* heatSource_ = nullptr;
  const IShipControl* heatGate_ = nullptr;
  IStateMachineHost* heatStates_ = nullptr;
  ICockpitUI* panels_ = nullptr;
  BoundInterface heatMachine_;
  oVector4 patternA_;
  oVector4 patternB_;
  float iceTarget_ = 0.0f;
  float iceCurrent_ = 0.0f;
  float icePrevious_ = 0.0f;
  float patternTimer_ = 0.0f;
  float heat_ = 0.0f;
  float previousHeat_ = 0.0f;
  float panelTimer_ = 0.0f;
  std::unique_ptr<HighDynamicRange::EffectState> overlay_;
  bool overlayShown_ = false;
  bool releasing_ = false;

  static const UpdatePass<CockpitHeatEffectsManager, &CockpitHeatEffectsManager::slot_, float,
                          &CockpitHeatEffectsManager::Update>
      kPass;
  static const UpdatePass<CockpitHeatEffectsManager, &CockpitHeatEffectsManager::visibilitySlot_, bool,
                          &CockpitHeatEffectsManager::Visibility>
      kVisibilityPass;
  static const UpdatePass<CockpitHeatEffectsManager, &CockpitHeatEffectsManager::loadSlot_, float,
                          &CockpitHeatEffectsManager::LoadOverlay>
      kLoadPass;
  static const UpdatePass<CockpitHeatEffectsManager, &CockpitHeatEffectsManager::releaseSlot_, float,
                          &CockpitHeatEffectsManager::ReleaseOverlay>
      kReleasePass;
  static const UpdatePass<CockpitHeatEffectsManager, &CockpitHeatEffectsManager::heatEventSlot_, float,
                          &CockpitHeatEffectsManager::HeatEvents>
      kHeatEventPass;
};
