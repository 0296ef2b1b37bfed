// PowerPlantComponent: the ship's power plant. Power sources register
// their output with it and consumers register in the order of their
// priority (0 served first to 4 served last; equal priorities in the
// order they came). Once a frame it carries out the pilot's pip commands
// on the distributor while the distributor's module is on, powers the
// consumer groups of equal priority that fit strictly within the
// capacity (none when the ship has no fuel), sheds the group that does
// not and every group behind it, posts "$INFO_Power_OverLimit;" once per
// overload, and writes the load fraction into every source. The capacity
// the consumers share is the sources' times the output factor (1.0 normal;
// a generator fault lowers it); the load stays a fraction of the sources'
// own capacity. It also
// names the distributor's channels from its settings and keeps the time
// at which the pips of channel 1 were last raised.
//
// Settings record (the prototype's data): byte 12 the channel names (a
// slot naming an array of text slots), byte 16 their count, byte 20 the
// raise window (s), byte 24 the least time between two raises (s). A
// record shorter than 28 bytes, or names outside the resource arena,
// give no channels.
//
// Unregistering checks the consumer's stored place and searches for the
// module when it does not hold it; a module not registered changes
// nothing. Game thread; the update runs in the frame-update hub.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/fuel_manager.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/ship_module.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/text/string.h"

class ModulePowerStateComponent;
class PowerConsumerComponent;

class PowerPlantComponent final : public ComponentBase, public IPowerPlant, public IPowerPlantOutput {
 public:
  static constexpr const char* kClassName = "PowerPlantComponent";
  static constexpr uint32_t kClassKey = 0x005CD8C4u;
  static constexpr uint32_t kPoolSize = 32;
  static constexpr uint32_t kHighestPriority = 4;
  static constexpr const char* kOverLimitText = "$INFO_Power_OverLimit;";
  static constexpr int32_t kOverLimitKind = 2;
  // The settings record's fields.
  static constexpr uint32_t kSettingsChannelNames = 12;
  static constexpr uint32_t kSettingsChannelCount = 16;
  static constexpr uint32_t kSettingsRaiseWindow = 20;
  static constexpr uint32_t kSettingsRaiseInterval = 24;
  static constexpr uint32_t kSettingsBytes = 28;
  static constexpr uint32_t kMaxChannelNameBytes = 256;

  PowerPlantComponent(GameObject* owner, const void* data);
  ~PowerPlantComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  // One frame (dt in seconds).
  void Update(float dt);
  // The pass of the frame-update hub, joined while the plant is live.
  bool FrameUpdate(float dt);
  SubscriberSlot slot_;

  // IPowerPlant.
  IPowerDistributor* GetDistributor() override;
  int32_t GetChannelId(const char* name) const override { return FindChannel(name); }
  void SetDistributorModule(const GameObjectHandle& module) override;
  void ClearDistributorModule(const GameObjectHandle& module) override;
  GameObjectHandle GetDistributorModule() const override { return current_; }
  void IncrementPriority(const GameObjectHandle& module) override;
  void DecrementPriority(const GameObjectHandle& module) override;
  void AddSource(PowerSourceRecord* source) override;
  void RemoveSource(PowerSourceRecord* source) override;
  void RegisterConsumer(const GameObjectHandle& module) override;
  void UnregisterConsumer(const GameObjectHandle& module) override;
  uint32_t ConsumerCount() const override { return static_cast<uint32_t>(consumers_.size()); }
  uint32_t ChannelCount() const override { return static_cast<uint32_t>(channelNames_.size()); }
  const char* ChannelName(uint32_t index) const override;
  int32_t MapChannel(int32_t index) const override { return index; }
  int32_t FindChannel(const char* name) const override;
  bool RecentlyRaised() const override { return raiseWindow_ > clock_ - lastRaiseTime_; }
  float Capacity() const override;
  float MaxOutput() const override;
  float Demand() const override;

  // IPowerPlantOutput.
  void SetOutputFactor(float factor) override;
  float OutputFactor() const override { return outputFactor_; }

  // What the update keeps.
  float Clock() const { return clock_; }
  bool OverLimitWarned() const { return overLimitWarned_; }
  GameObjectHandle PreviousDistributorModule() const { return previous_; }
  // The registered modules in their order.
  GameObjectHandle ConsumerModule(uint32_t index) const { return consumers_[index].module; }
  // The distributor while its module is live (null otherwise), without
  // copying the module's handle.
  IPowerDistributor* LiveDistributor() override;

 private:
  struct ConsumerEntry {
    GameObjectHandle module;
    IPowerConsumer* consumer;
    IModulePriority* priority;
    // The same two as the module's own components, which the frame reads
    // without a virtual call (null for other implementations).
    PowerConsumerComponent* ownConsumer;
    const ModulePowerStateComponent* ownPriority;

    uint32_t Priority() const { return ownPriority != nullptr ? OwnPriority() : priority->GetPriority(); }
    uint32_t OwnPriority() const;
    float Draw() const;
    PowerConsumerLink& Link() const;
  };

  void ReadSettings();
  // The pilot's pip commands of the frame on the distributor (null: none).
  void RunCommands(IShipControl* control, IPowerDistributor* distributor);
  void ChangePriority(const GameObjectHandle& module, bool up);
  int32_t FindEntry(const GameObjectHandle& module) const;
  // The distributor module's interfaces, looked up again only when the
  // module or the object its handle names changes (its interfaces stay as
  // long as the object does).
  void BindDistributor();

  struct DistributorBinding {
    const void* object = nullptr;
    IPowerDistributor* distributor = nullptr;
    const IModulePowerState* state = nullptr;
  };

  InterfaceRef<IShipControl> control_;
  InterfaceRef<IFuelManager> fuel_;
  InterfaceRef<IShipMessages> messages_;
  GameObjectHandle previous_;
  GameObjectHandle current_;
  DistributorBinding bound_;
  std::vector<ConsumerEntry> consumers_;
  std::vector<PowerSourceRecord*> sources_;
  std::vector<oStringA> channelNames_;
  float raiseWindow_ = 0.0f;
  float raiseInterval_ = 0.0f;
  float clock_ = 0.0f;
  float lastWatchedFraction_ = 3.4028235e38f;
  float lastRaiseTime_ = 0.0f;
  bool overLimitWarned_ = false;
  bool subscribed_ = false;
  float outputFactor_ = kNormalFactor;
};
