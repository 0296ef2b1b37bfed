/*
 * Builds the component types of the location code for the first user and destroys them when the
 * last one leaves. A start-up fills gTypes through MakeType and then registers the pinned setter's
 * set-up handler; the final shutdown empties the same pointers. gModuleUsers pairs the two calls,
 * so start-ups and shutdowns must balance. The counter is a plain integer and gTypes has no lock,
 * so the two functions must not run at the same time on different threads.
 */
#include "game/gameflow/location_module.h"

#include <memory>

#include "engine/objects/component_type.h"
#include "engine/objects/setup_handler.h"
#include "game/gameflow/anchor_registry.h"
#include "game/gameflow/authority_handoff.h"
#include "game/gameflow/debris.h"
#include "game/gameflow/location.h"
#include "game/gameflow/location_admin.h"
#include "game/gameflow/location_directory.h"
#include "game/gameflow/location_info_components.h"
#include "game/gameflow/location_manager.h"
#include "game/gameflow/location_object_creator.h"
#include "game/gameflow/location_object_delay.h"
#include "game/gameflow/ship_body_tables.h"
#include "game/gameflow/space_location_registry.h"

namespace {

// Sole owner of the types: the pointers are null before the first start-up and again after the
// last shutdown. pinnedSetterRegistration stands after pinnedSetter because members are destroyed
// in reverse order, so at program exit too the registration goes before the handler it points to.
struct LocationTypes {
  std::unique_ptr<ComponentType<Location>> location;
  std::unique_ptr<ComponentType<LocationDirectory>> directory;
  std::unique_ptr<ComponentType<LocationManager>> manager;
  std::unique_ptr<ComponentType<LocationAdmin>> admin;
  std::unique_ptr<ComponentType<FixedLocationContainer>> fixed;
  std::unique_ptr<ComponentType<SpaceLocationRegistry>> registry;
  std::unique_ptr<ComponentType<LocationObjectDelay>> objectDelay;
  std::unique_ptr<ComponentType<StreamWait>> streamWait;
  std::unique_ptr<ComponentType<AnchorRegistry>> anchors;
  std::unique_ptr<ComponentType<LocationObjectCreator>> objectCreator;
  std::unique_ptr<ComponentType<AuthorityHandoff>> handoff;
  std::unique_ptr<ComponentType<SessionMachineList>> machineList;
  std::unique_ptr<ComponentType<ActiveLocationProvider>> activeLocation;
  std::unique_ptr<ComponentType<LocationHubs>> hubs;
  std::unique_ptr<ComponentType<MissionLocationData>> missionData;
  std::unique_ptr<ComponentType<LocationInfoSource>> infoSource;
  std::unique_ptr<ComponentType<LocationInfoMirror>> infoMirror;
  std::unique_ptr<ComponentType<MarkerComponent>> marker;
  std::unique_ptr<DebrisTypes> debris;
  std::unique_ptr<RecordSetupHandler> pinnedSetter;
  std::unique_ptr<SetupHandlerRegistration> pinnedSetterRegistration;
};

LocationTypes gTypes;
int32_t gModuleUsers = 0;

// Name and key come from T, so a component without kClassName or kClassKey does not compile here.
template <class T>
std::unique_ptr<ComponentType<T>> MakeType(uint32_t pool) {
  return std::make_unique<ComponentType<T>>(T::kClassName, pool, FixedPool::kUnlimitedBlocks, T::kClassKey);
}

}  // namespace

void RegisterLocationModule() {
  // The test reads the old count: the first call sees 0, leaves 1 and builds; a second sees 1,
  // leaves 2 and returns.
  if (gModuleUsers++ > 0) return;
  gTypes.location = MakeType<Location>(Location::kPoolSize);
  gTypes.directory = MakeType<LocationDirectory>(1);
  gTypes.manager = MakeType<LocationManager>(1);
  gTypes.admin = MakeType<LocationAdmin>(20);
  gTypes.fixed = MakeType<FixedLocationContainer>(20);
  gTypes.registry = MakeType<SpaceLocationRegistry>(1);
  gTypes.objectDelay = MakeType<LocationObjectDelay>(20);
  gTypes.streamWait = MakeType<StreamWait>(20);
  gTypes.anchors = MakeType<AnchorRegistry>(AnchorRegistry::kPoolSize);
  gTypes.objectCreator = MakeType<LocationObjectCreator>(20);
  gTypes.handoff = MakeType<AuthorityHandoff>(AuthorityHandoff::kPoolSize);
  gTypes.machineList = MakeType<SessionMachineList>(SessionMachineList::kPoolSize);
  gTypes.activeLocation = MakeType<ActiveLocationProvider>(4);
  gTypes.hubs = MakeType<LocationHubs>(20);
  gTypes.missionData = MakeType<MissionLocationData>(20);
  gTypes.infoSource = MakeType<LocationInfoSource>(20);
  gTypes.infoMirror = MakeType<LocationInfoMirror>(20);
  gTypes.marker = MakeType<MarkerComponent>(1);
  gTypes.debris = std::make_unique<DebrisTypes>();
  gTypes.pinnedSetter = std::make_unique<RecordSetupHandler>(&ApplyPinnedSetter);
  // Takes a bare pointer, so the handler must be made first and must outlive the registration.
  gTypes.pinnedSetterRegistration =
      std::make_unique<SetupHandlerRegistration>(AuthorityHandoff::kPinnedSetterKey, gTypes.pinnedSetter.get());
}

void UnregisterLocationModule() {
  // The zero test comes first so that a shutdown without a start-up cannot take the count to -1.
  // After two start-ups the first shutdown leaves 1 and returns; the second leaves 0 and destroys.
  if (gModuleUsers == 0 || --gModuleUsers > 0) return;
  gTypes.location.reset();
  gTypes.directory.reset();
  gTypes.manager.reset();
  gTypes.admin.reset();
  gTypes.fixed.reset();
  gTypes.registry.reset();
  gTypes.objectDelay.reset();
  gTypes.streamWait.reset();
  gTypes.anchors.reset();
  gTypes.objectCreator.reset();
  gTypes.handoff.reset();
  gTypes.machineList.reset();
  gTypes.activeLocation.reset();
  gTypes.hubs.reset();
  gTypes.missionData.reset();
  gTypes.infoSource.reset();
  gTypes.infoMirror.reset();
  gTypes.marker.reset();
  gTypes.debris.reset();
  // The registration goes while its handler still exists, the reverse of their creation.
  gTypes.pinnedSetterRegistration.reset();
  gTypes.pinnedSetter.reset();
}
