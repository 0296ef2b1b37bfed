#include "client/client_modules.h"

#include "client/standin_debug_message_drawer.h"
#include "engine/devtools/debug_environment.h"
#include "engine/devtools/debug_message_service.h"
#include "engine/input/bindings/bindings_module.h"
#include "engine/input/hmd/head_tracker.h"
#include "engine/input/hmd/oculus_component.h"
#include "engine/input/input_module.h"
#include "engine/modelparts/material_parameter_resource.h"
#include "engine/postfx/effect_state_resource.h"
#include "galaxy/bodytextures/kernels/body_texture_module.h"
#include "galaxy/service/galaxy_module.h"
#include "galaxy/systemscene/celestial_render_module.h"
#include "game/ai_groups/ai_groups_module.h"
#include "game/ai_pilots/ai_behaviour_module.h"
#include "game/ai_pilots/ai_module.h"
#include "game/ai_traffic/ai_traffic_module.h"
#include "game/audio/audio_module.h"
#include "game/cameras/camera_module.h"
#include "game/cameras/cinematic_module.h"
#include "game/cameras/cinematic_rig_component.h"
#include "game/cameras/editor_camera_module.h"
#include "game/cargo/cargo_module.h"
#include "game/commander/commander_module.h"
#include "game/devtools/asset_viewer_inspection.h"
#include "game/devtools/debug_scene_activities.h"
#include "game/devtools/debug_ship_injection.h"
#include "game/devtools/developer_tool_activities.h"
#include "game/devtools/exerciser_components.h"
#include "game/devtools/scenario_debug_types.h"
#include "game/effects/vfx_module.h"
#include "game/factions/faction_module.h"
#include "game/frontend/conversation_module.h"
#include "game/frontend/ui_module.h"
#include "game/galaxyserver/survey_client_component.h"
#include "game/gameflow/client_resource_components.h"
#include "game/gameflow/hyperspace_module.h"
#include "game/gameflow/location_information_component.h"
#include "game/gameflow/location_module.h"
#include "game/genericparams/generic_param_components.h"
#include "game/genericparams/generic_params_module.h"
#include "game/items/item_database_component.h"
#include "game/kinematics/debris_manager.h"
#include "game/kinematics/fuel_manager.h"
#include "game/kinematics/kinematics_module.h"
#include "game/kinematics/model_parts_module.h"
#include "game/law/law_module.h"
#include "game/lighting/lighting_module.h"
#include "game/maps/module/galaxy_map_module.h"
#include "game/missions/mission_module.h"
#include "game/motiongraph/motion_graph_module.h"
#include "game/particles/activities/particles_module.h"
#include "game/radar/radar_module.h"
#include "game/screens/commander_screens.h"
#include "game/screens/screens_module.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "game/ship/flight/ship_game_module.h"
#include "game/ship_modules/ship_modules_module.h"
#include "game/stations/docking/docking_component_types.h"
#include "game/stations/modules/station_component_types.h"
#include "game/stationservices/station_services_module.h"
#include "game/transition/transition_module.h"
#include "game/travel/shipcomponents/travel_component_types.h"
#include "game/travel/supercruise/supercruise_component_types.h"
#include "game/weapons/weapons_module.h"
#include "src/core/app/framework_application.h"

namespace {

GalaxyModule* gGalaxyModule = nullptr;
GenericParamsModule* gGenericParamsModule = nullptr;

// The generic parameter logic: its component and activity types and the
// "LODGroupDesc" type; presets live under the configuration folder's
// "Options".
void StartGenericParamsModule() {
  if (gGenericParamsModule != nullptr) return;
  SetPresetBasePath(ApplicationOptionsFolder());
  gGenericParamsModule = new GenericParamsModule;
  if (!gGenericParamsModule->Register()) {
    FrameworkApplication::LogLine(oStringA("Generic parameters: the types could not be registered"));
  }
}

void StopGenericParamsModule() {
  delete gGenericParamsModule;
  gGenericParamsModule = nullptr;
}

void StartGalaxyModule() {
  if (gGalaxyModule != nullptr) return;
  gGalaxyModule = new GalaxyModule;
  if (!gGalaxyModule->Register())
    FrameworkApplication::LogLine(oStringA("Galaxy: the galaxy tables could not be built"));
}

void StopGalaxyModule() {
  delete gGalaxyModule;  // unregisters, in the mirror order
  gGalaxyModule = nullptr;
}

// The celestial render module: the scene, locations, look data components,
// option activities and customisation commands.
void StartCelestialModule() {
  if (!RegisterCelestialRenderModule()) {
    FrameworkApplication::LogLine(oStringA("Celestial: a registration of the render module could not be made"));
  }
}

void StopCelestialModule() { UnregisterCelestialRenderModule(); }

// Procedural body textures: the noise kernels and the module factories.
void StartBodyTextures() {
  if (!StartBodyTextureModule()) {
    FrameworkApplication::LogLine(oStringA("Body textures: a noise module factory could not be made"));
  }
}

void StartConversationModule() {
  if (!RegisterConversationModule())
    FrameworkApplication::LogLine(oStringA("Conversations: a conversation class could not be registered"));
}

void StartUiModule() {
  if (!RegisterScreensModule())
    FrameworkApplication::LogLine(oStringA("UI: a front-end class could not be registered"));
}

void StartGalaxyMapModule() {
  if (!GalaxyMapModule::StartUp() && GalaxyMapModule::IgnoreListType() == nullptr) {
    FrameworkApplication::LogLine(oStringA("Galaxy map: the ignore-list type could not be registered"));
  }
}

constexpr ModuleStartUp kClientModules[] = {
    {&StartGenericParamsModule, &StopGenericParamsModule},
    // The audio module: its components, activities and resource kinds,
    // registered before the base overlay loads (its machines name the music
    // activities).
    {&RegisterAudioModule, &UnregisterAudioModule},
    // The factions: the faction and permit registries and their resource
    // kinds (the galaxy object carries the faction registry).
    {&RegisterFactionModule, &UnregisterFactionModule},
    {&RegisterPermitModule, &UnregisterPermitModule},
    // The law: the ships' crime and law records, the stations' watchers,
    // responders and defences, the law registry, the no-fire zones and
    // the crime prototype data.
    {&RegisterCrimeModule, &UnregisterCrimeModule},
    {&RegisterRewardModule, &UnregisterRewardModule},
    {&StartGalaxyModule, &StopGalaxyModule},
    {&StartCelestialModule, &StopCelestialModule},
    {&StartBodyTextures, &StopBodyTextureModule},
    {&InputModule::StartUp, &InputModule::ShutDown},
    // The bindings component: the player's control schemes ("ControlSchemes"
    // in the working folder, presets under the configuration folder's
    // "Options/Bindings").
    {&BindingsModule::StartUp, &BindingsModule::ShutDown},
    // The head-tracker component and the tracker programs' providers.
    {&HeadTrackerModule::StartUp, &HeadTrackerModule::ShutDown},
    {&OculusModule::StartUp, &OculusModule::ShutDown},
    // The item database's types and components, then the cargo, refinery,
    // repair and mining components that read items.
    {&RegisterItemDatabaseModule, &UnregisterItemDatabaseModule},
    // The game server's client resources: the cache (which fetches the
    // client balancing overlay for the item database) and the holder.
    {&RegisterClientResourceComponents, &UnregisterClientResourceComponents},
    {&RegisterCargoModule, &UnregisterCargoModule},
    // The commander: the player character's component and its host.
    {&RegisterCommanderModule, &UnregisterCommanderModule},
    // Its friends and new commander screens.
    {&RegisterCommanderScreens, &UnregisterCommanderScreens},
    // The station services: the interactions of the docked station's menu.
    {&StationServicesModule::StartUp, &StationServicesModule::ShutDown},
    // The locations: points of focus, the directory, the slots and their
    // containers.
    {&RegisterLocationModule, &UnregisterLocationModule},
    {&RegisterTransitionModule, &UnregisterTransitionModule},
    // The jump request, the location-flow activities and the arrival
    // customiser (with the location module's components).
    {&RegisterHyperspaceModule, &UnregisterHyperspaceModule},
    // The ship components: the flight side, then the cockpit side.
    {&ShipGameModule::RegisterGameComponentTypes, &ShipGameModule::UnregisterGameComponentTypes},
    {&ShipCockpitModule::StartUp, &ShipCockpitModule::ShutDown},
    // The ship modules: module objects, the rack and the damage receiver.
    {&RegisterModulesModule, &UnregisterModulesModule},
    // The weapons side: the space ship component.
    {&RegisterWeaponsModule, &UnregisterWeaponsModule},
    // The travel ship components: message hub, owner link, location anchor.
    {&RegisterTravelComponents, &UnregisterTravelComponents},
    // The supercruise component ships carry in supercruise.
    {&RegisterSupercruiseComponents, &UnregisterSupercruiseComponents},
    // The stations: the station, its modules and its parts.
    {&RegisterStationComponents, &UnregisterStationComponents},
    // The missions: the element types, the mission registry, mission
    // objects, the web database flag and the stations' mission boards.
    {&RegisterMissionModule, &UnregisterMissionModule},
    // Docking: the ship's launch bay client.
    {&RegisterDockingComponents, &UnregisterDockingComponents},
    // The sensors: signatures and their sources, ship radars, the contact
    // list and the visual sensor.
    {&RadarModule::StartUp, &RadarModule::ShutDown},
    // The AI: the command activities and the group customisation handlers.
    {&AIModule::Startup, &AIModule::Shutdown},
    // The AI behaviours that the pilots' state machines run.
    {&AIBehaviourModule::Startup, &AIBehaviourModule::Shutdown},
    // The AI components of ships and groups.
    {&AIGroupsModule::Startup, &AIGroupsModule::Shutdown},
    // The traffic's components: the potency and the ships' creation records.
    {&AITrafficModule::Startup, &AITrafficModule::Shutdown},
    // The "effectstate" resource kind of the effect states.
    {&HighDynamicRange::EffectStateResourceStartUp, &HighDynamicRange::EffectStateResourceShutDown},
    // The "MaterialParameter" type and the material binding provider.
    {&MaterialParameterModule::Register, &MaterialParameterModule::Unregister},
    // The location priority manager.
    {&ModelPartsModule::Register, &ModelPartsModule::Unregister},
    // The debris manager.
    {&DebrisModule::Register, &DebrisModule::Unregister},
    // The ships' fuel manager.
    {&FuelManagerModule::Register, &FuelManagerModule::Unregister},
    // The "KRig" type and the kinematic rig component.
    {&KinematicsModule::Register, &KinematicsModule::Unregister},
    // The front end's classes and the UI component.
    {&StartUiModule, &UnregisterUiModule},
    // The conversations: "cfrag", the piece registry, the text resolver and
    // the AddConversationPiece activity.
    {&StartConversationModule, &UnregisterConversationModule},
    // The cameras: stacks, their service and manager, the camera activities.
    {&CameraModule::StartUp, &CameraModule::ShutDown},
    // The cinematics: the cinematic activity, its holder and "CinematicDesc".
    {&RegisterCinematicModule, &UnregisterCinematicModule},
    // The cinematic rigs: "CinematicLightingData", the rig actions, the rig.
    {&RegisterCinematicRigModule, &UnregisterCinematicRigModule},
    // The motion graphs: the motion-graph component and its user.
    {&MotionGraphModule::StartUp, &MotionGraphModule::ShutDown},
    // The editor views' camera activity and component.
    {&EditorCameraModule::StartUp, &EditorCameraModule::ShutDown},
    // The lighting: the full-screen colour overlay, the location lighting.
    {&LightingModule::StartUp, &LightingModule::ShutDown},
    // The maps: the galaxy and system map types and the ignore lists.
    {&StartGalaxyMapModule, &GalaxyMapModule::ShutDown},
    // The particles: the six particle activities, the location service, the
    // distance rules and their "ParticleEffectRuleSet".
    {&ParticlesModule::StartUp, &ParticlesModule::ShutDown},
    // The visual effects: "tac" and the toggleable container component.
    {&VfxModule::StartUp, &VfxModule::ShutDown},
    // The debug messages: the service, the console stub, the draw activity.
    {&RegisterDebugMessageTypes, &UnregisterDebugMessageTypes},
    // The stand-in drawer of an object's two debug-message roots.
    {&RegisterStandInDebugMessageDrawer, &UnregisterStandInDebugMessageDrawer},
    // The developer scenes' debug-environment flag and tag components.
    {&DebugEnvironmentModule::StartUp, &DebugEnvironmentModule::ShutDown},
    {&DebugTagModule::StartUp, &DebugTagModule::ShutDown},
    // The developer tool activities (the galaxy analyzer).
    {&RegisterDeveloperToolActivities, &UnregisterDeveloperToolActivities},
    // The developer scenarios' commands, model and director.
    {&RegisterScenarioDebugTypes, &UnregisterScenarioDebugTypes},
    // The cinematic test environment's location and scene activities.
    {&RegisterCinematicDebugTypes, &UnregisterCinematicDebugTypes},
    // The asset viewer's inspection, loader, options screen and sand box;
    // the empty ship inspection.
    {&RegisterAssetViewerTypes, &UnregisterAssetViewerTypes},
    {&RegisterShipInspectionTypes, &UnregisterShipInspectionTypes},
    // The ship injection activity that data may name (it does nothing).
    {&RegisterDebugShipInjection, &UnregisterDebugShipInjection},
    // The server exerciser and its replication test and bandwidth display.
    {&RegisterServerExerciserTypes, &UnregisterServerExerciserTypes},
    // The survey client, its location relay, the scan-target components and
    // the three scanners.
    {&RegisterSurveyComponents, &UnregisterSurveyComponents},
    // The location's star-system description from the web API.
    {&RegisterLocationInformationComponent, &UnregisterLocationInformationComponent},
};

}  // namespace

const ModuleStartUp* ClientModuleTable(uint32_t* count) {
  *count = static_cast<uint32_t>(sizeof kClientModules / sizeof kClientModules[0]);
  return kClientModules;
}

bool IsClientGalaxyModuleRegistered() { return gGalaxyModule != nullptr && gGalaxyModule->IsRegistered(); }
