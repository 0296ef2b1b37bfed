// A ship's shield as zones: ShipShieldZonesComponent keeps one
// ShieldZoneRecord per zone of its definition (aft 0, fore 1), sets their
// limits from the shield generator the generator module hands it, lets
// them regenerate from the generator's budget while it is on, collapses
// them while it is off, and takes hits per zone on every machine that
// holds the ship. The pilot hears when a zone breaks
// ("$ShieldBreak_1:#shieldZone1=<zone>;") and when zones reform
// ("$ShieldReform_<n>:#shieldZone1=<zone>...;").
//
// The component's data: one byte per zone, its id, in order, up to the
// data's end or an id 7. Received
// zone values that are not finite are ignored with a log line. Game
// thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/peer_dose.h"
#include "game/interfaces/ship_mass.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/ship_shield.h"
#include "src/core/app/subscriber_hub.h"

class ShipShieldZonesComponent;

class ShieldZoneRecord {
 public:
  struct Regenerated {
    float added = 0.0f;
    bool reformed = false;
  };

  ShieldZoneRecord(ShipShieldZonesComponent* owner, uint8_t id) : owner_(owner), id_(id) {}

  uint8_t GetId() const { return id_; }
  bool IsBroken() const { return broken_; }
  float Strength() const { return strength_; }
  float Maximum() const { return maximum_; }
  float Threshold() const { return threshold_; }
  float SinceHit() const { return sinceHit_; }
  // Not at its maximum and hit at least regenDelay ago (never without the
  // generator's record).
  bool CanRegenerate(const ShieldGeneratorData* data) const;
  Regenerated Regenerate(float amount);
  // Also cuts the strength to the new maximum.
  void SetLimits(float maximum, float threshold);
  void SetStrength(float x) { strength_ = x < maximum_ ? x : maximum_; }
  void ClearBroken() { broken_ = false; }
  void Collapse();
  // Capped at the generator's reformDelayFullPips (not without a record).
  void AdvanceTimer(float dt, const ShieldGeneratorData* data);
  // The dose's total comes off the strength; the zone collapses once none
  // is left.
  void ApplyDose(const DamageInfo& dose);
  const ShieldZoneStats& GetStats();
  // A hit on this zone, through the owning component.
  void Hit(const oVector4& position, const oVector4& direction, const oVector4& third, const DamageInfo& dose);
  // The zone's name token.
  const char* NameToken() const;

  // The replicated values.
  uint32_t sentId = 0;
  float sentStrength = 0.0f;
  float sentMaximum = 0.0f;
  uint32_t sentBroken = 0;
  uint32_t sentSecond = 0;
  // Copies the values to the sent ones and marks those that moved.
  void Gather(MessageDispatcher* dispatcher);
  // False (the record unchanged) for values that are not finite.
  bool Receive();

 private:
  ShipShieldZonesComponent* owner_;
  uint8_t id_;
  float strength_ = 0.0f;
  float maximum_ = 0.0f;
  float threshold_ = 0.0f;
  float sinceHit_ = 0.0f;
  bool broken_ = false;
  bool second_ = false;
  ShieldZoneStats stats_;
  // The values last marked for the peers.
  float markedStrength_ = -1.0f;
  float markedMaximum_ = -1.0f;
  uint32_t markedFlags_ = 0xFFFFFFFFu;
};

class ShipShieldZonesComponent final : public ComponentBase, public IShieldZones {
 public:
  static constexpr const char* kClassName = "ShipShieldZonesComponent";
  static constexpr uint32_t kClassKey = 0xE04EC269u;
  static constexpr uint32_t kPoolSize = 20;
  static constexpr int32_t kHullMassMask = 1;

  ShipShieldZonesComponent(GameObject* owner, const void* data);
  ~ShipShieldZonesComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  void GatherChangesAsAuthority() override;
  void OnVariablesReceived() override;

  // IShieldZones.
  ImpactZone GetZoneForImpact(uint16_t kind, uint16_t code) override;
  ShieldZoneRecord* GetZone(uint8_t id) override;
  void SetShieldGenerator(const GameObjectHandle& generator) override;
  GameObjectHandle GetShieldGenerator() const override { return generator_; }
  void ClearShieldGenerator(const GameObjectHandle& generator) override;
  float Regenerate(float amount, bool includeBroken) override;
  void GetZoneIds(std::vector<uint8_t>* ids) const override;
  const ShieldZoneStats* GetZoneStats(uint8_t id) override;
  void HitZone(uint8_t id, const oVector4& position, const oVector4& direction, const oVector4& third,
               const DamageInfo& dose) override;

  // The zone damage method's body (every machine).
  void DamageZone(uint8_t id, const DamageInfo& dose);
  // The zone pass (dt in seconds).
  bool Update(float dt);
  SubscriberSlot slot_;

  std::vector<ShieldZoneRecord>& Zones() { return zones_; }
  bool RefillDone() const { return refillDone_ != 0; }

 private:
  const ShieldGeneratorData* GeneratorData() const;
  ShieldZoneRecord* FindZone(uint8_t id);
  bool IsAuthority() const;

  InterfaceRef<IShipMass> mass_;
  InterfaceRef<IDefenceSystem> defence_;
  InterfaceRef<IShipMessages> messages_;

  std::vector<ShieldZoneRecord> zones_;
  GameObjectHandle generator_;
  GameObjectHandle remembered_;
  uint32_t refillDone_ = 0;
  uint32_t markedRefill_ = 0xFFFFFFFFu;
  bool subscribed_ = false;
  MessageDispatcher* dispatcher_ = nullptr;
  TypedRemoteMethod<uint8_t, DamageInfo, WirePosition, WirePosition, WirePosition>* damageZone_ = nullptr;
};
