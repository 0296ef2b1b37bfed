#include "game/stations/modules/station_component_types.h"

#include <cstdint>
#include <memory>

#include "engine/objects/component_type.h"
#include "game/stations/modules/modular_station_attach_component.h"
#include "game/stations/modules/modular_station_layout_component.h"
#include "game/stations/modules/station_component.h"
#include "game/stations/modules/station_module_component.h"
#include "game/stations/modules/station_part_component.h"

namespace {

struct StationTypes {
  std::unique_ptr<ComponentType<StationComponent>> station;
  std::unique_ptr<ComponentType<StationModuleComponent>> module;
  std::unique_ptr<ComponentType<StationPartComponent>> part;
  std::unique_ptr<ComponentType<ModularStationLayoutComponent>> layout;
  std::unique_ptr<ComponentType<ModularStationAttachComponent>> attach;
};

StationTypes gTypes;
int32_t gUsers = 0;

template <class T>
std::unique_ptr<ComponentType<T>> MakeType() {
  return std::make_unique<ComponentType<T>>(T::kClassName, T::kPoolElements, FixedPool::kUnlimitedBlocks, T::kClassKey);
}

}  // namespace

void RegisterStationComponents() {
  if (gUsers++ > 0) return;
  gTypes.station = MakeType<StationComponent>();
  gTypes.module = MakeType<StationModuleComponent>();
  gTypes.part = MakeType<StationPartComponent>();
  gTypes.layout = MakeType<ModularStationLayoutComponent>();
  gTypes.attach = MakeType<ModularStationAttachComponent>();
}

void UnregisterStationComponents() {
  if (gUsers == 0 || --gUsers > 0) return;
  gTypes = StationTypes();
}

bool StationComponentsRegistered() {
  return gTypes.station != nullptr && gTypes.station->IsRegistered() && gTypes.module != nullptr &&
         gTypes.module->IsRegistered() && gTypes.part != nullptr && gTypes.part->IsRegistered() &&
         gTypes.layout != nullptr && gTypes.layout->IsRegistered();
}
