#include "game/cockpit/ship_activity_module.h"

#include <new>

#include "engine/activities/activity_type.h"
#include "engine/objects/module_types.h"
#include "game/cockpit/disabled_flight_assist_activity.h"
#include "game/cockpit/player_ship_control.h"
#include "game/cockpit/standin_pilot_wait.h"

namespace ShipActivityModule {

namespace {

ModuleTypes& Types() {
  static ModuleTypes types;
  return types;
}

}  // namespace

void StartUp() {
  ModuleTypes& types = Types();
  if (!types.Start()) return;
  // One block holds the whole pool.
  types.Own(new (std::nothrow)
                ActivityType<PlayerShipControl>(PlayerShipControl::kClassName, PlayerShipControl::kPoolElements,
                                                FixedPool::kUnlimitedBlocks, PlayerShipControl::kClassKey));
  types.Own(new (std::nothrow) ActivityType<DisabledFlightAssistActivity>(
      DisabledFlightAssistActivity::kClassName, DisabledFlightAssistActivity::kPoolElements,
      FixedPool::kUnlimitedBlocks, DisabledFlightAssistActivity::kClassKey));
}

void ShutDown() { Types().Stop(); }

bool IsStarted() { return Types().IsStarted(); }

}  // namespace ShipActivityModule
