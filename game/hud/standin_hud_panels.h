// The cockpit HUD's panel controllers as the cockpit HUD component drives
// them: each is made with the cockpit object, bound to the movie proxies
// of the panels it writes to (any may be null), given a full update (with
// the time since the previous one, or without), a per-frame step, a
// paused flag, and released again.
//
// StandInHudPanel stands for a controller whose panel code is not in the
// cockpit yet (the options panel): it records what it is asked (binds with
// their proxies, full updates with their elapsed times, steps, releases,
// the paused flag) so the cockpit can be watched. StandInHudPanels holds
// it under its name. Game thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

class GameObject;
class UIMovieProxy;

class StandInHudPanel {
 public:
  StandInHudPanel(const char* name, GameObject* owner) : name_(name), owner_(owner) {}

  void Bind(std::initializer_list<UIMovieProxy*> proxies);
  void FullUpdate(float elapsed);
  void FullUpdate() { FullUpdate(0.0f); }
  void Step(float dt);
  void Release();
  void SetPaused(bool paused) { paused_ = paused; }

  const char* Name() const { return name_; }
  GameObject* Owner() const { return owner_; }
  bool IsBound() const { return bound_; }
  bool IsPaused() const { return paused_; }
  const std::vector<UIMovieProxy*>& Proxies() const { return proxies_; }
  uint32_t Binds() const { return binds_; }
  uint32_t Releases() const { return releases_; }
  uint32_t FullUpdates() const { return fullUpdates_; }
  uint32_t Steps() const { return steps_; }
  float LastElapsed() const { return lastElapsed_; }
  float LastStep() const { return lastStep_; }

 private:
  const char* name_;
  GameObject* owner_;
  std::vector<UIMovieProxy*> proxies_;
  bool bound_ = false;
  bool paused_ = false;
  uint32_t binds_ = 0;
  uint32_t releases_ = 0;
  uint32_t fullUpdates_ = 0;
  uint32_t steps_ = 0;
  float lastElapsed_ = 0.0f;
  float lastStep_ = 0.0f;
};

// The controller still standing in.
struct StandInHudPanels {
  explicit StandInHudPanels(GameObject* owner) : controls("HudControlsPanel", owner) {}

  StandInHudPanel controls;
};
