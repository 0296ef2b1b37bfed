// HudPanels: the cockpit HUD's panels as the panel schedule drives them.
// In the full HUD they are bound (weapons first) and refreshed in the
// schedule's order: weapons, target, status and alerts with the elapsed
// time, then docking, options and location; the weapons, options, target
// and location panels tick every frame. In the reduced HUD only the throttle
// panel is bound and refreshed. The weapons, status and options panels
// belong to their own issue: until they land, the cockpit hands in
// whatever stands for them (null: nothing). Any panel may be missing.
// Game thread.
#pragma once

#include <cstdint>

#include "game/hud/hud_movie_calls.h"
#include "game/hud/hud_panel_schedule.h"

class HudAlertsPanel;
class HudDockingPanel;
class HudLocationPanel;
class HudTargetPanel;
class HudThrottlePanel;

// A panel of another issue, as the set drives it.
class IHudOtherPanel {
 public:
  virtual ~IHudOtherPanel() = default;
  virtual void Bind(const HudPanelProxies& proxies) = 0;
  virtual void Unbind() = 0;
  virtual void Update(float elapsed) = 0;
  virtual void Tick(float dt) { (void)dt; }
  virtual void SetHold(bool held) { (void)held; }
};

struct HudPanelMembers {
  IHudOtherPanel* weapons = nullptr;
  HudTargetPanel* target = nullptr;
  IHudOtherPanel* status = nullptr;
  HudAlertsPanel* alerts = nullptr;
  HudDockingPanel* docking = nullptr;
  IHudOtherPanel* options = nullptr;
  HudLocationPanel* location = nullptr;
  HudThrottlePanel* throttle = nullptr;
};

class HudPanels final : public IHudPanelSet {
 public:
  explicit HudPanels(HudPanelMembers members) : members_(members) {}

  // Binds the panels of the mode (HudPanelSchedule's) to their movies.
  void Bind(int32_t mode, const HudPanelProxies& proxies);
  void Unbind();
  bool Bound() const { return bound_; }

  void SetWeaponsHold(bool held) override;
  void UpdateFullPanels(float elapsed) override;
  void TickPanels(float dt) override;
  void UpdateThrottle() override;

 private:
  HudPanelMembers members_;
  int32_t mode_ = HudPanelSchedule::kFullHud;
  bool bound_ = false;
};
