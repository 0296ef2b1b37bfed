// StandInPowerPlant: a stand-in for the ship's power plant and distributor
// until the ship modules have them. One distributor whose only channel,
// "Engines" (id 0), has the whole share and pays every energy cost that is
// not negative. Carries no settings. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/power_plant.h"

class StandInPowerPlant final : public ComponentBase, public IPowerPlant, private IPowerDistributor {
 public:
  static constexpr const char* kClassName = "StandInPowerPlant";
  static constexpr uint32_t kPoolElements = 32;

  StandInPowerPlant(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

  // IPowerPlant.
  IPowerDistributor* GetDistributor() override { return this; }
  int32_t GetChannelId(const char* name) const override;

 private:
  // IPowerDistributor.
  bool CanPay(int32_t channel, float cost) const override { return channel == 0 && cost >= 0.0f; }
  float GetShare(int32_t channel) const override { return channel == 0 ? 1.0f : 0.0f; }
};
