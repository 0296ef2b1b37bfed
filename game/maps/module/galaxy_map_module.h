// The galaxy map and system map feature module: its start-up makes a pool
// (blocks of 20, 20 reserved) and a factory for each of the module's
// component types under its class key and the map's controller activity
// ("GalaxyMapController"), reserves the galaxy octree's node
// allocator and registers the resource type of the system map's ignore
// lists ("SystemMapIgnoreList", group "Project", version 1, tag
// "SystemMapData") and of the massive-star list ("MassiveStarList", tag
// "str") and the visible-route database ("VisibleRouteDatabase", tag
// "vrl"); its shutdown releases all of it. Start-ups and
// shutdowns are counted (ModuleTypes).
//
// Threads: the module table's thread (start-up and shutdown), while no
// object or load runs. A pool, registration or reserve that cannot be had
// leaves that part out: objects of such a type cannot be created.
#pragma once

#include <cstdint>

class GenericResourceType;

namespace GalaxyMapModule {

constexpr uint32_t kPoolElements = 20;
constexpr uint32_t kOctreeNodeReserve = 1500;

// True when the resource type was registered (false on a later start-up
// that only counts).
bool StartUp();
void ShutDown();
bool IsStarted();
// The registrations; null while not started.
GenericResourceType* IgnoreListType();
GenericResourceType* MassiveStarListType();
GenericResourceType* VisibleRouteDatabaseType();

}  // namespace GalaxyMapModule
