/*
 * Owns the registration objects for the traffic's population file kind, components and activities:
 * one static state holds a pointer to each beside a start counter. Only the Startup that finds the
 * counter at 0 builds them, and only the Shutdown that brings it back to 0 deletes them, so each
 * Startup needs its own Shutdown. Activities are released before the components, and the
 * population file kind, made first, goes last.
 */
#include "game/ai_traffic/ai_traffic_module.h"

#include <cstdint>
#include <new>

#include "engine/activities/activity_type.h"
#include "engine/objects/component_type.h"
#include "game/ai_traffic/injectors.h"
#include "game/ai_traffic/object_index.h"
#include "game/ai_traffic/population_activities.h"
#include "game/ai_traffic/population_file.h"
#include "game/ai_traffic/potency.h"
#include "game/ai_traffic/server_allocations.h"

namespace AITrafficModule {

namespace {

// The pointers own what they point to and have no destructor behind them, so Shutdown alone frees
// the objects.
struct TrafficState {
  uint32_t starts = 0;
  ComponentType<PotencyComponent>* potency = nullptr;
  ComponentType<ShipCreationRecordComponent>* creationRecord = nullptr;
  ComponentType<ObjectIdIndexComponent>* idIndex = nullptr;
  ComponentType<ObjectIdIndexEntry>* idEntry = nullptr;
  ComponentType<LocationMemberSetComponent>* memberSet = nullptr;
  ComponentType<LocationMemberComponent>* member = nullptr;
  ComponentType<ServerShipAllocationsComponent>* allocations = nullptr;
  ActivityType<MaintainRandomShipPopulation>* randomPopulation = nullptr;
  ActivityType<MaintainShipPopulation>* population = nullptr;
  ActivityType<MaintainShipPopulationFromFile>* populationFromFile = nullptr;
  ActivityType<ShipInjector>* shipInjector = nullptr;
  ActivityType<GroupInjector>* groupInjector = nullptr;
  PopulationFileType* populationFile = nullptr;
};

// A failed allocation gives null instead of throwing; Startup stores it as it is, and deleting it
// later does nothing.
template <class C>
ComponentType<C>* Made() {
  return new (std::nothrow)
      ComponentType<C>(C::kClassName, C::kPoolElements, FixedPool::kUnlimitedBlocks, C::kClassKey);
}

// Built on the first call, so it does not depend on the order in which other files' statics are
// set up.
TrafficState& TheTrafficState() {
  static TrafficState state;
  return state;
}

}  // namespace

void Startup() {
  TrafficState& s = TheTrafficState();
  // The count rises even when nothing is built: two starts take it from 0 to 2, and only the first
  // passes this line.
  if (s.starts++ != 0) return;
  s.populationFile = new (std::nothrow) PopulationFileType();
  s.potency = Made<PotencyComponent>();
  s.idIndex = Made<ObjectIdIndexComponent>();
  s.idEntry = Made<ObjectIdIndexEntry>();
  s.memberSet = Made<LocationMemberSetComponent>();
  s.member = Made<LocationMemberComponent>();
  s.allocations = Made<ServerShipAllocationsComponent>();
  s.creationRecord = Made<ShipCreationRecordComponent>();
  s.randomPopulation = new (std::nothrow) ActivityType<MaintainRandomShipPopulation>(
      MaintainRandomShipPopulation::kClassName, MaintainRandomShipPopulation::kPoolElements,
      FixedPool::kUnlimitedBlocks, MaintainRandomShipPopulation::kClassKey);
  s.population = new (std::nothrow)
      ActivityType<MaintainShipPopulation>(MaintainShipPopulation::kClassName, MaintainShipPopulation::kPoolElements,
                                           FixedPool::kUnlimitedBlocks, MaintainShipPopulation::kClassKey);
  s.populationFromFile = new (std::nothrow) ActivityType<MaintainShipPopulationFromFile>(
      MaintainShipPopulationFromFile::kClassName, MaintainShipPopulationFromFile::kPoolElements,
      FixedPool::kUnlimitedBlocks, MaintainShipPopulationFromFile::kClassKey);
  // The injectors pass only name and pool size, leaving the block limit and key to the
  // constructor.
  s.shipInjector = new (std::nothrow) ActivityType<ShipInjector>(ShipInjector::kClassName, ShipInjector::kPoolElements);
  s.groupInjector =
      new (std::nothrow) ActivityType<GroupInjector>(GroupInjector::kClassName, GroupInjector::kPoolElements);
}

void Shutdown() {
  TrafficState& s = TheTrafficState();
  // Testing for 0 first keeps a Shutdown without a Startup from wrapping the unsigned count. After
  // two starts the first Shutdown leaves 1 and returns; the second reaches 0 and releases.
  if (s.starts == 0 || --s.starts != 0) return;
  delete s.populationFromFile;
  s.populationFromFile = nullptr;
  delete s.population;
  s.population = nullptr;
  delete s.randomPopulation;
  s.randomPopulation = nullptr;
  delete s.groupInjector;
  s.groupInjector = nullptr;
  delete s.shipInjector;
  s.shipInjector = nullptr;
  delete s.creationRecord;
  s.creationRecord = nullptr;
  delete s.member;
  s.member = nullptr;
  delete s.allocations;
  s.allocations = nullptr;
  delete s.memberSet;
  s.memberSet = nullptr;
  delete s.idEntry;
  s.idEntry = nullptr;
  delete s.idIndex;
  s.idIndex = nullptr;
  delete s.potency;
  s.potency = nullptr;
  delete s.populationFile;
  s.populationFile = nullptr;
}

}  // namespace AITrafficModule
