// CargoScoopDisplay: the status panel's cargo scoop step on the gauge
// movie. While the scoop is busy (an object in reach, a collection under
// way, or within 4 s of a pickup) it sends "SetScoopData" every update:
// where the selected target lies in the scoop's cone (each axis scaled so
// that the cone's edge is 1; a half-angle or range of 0 gives 0 on that
// axis), its distance as a share of the reach and whether it is slow
// enough; the same geometry goes to the cockpit's alert conditions. The
// scoop's short messages ("ShowCargoScoopMessage", "HideCargoScoopMessage")
// tell of a canister collected or destroyed, a full bay, and the refinery
// that takes fragments; a lasting message is sent once. When the scoop
// is idle again, "ClearScoopData" goes once.
//
// The scoop is the one of the hold's scoop object (the cargo hatch module),
// taken at binding and asked for while it lives; without one, the ship's
// own (Sources::scoop).
//
// Game thread: the status panel binds it and updates it at 30 Hz; its
// listeners set the two latches.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"

class CockpitAlertConditions;
class GaugePanelProxy;
class ICargoContainer;
class ICargoScoop;
class IRefineryRegistry;
class ITargeting;

class CargoScoopDisplay {
 public:
  static constexpr float kBusyWindow = 4.0f;
  static constexpr float kDegreesToRadians = 0.017453292f;

  struct Sources {
    const ICargoScoop* scoop = nullptr;     // the ship's, when the hold names no scoop object
    const ITargeting* targeting = nullptr;  // the ship's selected target
    const ICargoContainer* cargo = nullptr;
    const IRefineryRegistry* refinery = nullptr;
    CockpitAlertConditions* alerts = nullptr;
  };

  explicit CargoScoopDisplay(const Sources& sources) : sources_(sources) {}

  // Also takes the hold's scoop object.
  void Bind(GaugePanelProxy* gauge);
  void Update();

  // Set by the cargo module listener and the refinery listener.
  void SetScoopTargetLatch() { scoopTarget_ = true; }
  void SetRefineryEventLatch(bool event) { refineryEvent_ = event; }

  bool Shown() const { return shown_; }
  int32_t Message() const { return message_; }

  // The message code for a pick of three codes by the refinery's state.
  int32_t RefineryPick(int32_t unprocessed, int32_t processing, int32_t processed) const;

 private:
  void Apply(int32_t code);
  const ICargoScoop* Scoop() const;

  Sources sources_;
  GameObjectHandle scoopObject_;
  GaugePanelProxy* gauge_ = nullptr;
  bool shown_ = false;
  int32_t message_ = 0;
  bool scoopTarget_ = false;
  bool refineryEvent_ = false;
};
