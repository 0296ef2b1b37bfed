/*
 * Keeps one ordered light list per environment and rebuilds its fixed-size table from the front of
 * that list after each change.
 */
#include "galaxy/bodyrender/light_registrar.h"

#include "engine/replication/object_log.h"

void LightRegistrar::FillTable(Lights& lights) {
  const uint32_t count = lights.registered.Count();
  lights.tableCount = count < kTableLights ? count : kTableLights;
  // Places past the count are set to null, so no removed light lingers in the table.
  for (uint32_t i = 0; i < kTableLights; ++i) lights.table[i] = i < lights.tableCount ? lights.registered[i] : nullptr;
}

void LightRegistrar::Add(Environment environment, LightParamObject* light) {
  if (light == nullptr) return;
  Lights& lights = lists_[environment];
  lights.registered.Append(light);
  if (lights.registered.Count() > kTableLights && !lights.overflowReported) {
    lights.overflowReported = true;
    ObjectLogFormat(1,
                    "LocationLightingComponent: the %s environment holds %u lights; later ones stay registered "
                    "without a table place",
                    environment == kObjects ? "object" : "body", kTableLights);
  }
  FillTable(lights);
}

void LightRegistrar::Remove(Environment environment, LightParamObject* light) {
  Lights& lights = lists_[environment];
  for (uint32_t i = 0; i < lights.registered.Count(); ++i) {
    // One match goes per call, so a light added twice needs two removals. With 14 lights, removing
    // the first brings the thirteenth into the table's last place.
    if (lights.registered[i] == light) {
      lights.registered.EraseAt(i);
      break;
    }
  }
  FillTable(lights);
}
