// DestructibleModuleComponent: gives a module object of a vessel its own
// health, so that it can be shot off (the separately destructible parts of
// a capital ship). Doses arrive through IDamageable: at once, or added up
// until they exceed 5 % of the health left; either way the damage goes to
// the module's authority (ApplyDamage), which alone changes the health;
// the health is replicated. At 0 the authority swaps the module in its
// rack slot for the item's replacement (when the slot takes it), has every
// machine throw out the debris pieces (SpawnDestruction) and reports an
// objective module to the vessel.
//
// The module item's destruction record (ModuleItemLayout) names the
// maximum health, the replacement and debris items and the pieces. A
// module without one has no health and ignores damage.
//
// Peers: ApplyDamage is taken only from a machine that shares the module
// and only for a finite amount not below 0; SpawnDestruction only from the
// module's authority. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "engine/replication/remote_method.h"
#include "game/interfaces/damageable.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/ship_module.h"

// Whether the module is destroyed and how much of it is left.
class IDestructibleStatus {
 public:
  static constexpr const char* kInterfaceName = "IDestructibleStatus";
  virtual bool IsDestroyed() const = 0;
  // The health over the maximum health (0 for a maximum that is not
  // positive).
  virtual float HealthFraction() const = 0;
  // The interface id of the capital ship module interface.
  virtual InterfaceId CapitalShipModuleId() const = 0;

 protected:
  ~IDestructibleStatus() = default;
};

class DestructibleModuleComponent final : public ComponentBase, public IDamageable, public IDestructibleStatus {
 public:
  static constexpr const char* kClassName = "DestructibleModuleComponent";
  static constexpr uint32_t kClassKey = 0x6FE1A144u;
  static constexpr uint32_t kPoolSize = 32;
  // Added damage is sent once it exceeds this share of the health left.
  static constexpr float kBatchShare = 0.05f;
  // The category bit of objective modules.
  static constexpr uint64_t kObjectiveCategory = uint64_t{1} << 34;

  DestructibleModuleComponent(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void GatherChangesAsAuthority() override;

  // IDamageable.
  void ToLocal(oVector4*, oVector4*) const override {}
  IDamageable* GetSubReceiver(const oVector4&) override { return nullptr; }
  void ApplyDoseAt(const oVector4& position, const oVector4& direction, const oVector4& opposite,
                   const DamageInfo& dose, uint16_t partName, HitRecord& hit) override;
  void AddDose(const DamageInfo& dose, uint16_t partName) override;
  bool IsLocalPlayers() const override { return false; }

  // IDestructibleStatus.
  bool IsDestroyed() const override { return !(health_ > 0.0f); }
  float HealthFraction() const override;
  InterfaceId CapitalShipModuleId() const override;

  // The methods' bodies: the damage on the authority, the debris on every
  // machine. A peer's call reaches them only through the checks above.
  void ApplyDamage(float amount);
  // ApplyDamage as a call from another machine reaches it: a finite amount
  // not below 0, from a machine that holds the module; false when refused.
  bool TakePeerDamage(float amount);
  void SpawnDestruction(uint64_t replacementId);

  float Health() const { return health_; }
  float MaxHealth() const { return maxHealth_; }
  float PendingDamage() const { return pendingDamage_; }
  const ItemHandle& ReplacementItem() const { return replacementItem_; }
  const ItemHandle& DebrisItem() const { return debrisItem_; }
  const std::vector<const char*>& DebrisNames() const { return debrisNames_; }

 private:
  // Sends ApplyDamage (applied here at once when this machine is among its
  // targets).
  void SendDamage(float amount);
  bool SentBySharingMachine() const;
  bool SentByAuthority() const;

  InterfaceRef<IModule> module_;
  IItemDatabase* items_ = nullptr;
  float health_ = 0.0f;
  float maxHealth_ = 0.0f;
  float pendingDamage_ = 0.0f;
  ItemHandle replacementItem_;
  ItemHandle debrisItem_;
  ItemDataRef replacementData_;
  ItemDataRef debrisData_;
  std::vector<const char*> debrisNames_;
  bool recordRead_ = false;
  MessageDispatcher* dispatcher_ = nullptr;
  TypedRemoteMethod<uint32_t>* applyDamage_ = nullptr;
  TypedRemoteMethod<uint64_t>* spawnDestruction_ = nullptr;
};
