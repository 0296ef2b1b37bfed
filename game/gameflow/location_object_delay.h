// LocationObjectDelay: holds a location slot back while its object is on
// its way: once every child of its object exists (each child handle empty,
// local-only or AwaitingReadyToGoLive or later) it takes the delay
// "Object 0x%016llx" (its object's id) on the slot its data names, and
// releases it when its object is activated. Its data is the slot index
// (32-bit). Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/location_manager.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/text/string.h"

class LocationObjectDelay final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "LocationObjectDelay";
  static constexpr uint32_t kClassKey = 0xDF9FAB59u;

  LocationObjectDelay(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  ~LocationObjectDelay() override;

  // The object-started hook: the delay's name; the update joins its list.
  void OnAttached() override;
  void OnActivated() override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;

  // The frame update: true once the token is taken (leaves the list).
  bool Update(float dt);

  const oStringA& DelayName() const { return name_; }
  bool HoldsDelay() const { return token_ != nullptr; }
  uint32_t Slot() const { return slot_; }

  SubscriberSlot updateSlot_;

 private:
  void Stop();

  uint32_t slot_ = 0;
  oStringA name_;
  LocationDelay token_;
  bool subscribed_ = false;
};
