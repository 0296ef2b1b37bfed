/*
 * Registers the galaxy and system maps' component types, the controller's activity type and three
 * resource types with the engine, and takes them back at shutdown. StartUp and ShutDown work on
 * one shared state object, whose type list decides whether either of them goes ahead. StartUp also
 * reserves the octree's nodes, which ShutDown releases, so the two calls belong in pairs. In
 * between, the accessors at the end hand out the resource types that StartUp stored; outside that
 * span they answer null.
 */
#include "game/maps/module/galaxy_map_module.h"

#include "engine/activities/activity_type.h"
#include "engine/objects/module_types.h"
#include "game/galaxymap/black_hole_list_component.h"
#include "game/galaxymap/galaxy_map_camera_controls.h"
#include "game/galaxymap/galaxy_map_input.h"
#include "game/galaxymap/galaxy_map_labels_component.h"
#include "game/galaxymap/galaxy_map_launcher.h"
#include "game/galaxymap/galaxy_map_placeholder.h"
#include "game/galaxymap/galaxy_map_renderer.h"
#include "game/galaxymap/galaxy_map_route_plotter.h"
#include "game/galaxymap/galaxy_map_ui_component.h"
#include "game/galaxymap/galaxy_map_view_component.h"
#include "game/galaxymap/galaxy_octree.h"
#include "game/galaxymap/map_line_object.h"
#include "game/galaxymap/massive_star_queue.h"
#include "game/galaxymap/skybox_galaxy_renderer.h"
#include "game/galaxymap/skybox_map_component.h"
#include "game/galaxymap/skybox_map_queue.h"
#include "game/galaxymap/star_system_orrery.h"
#include "game/galaxymap/system_map_camera_component.h"
#include "game/galaxymap/system_map_octree_data.h"
#include "game/galaxymap/trade_route_display_component.h"
#include "game/galaxymap/visible_routes_component.h"
#include "game/maps/galaxy/galaxy_map_controller.h"
#include "game/maps/player/plotted_route_component.h"
#include "game/maps/player/trade_route_cache_component.h"
#include "game/maps/system/map_model_objects.h"
#include "game/maps/system/system_map_lighting.h"
#include "game/maps/system/system_map_resources.h"
#include "game/maps/system/system_map_view.h"
#include "src/core/resource/resource_type_info.h"

namespace GalaxyMapModule {

namespace {

// The list that starts, collects and stops the module's types, with plain pointers to the resource
// types passed through its Own. The pointers are kept apart because the accessors need each one by
// itself; they are null until StartUp fills them.
struct ModuleState {
  ModuleTypes types;
  GenericResourceType* ignoreListType = nullptr;
  GenericResourceType* massiveStarListType = nullptr;
  GenericResourceType* visibleRouteType = nullptr;
};

// The state is built on the first call, so code that runs during static initialisation can ask
// IsStarted or an accessor and gets a constructed object, whatever the order of the translation
// units.
ModuleState& State() {
  static ModuleState state;
  return state;
}

}  // namespace

bool StartUp() {
  ModuleState& state = State();
  // A false from Start ends the call before anything is registered or reserved, and the pointers
  // keep the values they had.
  if (!state.types.Start()) return false;
  // The component types in their registration order, the node reserve
  // after the first.
  state.types.MakeComponentType<BlackHoleListComponent>(kPoolElements, BlackHoleListComponent::kClassKey);
  // Runs only once Start has answered true, so a refused start takes no reserve. ShutDown gives
  // the blocks back under the matching condition, after Stop has answered true.
  GalaxyOctree::ReserveNodes(kOctreeNodeReserve);
  state.types.MakeComponentType<GalaxyMapRenderer>(kPoolElements, GalaxyMapRenderer::kClassKey);
  state.types.MakeComponentType<GalaxyMapViewComponent>(kPoolElements, GalaxyMapViewComponent::kClassKey);
  state.types.MakeComponentType<GalaxyMapLauncher>(kPoolElements, GalaxyMapLauncher::kClassKey);
  state.types.MakeComponentType<GalaxyMapCameraControls>(kPoolElements, GalaxyMapCameraControls::kClassKey);
  state.types.MakeComponentType<GalaxyMapInputComponent>(kPoolElements, GalaxyMapInputComponent::kClassKey);
  state.types.MakeComponentType<GalaxyMapRoutePlotter>(kPoolElements, GalaxyMapRoutePlotter::kClassKey);
  state.types.MakeComponentType<GalaxyMapUIComponent>(kPoolElements, GalaxyMapUIComponent::kClassKey);
  state.types.MakeComponentType<MassiveStarQueue>(kPoolElements, MassiveStarQueue::kClassKey);
  state.types.MakeComponentType<SkyboxMapQueue>(kPoolElements, SkyboxMapQueue::kClassKey);
  state.types.MakeComponentType<system_map::SystemMapView>(kPoolElements, system_map::SystemMapView::kClassKey);
  state.types.MakeComponentType<system_map::SystemMapLighting>(kPoolElements, system_map::SystemMapLighting::kClassKey);
  state.types.MakeComponentType<StarSystemOrrery>(kPoolElements, StarSystemOrrery::kClassKey);
  state.types.MakeComponentType<OrreryUI>(kPoolElements, OrreryUI::kClassKey);
  state.types.MakeComponentType<PlottedRouteComponent>(kPoolElements, PlottedRouteComponent::kClassKey);
  state.types.MakeComponentType<SkyboxGalaxyRenderer>(kPoolElements, SkyboxGalaxyRenderer::kClassKey);
  state.types.MakeComponentType<SkyboxMapComponent>(kPoolElements, SkyboxMapComponent::kClassKey);
  state.types.MakeComponentType<SystemMapOctreeData>(kPoolElements, SystemMapOctreeData::kClassKey);
  state.types.MakeComponentType<system_map::SystemMapResources>(kPoolElements,
                                                                system_map::SystemMapResources::kClassKey);
  state.types.MakeComponentType<SystemMapCamera>(kPoolElements, SystemMapCamera::kClassKey);
  state.types.MakeComponentType<GalaxyMapPlaceholder>(kPoolElements, GalaxyMapPlaceholder::kClassKey);
  state.types.MakeComponentType<TradeRouteCacheComponent>(kPoolElements, TradeRouteCacheComponent::kClassKey);
  // The parent objects' sides of the system map and the orrery, under their
  // class names' keys.
  state.types.MakeComponentType<SystemMap>(kPoolElements);
  state.types.MakeComponentType<StarSystemMap>(kPoolElements);
  // The galaxy map's trade view, under its class name's key.
  state.types.MakeComponentType<TradeRouteDisplayComponent>(kPoolElements);
  state.types.MakeComponentType<system_map::SystemMapScene>(kPoolElements);
  state.types.MakeComponentType<system_map::SystemMapLines>(kPoolElements);
  // The map's name labels, under their class name's key, and its visible
  // routes.
  state.types.MakeComponentType<GalaxyMapLabelsComponent>(kPoolElements);
  state.types.MakeComponentType<VisibleRoutesComponent>(kPoolElements, VisibleRoutesComponent::kClassKey);
  // The activity that leaves the map's state on its two actions.
  MakeActivityType<GalaxyMapController>(state.types);
  // The resource types come last, after the component and activity types, and each pointer is what
  // Own answers for the new registration. The ignore list is the final one because the function's
  // result is read from it.
  state.massiveStarListType = state.types.Own(RegisterResourceType("Project", "MassiveStarList", 1, "str"));
  state.visibleRouteType = state.types.Own(RegisterResourceType("Project", "VisibleRouteDatabase", 1, "vrl"));
  state.ignoreListType = state.types.Own(RegisterResourceType("Project", "SystemMapIgnoreList", 1, "SystemMapData"));
  // True when the ignore list type is there. On false nothing is undone here: the types made above
  // and the node reserve stay until ShutDown.
  return state.ignoreListType != nullptr;
}

// Undoes StartUp in the order types, node blocks, pointers.
void ShutDown() {
  ModuleState& state = State();
  // When Stop answers false the call changes nothing more: the node blocks stay and the accessors
  // go on answering the stored pointers.
  if (!state.types.Stop()) return;
  // The reserve goes back now: at exit the heap under it is gone.
  GalaxyOctree::ReleaseNodeBlocks();
  // Cleared so that the accessors answer null until the next StartUp. A copy of a pointer that a
  // caller kept is not reset, so ask the accessor again after a restart.
  state.ignoreListType = nullptr;
  state.massiveStarListType = nullptr;
  state.visibleRouteType = nullptr;
}

// Asks the type list itself, not the pointers, so it can already be true while StartUp is still
// registering and the accessors answer null.
bool IsStarted() { return State().types.IsStarted(); }

// This and the two accessors below read the state without starting the module, so a caller must be
// ready for null.
GenericResourceType* IgnoreListType() { return State().ignoreListType; }

GenericResourceType* MassiveStarListType() { return State().massiveStarListType; }

GenericResourceType* VisibleRouteDatabaseType() { return State().visibleRouteType; }

}  // namespace GalaxyMapModule
