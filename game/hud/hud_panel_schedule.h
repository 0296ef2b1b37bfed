// HudPanelSchedule: when the cockpit HUD component refreshes and ticks its
// panels. The HUD runs in one of two modes, fixed at each start by the
// ship's location kind: 0 (an ordinary star-system location) the full HUD,
// any other kind the reduced HUD, which has only the throttle panel.
//
// Panels refresh at most every 1/30 s whatever the frame rate, with the
// time since the countdown was last reset (the nominal interval plus the
// overshoot); a long frame refreshes once, never twice to catch up. A
// frame of no time, or one while the application holds, refreshes nothing
// and, in the full HUD, holds the weapons panel. Until the panel movies
// are ready nothing refreshes, but the full HUD's ticking panels still
// tick every frame.
//
// Plain arithmetic over the panel set it drives; game thread.
#pragma once

#include <cstdint>

// The panels as the schedule drives them.
class IHudPanelSet {
 public:
  virtual void SetWeaponsHold(bool held) = 0;
  // Weapons, target, status and alerts with the elapsed time, then
  // docking, options and location.
  virtual void UpdateFullPanels(float elapsed) = 0;
  // Options, target and location, every frame.
  virtual void TickPanels(float dt) = 0;
  virtual void UpdateThrottle() = 0;

 protected:
  ~IHudPanelSet() = default;
};

class HudPanelSchedule {
 public:
  static constexpr int32_t kFullHud = 0;
  static constexpr int32_t kReducedHud = 1;
  // 1/30 s as a float.
  static constexpr float kInterval = 0.033333335f;

  // The mode for the location kind of this start.
  void Start(uint32_t locationKind) { mode_ = locationKind == 0 ? kFullHud : kReducedHud; }
  // One frame of dt seconds.
  void Frame(float dt, bool applicationHeld, bool moviesReady, IHudPanelSet& panels);

  int32_t Mode() const { return mode_; }
  float Countdown() const { return countdown_; }

 private:
  float countdown_ = 0.0f;
  int32_t mode_ = kFullHud;
};
