// SensorContactsComponent (class key 0xd10494a4): the contact list of a
// ship with sensors, offered as ISensorContacts.
//
// Once a frame (GamePhaseHubC, the contact update) the list runs a contact
// cycle over the ship's sensor sources (sensor_contact_maps.h): sources
// that are gone, not yet going live or lack ISensorSource are skipped; the
// weapons target of ITargeting is held on the list while it fades; after a
// cycle the named flag "Warning_IncomingMissile" of the ship says whether a
// hostile missile or drone targets the ship or one of its modules.
//
// The selected target is a replicated handle (read through the checked
// handle reader of replicated_values.h): set and cleared only through
// SetSelectedTarget, never by the list itself (readers apply the handle
// tests). Once the ship's authority has been checked, every activation
// pings every source at once and runs one cycle with a frame time of 0.
//
// Prototype data: i32 update placement at 8 (a shorter block: 0).
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/random_service.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/radar/sensor_contact_maps.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/vector.h"

class SensorContactsComponent final : public ComponentBase, public ISensorContacts {
 public:
  static constexpr const char* kClassName = "SensorContactsComponent";
  static constexpr const char* kIncomingFlag = "Warning_IncomingMissile";
  static constexpr uint32_t kClassKey = 0xd10494a4u;
  static constexpr uint32_t kPoolElements = 32;
  // The value HoldContact passes to ITargeting::NotifyContactHeld.
  static constexpr int32_t kHeldNotifyValue = 3;

  SensorContactsComponent(GameObject* owner, const void* data);
  ~SensorContactsComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  // The selected target replicates; an authority change resends it.
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAuthorityChanging(int32_t code) override;
  void OnAuthorityChecked() override { pingOnActivate_ = true; }

  // ISensorContacts.
  float GetSensorValue() const override { return sensorValue_; }
  void SetSensorValue(float value) override { sensorValue_ = value; }
  void AddSensorSource(const GameObjectHandle& source) override { sources_.push_back(source); }
  void RemoveSensorSource(const GameObjectHandle& source) override;
  bool SharesSelectedTarget(const GameObjectHandle& object) const override;

  // The nearest hostile ship of the radar contacts.
  bool FindNearestHostile(oVector4* position, oVector4* velocity, GameObjectHandle* handle, bool jitter) const override;
  // Lists the handle as held and tells the targeting.
  void HoldContact(const GameObjectHandle& handle) override;
  bool IsMissileIncoming() const override { return incomingFlag_ != nullptr && *incomingFlag_; }
  void DecoyIncomingMissiles(float probability) override;
  void SetSelectedTarget(const GameObjectHandle& target) override { selectedTarget_ = target; }
  GameObjectHandle GetSelectedTarget() const override { return selectedTarget_; }
  const RadarSettings* GetPrimarySourceSettings() const override;
  void ClearHostileShips() override { maps_.ClearHostileShips(); }
  ContactCategory ClassifyContact(const oVector4& offset, const RadarContact& value,
                                  const GameObjectHandle& handle) const override;
  void SetEcmJammed(bool jammed) override { ecmJammed_ = jammed; }
  void SetEcmRange(float range) override { ecmRange_ = range; }
  IGroupController* GetSelectedTargetGroup() const override;
  bool IsInSelectedTargetGroup(const GameObjectHandle& object) const override;

  // The contact update; stays subscribed.
  bool Update(float dt);

  const SensorContactMaps& Maps() const { return maps_; }
  const std::vector<GameObjectHandle>& SensorSources() const { return sources_; }
  int32_t Placement() const { return placement_; }

 private:
  // The world the cycle asks, over the ship's objects.
  class ObjectWorld final : public IContactWorld {
   public:
    explicit ObjectWorld(const SensorContactsComponent* owner) : owner_(owner) {}
    bool IsValid(const GameObjectHandle& handle) const override { return handle.IsShutdownRT(); }
    float DistanceTo(const GameObjectHandle& handle) const override;
    bool RelationOf(const GameObjectHandle& handle, float* relation) const override;
    bool WeaponTargetOf(const GameObjectHandle& handle, GameObjectHandle* target) const override;
    GameObjectHandle ParentOf(const GameObjectHandle& handle) const override;
    bool LocationOf(const GameObjectHandle& handle, oVector4* position, oVector4* velocity) const override;
    float Uniform01() const override;
    bool MissileTargetOf(const GameObjectHandle& handle, GameObjectHandle* target) const override;
    void BreakLock(const GameObjectHandle& handle) const override;

   private:
    const SensorContactsComponent* owner_;
  };

  // The live sources (null for those skipped), in list order.
  std::vector<ISensorSource*> LiveSources() const;
  bool OwnPosition(oVector4* position) const;
  bool RunCycle(float dt);

  UpdateSlot slot_;
  int32_t placement_ = 0;
  SensorContactMaps maps_;
  ObjectWorld world_{this};
  std::vector<GameObjectHandle> sources_;
  GameObjectHandle selectedTarget_;
  bool* incomingFlag_ = nullptr;
  bool pingOnActivate_ = false;
  float sensorValue_ = 0.0f;
  bool ecmJammed_ = false;
  float ecmRange_ = 0.0f;
  mutable RandomService random_;

  static const UpdatePass<SensorContactsComponent, &SensorContactsComponent::slot_, float,
                          &SensorContactsComponent::Update>
      kPass;
};
