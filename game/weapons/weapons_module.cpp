#include "game/weapons/weapons_module.h"

#include "engine/objects/module_types.h"
#include "game/weapons/space_ship_component.h"

namespace {

ModuleTypes& Types() {
  static ModuleTypes types;
  return types;
}

}  // namespace

void RegisterWeaponsModule() {
  ModuleTypes& types = Types();
  if (!types.Start()) return;
  types.MakeComponentType<SpaceShip>(SpaceShip::kPoolSize, SpaceShip::kClassKey);
}

void UnregisterWeaponsModule() { Types().Stop(); }

bool IsWeaponsModuleStarted() { return Types().IsStarted(); }
