/*
 * Publishes the component as the object's IPowerPlant and maps "Engines" to channel 0, any other
 * name to -1.
 */
#include "game/ship_modules/standin_power_plant.h"

#include <cstring>

void StandInPowerPlant::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IPowerPlant>(registry, this, clearing);
}

int32_t StandInPowerPlant::GetChannelId(const char* name) const {
  return name != nullptr && std::strcmp(name, kEnginesChannel) == 0 ? 0 : -1;
}
