// ModuleComponent: the component every module object carries. It records
// the ship, slot and item the module belongs to (all three replicated),
// keeps the item's data loaded, registers the module's mass with the ship,
// puts a module made on another machine into the local rack's slot, and
// answers IModule for the rack, the module's sibling components and the
// rest of the game. It also answers IShipLink; ITargetableModule (an
// attacker may shoot at the module itself while its switch flag, the flag
// by which the ship's targeting lists its sub-targets, is set); and
// IModuleParams: the ship's parameter table under names prefixed with the
// slot name. It holds the record the ship's module registry keeps for it.
// Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/objects/component_base.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/interface_names.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/module_links.h"
#include "game/interfaces/ship_mass.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/targetable_module.h"

class ModuleComponent final : public ComponentBase, public IModule, public IShipLink, public ITargetableModule {
 public:
  static constexpr const char* kClassName = "ModuleComponent";
  static constexpr uint32_t kClassKey = 0xEB7FCDA6u;
  static constexpr uint32_t kPoolSize = 256;
  // The slot categories whose modules can be switched on and off.
  static constexpr uint32_t kSwitchableCategories = 0xA5EEE3E8u;

  // The definition: {flag word (the initial switch flag), data slot}.
  struct Definition {
    uint32_t switchFlag;
    uint32_t dataSlot;
  };

  ModuleComponent(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  void GatherChangesAsAuthority() override;
  void OnAuthorityGained() override { resend_ = true; }
  bool ReadinessPhase1(ReadinessReporter& reporter) override;

  // IModule.
  ItemHandle GetItem() const override { return item_; }
  oStringA GetSlotName() const override;
  bool IsItemDataReady() const override { return itemDataReady_; }
  uint64_t SlotCategoryMask() const override;
  oStringA GetMountName() const override;
  // IModule and IShipLink.
  GameObjectHandle GetShip() const override { return ship_; }
  const uint32_t* GetItemData() const override { return item_.IsEmpty() ? nullptr : item_.GetData(); }
  uint32_t GetItemDataValue() const override;
  // The low word of the item's category mask (0 without an item).
  uint32_t GetItemFlags() const override;
  bool GetDriveItemValues(DriveModuleItemValues* out) const override;
  bool GetSwitchFlag() const override { return switchFlag_; }
  void SetSwitchFlag(bool on) override { switchFlag_ = on; }
  bool ToggleSwitchFlag() override { return switchFlag_ = !switchFlag_; }
  bool HasDefinitionData() const override { return hasDefinitionData_; }
  bool IsSwitchableCategory() const override {
    return (static_cast<uint32_t>(SlotCategoryMask()) & kSwitchableCategories) != 0;
  }
  uint64_t GetUserValue() const override { return userValue_; }
  void SetUserValue(uint64_t value) override { userValue_ = value; }
  int32_t GetSlotIndex() const override { return slotIndex_; }
  oStringA QualifyName(const char* name) const override;
  bool GetSpareFlag() const override { return spareFlag_; }
  void SetShip(const GameObjectHandle& ship) override { ship_ = ship; }
  void Init(const GameObjectHandle& ship, int32_t slot, const ItemHandle& item) override;

  // ITargetableModule.
  bool IsTargetable() const override { return switchFlag_; }

  bool HoldsMass() const { return mass_.Entry() != nullptr; }
  const std::shared_ptr<IModuleRecord>& Record() const { return record_; }

 private:
  // IModuleParams over the ship's table, names qualified by the slot name.
  class ParamProxy final : public IModuleParams {
   public:
    explicit ParamProxy(ModuleComponent& module) : module_(module) {}
    ParamValueRef GetOrCreate(const char* name, const ParamKind& kind) override;
    bool Set(const char* name, const ParamValueRef& value) override;
    void Release(const char* name) override;

   private:
    GenericParamTable* Table() const { return module_.shipParams_.Get(); }
    static std::string KeyOf(const oStringA& name);
    ModuleComponent& module_;
    // References taken through GetOrCreate, by qualified name in lower case
    // (the table's names ignore case).
    std::unordered_map<std::string, uint32_t> references_;
  };

  IModuleProvider* Rack() const { return rack_.Get(); }
  void CacheSlotNames();
  // A module without authority puts itself into its ship's rack slot
  // (once).
  void TakeSlot();
  // The record the ship's module registry keeps for this module (once; the
  // parents' services resolve only after set-up, so asked again when the
  // first readiness phase passes).
  void TakeRecord();
  // The definition's switch flag and data slot (read once, when its size is
  // known; a definition shorter than Definition leaves both clear).
  void ReadDefinition();

  InterfaceRef<IModuleProvider> rack_;
  InterfaceRef<IShipMass> massRegistry_;
  InterfaceRef<GenericParamTable> shipParams_;
  InterfaceRef<IModuleRegistry> moduleRegistry_;
  ParamProxy params_{*this};
  std::shared_ptr<IModuleRecord> record_;
  bool recordAsked_ = false;
  GameObjectHandle ship_;
  int32_t slotIndex_ = -1;
  mutable oStringA slotName_;
  mutable oStringA mountName_;
  uint64_t userValue_ = 0;
  ItemHandle item_;
  ItemDataRef itemData_;
  bool itemDataReady_ = false;
  bool switchFlag_ = false;
  bool hasDefinitionData_ = false;
  bool definitionRead_ = false;
  bool resend_ = true;
  bool spareFlag_ = false;
  bool slotPlaced_ = false;
  MassTicketRef mass_;
  MessageDispatcher* dispatcher_ = nullptr;
};
