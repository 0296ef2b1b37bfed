// StandInForAnchor: the location anchor's stand-in until the location
// administration is built. On an object with a body location it makes the
// location the frame-of-reference anchor (before the object goes live) and,
// in readiness phase 1, sets it to the current location of the location
// container it finds through its object (waiting, with the interface's
// text, while there is none or it names no place). Game thread.
#pragma once

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "galaxy/systems/game_services.h"

class StandInForAnchor final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "StandInForAnchor";

  StandInForAnchor(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void OnAttached() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool Placed() const { return placed_; }

 private:
  InterfaceRef<ILocationContainer> container_;
  bool placed_ = false;
};
