// The developer tool activities' registration: each class is made
// available to state machines by its class key (the DJB2 hash of its
// lower-cased type name) through a pooled factory with room for 20 at
// first and no limit on further blocks.
//
// The six tool classes (kDeveloperToolClasses) are registered in this
// order: the planet map test, the two map activations, the star-system
// test, the planet editor, the analyzer.
// Module start-up and shut-down, on the game thread.
#pragma once

#include <cstdint>

struct DeveloperToolClass {
  const char* typeName;
  uint32_t classKey;
};

inline constexpr DeveloperToolClass kDeveloperToolClasses[] = {
    {"ActivateGalaxyMap", 0x0DD8073Au},      {"ActivateSystemMap", 0xEFA48F79u},
    {"GalaxyAnalyzer", 0x9B7434D1u},         {"PlanetEditor", 0xA5F45070u},
    {"TestPlanetMapConstruct", 0x1EED7BCCu}, {"TestStarSystemConstruct", 0xA5EA0129u},
};
inline constexpr uint32_t kDeveloperToolPoolElements = 20;

void RegisterDeveloperToolActivities();
void UnregisterDeveloperToolActivities();
bool AreDeveloperToolActivitiesRegistered();
