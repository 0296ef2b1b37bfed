/*
 * Keeps the crime and reward types registered for as long as they have users. Each module is a
 * struct whose members are the registrations, so building the struct adds them and destroying it
 * removes them. A user count per module decides when that happens: the first Register call builds
 * and the matching last Unregister call destroys. The counts are plain integers without a lock, so
 * the calls must stay on one thread.
 */
#include "game/law/law_module.h"

#include <cstdint>
#include <memory>

#include "engine/activities/activity_type.h"
#include "engine/objects/component_type.h"
#include "engine/objects/setup_handler.h"
#include "game/law/crime_and_law_component.h"
#include "game/law/crime_prototype_data.h"
#include "game/law/law_registry_component.h"
#include "game/law/law_responders.h"
#include "game/law/no_fire_zone_component.h"
#include "game/law/reward_activities.h"
#include "game/law/warzone_activity.h"

namespace {

// A prototype-data applier that is given the block's size.
class CrimeDataApplier final : public ISetupHandler {
 public:
  using Function = bool (*)(const GameObjectHandle& handle, const void* record, uint32_t bytes);
  // The function pointer is called unchecked in Apply, so it must not be null.
  explicit CrimeDataApplier(Function function) : function_(function) {}
  // The resolver is left unused: the appliers find what they need through the object's handle.
  bool Apply(ServiceResolver*, const GameObjectHandle& handle, const void* record, uint32_t bytes) override {
    return function_(handle, record, bytes);
  }

 private:
  Function function_;
};

// Member order matters. Members are destroyed in reverse, so each registration goes before the
// applier it points to; declaring a registration above its applier would leave it holding a
// dangling pointer during teardown.
struct CrimeModule {
  ActivityType<WarzoneActivity> warzone{WarzoneActivity::kClassName, 20, FixedPool::kUnlimitedBlocks,
                                        WarzoneActivity::kClassKey};
  ComponentType<CrimeAndLawComponent> crimeAndLaw{CrimeAndLawComponent::kClassName, 1, FixedPool::kUnlimitedBlocks,
                                                  CrimeAndLawComponent::kClassKey};
  ComponentType<CrimeWatchComponent> crimeWatch{CrimeWatchComponent::kClassName, 20, FixedPool::kUnlimitedBlocks,
                                                CrimeWatchComponent::kClassKey};
  ComponentType<CrimeResponseComponent> crimeResponse{CrimeResponseComponent::kClassName, 20,
                                                      FixedPool::kUnlimitedBlocks, CrimeResponseComponent::kClassKey};
  ComponentType<LawRegistryComponent> lawRegistry{LawRegistryComponent::kClassName, 20, FixedPool::kUnlimitedBlocks,
                                                  LawRegistryComponent::kClassKey};
  ComponentType<NoFireZoneComponent> noFireZone{NoFireZoneComponent::kClassName, 20, FixedPool::kUnlimitedBlocks,
                                                NoFireZoneComponent::kClassKey};
  ComponentType<StationDefenceComponent> stationDefence{
      StationDefenceComponent::kClassName, 20, FixedPool::kUnlimitedBlocks, StationDefenceComponent::kClassKey};
  CrimeDataApplier crimeData{&ApplyCrimePrototypeData};
  SetupHandlerRegistration crimeDataRegistration{kCrimePrototypeDataKey, &crimeData};
  CrimeDataApplier watchData{&ApplyCrimeWatchPrototypeData};
  SetupHandlerRegistration watchDataRegistration{kCrimeWatchPrototypeDataKey, &watchData};
  CrimeDataApplier responseData{&ApplyCrimeResponsePrototypeData};
  SetupHandlerRegistration responseDataRegistration{kCrimeResponsePrototypeDataKey, &responseData};
};

// Non-null exactly while the user count is above zero, once a Register or Unregister call has
// returned.
std::unique_ptr<CrimeModule> gCrimeModule;
int32_t gCrimeModuleUsers = 0;

struct RewardModule {
  ActivityType<CashForCargoActivity> cashForCargo{CashForCargoActivity::kClassName, 20, FixedPool::kUnlimitedBlocks,
                                                  CashForCargoActivity::kClassKey};
  ActivityType<RewardCapShipRoutActivity> capShipRout{
      RewardCapShipRoutActivity::kClassName, 1, FixedPool::kUnlimitedBlocks, RewardCapShipRoutActivity::kClassKey};
  ActivityType<RewardKillActivity> kill{RewardKillActivity::kClassName, 20, FixedPool::kUnlimitedBlocks,
                                        RewardKillActivity::kClassKey};
};

std::unique_ptr<RewardModule> gRewardModule;
int32_t gRewardModuleUsers = 0;

}  // namespace

void RegisterCrimeModule() {
  // The test sees the count before the increment: the first call sees 0 and builds, a second sees
  // 1 and only adds a user.
  if (gCrimeModuleUsers++ > 0) return;
  gCrimeModule = std::make_unique<CrimeModule>();
}

void UnregisterCrimeModule() {
  // The zero test stops a surplus call from taking the count below zero. After two registrations
  // the first call here lowers 2 to 1 and returns; the second reaches 0 and destroys the module.
  if (gCrimeModuleUsers == 0 || --gCrimeModuleUsers > 0) return;
  gCrimeModule.reset();
}

void RegisterRewardModule() {
  if (gRewardModuleUsers++ > 0) return;
  gRewardModule = std::make_unique<RewardModule>();
}

void UnregisterRewardModule() {
  // Counted apart from the crime module, so either can be removed while the other stays.
  if (gRewardModuleUsers == 0 || --gRewardModuleUsers > 0) return;
  gRewardModule.reset();
}
