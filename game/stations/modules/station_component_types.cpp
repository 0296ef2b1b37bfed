/*
 * Makes the component types of the station classes, each with the pool size and key its class
 * declares, and keeps a pointer to each. gOwned owns the types and decides through Start and Stop
 * when they come and go. gTypes only borrows them, so it is filled after Start returns true and
 * cleared after Stop does.
 */
#include "game/stations/modules/station_component_types.h"

#include "engine/objects/component_type.h"
#include "engine/objects/module_types.h"
#include "game/stations/modules/modular_station_attach_component.h"
#include "game/stations/modules/modular_station_layout_component.h"
#include "game/stations/modules/station_component.h"
#include "game/stations/modules/station_damage_component.h"
#include "game/stations/modules/station_missions_component.h"
#include "game/stations/modules/station_module_component.h"
#include "game/stations/modules/station_part_component.h"

namespace {

// The types while registered (owned by the module types); null otherwise.
struct StationTypes {
  ComponentType<StationComponent>* station = nullptr;
  ComponentType<StationModuleComponent>* module = nullptr;
  ComponentType<StationPartComponent>* part = nullptr;
  ComponentType<ModularStationLayoutComponent>* layout = nullptr;
  ComponentType<ModularStationAttachComponent>* attach = nullptr;
  ComponentType<StationDamageComponent>* damage = nullptr;
  ComponentType<StationMissionsComponent>* missions = nullptr;
};

ModuleTypes gOwned;
StationTypes gTypes;

template <class T>
ComponentType<T>* MakeType() {
  return gOwned.MakeComponentType<T>(T::kPoolElements, T::kClassKey);
}

}  // namespace

void RegisterStationComponents() {
  // When Start returns false, gTypes keeps what it holds, so a repeated start-up does not make the
  // types twice.
  if (!gOwned.Start()) return;
  gTypes.station = MakeType<StationComponent>();
  gTypes.module = MakeType<StationModuleComponent>();
  gTypes.part = MakeType<StationPartComponent>();
  gTypes.layout = MakeType<ModularStationLayoutComponent>();
  gTypes.attach = MakeType<ModularStationAttachComponent>();
  gTypes.damage = MakeType<StationDamageComponent>();
  gTypes.missions = MakeType<StationMissionsComponent>();
}

void UnregisterStationComponents() {
  // Until Stop returns true the pointers stay and StationComponentsRegistered goes on answering
  // from them.
  if (!gOwned.Stop()) return;
  gTypes = StationTypes();
}

bool StationComponentsRegistered() {
  // Each pointer is tested before its IsRegistered call, since all of them are null outside
  // registration.
  return gTypes.station != nullptr && gTypes.station->IsRegistered() && gTypes.module != nullptr &&
         gTypes.module->IsRegistered() && gTypes.part != nullptr && gTypes.part->IsRegistered() &&
         gTypes.layout != nullptr && gTypes.layout->IsRegistered();
}
