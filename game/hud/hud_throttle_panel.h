// HudThrottlePanel: the one panel of the reduced cockpit HUD, bound while
// the ship is in a location of its own (a hyperspace jump). Its binding
// puts every panel movie into the jump's state: the jumping panels show
// the jump stage, every alert lamp goes out and, at the jump's first
// stage, the target and place read-outs show placeholders.
//
// Jump info: 1 at stage 0 (which also clears the read-outs), 2 at stage
// 1, 3 at stage 2; 1 for any other stage or without a stage source, with
// the read-outs left as they are. A null proxy (its movie is not ready)
// skips that movie's calls. Game thread.
#pragma once

#include <cstdint>

#include "game/frontend/location_texts.h"

class ExternalDataPanelProxy;
class InternalDataPanelProxy;
class HUDRingProxy;
class GaugePanelProxy;
class InfoPanelProxy;
class ServicesPanelProxy;
class IJumpStage;

class HudThrottlePanel {
 public:
  // The location's stage source; null when the location has none.
  explicit HudThrottlePanel(const IJumpStage* stage) : stage_(stage) {}

  void Bind(ExternalDataPanelProxy* external, InternalDataPanelProxy* internal, HUDRingProxy* ring,
            GaugePanelProxy* gauge, InfoPanelProxy* info, ServicesPanelProxy* services);

  // The jump info value of a stage and whether that stage clears the
  // read-outs.
  static int32_t JumpInfoOfStage(const IJumpStage* stage, bool* clears);
  // The placeholder place block of stage 0.
  static LocationInfo UnknownLocation();

  // The reduced HUD's update, only after a binding at the jump's first
  // stage: a random speed between light speed and ten thousand times it,
  // and a compass that wanders from where it last pointed.
  void Update();
  // Hides the jumping panels and drops the proxies.
  void Unbind();
  static constexpr float kLightSpeed = 299792448.0f;
  static constexpr float kSpeedRange = 2997624766464.0f;
  float Speed() const { return speed_; }

  bool Cleared() const { return cleared_; }
  ExternalDataPanelProxy* External() const { return external_; }
  InternalDataPanelProxy* Internal() const { return internal_; }
  HUDRingProxy* Ring() const { return ring_; }
  GaugePanelProxy* Gauge() const { return gauge_; }
  InfoPanelProxy* Info() const { return info_; }
  ServicesPanelProxy* Services() const { return services_; }
  // Reset by each binding: 0 and (0, 0, 1, 0).
  int32_t Word() const { return word_; }
  const float* Direction() const { return direction_; }

 private:
  const IJumpStage* stage_ = nullptr;
  ExternalDataPanelProxy* external_ = nullptr;
  InternalDataPanelProxy* internal_ = nullptr;
  HUDRingProxy* ring_ = nullptr;
  GaugePanelProxy* gauge_ = nullptr;
  InfoPanelProxy* info_ = nullptr;
  ServicesPanelProxy* services_ = nullptr;
  bool cleared_ = false;
  int32_t word_ = 0;
  float speed_ = 0.0f;
  float direction_[4] = {0.0f, 0.0f, 1.0f, 0.0f};
};
