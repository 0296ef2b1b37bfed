// PowerDistributorModule: the component of a ship's power distributor
// module. It keeps three capacitor channels (0 weapons, 1 engines,
// 2 systems) among which the pilot divides twelve half-pips; every frame
// each channel recharges at its item rate × (half-pips × 0.125)^exponent,
// the ruling distribution request (the greatest priority, the later of
// equals) overrides the pilot's pips, and the module heats by its item's
// heat per second. Consumers take energy out of a channel only while its
// charge is above the amount. Pips, capacities and charges replicate from
// the authority; other machines recharge locally between updates.
//
// Bad input: a channel index outside 0..2 takes nothing and reads 0; item
// data with fewer than three channel entries leaves the rest with rate 0,
// entries beyond three are ignored (said once); received half-pips above
// 12 and non-finite capacities or charges are ignored with a log line.
// Game thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "game/interfaces/module_heat.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_module.h"
#include "src/core/app/subscriber_hub.h"

class PowerDistributorModule final : public ComponentBase, public IPowerDistributor {
 public:
  static constexpr const char* kClassName = "PowerDistributorModule";
  static constexpr uint32_t kClassKey = 0xBB8F1A73u;
  static constexpr uint32_t kPoolSize = 32;
  static constexpr uint32_t kChannels = 3;
  static constexpr uint32_t kTotalHalfPips = 12;
  static constexpr uint32_t kFullHalfPips = 8;
  static constexpr uint8_t kStartHalfPips = 4;

  // One channel entry of the item's distributor block (16 bytes).
  struct ChannelEntry {
    int32_t channelId;
    float capacity;
    float rechargePerSecond;
    float exponent;
  };
  static_assert(sizeof(ChannelEntry) == 16);

  struct CapacitorChannel {
    int32_t channelId = 0;
    uint8_t halfPips = kStartHalfPips;
    float exponent = 0.0f;
    float capacity = 0.0f;
    float charge = -1.0f;  // below 0 until the item data first fills it
    float shownCharge = 0.0f;
  };

  PowerDistributorModule(GameObject* owner, const void* data);
  ~PowerDistributorModule() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  void GatherChangesAsAuthority() override;
  void OnVariablesReceived() override;
  void OnAuthorityGained() override { isAuthority_ = true; }
  void OnAuthorityChecked() override;
  void OnAuthorityLost() override { isAuthority_ = false; }

  // Applies the channel entries and heat of the item data (the item-data
  // hook reads them from the module's distributor block).
  void ApplyItemData(const ChannelEntry* entries, uint32_t count, float heatPerSecond);
  // One frame of requests, recharge and heat.
  void Update(float dt);
  void SetAuthority(bool authority) { isAuthority_ = authority; }

  // IPowerDistributor.
  bool CanPay(int32_t channel, float cost) const override;
  float GetShare(int32_t channel) const override { return PipFraction(channel); }
  bool Consume(int32_t channel, float amount) override;
  void AddCharge(int32_t channel, float amount) override;
  float Capacity(int32_t channel) const override;
  float Charge(int32_t channel) const override;
  float ShownCharge(int32_t channel) const override;
  float ChargeFraction(int32_t channel) const override;
  void SetCharge(int32_t channel, float value) override;
  float PipFraction(int32_t channel) const override;
  uint32_t HalfPips(int32_t channel) const override;
  void SetHalfPips(int32_t channel, uint32_t value) override;
  void PipUp(int32_t channel) override;
  void PipDown(int32_t channel) override;
  void MaxPips(int32_t channel) override;
  void ResetPips() override;
  uint32_t ChannelCount() const override { return kChannels; }
  std::shared_ptr<PowerDistributionRequest> AddRequest(int32_t priority, const PipDistribution& pips) override;

  const CapacitorChannel& Channel(uint32_t index) const { return channels_[index]; }
  uint32_t RequestCount() const;

 private:
  struct RequestList;
  class Request;

  static bool Valid(int32_t channel) { return channel >= 0 && channel < static_cast<int32_t>(kChannels); }
  // Moves one half-pip from one channel to another.
  void Move(uint32_t from, uint32_t to);
  bool ApplyRuling();
  oStringA Who() const;
  void MarkForReplication();
  void RaiseUrgency(float amount);
  void ReadItemData();

  InterfaceRef<IPowerPlant> plant_;
  InterfaceRef<IModule> module_;
  InterfaceRef<IModuleHeat> heat_;
  CapacitorChannel channels_[kChannels];
  float rechargePerSecond_[kChannels] = {0.0f, 0.0f, 0.0f};
  float heatPerSecond_ = 0.0f;
  // The last values taken as good, to restore what a bad update brings.
  uint8_t acceptedHalfPips_[kChannels] = {kStartHalfPips, kStartHalfPips, kStartHalfPips};
  float acceptedCapacity_[kChannels] = {0.0f, 0.0f, 0.0f};
  float acceptedCharge_[kChannels] = {-1.0f, -1.0f, -1.0f};
  std::shared_ptr<RequestList> requests_;
  MessageDispatcher* dispatcher_ = nullptr;
  bool isAuthority_ = false;
  bool subscribed_ = false;
  bool extraEntriesSaid_ = false;

 public:
  // The pass of the frame-update hub, joined while the module is live.
  bool FrameUpdate(float dt);
  SubscriberSlot slot_;
};
