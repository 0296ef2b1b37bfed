// ThrottleGauge: the status panel's throttle gauge on the gauge movie
// ("SetThrottle", every update): the ship's speed as a share of the
// scale's maximum, signed by the direction of travel, the throttle's
// desired speed, the optimal band and a speed text. In supercruise the
// scale is compressed (the eighth root of the maximum speed) and the gauge
// also tells whether the speed suits a drop ("SetDockingInfoText" with
// "$GAUGE_PANEL_drop_safe;" or "$GAUGE_PANEL_cruise_too_fast;"), sent only
// when that message changes. Nothing happens while the ship is docked
// (operation mode 3): the gauge keeps its last values.
//
// Game thread: the status panel binds it and updates it at 30 Hz.
#pragma once

#include <cstdint>

#include "src/core/input/input_control_ref.h"

class GaugePanelProxy;
class IDriveProperties;
class ILocation;
class IOperationMode;
class IShipPhysics;
class ISupercruise;
class IShipControl;
class ISupercruiseModule;

class ThrottleGauge {
 public:
  enum DropMessage : int32_t { kNoMessage = 0, kDropSafe = 1, kTooFast = 2 };
  static constexpr float kForwardThreshold = 0.05f;
  static constexpr float kTooFastFactor = 1.1f;
  static constexpr const char* kDropSafeText = "$GAUGE_PANEL_drop_safe;";
  static constexpr const char* kTooFastText = "$GAUGE_PANEL_cruise_too_fast;";
  static constexpr int32_t kDockedMode = 3;

  struct Sources {
    const IOperationMode* flightState = nullptr;
    const ILocation* location = nullptr;
    const IShipPhysics* physics = nullptr;
    const IDriveProperties* drive = nullptr;
    const IShipControl* control = nullptr;
    const ISupercruise* supercruise = nullptr;
    const ISupercruiseModule* cruiseModule = nullptr;
  };

  explicit ThrottleGauge(const Sources& sources) : sources_(sources) {}

  // Keeps the movie and the "FlightAssistFinal" control; the drop message
  // starts at none.
  void Bind(GaugePanelProxy* gauge, InputControlRef flightAssist);
  void Unbind();
  void Update();

  int32_t DropMessageKind() const { return dropMessage_; }

 private:
  Sources sources_;
  GaugePanelProxy* gauge_ = nullptr;
  InputControlRef flightAssist_;
  int32_t dropMessage_ = kNoMessage;
};
