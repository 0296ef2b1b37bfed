/*
 * Passes the schedule's calls on to the panels handed in, skipping null ones. Bind stores the mode
 * and a bound flag, and the refresh and tick calls test both, so before Bind or after Unbind they
 * reach no panel. SetWeaponsHold tests neither and needs only a weapons panel.
 */
#include "game/hud/hud_panels.h"

#include "game/hud/hud_alerts_panel.h"
#include "game/hud/hud_docking_panel.h"
#include "game/hud/hud_location_panel.h"
#include "game/hud/hud_target_panel.h"
#include "game/hud/hud_throttle_panel.h"

void HudPanels::Bind(int32_t mode, const HudPanelProxies& p) {
  // Unbind must run while mode_ still holds the old mode, because it picks the panels to release
  // by it; storing the new mode first would leave the old set bound.
  if (bound_) Unbind();
  mode_ = mode;
  bound_ = true;
  const HudPanelMembers& m = members_;
  if (mode_ != HudPanelSchedule::kFullHud) {
    if (m.throttle != nullptr) m.throttle->Bind(p.external, p.internal, p.ring, p.gauge, p.info, p.services);
    return;
  }
  if (m.weapons != nullptr) m.weapons->Bind(p);
  if (m.target != nullptr) m.target->Bind(p.external, p.gauge);
  if (m.status != nullptr) m.status->Bind(p);
  if (m.alerts != nullptr) m.alerts->Bind(p.internal, p.external, p.info);
  if (m.docking != nullptr) m.docking->Bind(p.info, p.gauge, p.services);
  if (m.options != nullptr) m.options->Bind(p);
  if (m.location != nullptr) m.location->Bind(p.external, p.info, p.gauge);
}

void HudPanels::Unbind() {
  // A repeated call ends here, so each panel gets one Unbind for each Bind.
  if (!bound_) return;
  bound_ = false;
  const HudPanelMembers& m = members_;
  if (mode_ != HudPanelSchedule::kFullHud) {
    if (m.throttle != nullptr) m.throttle->Unbind();
    return;
  }
  if (m.weapons != nullptr) m.weapons->Unbind();
  if (m.status != nullptr) m.status->Unbind();
  if (m.target != nullptr) m.target->Unbind();
  if (m.alerts != nullptr) m.alerts->Unbind();
  if (m.docking != nullptr) m.docking->Unbind();
  if (m.options != nullptr) m.options->Unbind();
  if (m.location != nullptr) m.location->Unbind();
}

void HudPanels::SetWeaponsHold(bool held) {
  if (members_.weapons != nullptr) members_.weapons->SetHold(held);
}

void HudPanels::UpdateFullPanels(float elapsed) {
  if (!bound_ || mode_ != HudPanelSchedule::kFullHud) return;
  const HudPanelMembers& m = members_;
  if (m.weapons != nullptr) m.weapons->Update(elapsed);
  if (m.target != nullptr) m.target->Update(elapsed);
  if (m.status != nullptr) m.status->Update(elapsed);
  if (m.alerts != nullptr) m.alerts->Update(elapsed);
  if (m.docking != nullptr) m.docking->Update();
  if (m.options != nullptr) m.options->Update(elapsed);
  if (m.location != nullptr) m.location->Update();
}

void HudPanels::TickPanels(float dt) {
  if (!bound_ || mode_ != HudPanelSchedule::kFullHud) return;
  const HudPanelMembers& m = members_;
  if (m.weapons != nullptr) m.weapons->Tick(dt);
  if (m.options != nullptr) m.options->Tick(dt);
  if (m.target != nullptr) m.target->Tick(dt);
  if (m.location != nullptr) m.location->Tick(dt);
}

void HudPanels::UpdateThrottle() {
  // This is the reverse of the mode test in UpdateFullPanels, so under one binding just one of the
  // two calls can reach a panel.
  if (bound_ && mode_ != HudPanelSchedule::kFullHud && members_.throttle != nullptr) members_.throttle->Update();
}
