/*
 * Creates one type object per docking class and hands them to a shared owner, which holds them
 * until the matching shutdown. Three of the types are also kept in plain pointers, whose only use
 * here is to answer whether the module is registered. Start-up has to come before shutdown, and
 * repeated start-ups are balanced by as many shutdowns.
 */
#include "game/stations/docking/docking_component_types.h"

#include <cstdint>
#include <memory>

#include "engine/activities/activity_type.h"
#include "engine/objects/component_type.h"
#include "game/stations/docking/launch_bay_client.h"
#include "game/stations/docking/launch_bay_component.h"
#include "game/stations/docking/launch_bay_registries.h"
#include "game/stations/docking/launch_pad_component.h"
#include "game/stations/docking/pad_move_imminent_activity.h"
#include "game/stations/docking/standin_docking_station.h"
#include "game/stations/docking/standin_model.h"
#include "game/stations/docking/standin_station_hull.h"

namespace {

ModuleTypes gOwned;
// The types while registered (owned by the module types); null otherwise.
ComponentType<LaunchBayClient>* gClient = nullptr;
ComponentType<LaunchPad>* gPad = nullptr;
ComponentType<LaunchBayComponent>* gBay = nullptr;

}  // namespace

void RegisterDockingComponents() {
  // A nested start-up gets false here and leaves, so the classes are not registered a second time.
  if (!gOwned.Start()) return;
  // The docking module's classes, in their order.
  gClient = gOwned.MakeComponentType<LaunchBayClient>(LaunchBayClient::kPoolElements, LaunchBayClient::kClassKey);
  gBay = gOwned.MakeComponentType<LaunchBayComponent>(LaunchBayComponent::kPoolElements, LaunchBayComponent::kClassKey);
  gOwned.MakeComponentType<LaunchBayManager>(LaunchBayManager::kPoolElements, LaunchBayManager::kClassKey);
  gPad = gOwned.MakeComponentType<LaunchPad>(LaunchPad::kPoolElements, LaunchPad::kClassKey);
  gOwned.MakeComponentType<LaunchPadRegistry>(LaunchPadRegistry::kPoolElements, LaunchPadRegistry::kClassKey);
  gOwned.MakeComponentType<LaunchBayList>(LaunchBayList::kPoolElements, LaunchBayList::kClassKey);
  // The activity needs an ActivityType, which MakeComponentType does not build, so it is created
  // here and handed to the same owner.
  gOwned.Own(new (std::nothrow) ActivityType<IndependentPadMoveImminent>(
      IndependentPadMoveImminent::kClassName, IndependentPadMoveImminent::kPoolElements, FixedPool::kUnlimitedBlocks,
      IndependentPadMoveImminent::kClassKey));
  gOwned.MakeComponentType<StandInDockingStation>(StandInDockingStation::kPoolElements);
  gOwned.MakeComponentType<StandInModel>(StandInModel::kPoolElements);
  gOwned.MakeComponentType<StandInStationHull>(StandInStationHull::kPoolElements);
}

void UnregisterDockingComponents() {
  if (!gOwned.Stop()) return;
  // The last shutdown has released the types, so these pointers would dangle; null also turns
  // DockingComponentsRegistered false.
  gClient = nullptr;
  gPad = nullptr;
  gBay = nullptr;
}

bool DockingComponentsRegistered() {
  return gClient != nullptr && gClient->IsRegistered() && gPad != nullptr && gPad->IsRegistered() && gBay != nullptr &&
         gBay->IsRegistered();
}
