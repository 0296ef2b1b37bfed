// DamageReceiverComponent: makes a simple object that is not a ship (a
// navigation beacon) damageable. It keeps a health value, takes doses
// through IDamageable (at once, or merged and applied in batches of at
// most one per 0.2 s), answers IHealth and, when its health runs out,
// plays its destruction effect and kills its object on every machine.
// Doses are applied on the object's authority only: other machines send
// them there (ApplyDose), where a peer's dose passes the peer dose rule.
//
// Its record: word 0 the destruction effect's name, word 2 the item name,
// word 3 the destructible flag, word 4 the maximum health (float), word 6
// a second name. A maximum health that is not positive makes the object
// indestructible (logged once) and its damage fraction 0.
//
// Game thread. Names in the record are read only when they end inside the
// resource arena.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/damageable.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/peer_dose.h"
#include "src/core/app/subscriber_hub.h"

// What whoever spawns the object sets before it initialises.
class IDamageReceiverSetup {
 public:
  static constexpr const char* kInterfaceName = "IDamageReceiverSetup";

  // Ignored once the receiver has initialised.
  virtual void SetItem(const ItemHandle& item) = 0;
  virtual void SetSecondName(const oStringA& name) = 0;
  virtual void SetDestructionEffect(const oStringA& name) = 0;
  virtual void SetDestructible(bool on) = 0;
  virtual void SetMaxHealth(float health) = 0;

 protected:
  ~IDamageReceiverSetup() = default;
};

class DamageReceiverComponent final : public ComponentBase,
                                      public IDamageable,
                                      public IHealth,
                                      public IDamageReceiverSetup {
 public:
  static constexpr const char* kClassName = "DamageReceiverComponent";
  static constexpr uint32_t kClassKey = 0xDB5C4C39u;
  static constexpr uint32_t kPoolSize = 20;
  // Added doses are applied at most once per this many seconds.
  static constexpr float kBatchSeconds = 0.2f;
  // A pending dose is applied once one of its amounts reaches this.
  static constexpr float kBatchThreshold = 0.001f;

  DamageReceiverComponent(GameObject* owner, const void* data);
  ~DamageReceiverComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  void OnAuthorityLost() override;

  // IDamageable.
  void ToLocal(oVector4* position, oVector4* direction) const override;
  IDamageable* GetSubReceiver(const oVector4&) override { return nullptr; }
  void ApplyDoseAt(const oVector4& position, const oVector4& direction, const oVector4& opposite,
                   const DamageInfo& dose, uint16_t partName, HitRecord& hit) override;
  void AddDose(const DamageInfo& dose, uint16_t partName) override;
  bool IsLocalPlayers() const override { return false; }

  // IHealth.
  float GetHealthFraction() const override;
  HealthPair GetDamageFraction() const override;
  HealthPair GetDamageAmount() const override;

  // IDamageReceiverSetup.
  void SetItem(const ItemHandle& item) override;
  void SetSecondName(const oStringA& name) override;
  void SetDestructionEffect(const oStringA& name) override;
  void SetDestructible(bool on) override;
  void SetMaxHealth(float health) override;

  // The ApplyDose method's body on the authority: health falls by the
  // dose's total; at 0 or below the object dies on every machine.
  void TakeDose(const DamageInfo& dose);
  // The Destroy method's body (every machine).
  void Destroy();
  // Once a frame: applies the pending dose in batches.
  bool Update(float dt);

  float Health() const { return health_; }
  float MaxHealth() const { return maxHealth_; }
  bool IsDestructible() const { return destructible_; }
  bool IsDead() const { return isDead_; }
  const DamageInfo& PendingDose() const { return pendingDose_; }
  const ItemHandle& Item() const { return item_; }
  const oStringA& SecondName() const { return secondName_; }
  // The rule's view of this receiver (its former authority).
  const PeerDoseReceiver& PeerView() const { return peer_; }

  SubscriberSlot slot_;

 private:
  void ReadRecord();
  const char* RecordText(uint32_t word) const;
  uint32_t RecordWord(uint32_t word) const;
  void NoteAuthority();

  bool destructible_ = false;
  float maxHealth_ = 0.0f;
  float health_ = 0.0f;
  bool isDead_ = false;
  DamageInfo pendingDose_;
  float batchTimer_ = 0.0f;
  ItemHandle item_;
  oStringA itemName_;
  oStringA destructionEffect_;
  oStringA secondName_;
  bool recordRead_ = false;
  bool setupLocked_ = false;
  bool subscribed_ = false;
  PeerDoseReceiver peer_;
  PeerDoseMethod<WirePosition, uint32_t>* applyDose_ = nullptr;
  TypedRemoteMethod<>* destroy_ = nullptr;
};
