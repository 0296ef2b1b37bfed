/*
 * Counts frame time down to the next refresh and passes the work due to the panel set by mode.
 */
#include "game/hud/hud_panel_schedule.h"

void HudPanelSchedule::Frame(float dt, bool applicationHeld, bool moviesReady, IHudPanelSet& panels) {
  if (countdown_ > 0.0f) countdown_ -= dt;
  const bool idle = applicationHeld || dt == 0.0f;
  if (mode_ == kFullHud) {
    panels.SetWeaponsHold(idle);
    if (idle) return;
    if (moviesReady && countdown_ <= 0.0f) {
      // The countdown is zero or below here: at -0.0067 the panels get about 0.04 s.
      panels.UpdateFullPanels(1.0f / 30.0f - countdown_);
      countdown_ = kInterval;
    }
    panels.TickPanels(dt);
  } else if (mode_ == kReducedHud) {
    if (idle) return;
    if (moviesReady && countdown_ <= 0.0f) {
      panels.UpdateThrottle();
      countdown_ = kInterval;
    }
  }
}
