// Repairs in flight. RepairManager (on the ship) gathers the repair modules
// (repairers) and the modules that can be repaired (repairables); once a
// frame, under local authority, it measures the repair the damaged modules
// need, asks the repairers for as much as the frame allows and hands it
// out in module priority order, announcing each module fully repaired.
// Repairer is the repair module's component: it repairs by using up
// ammunition reloaded from the ship's ammunition store. Repairable passes
// repair on to its module's health. MarkerComponent has no behaviour.
//
// Game thread. The repair module's record is checked against the resource
// arena before it is read; a module without one repairs nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/repair.h"
#include "src/core/app/subscriber_hub.h"

class RepairManager final : public ComponentBase, public IRepairManager {
 public:
  static constexpr const char* kClassName = "RepairManager";
  static constexpr uint32_t kClassKey = 0xA30A9663u;

  RepairManager(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  ~RepairManager() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;
  void OnAuthorityGained() override;
  void OnAuthorityLost() override;

  void RegisterRepairer(const GameObjectHandle& repairer) override;
  void UnregisterRepairer(const GameObjectHandle& repairer) override;
  void RegisterRepairable(const GameObjectHandle& repairable) override;
  void UnregisterRepairable(const GameObjectHandle& repairable) override;
  bool HasRepairers() const override { return !repairers_.empty(); }

  // The frame update (always stays subscribed).
  bool Update(float dt);
  bool Subscribed() const { return subscribed_; }

  SubscriberSlot slot_;

 private:
  struct RepairerEntry {
    GameObjectHandle handle;
    IRepairer* repairer;
  };
  struct RepairableEntry {
    GameObjectHandle handle;
    IRepairable* repairable;
  };
  void Subscribe();
  void Unsubscribe();
  float Deliver(float demand, float dt);

  std::vector<RepairerEntry> repairers_;
  std::vector<RepairableEntry> repairables_;
  bool subscribed_ = false;
};

// The repair module's record: ammunition per second, repair per unit, clip
// size, a word the repairs do not read, reload time, the ammunition item's
// name.
struct RepairModuleData {
  float ammoPerSecond;
  float repairPerAmmo;
  uint32_t clipSize;
  uint32_t unused;
  float reloadTime;
  uint32_t ammoItem;  // arena slot of a name
};
static_assert(sizeof(RepairModuleData) == 24);

class Repairer final : public ComponentBase, public IRepairer, public IAmmoType, public IAmmoClip {
 public:
  static constexpr const char* kClassName = "Repairer";
  static constexpr uint32_t kClassKey = 0x1C16A3DFu;
  static constexpr uint32_t kRecordWord = 37;  // of the fitting record

  Repairer(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // IRepairer.
  bool CanRepair() override;
  float GetRepairRate() const override { return data_.ammoPerSecond * data_.repairPerAmmo; }
  float GetTimeToEmpty() const override;
  float Repair(float seconds) override;
  float Reload() override;
  void Idle(float seconds) override;
  void ConsumeAmmo(float amount) override;

  // IAmmoClip.
  int32_t GetAmmo() const override { return static_cast<int32_t>(ammo_); }
  uint32_t GetClipSize() const override { return data_.clipSize; }
  void Refill() override;
  void SetReserve(uint32_t) override {}
  void SetAmmo(uint32_t count) override { ammo_ = static_cast<float>(count); }

  // IAmmoType.
  ItemHandle GetAmmoItem() const override { return ammoItem_; }
  bool AcceptsAmmoItem(const ItemHandle&) const override { return true; }
  void SetAmmoItem(const ItemHandle& item) override;
  void ClearAmmoItem() override;
  bool IsAmmoItemLoaded() const override { return ammoData_.IsLoaded(); }

  float Ammo() const { return ammo_; }
  float ReloadTimer() const { return reloadTimer_; }
  // The record as read at initialisation (zeros when the module has none).
  const RepairModuleData& Record() const { return data_; }

 private:
  oStringA NameKey() const;

  RepairModuleData data_{};
  float ammo_ = -1.0f;
  float reloadTimer_ = 0.0f;
  ItemHandle ammoItem_;
  ItemDataRef ammoData_;
  bool outOfAmmoShown_ = false;
};

class Repairable final : public ComponentBase, public IRepairable {
 public:
  static constexpr const char* kClassName = "Repairable";
  static constexpr uint32_t kClassKey = 0x7C4CB05Cu;

  Repairable(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;

  bool NeedsRepair() const override;
  float GetRepairNeeded() const override;
  void Repair(float amount) override;
  void RepairFully() override;
  oStringA GetNameKey() const override;
  bool RequiresReactivation() const override { return true; }
};

namespace cargo {

class MarkerComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "MarkerComponent";
  static constexpr uint32_t kClassKey = 0x2056345Eu;

  MarkerComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
};

}  // namespace cargo
