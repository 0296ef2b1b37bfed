/*
 * Walks the components of a location root once, recognises each lighting part by its runtime type,
 * and formats the collected numbers as one log line. The location lighting component calls both
 * functions from its update, passing the counts of its own root straight into the text.
 */
#include "game/lighting/lighting_summary.h"

#include "engine/objects/game_object.h"
#include "game/lighting/fog_volumes.h"
#include "game/lighting/lens_flares.h"
#include "game/lighting/location_lighting_component.h"
#include "game/lighting/shadow_light_assigner.h"

LightingCounts CountLocationLighting(const GameObject& root) {
  LightingCounts counts;
  for (ComponentBase* component : root.Components()) {
    // Counts are assigned, not added: if two components of one kind sit on the root, the later
    // one's numbers stand.
    if (const auto* lighting = dynamic_cast<const LocationLightingComponent*>(component)) {
      counts.stars = lighting->Lights().StarLights().Count();
      counts.point = lighting->Lights().PointLights().Count();
      counts.spot = lighting->Lights().SpotLights().Count();
    } else if (const auto* assigner = dynamic_cast<const ShadowLightAssigner*>(component)) {
      counts.directionalSlots = assigner->DirectionalInUse();
      counts.spotSlots = assigner->SpotInUse();
    } else if (auto* flares = dynamic_cast<LensFlares*>(component)) {
      counts.flares = static_cast<uint32_t>(flares->State().Records().Flares().size());
    } else if (const auto* fog = dynamic_cast<const FogVolumes*>(component)) {
      counts.fog = fog->LiveCount();
    }
  }
  return counts;
}

oStringA LightingSummaryLine(const LightingCounts& c) {
  // The arguments must follow the order of the format, and each is a uint32_t to match its %u.
  return oStringA::FromFormat("lighting: stars %u, point %u, spot %u, shadow slots %u+%u, flares %u, fog %u", c.stars,
                              c.point, c.spot, c.directionalSlots, c.spotSlots, c.flares, c.fog);
}
