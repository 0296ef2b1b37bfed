#include "game/weapons/munitions/munitions_module.h"

#include <new>

#include "engine/activities/activity_type.h"
#include "engine/objects/component_type.h"
#include "engine/objects/module_types.h"
#include "game/weapons/munitions/heat_sink_component.h"
#include "game/weapons/munitions/munition_component.h"
#include "game/weapons/munitions/nav_beacon.h"
#include "game/weapons/munitions/sm_detonate.h"
#include "game/weapons/munitions/sm_guidance.h"
#include "game/weapons/munitions/sm_light.h"
#include "game/weapons/munitions/sm_mine_movement.h"
#include "game/weapons/munitions/sm_mine_targeting.h"
#include "game/weapons/munitions/sm_movement.h"
#include "game/weapons/munitions/sm_release.h"
#include "game/weapons/munitions/spatial_index_entry.h"

namespace {

constexpr uint32_t kMunitionPool = 20;

ModuleTypes& Types() {
  static ModuleTypes types;
  return types;
}

template <class T>
void MakeActivity(ModuleTypes& types, uint32_t key) {
  types.Own(new (std::nothrow) ActivityType<T>(T::kClassName, kMunitionPool, 1, key));
}

}  // namespace

void RegisterMunitionsModule() {
  ModuleTypes& types = Types();
  if (!types.Start()) return;
  types.Own(new (std::nothrow) ComponentType<HeatSinkComponent>(HeatSinkComponent::kClassName, kMunitionPool, 1,
                                                                HeatSinkComponent::kClassKey));
  types.Own(new (std::nothrow) ComponentType<NavBeacon>(NavBeacon::kClassName, kMunitionPool, 1, NavBeacon::kClassKey));
  types.Own(new (std::nothrow) ComponentType<SpatialIndexEntryComponent>(
      SpatialIndexEntryComponent::kClassName, kMunitionPool, 1, SpatialIndexEntryComponent::kClassKey));
  types.Own(new (std::nothrow) ComponentType<MunitionComponent>(MunitionComponent::kClassName, kMunitionPool, 1,
                                                                MunitionComponent::kClassKey));
  MakeActivity<SMDetonate>(types, 0x5E875519u);
  MakeActivity<SMGuidance>(types, 0xD879E785u);
  MakeActivity<SMLight>(types, 0x9E48E2DDu);
  MakeActivity<SMMineMovement>(types, 0xC528D6B9u);
  MakeActivity<SMMineTargeting>(types, 0x7E49DED3u);
  MakeActivity<SMMovement>(types, 0xB29310B0u);
  MakeActivity<SMReleaseOfSubmunitions>(types, 0x1FE326CBu);
  MakeActivity<SMSelfDestruct>(types, 0xEBCD9B7Du);
  MakeActivity<SMSmokeTrail>(types, 0x19593500u);
}

void UnregisterMunitionsModule() { Types().Stop(); }

bool IsMunitionsModuleStarted() { return Types().IsStarted(); }
