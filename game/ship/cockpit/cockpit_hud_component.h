// CockpitHudComponent: the cockpit object's HUD panel controllers and their
// cadence. On activation it takes the panel proxies from the cockpit
// (ICockpitUI; a proxy of another kind than its panel's counts as
// missing) and binds either the seven controllers of the full HUD and the
// info panel holder (a location of kind 0) or the one combined controller
// of the reduced HUD (any other kind); on deactivation it releases them.
// Every frame of the HUD pass (order key 4), while the cockpit object is
// live: a full update at most every 0.033333335 s while the displays are
// powered, with the time since the previous one for the fire-group,
// cruise, flight and warning controllers; the per-frame step with the
// frame time for the controls, cruise and target controllers; a paused
// game or a frame of no time updates nothing and marks the fire-group
// controller paused.
//
// The controllers are the HUD's panels (HudPanels): the cruise controller
// is the target panel, the warning controller the alerts panel, the
// services controller the docking panel, the target controller the
// location panel and the combined controller the throttle panel, each made
// at activation over what the ship (the nearest object from the cockpit
// outwards that offers ISpaceShip) offers, with the place texts of the
// galaxy's services (system access, star systems, station types, factions,
// location information and system data, each as found), and kept while the ship stays
// the same (so what the alerts panel has queued outlives a binding), the
// throttle panel anew at each activation over the jump stage of the
// cockpit's location. The target panel's contact list, target, sub-targets,
// markers, cargo and compass read the ship's sensors, targeting, scanner,
// supercruise, combat, drive and destinations and the cockpit's target
// position (ShipContactListSource, ShipTargetSource). The
// status panel reads the same ship (with the
// web API connection of the login, when there is one, and the stand-in
// missions until the missions subsystem exists); the fire-group
// controller is the weapons panel over the same ship (its gunsight
// markers); the controls controller is the options panel over the same
// ship, the input manager and control bindings, with the cockpit's
// display mode for its mouse markers.
//
// Every panel's world-space markers (weapons, target, options and
// location) go to one indicator panel: the cockpit object's own (its
// gunsight panel), else the first its parents offer (the ship's).
//
// No settings, no interface. Class key 0xB7D6A67F, pool block 20. Game
// thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/objects/component_base.h"
#include "game/hud/hud_panel_schedule.h"
#include "game/hud/hud_panels.h"
#include "src/core/app/subscriber_hub.h"

class GalaxyLocationTextSource;
class HudOptionsPanel;
class HudStatusPanel;
class HudWeaponsPanel;
class ShipContactListSource;
class ShipTargetSource;
class StandInMissionEntries;
class UIMovieProxy;

class CockpitHudComponent final : public ComponentBase, private IHudPanelSet {
 public:
  static constexpr const char* kClassName = "CockpitHudComponent";
  static constexpr uint32_t kClassKey = 0xB7D6A67Fu;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr int32_t kOrderKey = 4;
  static constexpr int32_t kFullHud = HudPanelSchedule::kFullHud;
  static constexpr int32_t kReducedHud = HudPanelSchedule::kReducedHud;

  CockpitHudComponent(GameObject* owner, const void* data);
  ~CockpitHudComponent() override;

  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  // The HUD pass (answers false: it stays).
  bool Update(float dt);

  int32_t Variant() const { return schedule_.Mode(); }
  float UpdateTimer() const { return schedule_.Countdown(); }
  // The full updates since the component was made (for the tools that
  // watch the HUD).
  uint32_t FullUpdates() const { return fullUpdates_; }
  UIMovieProxy* InfoPanelHolder() const { return infoPanel_; }
  // The HUD's own panels while active (null otherwise).
  HudTargetPanel* TargetPanel() const { return target_.get(); }
  HudAlertsPanel* AlertsPanel() const { return alerts_.get(); }
  HudStatusPanel* StatusPanel() const { return status_.get(); }
  HudWeaponsPanel* WeaponsPanel() const { return weapons_.get(); }
  HudOptionsPanel* OptionsPanel() const { return options_.get(); }
  HudDockingPanel* DockingPanel() const { return docking_.get(); }
  HudLocationPanel* LocationPanel() const { return location_.get(); }
  HudThrottlePanel* ThrottlePanel() const { return throttle_.get(); }

 private:
  void SetWeaponsHold(bool held) override;
  void UpdateFullPanels(float elapsed) override;
  void TickPanels(float dt) override;
  void UpdateThrottle() override;
  bool IsPaused() const;
  GameObjectHandle FindShip() const;
  void MakePanels(const GameObjectHandle& ship);
  void MakeSet();
  void DropPanels();

  UpdateSlot slot_;
  std::unique_ptr<HudWeaponsPanel> weapons_;
  std::unique_ptr<StandInMissionEntries> missions_;
  std::unique_ptr<HudStatusPanel> status_;
  std::unique_ptr<HudOptionsPanel> options_;
  std::unique_ptr<ShipContactListSource> contactList_;
  std::unique_ptr<ShipTargetSource> targetSource_;
  std::unique_ptr<HudTargetPanel> target_;
  std::unique_ptr<HudAlertsPanel> alerts_;
  std::unique_ptr<HudDockingPanel> docking_;
  std::unique_ptr<HudLocationPanel> location_;
  std::unique_ptr<HudThrottlePanel> throttle_;
  std::unique_ptr<HudPanels> set_;
  std::unique_ptr<GalaxyLocationTextSource> galaxyTexts_;
  GameObjectHandle ship_;
  UIMovieProxy* infoPanel_ = nullptr;
  HudPanelSchedule schedule_;
  uint32_t fullUpdates_ = 0;

  static const UpdatePass<CockpitHudComponent, &CockpitHudComponent::slot_, float, &CockpitHudComponent::Update> kPass;
};
