// RequestPowerDistribution: an activity that, while it runs, imposes a
// fixed distribution of half-pips on the ship's distributor through a
// prioritised request (the distributor's greatest priority rules; see
// PowerDistributorModule). Its data: word 1 the priority, word 2 a slot
// naming a table of {channel, half-pips} pairs (two 32-bit integers
// each), word 3 the table's count; a later pair for the same channel
// overrides an earlier one, and channels other than 0..2 are not held.
// A table that leaves the activity's data is read as empty. Game thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/activities/activity.h"
#include "game/interfaces/power_plant.h"

class RequestPowerDistribution final : public Activity {
 public:
  static constexpr const char* kClassName = "RequestPowerDistribution";
  static constexpr uint32_t kClassKey = 0x4E83C99Bu;
  static constexpr uint32_t kPoolSize = 20;

  struct ChannelPips {
    int32_t channel;
    int32_t halfPips;
  };

  RequestPowerDistribution(IActivityOwner* owner, const uint32_t* block, uint32_t words);

  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;
  bool IsBlocking() const override { return false; }

  bool HoldsRequest() const { return request_ != nullptr; }

 private:
  IPowerDistributor* Distributor() const;

  IPowerPlant* plant_ = nullptr;
  std::shared_ptr<PowerDistributionRequest> request_;
};
