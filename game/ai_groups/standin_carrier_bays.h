// StandInCarrierBays: a stand-in for a carrier's launch bays. No carrier
// ship carries docking bays yet, so a carrier group's object carries this
// component instead: the carrier is the group's leader, and its one bay's
// exit and launch pad lie at fixed places in the carrier's axes, given by
// the block. Both answer false while the group has no live leader.
//
// Block: the exit's offset (three floats, m, in the carrier's axes), then
// the pad's offset (three floats). The exit and the pad face the way the
// carrier faces. A block shorter than six floats, or a figure that is not
// finite, is refused with a log line and the bays answer false.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/carrier_bays.h"

class StandInCarrierBays final : public ComponentBase, public ICarrierLaunchBays {
 public:
  static constexpr const char* kClassName = "StandInCarrierBays";
  static constexpr uint32_t kPoolElements = 20;

  StandInCarrierBays(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void OnAttached() override;
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool GetLaunchExit(oMatrix44* out) const override;
  bool GetLaunchPad(oMatrix44* out) const override;

 private:
  bool Place(const float offset[3], oMatrix44* out) const;

  bool valid_ = false;
  float exit_[3] = {0.0f, 0.0f, 0.0f};
  float pad_[3] = {0.0f, 0.0f, 0.0f};
};
