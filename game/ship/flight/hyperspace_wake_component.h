// HyperspaceWakeComponent: the record a jumping ship leaves behind
// (IHyperspaceWake): the destination's 64-bit id (the session the ship
// arrived in), the departure transform (where it went; its address is the
// departure system's), the departure system's data, the ship's name and a
// copy of its description record, its value and two flags. Once the
// destination is set the wake ages, and the machine with authority over it
// kills the object when the age passes the settings' lifetime.
//
// Replicated: the destination (64 bits), then the departure transform (a
// body frame location; one that is unset or not finite is refused and the
// stored transform kept). A change goes out only once both are there: the
// destination when the transform is valid, the transform when the
// destination is not 0. A peer asks for the departure system once the
// transform has arrived.
//
// Settings record: f32 at 0, the wake's lifetime in seconds once it has a
// destination. A shorter block, or a lifetime that is not finite, leaves
// the wake alive until its object is removed otherwise (reported once).
//
// Pass: the lifetime on the frame update hub. Pool block 32. Game thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/objects/component_base.h"
#include "galaxy/systemscene/replicated_location_values.h"
#include "game/interfaces/hyperspace_wake.h"
#include "src/core/app/subscriber_hub.h"

class HyperspaceWakeComponent final : public ComponentBase, public IHyperspaceWake {
 public:
  static constexpr const char* kClassName = "HyperspaceWakeComponent";
  static constexpr uint32_t kClassKey = 0xED27DB94u;
  static constexpr uint32_t kPoolElements = 32;

  HyperspaceWakeComponent(GameObject* owner, const void* data);
  ~HyperspaceWakeComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void GatherChangesAsAuthority() override;
  void OnVariablesReceived() override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  // IHyperspaceWake.
  uint64_t GetId() const override { return destination_; }
  void SetId(uint64_t id) override;
  BodyFrameLocation GetLocation() const override { return departure_.value; }
  void SetLocation(const BodyFrameLocation& location) override;
  SystemRequestRef GetDepartureSystem() const override { return departureSystem_; }
  void SetDepartureSystem(const SystemRequestRef& system) override { departureSystem_ = system; }
  oStringA GetShipName() const override { return shipName_; }
  void SetShipName(const oStringA& name) override { shipName_ = name; }
  std::shared_ptr<const ShipRecord> GetShipDescription() const override { return description_; }
  void SetShipDescription(const std::shared_ptr<const ShipRecord>& record) override;
  bool GetShipValue(uint32_t out[2]) const override;
  void SetShipValue(uint64_t value) override;
  void SetShipRecord(const oStringA& shipItem, const oStringA& role) override;
  bool GetFirstFlag() const override { return firstFlag_; }
  void SetFirstFlag(bool value) override { firstFlag_ = value; }
  bool GetSecondFlag() const override { return secondFlag_; }
  void SetSecondFlag(bool value) override { secondFlag_ = value; }

  // The wake's item name and role as SetShipRecord gave them.
  const oStringA& ShipItem() const { return shipItem_; }
  const oStringA& Role() const { return role_; }
  float Age() const { return age_; }
  float Lifetime() const { return lifetime_; }

  bool UpdateLifetime(float dt);

  static std::atomic<bool> gBadSettingsReported;

 private:
  // The transform is valid: set, and its address not 0.
  bool HasDeparture() const { return departure_.value.IsSet(); }
  void MarkDirty();

  SubscriberSlot slot_;
  float lifetime_ = -1.0f;  // below 0: no lifetime of its own
  float age_ = 0.0f;
  uint64_t destination_ = 0;
  ReplicatedLocation departure_;
  SystemRequestRef departureSystem_;
  oStringA shipName_;
  std::shared_ptr<const ShipRecord> description_;
  oStringA shipItem_;
  oStringA role_;
  uint64_t shipValue_ = 0;
  bool hasShipValue_ = false;
  bool firstFlag_ = false;
  bool secondFlag_ = false;

  static const UpdatePass<HyperspaceWakeComponent, &HyperspaceWakeComponent::slot_, float,
                          &HyperspaceWakeComponent::UpdateLifetime>
      kPass;
};
