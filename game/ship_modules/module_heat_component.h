// ModuleHeatComponent: a module's link to its ship's heat model. The
// module's heat goes into the ship's pool as "Module"; at going live the
// module hands the ship its heat store and, when it has a constant heat
// output, its heat source, and takes them back at shutdown. The ship's
// heat level is offered again on the module object (ShipHeatState) for the
// module's other components. Every frame, while the ship's heat level is
// at or above the heat record's malfunction level, a roll timer runs down;
// at each expiry the module rolls heat malfunctions with a chance that
// rises linearly from the lower to the upper level, and the timer starts
// again from a random interval. The overheated flag follows the heat level
// with hysteresis: on above the on level, off below the off level (no flag
// at all when the on level is negative), and only while heat is enabled.
//
// A module whose item has no heat record adds its heat to the ship but
// neither rolls nor overheats, and hands the ship nothing. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "game/interfaces/damage_effect_targets.h"
#include "game/interfaces/module_heat.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/ship_heat.h"
#include "game/interfaces/ship_module.h"
#include "src/core/app/subscriber_hub.h"

class ModulePowerStateComponent;

class ModuleHeatComponent final : public ComponentBase,
                                  public IModuleHeat,
                                  public IModuleHeatSource,
                                  public IModuleHeatStore {
 public:
  static constexpr const char* kClassName = "ModuleHeatComponent";
  static constexpr uint32_t kClassKey = 0xEB8326ADu;
  static constexpr uint32_t kPoolSize = 128;
  static constexpr const char* kHeatSourceName = "Module";

  ModuleHeatComponent(GameObject* owner, const void* data);
  ~ModuleHeatComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // IModuleHeat.
  void SetHeatEnabled(bool enabled) override { enabled_ = enabled; }
  void AddHeat(float amount) override;
  float OverheatOnLevel() const override { return Field(ModuleItemLayout::kHeatOverheatOn); }
  float OverheatOffLevel() const override { return Field(ModuleItemLayout::kHeatOverheatOff); }
  bool IsOverheated() const override { return overheated_; }

  // IModuleHeatSource.
  float ConstantHeatOutput() const override { return Field(ModuleItemLayout::kHeatConstantOutput); }

  // IModuleHeatStore.
  float StoreCapacity() const override { return Field(ModuleItemLayout::kHeatStoreCapacity); }
  float StoredHeat() const override { return stored_; }
  void Absorb(float amount, float& remaining) override;
  float StoreValue() const override { return Field(ModuleItemLayout::kHeatStoreValue); }
  float StoreThreshold() const override;

  // The chance of a heat malfunction at heat level h (from the lower
  // level up).
  float MalfunctionChance(float h) const;
  float RollTimer() const { return rollTimer_; }
  bool HasRecord() const { return hasRecord_; }

  void Update(float dt);
  bool FrameUpdate(float dt);
  SubscriberSlot slot_;
  // The module's power state component, told of each change of the
  // overheated flag (null: none); either side forgets the other as it goes.
  void WatchOverheat(ModulePowerStateComponent* watcher);

 private:
  // The ship's heat level as the module offers it.
  class LevelProxy final : public ShipHeatState {
   public:
    explicit LevelProxy(const ModuleHeatComponent& heat) : heat_(heat) {}
    float GetHeat() const override;
    float GetHeatLevel() const override;
    float GetHeatCapacity() const override;

   private:
    const ModuleHeatComponent& heat_;
  };

  float Field(uint32_t offset) const { return record_[offset / 4]; }
  float NextRollInterval() const;
  // Sets the flag and tells the watcher (kept out of the pass: a change is
  // rare).
  void SetOverheated(bool overheated);

  // What the frame pass reads, kept together.
  bool hasRecord_ = false;
  bool overheated_ = false;
  bool enabled_ = true;
  int32_t overheatState_ = 0;
  float rollTimer_ = 0.0f;
  InterfaceRef<ShipHeatState> shipLevel_;
  InterfaceRef<IMalfunctions> malfunctions_;
  float record_[ModuleItemLayout::kHeatRecordBytes / 4] = {};
  ModulePowerStateComponent* watcher_ = nullptr;

  LevelProxy proxy_{*this};
  InterfaceRef<IShipHeat> shipHeat_;
  InterfaceRef<IModule> module_;
  float stored_ = 0.0f;
  bool storeAdded_ = false;
  bool sourceAdded_ = false;
  bool subscribed_ = false;
};
