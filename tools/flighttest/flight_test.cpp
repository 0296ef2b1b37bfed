#include "tools/flighttest/flight_test.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "engine/activities/activity_type.h"
#include "engine/activities/code_state_machine.h"
#include "engine/activities/state_machine_definition.h"
#include "engine/activities/state_machine_host.h"
#include "engine/activities/state_machine_resource_type.h"
#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_module.h"
#include "engine/input/control_groups.h"
#include "engine/input/input_control_table.h"
#include "engine/input/input_manager_interface.h"
#include "engine/modelparts/heat_glow_material_params.h"
#include "engine/models/model2_resource.h"
#include "engine/motiongraph/motion_graph_jobs.h"
#include "engine/motiongraph/motion_graph_resources.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/generic_params_component.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/prototype_resource_type.h"
#include "engine/physics/body.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/world.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/object_log.h"
#include "engine/ui/ui_interface_ref.h"
#include "engine/webservices/http_client.h"
#include "engine/webservices/server_time.h"
#include "engine/webservices/web_api_login.h"
#include "engine/webservices/web_api_request.h"
#include "galaxy/bodydata/planet_data_components.h"
#include "galaxy/bodyrender/render_services.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/sectors/system_names.h"
#include "galaxy/systems/body_frame_object.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/frame_maths.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systemscene/body_location_component.h"
#include "galaxy/systemscene/celestial_render_module.h"
#include "galaxy/systemscene/star_system_scene.h"
#include "game/ai_groups/ai_groups_module.h"
#include "game/ai_groups/ambient_spawner.h"
#include "game/ai_groups/duty_parameters.h"
#include "game/ai_groups/group_spawner.h"
#include "game/ai_groups/unit_controller.h"
#include "game/ai_pilots/ai_behaviour_module.h"
#include "game/ai_pilots/ai_module.h"
#include "game/ai_pilots/attack_duty.h"
#include "game/ai_pilots/duty.h"
#include "game/ai_pilots/pilot_creation.h"
#include "game/ai_pilots/simple_duties.h"
#include "game/ai_traffic/ai_traffic_module.h"
#include "game/ai_traffic/location_traffic.h"
#include "game/ai_traffic/population_world.h"
#include "game/audio/audio_emitter_library.h"
#include "game/audio/audio_emitter_manager.h"
#include "game/audio/wake_audio.h"
#include "game/cargo/cargo_canister.h"
#include "game/cargo/cargo_module.h"
#include "game/cockpit/heat_activities.h"
#include "game/cockpit/ship_activity_module.h"
#include "game/cockpit/ship_heat_effect_activity.h"
#include "game/commander/player_options_component.h"
#include "game/commander/ship_record.h"
#include "game/factions/faction_registry.h"
#include "game/gameflow/game_flow_activities.h"
#include "game/gameflow/location_object_creator.h"
#include "game/gameflow/pad_reservations.h"
#include "game/gameflow/space_location_registry.h"
#include "game/gameflow/standin_for_anchor.h"
#include "game/hud/missions_list.h"
#include "game/interfaces/ai_intent.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/big_ship_wake.h"
#include "game/interfaces/camera_control.h"
#include "game/interfaces/camera_stack.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/cockpit_audio.h"
#include "game/interfaces/cockpit_messages.h"
#include "game/interfaces/cockpit_panel.h"
#include "game/interfaces/cockpit_ui.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/damageable.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/docking_computer.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/exploration_data.h"
#include "game/interfaces/fire_groups.h"
#include "game/interfaces/flight_disturbance.h"
#include "game/interfaces/frame_service.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/fuel_manager.h"
#include "game/interfaces/fuel_scoop.h"
#include "game/interfaces/fuel_tank.h"
#include "game/interfaces/g_force.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/game_window.h"
#include "game/interfaces/group_controller.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/hosted_location.h"
#include "game/interfaces/location_flow.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/location_manager.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/module_rack_records.h"
#include "game/interfaces/navigation_targets.h"
#include "game/interfaces/obstacle_avoidance.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/random_event_services.h"
#include "game/interfaces/rout_notifier.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_heat.h"
#include "game/interfaces/ship_mass.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/ship_module_list.h"
#include "game/interfaces/ship_physics.h"
#include "game/interfaces/ship_shield.h"
#include "game/interfaces/situation_assessment.h"
#include "game/interfaces/space_location_admin.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/star_proximity.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/supercruise_services.h"
#include "game/interfaces/system_locations.h"
#include "game/interfaces/tactic_sets.h"
#include "game/interfaces/targeting.h"
#include "game/interfaces/text_chat.h"
#include "game/interfaces/threat_assessment.h"
#include "game/interfaces/unit_controller.h"
#include "game/interfaces/view_owner_set.h"
#include "game/interfaces/weapon_control.h"
#include "game/items/item_database.h"
#include "game/items/ship_item_record.h"
#include "game/kinematics/fuel_manager.h"
#include "game/lighting/location_lighting_component.h"
#include "game/motiongraph/motion_graph_module.h"
#include "game/physics/physics_body_owner.h"
#include "game/physics/physics_game_module.h"
#include "game/physics/physics_system.h"
#include "game/radar/radar_module.h"
#include "game/ship/cockpit/big_ship_warp_in_wake.h"
#include "game/ship/cockpit/defence_system.h"
#include "game/ship/cockpit/emergency_fuel_dialog.h"
#include "game/ship/cockpit/fuel_scoop_controller.h"
#include "game/ship/cockpit/g_force_component.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "game/ship/flight/ship_cruise_physics_component.h"
#include "game/ship/flight/ship_docking_component.h"
#include "game/ship/flight/ship_game_module.h"
#include "game/ship/flight/ship_hyperdrive_component.h"
#include "game/ship/flight/ship_physics_component.h"
#include "game/ship_modules/module_location.h"
#include "game/stations/docking/docking_component_types.h"
#include "game/stations/docking/entrance_traffic.h"
#include "game/stations/docking/launch_bay_client.h"
#include "game/stations/docking/launch_bay_component.h"
#include "game/stations/docking/launch_bay_registries.h"
#include "game/stations/docking/standin_docking_station.h"
#include "game/stations/modules/modular_station_layout_component.h"
#include "game/stations/modules/modular_station_layout_data.h"
#include "game/stations/modules/station_component.h"
#include "game/stations/modules/station_component_types.h"
#include "game/stations/modules/station_layout.h"
#include "game/stations/modules/station_module_record.h"
#include "game/transition/hyperspace_effects.h"
#include "game/travel/hyperspace/do_hyperspace_activity.h"
#include "game/travel/hyperspace/hyperspace_activity_types.h"
#include "game/travel/hyperspace/manage_hyperspace_effects.h"
#include "game/travel/shipcomponents/travel_component_types.h"
#include "game/travel/supercruise/supercruise_component.h"
#include "game/travel/supercruise/supercruise_component_types.h"
#include "game/weapons/impacts/weapon_system_component.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/file/path.h"
#include "src/core/jobs/job_queue_provider.h"
#include "src/core/jobs/job_system.h"
#include "src/core/resource/activity_factory_type.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_type_info.h"
#include "src/core/serialisation/random.h"
#include "src/core/text/symbol.h"
#include "src/core/texture_resources/texture_resource_types.h"
#include "tools/flighttest/ambient_flight.h"
#include "tools/flighttest/carrier_flight.h"
#include "tools/flighttest/flight_faults.h"
#include "tools/flighttest/flight_fuel.h"
#include "tools/flighttest/flight_hud.h"
#include "tools/flighttest/flight_hyperspace.h"
#include "tools/flighttest/flight_radar.h"
#include "tools/flighttest/flight_radar_picture.h"
#include "tools/flighttest/piracy_flight.h"
#include "tools/flighttest/server_link.h"
#include "tools/flighttest/traffic_flight.h"
#include "tools/galaxydump/system_dump.h"
#include "tools/standin_celestial/celestial_looks.h"
#include "tools/standin_galaxy/standin_catalogue.h"
#include "tools/standin_galaxy/standin_world.h"
#include "tools/systemrender/render_doubles.h"
#include "tools/systemrender/rig_runtime.h"
#include "tools/systemrender/tool_world.h"
#include "tools/viewkit/recording_display.h"
#include "tools/webapi_standin/standin_session.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace flighttest {

namespace {

// The damage kinds of a "hit" line, in the order of a dose's amounts.
const char* const kHitKindNames[] = {"kinetic", "thermic", "explosive", "electromagnetic", "radiation", "chemical"};

std::string FormatNumber(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

// What the capital ship of a "capship" line does, as flow notes: its rout,
// each change of its arrival machine's state, each pulse of its shockwave
// that pushed ships (its strength, the ships, and the flight's ship's
// velocity after the push), its departure (its rigs are hidden then) and its
// deletion.
class CapShipWatch final : public IRoutListener {
 public:
  explicit CapShipWatch(std::function<void(const std::string&)> note) : note_(std::move(note)) {
    departedSlot_.hub.pointer = &gBigShipDepartedHub;
    departedSlot_.hub.id = ServiceRef::kResolved;
    SubscriberSlot::SubscribeLocal(departedSlot_, kDepartedPass);
  }
  ~CapShipWatch() {
    SubscriberSlot::UnsubscribeLocal(departedSlot_, kDepartedPass);
    SubscriberSlot::UnsubscribeLocal(apartSlot_, kApartPass);
  }
  // The ships are kept apart from a pass of the hub that runs after the
  // objects' passes and before the physics world's update.
  void KeepApartIn(SubscriberHub* hub) {
    apartSlot_.hub.pointer = hub;
    apartSlot_.hub.id = ServiceRef::kResolved;
    SubscriberSlot::SubscribeLocal(apartSlot_, kApartPass);
  }
  bool KeepApartPass(float) { return KeepApart(); }

  void OnRouted() override { note_("capital ship routed"); }
  bool OnDeparted(const BigShipWakeEvent* event) {
    if (event != nullptr && event->ship == ship) note_("capital ship departed, hidden");
    return false;
  }
  // Once a frame: the machine's state and whether the ship is still there.
  void Follow() {
    if (!ship.IsSet() || deleted_) return;
    if (GameObject::FromHandle(ship) == nullptr) {
      deleted_ = true;
      note_("capital ship deleted");
      return;
    }
    if (!ship.IsLive()) return;
    if (!listening_) {
      if (auto* rout = ship.GetInterface<RoutNotifier>()) rout->AddListener(this);
      listening_ = true;
    }
    if (!machine_.IsBound()) {
      if (auto* host = ship.GetInterface<IStateMachineHost>()) host->GetMachine(machine_, "BigShipArrivalWake");
    }
    const char* name = machine_.IsBound() ? machine_.GetName() : nullptr;
    const std::string state = name != nullptr ? name : "";
    if (state != state_) {
      state_ = state;
      note_("capital ship state " + state);
    }
    const auto* wake = systemrender::ComponentOf<BigShipWarpInWakeComponent>(GameObject::FromHandle(ship));
    if (wake != nullptr && wake->Pulses() != pulses_) {
      pulses_ = wake->Pulses();
      if (!wake->LastPushed().empty()) {
        char text[64];
        std::snprintf(text, sizeof text, "capital ship's shockwave %.3f pushed",
                      static_cast<double>(wake->LastPushStrength()));
        std::string pushed = text;
        bool ours = false;
        const char* separator = " ";
        for (const GameObjectHandle& other : wake->LastPushed()) {
          pushed += separator;
          pushed += other == nearby ? "the ship" : "another ship";
          separator = ", ";
          ours = ours || other == nearby;
        }
        // The push is in the flight's ship's velocity after the frame.
        const auto* shipPhysics = ours && nearby.IsLive() ? nearby.GetInterfacePlain<IShipPhysics>() : nullptr;
        if (shipPhysics != nullptr) {
          oVector4 v;
          shipPhysics->GetLinearVelocity(&v);
          std::snprintf(text, sizeof text, "; the ship at (%.3f, %.3f, %.3f) m/s after it", static_cast<double>(v.x()),
                        static_cast<double>(v.y()), static_cast<double>(v.z()));
          pushed += text;
        }
        note_(pushed);
      }
    }
    FollowWakeSound();
  }

  GameObjectHandle ship;
  // The flight's own ship, named in the shockwave's notes.
  GameObjectHandle nearby;
  // The location's physics system.
  IPhysicsSystem* physics = nullptr;
  UpdateSlot departedSlot_;
  UpdateSlot apartSlot_;

 private:
  // The flight's ship may lie within the capital ship's reach, which the
  // capital ship's bodies fill: the two ships' bodies never meet, so that
  // only the shockwave moves the flight's ship. Done once the capital
  // ship's bodies are made, before they join the world; true then (or when
  // there is nothing to keep apart).
  bool KeepApart() {
    if (!ship.IsSet()) return false;
    const auto* own = systemrender::ComponentOf<ShipPhysicsComponent>(GameObject::FromHandle(ship));
    const auto* other = systemrender::ComponentOf<ShipPhysicsComponent>(GameObject::FromHandle(nearby));
    if (physics == nullptr || own == nullptr || other == nullptr) return true;
    if (own->RigBody() == nullptr || own->BoxBody() == nullptr) return false;
    for (oPhysics::RigidBody* a : {own->RigBody(), own->BoxBody()}) {
      for (oPhysics::RigidBody* b : {other->RigBody(), other->BoxBody()}) {
        if (b != nullptr) physics->QueueAddException(a, b);
      }
    }
    return true;
  }
  // The wake's sound: its emitter once found, then each of the emitter's
  // events as it is started or stopped.
  void FollowWakeSound() {
    const auto* sound = systemrender::ComponentOf<WakeAudioComponent>(GameObject::FromHandle(ship));
    const AudioEmitter* emitter = sound != nullptr ? sound->Emitter() : nullptr;
    if (emitter == nullptr) return;
    if (!soundFound_) {
      soundFound_ = true;
      note_("capital ship's wake sound on the emitter " + std::string(emitter->Desc().emitterName.Text()));
    }
    for (uint32_t id = 0; id < kWakeSoundEvents; ++id) {
      const AudioEmitterEvent* event = emitter->FindEvent(id);
      if (event == nullptr) continue;
      const bool started =
          event->state == AudioEmitterEvent::kStartRequested || event->state == AudioEmitterEvent::kPlaying;
      const bool stopped =
          event->state == AudioEmitterEvent::kStopRequested || event->state == AudioEmitterEvent::kStopped;
      const int32_t shown = started ? 1 : stopped ? 2 : 0;
      if (shown == 0 || shown == soundStates_[id]) continue;
      soundStates_[id] = shown;
      note_("capital ship's wake sound " + std::string(event->eventName.Text()) + (started ? " started" : " stopped"));
    }
  }
  static constexpr uint32_t kWakeSoundEvents = 16;
  static const UpdatePass<CapShipWatch, &CapShipWatch::departedSlot_, const BigShipWakeEvent*,
                          &CapShipWatch::OnDeparted>
      kDepartedPass;
  static const UpdatePass<CapShipWatch, &CapShipWatch::apartSlot_, float, &CapShipWatch::KeepApartPass> kApartPass;
  std::function<void(const std::string&)> note_;
  BoundInterface machine_;
  std::string state_;
  uint32_t pulses_ = 0;
  bool listening_ = false;
  bool deleted_ = false;
  bool soundFound_ = false;
  int32_t soundStates_[kWakeSoundEvents] = {};
};
const UpdatePass<CapShipWatch, &CapShipWatch::departedSlot_, const BigShipWakeEvent*, &CapShipWatch::OnDeparted>
    CapShipWatch::kDepartedPass;
const UpdatePass<CapShipWatch, &CapShipWatch::apartSlot_, float, &CapShipWatch::KeepApartPass> CapShipWatch::kApartPass;

// The job queue of a capital-ship flight's location: its ship registry
// (which the capital ship's shockwave walks for the ships nearby) posts its
// members' jobs there. Every queue name answers the one queue.
class LocationJobQueues final : public IJobQueueProvider {
 public:
  LocationJobQueues() {
    JobQueue* queue = JobSystem::Instance() != nullptr
                          ? JobSystem::Instance()->CreateQueueNamed("FlightTest location", 1024, 0xFFFFFFFFu, 0)
                          : nullptr;
    if (queue != nullptr) handle_ = new TrackedObject(queue, nullptr);
  }
  ~LocationJobQueues() override {
    if (handle_ != nullptr) handle_->Release();  // the last reference: the queue goes with it
  }
  LocationJobQueues(const LocationJobQueues&) = delete;
  LocationJobQueues& operator=(const LocationJobQueues&) = delete;
  bool IsMade() const { return handle_ != nullptr; }
  TrackedObject* GetQueue(const oStringA&) override {
    if (handle_ != nullptr) handle_->AddRef();
    return handle_;
  }
  TrackedObject* AcquirePooledQueue(const oStringA&) override { return nullptr; }

 private:
  TrackedObject* handle_ = nullptr;
};

}  // namespace

namespace {

// The start-up set's default module of the frame shift drive's category,
// as the client's start-up resources file it.
class DriveModuleTables final : public IModuleTables {
 public:
  const ModuleLoadoutRecord* FindLoadout(const char*) const override { return nullptr; }
  const char* DefaultPrototype(uint64_t categoryMask) const override {
    switch (categoryMask) {
      case 0x100:
        return driveModule;
      case 0x80000000:
        return "StandInScoopModule";
      case 0x10000000:
        return "StandInCargoRackModule";
      default:
        return nullptr;
    }
  }
  const void* FindHitLayout(const char*) const override { return nullptr; }

  // In a flight with the drive's jumps, the travel set's module with the
  // drive's power switch.
  const char* driveModule = "StandInFrameShiftDriveModule";
};

// The game flow and the location flow as the ship's drive reaches them:
// always in the game state, each call written down with its time.
class RecordingFlows final : public IMainGameFlow, public ILocationFlow {
 public:
  bool KeepsStartPosition() const override { return true; }
  bool IsInGameState() const override { return true; }
  // A traffic flight is online: the location's random population runs.
  bool IsOnline() const override { return online; }
  void PostFlowEvent(const char* name) override {
    Note(std::string("event ") + name);
    if (std::strcmp(name, "PrepareForCruiseIntro") == 0) introAsked = true;
  }
  void PrepareLocation(const BodyFrameLocation&, const char* name) override { Note(std::string("prepare ") + name); }
  void CancelPreparedLocation() override { Note("cancel"); }
  void ReportDisconnect(const oStringA& reason, int32_t type) override {
    Note("disconnect " + std::to_string(type) + " " + (reason.Text() != nullptr ? reason.Text() : ""));
    disconnected = true;
  }
  bool HasDisconnect() const override { return disconnected; }

  double now = 0.0;
  bool online = false;
  bool disconnected = false;
  bool introAsked = false;
  std::vector<std::string> calls;

 private:
  void Note(const std::string& what) {
    char at[32];
    std::snprintf(at, sizeof at, "%.3f ", now);
    calls.push_back(at + what);
  }
};

constexpr double kLightSpeed = 299792458.0;

const SystemBody* FindBodyNamed(const StarSystem& system, const std::string& name) {
  for (const StarSystem::TableEntry& entry : system.BodyTable()) {
    const char* text = entry.body->name.Text();
    if (text != nullptr && name == text) return entry.body;
  }
  return nullptr;
}

// The ship's main fuel tank, once its object is made.
IFuelTank* MainTank(const GameObjectHandle& ship) {
  const IFuelManager* manager = ship.IsSet() ? ship.GetInterface<IFuelManager>() : nullptr;
  const GameObjectHandle tank = manager != nullptr ? manager->GetFuelTank() : GameObjectHandle();
  return tank.IsGoingLiveOrLater() ? tank.GetInterface<IFuelTank>() : nullptr;
}

const SystemBody* FindBodyAt(const StarSystem& system, uint64_t address) {
  for (const StarSystem::TableEntry& entry : system.BodyTable()) {
    if (entry.body->Address().Value() == address) return entry.body;
  }
  return nullptr;
}

// What leaving supercruise asks of the location manager, and the ship's
// posted texts, written down with the flows' clock. Prepared locations
// are not made: the tool has one location.
class TravelRecorder final : public ILocationManager, public IShipMessageListener, public ICockpitMessages {
 public:
  explicit TravelRecorder(RecordingFlows* flows) : flows_(flows) {}

  void PrepareLocation(uint32_t slot, const char* name, bool, ILocationPreparedListener* const*, uint32_t,
                       uint32_t) override {
    Note("prepare " + std::to_string(slot) + " " + (name != nullptr ? name : "(none)"));
  }
  void ClearLocation(uint32_t) override {}
  void StartLocation(uint32_t slot) override { Note("start " + std::to_string(slot)); }
  bool IsLocationReady(uint32_t, const char*, oStringA*) override { return false; }
  void GotoLocation(uint32_t, bool, GameObjectHandle*) override {}
  void CancelTransition() override { Note("cancel transition"); }
  void AddDelay(LocationDelay*, uint32_t, const char*) override {}
  void GetLocation(GameObjectHandle* out, uint32_t) const override { *out = GameObjectHandle(); }
  void GetNearestLocation(GameObjectHandle*, const BodyFrameLocation&, LocationRelativePosition*) override {}
  void CreateObjectAt(uint64_t, uint64_t, const char*, const ObjectParamBits&, uint32_t, uint32_t) override {}
  void QueueObjectAt(uint64_t, uint64_t, const char*, const ObjectParamBits&, uint32_t, uint32_t) override {}
  void CreateQueuedObjects() override {}
  void SetSlotEventFlag(uint32_t, bool) override {}
  bool GetSlotEventFlag(uint32_t) const override { return false; }

  // The cockpit's message lines of a supercruise form (its stops), kept
  // with the posted texts.
  void ShowMessage(int32_t kind, const oStringA& text) override { OnShipMessage(kind, text); }

  void OnShipMessage(int32_t channel, const oStringA& message) override {
    char at[48];
    std::snprintf(at, sizeof at, "%.3f %d ", flows_->now, channel);
    posts.push_back(at + std::string(message.Text() != nullptr ? message.Text() : ""));
  }

  void Note(const std::string& what) {
    char at[32];
    std::snprintf(at, sizeof at, "%.3f ", flows_->now);
    flows_->calls.push_back(at + what);
  }

  const StarSystem* system = nullptr;
  std::vector<std::string> posts;

 private:
  RecordingFlows* flows_;
};

// The station and docking classes, and the symbol table, while a station
// description runs (registered before the station set loads: its pads'
// machines name a docking activity).
struct StationClasses {
  StationClasses() : held(oSymbolTable::Acquire() != nullptr) {
    RegisterDockingComponents();
    RegisterStationComponents();
  }
  ~StationClasses() {
    UnregisterStationComponents();
    UnregisterDockingComponents();
    if (held) oSymbolTable::ReleaseGlobal();
  }
  StationClasses(const StationClasses&) = delete;
  StationClasses& operator=(const StationClasses&) = delete;
  bool held;
};

// A station of the station set in a docking flight: where the flight puts
// it (the station's location, which its station component carries the rig
// to), placed from the flight's anchor when it is given one, as a station
// of the game is placed from its body's anchor (its pads then move into
// their hangars rather than teleport there).
//
// A station the location makes is placed by its maker in the location's
// frame, which in the flight is the scene's: the place it is given there
// is where it stands.
class StationPlace final : public ComponentBase, public ILocation, public IWorldTransform {
 public:
  static constexpr const char* kClassName = "FlightTestStationPlace";
  StationPlace(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IWorldTransform>(registry, this, clearing);
  }
  void PlaceInFrame(const oMatrix44d& in, const oMatrix44& local) override {
    frame = frame_maths::SingleFrame(frame_maths::Multiply(frame_maths::DoubleFrame(local), in));
  }
  void SetVelocity(const oVector4&) override {}
  void PlaceInFrameDouble(const GameObjectHandle&, const BodyFrameLocation& location) override {
    frame = frame_maths::SingleFrame(location.Frame());
    placed = true;
  }
  void SetFromBody(const oVector4&, const oVector4&, const oMatrix44& transform, float, int32_t) override {
    frame = transform;
  }
  bool placed = false;
  bool IsValid() const override { return true; }
  void GetTransform(oMatrix44* out) const override { *out = frame; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  bool GetReferenceObject(GameObjectHandle* out) const override {
    if (!reference.IsSet()) return false;
    *out = reference;
    return true;
  }
  oMatrix44 frame = oMatrix44::Identity();
  GameObjectHandle reference;
};

// The location of a flight whose location makes the system's stations: it
// sits where the flight starts, in the frame of the start place's body.
class LocationPlace final : public ComponentBase, public IBodyFrameObject {
 public:
  static constexpr const char* kClassName = "FlightTestLocationPlace";
  static inline BodyFrameLocation place;
  static inline const StarSystem* system = nullptr;
  LocationPlace(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IBodyFrameObject>(registry, this, clearing);
  }
  BodyFrameLocation GetFrameLocation() const override { return place; }
  SystemBodyRef GetBody() const override {
    return system != nullptr ? system->FindBody(BodyAddress(place.bodyAddress)) : SystemBodyRef();
  }
};

// A crowd's rock: a sphere in the location's physics world whose owner is
// an object of its own.
class CrowdRock final : public PhysicsBodyOwner {
 public:
  CrowdRock(const GameObjectHandle& object, float radius, const oVector4& at) : object_(object) {
    oMatrix44 placed = oMatrix44::Identity();
    placed.translation = oVector4(at.x(), at.y(), at.z(), 1.0f);
    body = new oPhysics::BodyKind1(placed);
    auto* shape = new oPhysics::SphereShape(radius);
    body->SetShape(shape, oMatrix44::Identity());
    shape->Release();  // the body holds it
    PhysicsBodies::SetOwner(body, this);
  }
  void* LookupBodyInterface(InterfaceId id) const override {
    GameObject* object = GameObject::FromHandle(object_);
    return object != nullptr ? object->LookupInterface(id) : nullptr;
  }
  oStringA OwnerName() const override { return oStringA("FlightTestRock"); }
  oPhysics::Body* body = nullptr;

 private:
  GameObjectHandle object_;
};

// The galaxy model's answers for AI cruise flight in the flight's system,
// on the flight's location: a place is carried into the scene through its
// body's frame, as the ships' own locations are. A place whose body the
// system lacks is in no known frame (infinitely far).
class FlightFrames final : public ComponentBase, public IFrameService {
 public:
  static constexpr const char* kClassName = "FlightTestFrames";
  static inline const StarSystem* system = nullptr;
  FlightFrames(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IFrameService>(registry, this, clearing);
  }
  double DistanceBetween(const BodyFrameLocation& a, const BodyFrameLocation& b) const override {
    oMatrix44d inA, inB;
    if (!InScene(a, &inA) || !InScene(b, &inB)) return std::numeric_limits<double>::infinity();
    double sum = 0.0;
    for (int i = 0; i < 3; ++i) sum += (inA.rows[3][i] - inB.rows[3][i]) * (inA.rows[3][i] - inB.rows[3][i]);
    return std::sqrt(sum);
  }
  bool PositionInScene(const BodyFrameLocation& place, oVector4* out) const override {
    oMatrix44d in;
    if (!InScene(place, &in)) return false;
    *out = oVector4(static_cast<float>(in.rows[3][0]), static_cast<float>(in.rows[3][1]),
                    static_cast<float>(in.rows[3][2]), 1.0f);
    return true;
  }
  void GetSystemBodies(uint64_t frameKey, std::vector<FrameBody>* out) const override {
    out->clear();
    if (system == nullptr || !system->FindBody(BodyAddress(frameKey))) return;
    for (const StarSystem::TableEntry& entry : system->BodyTable()) {
      const oMatrix44d frame = entry.body->GetFrame();
      FrameBody body;
      body.kind = entry.body->Kind();
      body.centre = oVector4(static_cast<float>(frame.rows[3][0]), static_cast<float>(frame.rows[3][1]),
                             static_cast<float>(frame.rows[3][2]), 1.0f);
      body.radius = entry.body->GetRadius();
      out->push_back(body);
    }
  }

 private:
  static bool InScene(const BodyFrameLocation& place, oMatrix44d* out) {
    if (system == nullptr) return false;
    const SystemBodyRef body = system->FindBody(BodyAddress(place.bodyAddress));
    if (!body) return false;
    *out = frame_maths::Multiply(place.Frame(), body->GetFrame());
    return true;
  }
};

// The flight's spawner while its location makes the system's stations: a
// station prototype (one with a station component) is made in the flight's
// form, as a "station" line makes it (without its modular layout, with the
// flight's place, which its maker places), and an object asked for
// without a parent is made under the flight's one location. What it was
// asked for is kept.
class StationSpawns final : public IPrototypeSpawner {
 public:
  StationSpawns(ObjectFactory* factory, IPrototypeSource* source) : factory_(factory), source_(source) {}
  GameObjectHandle Spawn(const oStringA& name, bool localOnly, const GameObjectHandle& parent) override {
    return factory_->Spawn(name, localOnly, parent);
  }
  GameObjectHandle CreateObject(const char* name, bool localOnly, const GameObjectHandle& parent) override {
    return factory_->CreateObject(name, localOnly, parent);
  }
  GameObjectHandle CreateObjectWithId(const char* name, ObjectId id, const GameObjectHandle& parent) override {
    const GameObjectHandle under = parent.IsSet() ? parent : location;
    const ObjectPrototype* loaded = name != nullptr ? source_->FindPrototype(oStringA(name)) : nullptr;
    bool station = false;
    if (loaded != nullptr) {
      for (const ObjectPrototype::ComponentEntry& entry : loaded->Components()) {
        station = station || ObjectPrototype::KeyOf(entry) == StationComponent::kClassKey;
      }
    }
    if (!station) return factory_->CreateObjectWithId(name, id, under);
    // The factory keeps the prototype an object was made from.
    ObjectPrototype& flown = *flown_.emplace_back(std::make_unique<ObjectPrototype>(name));
    for (const ObjectPrototype::ComponentEntry& entry : loaded->Components()) {
      if (ObjectPrototype::KeyOf(entry) != ModularStationLayoutComponent::kClassKey) flown.AddLoadedComponent(entry);
    }
    if (!flown.AddComponent(oStringA(StationPlace::kClassName))) return GameObjectHandle();
    const GameObjectHandle made = factory_->CreateObjectWithId(flown, id, under);
    if (made.IsSet()) asked.emplace_back(name);
    return made;
  }
  GameObjectHandle location;
  std::vector<std::string> asked;

 private:
  ObjectFactory* factory_;
  IPrototypeSource* source_;
  std::vector<std::unique_ptr<ObjectPrototype>> flown_;
};

// The docking description's ships: a ship of a stand-in ship item (its
// landing footprint) with the real launch bay client beside it.
class BayShip final : public ComponentBase, public ISpaceShip, public IShipDocking {
 public:
  static constexpr const char* kClassName = "FlightTestBayShip";
  BayShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<IShipDocking>(registry, this, clearing);
  }
  ItemHandle GetShipItem() const override { return item; }
  bool GetLandingFootprint(float* width, float* length) const override {
    return ShipItemRecord::ReadLandingFootprint(item, width, length);
  }
  // Docking as told: the pad it was given, landed or not.
  bool IsLanded() const override { return landed; }
  bool IsInsideStation() const override { return landed; }
  bool IsApproaching() const override { return !landed && assignedPad != LaunchBayRequest::kNoPad; }
  bool IsLaunching() const override { return false; }
  uint8_t GetAssignedPadIndex() const override { return assignedPad; }
  void OnPadMoveImminent() override { ++moveWarnings; }
  ItemHandle item;
  int moveWarnings = 0;
  uint8_t assignedPad = LaunchBayRequest::kNoPad;
  bool landed = false;
};

// The docking description's pilot: the local player, whose location is
// the place the station is in.
class BayPilot final : public ComponentBase, public IPlayerCharacter {
 public:
  static constexpr const char* kClassName = "FlightTestBayPilot";
  BayPilot(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  GameObjectHandle GetLocationHandle() const override { return GameObject::ParentHandleOf(GetOwnerHandle()); }
};

// The place's pad reservations: the location's arbiter, this machine its
// authority (the game's Location component holds the same book).
class BayReservations final : public ComponentBase, public IPadReservationService {
 public:
  static constexpr const char* kClassName = "FlightTestBayReservations";
  BayReservations(GameObject* owner, const void* data) : ComponentBase(owner, data) { book_.SetAuthority(true); }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPadReservationService>(registry, this, clearing);
  }
  std::shared_ptr<IPadReservation> Reserve(uint64_t objectId, const char* key, const int32_t* values, uint32_t count,
                                           int32_t a, int32_t b, int32_t c, bool lastFlag) override {
    return book_.Reserve(objectId, key, values, count, a, b, c, lastFlag);
  }
  void Release(uint64_t objectId, const char* key, int32_t value) override { book_.Release(objectId, key, value); }

 private:
  PadReservationBook book_;
};

class BayPlayers final : public IPlayerService {
 public:
  GameObjectHandle GetLocalCharacter() const override { return pilot; }
  GameObjectHandle GetLocalShip() const override { return GameObjectHandle(); }
  using IPlayerService::GetLocalCharacter;
  GameObjectHandle pilot;
};

// A docking request's answer.
class BayAnswer final : public IDockingRequestCallback {
 public:
  void OnGranted(const LaunchBayRequest& request) override {
    text = "granted pad " + std::to_string(request.GetGrantedPad());
  }
  void OnRefused(const LaunchBayRequest&) override { text = "refused"; }
  void OnFailed(const LaunchBayRequest&) override { text = "failed"; }
  std::string text;
};

// The pilot's character: what leaving supercruise tells it goes to the
// recorder (set before the pilot is made). It is the stand-in web API's
// commander (kCommanderId), and keeps its jump destination.
// A traffic flight's stand-in of the player's Location component, on the
// pilot, its own point of focus: the location's populations keep their
// ships only while the player's point of focus has one. It hosts nothing:
// plain answers, no sessions, no island.
class FocusLocation final : public ComponentBase, public IHostedLocation {
 public:
  static constexpr const char* kClassName = "FlightTestFocusLocation";
  FocusLocation(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IHostedLocation>(registry, this, clearing);
  }
  void SetLocation(const GameObjectHandle&, const BodyFrameLocation&, uint32_t, uint32_t, bool, bool,
                   const std::vector<uint32_t>&) override {}
  oVector3d GetPosition() const override { return oVector3d(); }
  oVector4 GetRadius() const override { return oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  bool IsOpen() const override { return true; }
  void Close(bool) override {}
  void Open() override {}
  bool HasLocalAuthority() const override { return true; }
  oStringA Describe() const override { return oStringA("flight test focus"); }
  SessionHandle GetPrimarySession() const override { return SessionHandle(); }
  SessionHandle GetNextPrimarySession() const override { return SessionHandle(); }
  SessionHandle GetSecondarySession() const override { return SessionHandle(); }
  SessionHandle GetNextSecondarySession() const override { return SessionHandle(); }
  oNet2::MachineHandle GetAuthorityMachine() const override { return oNet2::MachineHandle(); }
  std::shared_ptr<IslandClaim> GetIsland() const override { return nullptr; }
  void SetPlayer(const GameObjectHandle&) override {}
  GameObjectHandle GetPlayer() const override { return GameObjectHandle(); }
  GameObjectHandle GetAnchor() const override { return GameObjectHandle(); }
};

class RecordingCharacter final : public ComponentBase, public IPlayerCharacter, public IExplorationData {
 public:
  static constexpr const char* kClassName = "FlightTestCharacter";
  static constexpr uint64_t kCommanderId = 42;
  static inline TravelRecorder* recorder = nullptr;
  // A radar flight's pilot has explored the system: it tracks every kind
  // of body and knows every body.
  static inline bool explored = false;
  // Arriving from a hyperspace jump (an "arrival" line).
  static inline bool arriving = false;
  // Docking at a station of the station set: the pilot's location is the
  // one it was made under, whose pad reservations the station asks.
  static inline bool located = false;

  GameObjectHandle GetLocationHandle() const override {
    return located ? GameObject::ParentHandleOf(GetOwnerHandle()) : GameObjectHandle();
  }

  bool GetHyperspaceArrivalFlag() const override { return arriving; }
  bool IsJumpExit() const override { return arriving; }
  // The ship the pilot flies, where the flight tells it (the pilot of a
  // ship docked by its docking computer, whose pad shows it as the local
  // player's).
  GameObjectHandle GetCurrentShip() const override { return ship; }
  void SetCurrentShip(const GameObjectHandle& value) override { ship = value; }
  GameObjectHandle ship;
  // In a traffic flight the pilot is its own point of focus (with the
  // flight's stand-in Location).
  static inline bool selfFocus = false;
  GameObjectHandle GetPointOfFocus() const override { return selfFocus ? GetOwnerHandle() : GameObjectHandle(); }

  bool HasCommanderId() const override { return true; }
  uint64_t GetCommanderId() const override { return kCommanderId; }
  bool IsServerCommander() const override { return true; }
  bool GetJumpDestination(BodyReference* out) const override {
    *out = destination;
    return true;
  }
  void SetJumpDestination(const BodyReference& value) override { destination = value; }
  BodyReference destination;

  RecordingCharacter(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
    if (explored) RegisterInterface<IExplorationData>(registry, this, clearing);
  }
  bool TracksBodyKind(uint32_t) const override { return true; }
  bool FindBody(uint64_t, ExplorationBodyRecord* out) const override {
    *out = ExplorationBodyRecord{true, true};
    return true;
  }
  void EnterTransition(const BodyFrameLocation& frame, uint64_t, const float*, int32_t kind, bool) override {
    if (recorder == nullptr) return;
    const SystemBody* body = recorder->system != nullptr ? FindBodyAt(*recorder->system, frame.bodyAddress) : nullptr;
    const double metres = std::sqrt(frame.position[0] * frame.position[0] + frame.position[1] * frame.position[1] +
                                    frame.position[2] * frame.position[2]);
    char text[160];
    std::snprintf(text, sizeof text, "enter %d %.0f m from \"%s\"", kind, metres,
                  body != nullptr && body->name.Text() != nullptr ? body->name.Text() : "?");
    recorder->Note(text);
  }
  void SetEmergencyExit(bool emergency) override {
    if (recorder != nullptr) recorder->Note(std::string("emergency ") + (emergency ? "1" : "0"));
  }
  void SetExitDistance(double distance, int32_t) override {
    char text[64];
    std::snprintf(text, sizeof text, "exit distance %.0f", distance);
    if (recorder != nullptr) recorder->Note(text);
  }
};

// What the local player's supercruise ship asks of the system it is in
// before its random events start: "Sol" is ready, without population, at
// the galaxy's rim (so the first event would come only after the
// spawner's first wait).
class FlightTestSystemDescription final : public ISystemDescription {
 public:
  bool IsReady() const override { return true; }
  double GetPopulation() const override { return 0.0; }
  float GetCoreNearness() const override { return 0.0f; }
};

// The power switch of a module whose object the flight test makes (the
// modules' power distribution is not built): always working, and the
// module's power state (in service, on while switched on). One switch for
// every such module, off until a script line switches it on; a module
// whose data byte is 1 (the frame shift drive's) has a switch of its own,
// on until a "drive off" line; one whose data byte is 2 (the docking
// computer's) is always on; one whose data byte is 3 (the life support's)
// has its own, on until a "lifesupport off" line, and also answers whether
// the module works (powered: working).
class FlightTestModulePower final : public ComponentBase,
                                    public IModulePower,
                                    public IModuleState,
                                    public IModuleStatus {
 public:
  static constexpr const char* kClassName = "FlightTestModulePower";
  static constexpr int32_t kInService = 6;
  static constexpr uint8_t kLifeSupportSwitch = 3;
  static inline bool enabled = false;
  static inline bool driveEnabled = true;
  static inline bool lifeSupportEnabled = true;

  FlightTestModulePower(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModulePower>(registry, this, clearing);
    RegisterInterface<IModuleState>(registry, this, clearing);
    if (Switch() == kLifeSupportSwitch) RegisterInterface<IModuleStatus>(registry, this, clearing);
  }
  bool IsFunctional() const override { return true; }
  bool IsEnabled() const override {
    switch (Switch()) {
      case 1:
        return driveEnabled;
      case 2:
        return true;
      case kLifeSupportSwitch:
        return lifeSupportEnabled;
      default:
        return enabled;
    }
  }
  bool IsOn() const override { return IsEnabled(); }
  int32_t GetState() const override { return kInService; }
  bool IsWorking() const override { return IsEnabled(); }

 private:
  uint8_t Switch() const {
    return Data() != nullptr && DataBytes() >= 1 ? *static_cast<const uint8_t*>(Data()) : uint8_t{0};
  }
};

// The systems a flight with the drive's jumps plots, catalogue stars of one
// solar mass beside "Sol" in its level-3 cell (Sol's values otherwise):
// "Vireo" 12 ly out along z, "Crane" 18 ly back along x, whose system
// permit (7) the pilot does not hold, and "Egret" 60 ly back along x.
std::vector<standin::CatalogueStar> JumpStars() {
  struct Star {
    const char* name;
    uint32_t index;
    int32_t offset[3];  // 1/32 ly from Sol
    uint16_t permit;
  };
  constexpr Star kStars[] = {
      {"Vireo", 1, {0, 0, 12 * 32}, 0}, {"Crane", 2, {-18 * 32, 0, 0}, 7}, {"Egret", 3, {-60 * 32, 0, 0}, 0}};
  std::vector<standin::CatalogueStar> stars;
  const standin::CatalogueStar sol = standin::MakeSol();
  for (const Star& star : kStars) {
    standin::CatalogueStar made = sol;
    SectorStar& r = made.record;
    const SystemAddress cell = sol.record.Address();
    r.address = SystemAddress::PackSystem(cell.FullX(), cell.FullY(), cell.FullZ(), 3, star.index).Value();
    r.ownId = static_cast<int32_t>(star.index);
    for (int i = 0; i < 3; ++i) r.offsets[i] = static_cast<uint16_t>(sol.record.offsets[i] + star.offset[i]);
    r.permitId = star.permit;
    made.name = star.name;
    stars.push_back(made);
  }
  return stars;
}

// The direction from one system to another in the first one's axes (the
// galactic offset turned by the system's orientation frame, as the system
// scene gives it), then in its reference space (through the root body's
// frame); false when either has no place.
bool JumpDirection(const StarSystem& here, const SystemRequestRef& there, double out[3]) {
  if (!here.Request() || !there || here.BodyTable().Count() == 0) return false;
  const oVector4 p = here.Request().GetPosition();
  const oVector4 q = there.GetPosition();
  const double d[3] = {static_cast<double>(q.x()) - p.x(), static_cast<double>(q.y()) - p.y(),
                       static_cast<double>(q.z()) - p.z()};
  const oMatrix44d& orientation = here.OrientationFrame();
  double v[3];
  for (int c = 0; c < 3; ++c) {
    v[c] = d[0] * orientation.rows[0][c] + d[1] * orientation.rows[1][c] + d[2] * orientation.rows[2][c];
  }
  const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (!(length > 0.0)) return false;
  const oMatrix44d root = here.BodyTable()[0].body->GetFrame();
  for (int c = 0; c < 3; ++c) {
    out[c] = (v[0] * root.rows[0][c] + v[1] * root.rows[1][c] + v[2] * root.rows[2][c]) / length;
  }
  return true;
}

// Light years between two systems' stars; 0 when either has no place.
double LightYearsBetween(const SystemRequestRef& a, const SystemRequestRef& b) {
  if (!a || !b) return 0.0;
  const oVector4 p = a.GetPosition();
  const oVector4 q = b.GetPosition();
  const double d[3] = {static_cast<double>(q.x()) - p.x(), static_cast<double>(q.y()) - p.y(),
                       static_cast<double>(q.z()) - p.z()};
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// The pilot's navigation list in a flight with the drive's jumps: one
// selected entry at a time, a plotted system's main star, and the
// direction a jump to it leaves in, in the scene's axes.
// The server's clock for the HUD (the docked services' clock and date):
// 2026-01-01 00:00:00 UTC when the flight starts, on with the flight.
class FlightTestClock final : public oWeb::IServerTime {
 public:
  static constexpr uint64_t kStart = 1767225600;
  bool IsSynchronised() const override { return true; }
  uint64_t GetServerTime() override { return kStart + seconds; }
  void RequestResync() override {}
  uint64_t seconds = 0;
};

class FlightTestNavigation final : public INavigationTargets {
 public:
  FlightTestNavigation(const StarSystem* here, SystemAccess* access) : here_(here), access_(access) {}

  const NavigationEntry* GetSelectedEntry() const override { return selected_ ? &entry_ : nullptr; }
  int32_t GetSelectedIndex() const override { return selected_ ? 0 : -1; }
  bool GetJumpDirection(const NavigationEntry& entry, float out[3]) const override {
    double direction[3];
    if (here_ == nullptr || access_ == nullptr ||
        !JumpDirection(*here_, access_->GetSystem(SystemAddress(entry.systemAddress)), direction)) {
      return false;
    }
    for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(direction[i]);
    return true;
  }

  void Select(SystemAddress system) {
    entry_.systemAddress = system.Value();
    entry_.bodyAddress = system.Value();
    selected_ = true;
  }
  void Clear() { selected_ = false; }

 private:
  const StarSystem* here_;
  SystemAccess* access_;
  NavigationEntry entry_;
  bool selected_ = false;
};

// The local player as the jump's activities and web requests find it: the
// pilot's character and the ship.
class JumpPlayers final : public IPlayerService, public ICommanderDataService {
 public:
  GameObjectHandle GetLocalCharacter() const override { return pilot; }
  GameObjectHandle GetLocalShip() const override { return ship; }
  using IPlayerService::GetLocalCharacter;
  uint32_t GetLocalUserId() const override { return 0; }
  uint64_t GetTalkSessionId() const override { return 0; }
  GameObjectHandle GetCommanderObject() const override { return pilot; }
  std::vector<GameObjectHandle> GetPlayerObjects() const override { return {pilot}; }

  GameObjectHandle pilot;
  GameObjectHandle ship;
};

// The web services a jump is told to: the stand-in web API serving the
// fixtures folder and the client's session with it.
// An emergency refuel's flight answers from the commander store as well.
struct JumpWeb : webapi_standin::StandInSession {
  static webapi_standin::StandIn::Options ServerOptions(const std::string& fixtures, standin_store::Store* store) {
    webapi_standin::StandIn::Options options;
    options.fixtures = fixtures;
    options.store = store;
    return options;
  }
  explicit JumpWeb(const std::string& fixtures, standin_store::Store* store = nullptr)
      : StandInSession(ServerOptions(fixtures, store), "flighttest") {}
};

// The requests' clock: the flight's time, so that a retry waits flown
// seconds.
double gJumpClock = 0.0;
double JumpClock() { return gJumpClock; }

// The owner of the jump's activities: the tunnel object's interfaces, then
// the tool's services; its data the tunnel's state machine definition.
class JumpHost final : public IActivityOwner {
 public:
  explicit JumpHost(ServiceRegistry* global) : global_(global) {}
  GameObject* GetGameObject() const override { return GameObject::FromHandle(tunnel); }
  void* LookupInterface(InterfaceId id) const override {
    if (GameObject* object = GetGameObject()) {
      if (void* found = object->QueryInterface(id)) return found;
    }
    return global_->FindNewest(id);
  }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return span; }

  GameObjectHandle tunnel;
  ActivityDataSpan span;

 private:
  ServiceRegistry* global_;
};

// The tunnel's path: a random walk of 64 points about 1 km apart, mostly
// ahead; no model, and eight rows of path frames (the effects fly no path
// without rows; with no device they make no texture of them).
HyperspaceEffectsData TunnelData() {
  HyperspaceEffectsData data;
  data.pointCount = 64;
  data.pathCapacity = 64;
  data.rowCount = 8;
  const float low[4] = {-100.0f, -100.0f, 900.0f, 0.0f};
  const float high[4] = {100.0f, 100.0f, 1100.0f, 0.0f};
  for (int i = 0; i < 4; ++i) {
    data.stepLow[i] = low[i];
    data.stepHigh[i] = high[i];
  }
  data.speed = 1000.0f;
  data.rollMin = 5.0f;
  data.rollMax = 10.0f;
  return data;
}

// The tunnel's scenery: the "InHyperspace" activity of the travel set's
// "StandInHyperspaceEffects" machine, made on the host; null (with the
// reason) when the set has no such machine or activity.
Activity* MakeTunnelScenery(StateMachineResourceType* machines, ResourceObject* scope, JumpHost* host,
                            std::string* error) {
  const char* kMachine = "StandInHyperspaceEffects";
  uint32_t bytes = 0;
  const StateMachineDefinition* definition =
      machines != nullptr && scope != nullptr
          ? ResourceDefinitionSource(*machines, scope).FindDefinition(kMachine, nullptr, &bytes)
          : nullptr;
  const StateRecord* state = definition != nullptr ? definition->FindState("InHyperspace") : nullptr;
  const ActivityEntry* entry = state != nullptr && state->activityCount > 0 ? state->activities.Get() : nullptr;
  ActivityFactory* factory = entry != nullptr ? definition->FactoryOf(*entry) : nullptr;
  if (factory == nullptr) {
    *error = std::string("the travel set has no \"") + kMachine + "\" with an \"InHyperspace\" activity";
    return nullptr;
  }
  host->span = ActivityDataSpan{reinterpret_cast<const uint8_t*>(definition), bytes};
  return factory->Create(host, entry->block.Get(), entry->wordCount);
}

// The start place `metres` short of the body along its frame's z axis,
// unturned, so that the ship's forward axis points at the body.
BodyFrameLocation PlaceShortOf(const SystemBody& body, double metres) {
  BodyFrameLocation location;
  const double position[3] = {0.0, 0.0, -metres};
  const double rotation[3] = {0.0, 0.0, 0.0};
  const uint64_t address = body.Address().Value();
  location.Init(static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32), position, rotation);
  return location;
}

using dump_text::Append;
using systemrender::ComponentOf;
using systemrender::ObjectLogTap;
using systemrender::PlaceAbove;
using systemrender::RecordingRenderDevice;
using systemrender::SingleSystemKilnstar;
using systemrender::ViewerPlace;

constexpr float kFrameSeconds = 1.0f / 60.0f;
constexpr uint32_t kGoLiveFrames = 600;
constexpr uint32_t kShutdownFrames = 600;
// The traffic set's pirate of a pirate line.
constexpr const char* kPiratePrototype = "StandInPirateRaider";
// The groups set's carrier group of a carrier line.
constexpr const char* kCarrierPrototype = "AIGroup_Carrier";
// The travel set's canister that canister lines set adrift.
constexpr const char* kScoopCanisterPrototype = "StandInScoopCanister";
constexpr float kDegreesPerRadian = 57.29577951308232f;
// A route point counts as reached within this distance (m).
constexpr float kRouteArrival = 150.0f;
// How far ahead of the ship a formation line's leader is made.
constexpr double kLeaderAhead = 1000.0;
// Where the ship starts: above Earth's north pole, in radii of Earth.
constexpr double kStartRadii = 3.0;

using standin_celestial::LookData;

// The base overlay in slot 1 and the ships overlay in slot 2 with the item
// types, and the item database over the stand-in item set.
const char* DockingStateName(int32_t state) {
  constexpr const char* kNames[] = {"Idle",          "Requesting", "AwaitingReply", "Approaching", "Settling", "Docked",
                                    "SpawnedDocked", "InHangar",   "LaunchPending", "Launching",   "Departing"};
  return state >= 0 && state <= DockingState_Departing ? kNames[state] : "?";
}

// An attack's opponent placed at `offset` from the ship turned to face it:
// forward along -offset, up as near the scene's y axis as it can be.
void FaceBack(const std::vector<double>& offset, BodyFrameLocation* at) {
  const double length = std::sqrt(offset[0] * offset[0] + offset[1] * offset[1] + offset[2] * offset[2]);
  const double z[3] = {-offset[0] / length, -offset[1] / length, -offset[2] / length};
  // x = up x z with up the y axis, or the x axis when z lies along y.
  const bool alongY = std::fabs(z[1]) > 0.999;
  double x[3] = {alongY ? 0.0 : z[2], alongY ? -z[2] : 0.0, alongY ? z[1] : -z[0]};
  const double xLength = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
  for (double& v : x) v /= xLength;
  const double y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
  for (int i = 0; i < 3; ++i) {
    at->orientation[0][i] = x[i];
    at->orientation[1][i] = y[i];
    at->orientation[2][i] = z[i];
  }
}

// A fight's columns, once a second (FlightTestResult::fight).
std::string FightColumns(double t, const GameObjectHandle& ship, const GameObjectHandle& opponent) {
  const auto score = [](const GameObjectHandle& object) {
    IThreatAssessment* threat = object.GetInterface<IThreatAssessment>();
    if (threat == nullptr) return std::string("-");
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(threat->ThreatScore()));
    return std::string(text);
  };
  char text[320];
  int used =
      std::snprintf(text, sizeof text, "fight %.3f threat %s %s ", t, score(ship).c_str(), score(opponent).c_str());
  ISituationAssessment* situation = ship.GetInterface<ISituationAssessment>();
  if (situation == nullptr) {
    std::snprintf(text + used, sizeof text - used, "no situation");
    return text;
  }
  SituationRecord record{};
  situation->Evaluate(&record, ship, opponent, opponent);
  const float* v = record.values;
  std::snprintf(text + used, sizeof text - used,
                "style %.0f %.0f %.0f %.0f opponent %.0f %.0f %.0f %.0f reach gun %.0f missile %.0f range %.0f", v[43],
                v[44], v[45], v[46], v[39], v[40], v[41], v[42], v[12] > 0.0f ? static_cast<double>(v[9] / v[12]) : 0.0,
                v[13] > 0.0f ? static_cast<double>(v[9] / v[13]) : 0.0, static_cast<double>(v[9]));
  used = static_cast<int>(std::strlen(text));
  // Each ship's hull as its defence system keeps it ("-" without one, or
  // once the ship is gone).
  const auto hull = [](const GameObjectHandle& object) {
    const IHullIntegrity* integrity = object.GetLiveInterface<IHullIntegrity>();
    if (integrity == nullptr) return std::string("-");
    char number[32];
    std::snprintf(number, sizeof number, "%.4f", static_cast<double>(integrity->GetIntegrity()));
    return std::string(number);
  };
  std::snprintf(text + used, sizeof text - used, " hull %s %s", hull(ship).c_str(), hull(opponent).c_str());
  return text;
}

// An attack duty's latest pick of a tactic (FlightTestResult::events):
// "tactic <name> of <set> weights <w> ... total <w>; manoeuvre <state> for
// <s> s", the weights the candidates had when it drew.
std::string TacticPick(const AttackDuty& duty) {
  std::string text = "tactic " + std::string(duty.TacticName().Text()) + " of " +
                     (duty.SetName().IsEmpty() ? std::string("-") : std::string(duty.SetName().Text())) + " weights";
  char figure[48];
  for (uint32_t i = 0; i < duty.WeightCount(); ++i) {
    std::snprintf(figure, sizeof figure, " %.3f", static_cast<double>(duty.WeightAt(i)));
    text += figure;
  }
  std::snprintf(figure, sizeof figure, " total %.3f; manoeuvre ", static_cast<double>(duty.TotalWeight()));
  text += figure + std::string(duty.ResumeState().Text());
  std::snprintf(figure, sizeof figure, " for %.2f s", static_cast<double>(duty.ManoeuvreTimer()));
  return text + figure;
}

// A docking at a station of the station set, once a second: "dock <time>
// step <state> pad <index> ticket <ticket> cleared <0|1> queues docking
// [..] passage [..] launch [..] passage [..] distance <m> padstate
// <landing> hangar <hangar> oxygen <s|->" (the distance the bay's from the
// ship; the states of the pad the ship holds, or else of the one it held
// last (lastPad), as the pad describes them, "-" without either; the
// oxygen time left of the ship's life support, "-" without one).
// Where the ship is in the station's frame (its location's), metres.
oVector4 InStationFrame(const GameObjectHandle& station, const GameObjectHandle& ship) {
  oMatrix44 frame = oMatrix44::Identity();
  oMatrix44 at = oMatrix44::Identity();
  if (const ILocation* place = station.GetInterface<ILocation>()) place->GetTransform(&frame);
  if (const ILocation* place = ship.GetInterface<ILocation>()) place->GetTransform(&at);
  const oMatrix33 inverse = static_cast<const oMatrix33&>(frame).Transposed();
  return inverse.TransformVector(ClearW(at.translation - frame.translation));
}

std::string DockingColumns(double t, const IShipDocking& docking, const LaunchBayComponent& bay,
                           const GameObjectHandle& ship, int32_t lastPad) {
  const auto queue = [](const TicketQueue& tickets) {
    std::string text = "[";
    for (uint32_t i = 0; i < tickets.Count(); ++i) text += (i == 0 ? "" : " ") + std::to_string(tickets[i]);
    return text + "]";
  };
  const ILaunchBayClient* client = ship.GetInterface<ILaunchBayClient>();
  const ILaunchPad* pad = bay.GetPad(docking.GetAssignedPadIndex());
  if (pad == nullptr && lastPad >= 0) pad = bay.GetPad(static_cast<uint8_t>(lastPad));
  const IModuleProvider* modules = ship.GetInterface<IModuleProvider>();
  const GameObjectHandle lifeModule = modules != nullptr ? modules->GetModuleByName("LifeSupport") : GameObjectHandle();
  const ILifeSupport* life = lifeModule.IsGoingLiveOrLater() ? lifeModule.GetInterface<ILifeSupport>() : nullptr;
  oMatrix44 at = oMatrix44::Identity();
  if (const ILocation* location = ship.GetInterface<ILocation>()) location->GetTransform(&at);
  const EntranceTraffic& traffic = bay.Traffic();
  char text[160];
  std::snprintf(text, sizeof text, "dock %.3f step %s pad %d ticket %d cleared %d queues docking ", t,
                DockingStateName(docking.GetDockingState()), static_cast<int>(docking.GetAssignedPadIndex()),
                client != nullptr ? static_cast<int>(client->GetEntranceTicket()) : -1,
                client != nullptr && client->IsCleared() ? 1 : 0);
  std::string line = text + queue(traffic.dockingQueue) + " passage " + queue(traffic.dockingPassage) + " launch " +
                     queue(traffic.launchQueue) + " passage " + queue(traffic.launchPassage);
  std::snprintf(text, sizeof text, " distance %.1f", static_cast<double>(bay.GetDistanceTo(at).Lane(0)));
  line += text;
  const auto described = [](const oStringA& s) { return s.IsEmpty() ? std::string("-") : std::string(s.Text()); };
  line += " padstate " + (pad != nullptr ? described(pad->DescribeLandingState()) : std::string("-"));
  line += " hangar " + (pad != nullptr ? described(pad->DescribeHangarState()) : std::string("-"));
  if (life != nullptr) {
    std::snprintf(text, sizeof text, " oxygen %.1f", static_cast<double>(life->GetOxygenTimeLeft()));
    line += text;
  } else {
    line += " oxygen -";
  }
  return line;
}

// The docking's neighbours in a flight with a station: the location's
// installation list (the station), and what the ship is told: the
// station's messages and the cockpit's message lines (without the HUD),
// each "<time> station|message <text>".
class DockingRecorder final : public ISpaceLocationAdmin, public ITextChat, public ICockpitMessages {
 public:
  int32_t GetState() const override { return 4; }
  void GetInstallations(std::vector<GameObjectHandle>& out) const override {
    out.clear();
    if (station.IsSet()) out.push_back(station);
  }

  void SendTo(const GameObjectHandle&, int32_t, const oStringA&, const GameObjectHandle&) override {}
  void SendToParticipants(int32_t, const oStringA&, const GameObjectHandle&) override {}
  void Deliver(const GameObjectHandle&, int32_t, const oStringA& text, const GameObjectHandle&) override {
    Add("station", text);
  }
  void ShowMessage(int32_t, const oStringA& text) override { Add("message", text); }

  GameObjectHandle station;
  double now = 0.0;
  std::vector<std::string> lines;

 private:
  void Add(const char* what, const oStringA& text) {
    char at[48];
    std::snprintf(at, sizeof at, "%.3f %s ", now, what);
    lines.push_back(at + std::string(text.Text() != nullptr ? text.Text() : ""));
  }
};

class Resources {
 public:
  ~Resources() {
    if (items_ != nullptr) {
      items_->TearDownNow(64);
      items_.reset();
    }
    emitterSets_.reset();
  }

  // The emitter sets of the items' data become known (before any item
  // data that holds them loads); they go once the items are torn down.
  bool KnowEmitterSets() {
    if (emitterSets_ == nullptr) emitterSets_.reset(RegisterResourceType("Project", "AudioEmitters", 1, "emit"));
    return emitterSets_ != nullptr;
  }

  // With textureDevice the texture types are registered on it before the
  // sets load (and unregistered after the node is released); with
  // shipActivities the ship's activity classes (the hardpoints' and the
  // weapons' firing, which the modules' machines name) as well; with
  // cockpitActivities the ship and cockpit activities (the cockpit
  // machine's focus, the pilot machine's ship control); with
  // cargoActivities the cargo module's (the cargo hatch's ejection).
  bool Mount(const std::string& base, const std::string& ships, const std::string& travel, const std::string& itemsRoot,
             std::string* error, const std::string& stations = std::string(), const std::string& ai = std::string(),
             o3dDevice* textureDevice = nullptr, bool shipActivities = false,
             const std::string& aiGroups = std::string(), const std::string& weaponSet = std::string(),
             const std::string& munitionSet = std::string(), bool cockpitActivities = false,
             const std::string& traffic = std::string(), bool cargoActivities = false) {
    // The station set first: what the base overlay's "StandInStation" is
    // made with (its pads, services object and module base).
    std::vector<std::string> sets;
    if (!stations.empty()) sets.push_back(stations);
    for (const std::string* set : {&base, &ships, &travel}) {
      if (!set->empty()) sets.push_back(*set);
    }
    if (!weaponSet.empty() && weaponSet != travel) sets.push_back(weaponSet);
    if (!weaponSet.empty() && !munitionSet.empty()) sets.push_back(munitionSet);
    if (!ai.empty()) sets.push_back(ai);
    if (!ai.empty() && !aiGroups.empty()) sets.push_back(aiGroups);
    if (!ai.empty() && !traffic.empty()) sets.push_back(traffic);
    // With the AI set, its command activities and tactic kinds are known
    // before the sets load.
    systemrender::OverlayResources::ExtraTypes kinds =
        ai.empty()
            ? systemrender::OverlayResources::ExtraTypes{&RegisterItemDatabaseTypes, &UnregisterItemDatabaseTypes}
            : systemrender::OverlayResources::ExtraTypes{&RegisterAiKinds, &UnregisterAiKinds};
    if (textureDevice != nullptr) {
      kinds.add = [add = kinds.add, textureDevice] {
        if (!add()) return false;
        RegisterTextureResourceTypes(textureDevice);
        return true;
      };
      kinds.remove = [remove = kinds.remove] {
        UnregisterTextureResourceTypes();
        remove();
      };
    }
    if (shipActivities || !weaponSet.empty()) {
      kinds.add = [add = kinds.add] {
        if (!add()) return false;
        ShipGameModule::RegisterGameComponentTypes();
        return ShipGameModule::IsStarted();
      };
      kinds.remove = [remove = kinds.remove] {
        ShipGameModule::UnregisterGameComponentTypes();
        remove();
      };
    }
    if (cockpitActivities) {
      // The ship cockpit module's activities too (the heat light of the
      // ship's "HeatLights" machine); counted, so the flight's own start
      // of the module later does not start it again.
      kinds.add = [add = kinds.add] {
        if (!add()) return false;
        ShipActivityModule::StartUp();
        ShipCockpitModule::StartUp();
        return ShipActivityModule::IsStarted();
      };
      kinds.remove = [remove = kinds.remove] {
        ShipCockpitModule::ShutDown();
        ShipActivityModule::ShutDown();
        remove();
      };
    }
    if (cargoActivities) {
      // The cargo module's activities (the cargo hatch's ejection); its
      // registration is counted, as the cockpit module's is.
      kinds.add = [add = kinds.add] {
        if (!add()) return false;
        RegisterCargoModule();
        return true;
      };
      kinds.remove = [remove = kinds.remove] {
        UnregisterCargoModule();
        remove();
      };
    }
    if (!overlays_.Mount(sets, error, kinds)) return false;
    if (!ai.empty()) definitions_ = std::make_unique<ResourceDefinitionSource>(*overlays_.Machines(), overlays_.Node());
    oStringA root;
    NormalisePath(root, oStringA(itemsRoot.c_str()));
    items_ = std::make_unique<ItemDatabase>(root, systemrender::kRigSharedItemData);
    items_->LoadInstanceOverlays();
    if (!items_->BuildDatabaseNow(nullptr, 1)) {
      *error = "the item database over '" + itemsRoot + "' could not be built";
      return false;
    }
    return true;
  }

  IPrototypeSource* Source() { return overlays_.Source(); }
  StateMachineResourceType* Machines() { return overlays_.Machines(); }
  // The loaded machines for the AI ships' state machine hosts (null
  // without the AI set).
  const IStateMachineDefinitionSource* Definitions() const { return definitions_.get(); }
  ResourceOverlayNode* Node() { return overlays_.Node(); }
  ItemDatabase* Items() { return items_.get(); }

 private:
  static bool RegisterAiKinds() {
    if (!RegisterItemDatabaseTypes()) return false;
    AIModule::Startup();
    AIBehaviourModule::Startup();
    AIGroupsModule::Startup();
    AITrafficModule::Startup();
    return AIModule::IsStarted() && AIBehaviourModule::IsStarted();
  }
  static void UnregisterAiKinds() {
    AITrafficModule::Shutdown();
    AIGroupsModule::Shutdown();
    AIBehaviourModule::Shutdown();
    AIModule::Shutdown();
    UnregisterItemDatabaseTypes();
  }

  systemrender::OverlayResources overlays_;
  std::unique_ptr<ResourceDefinitionSource> definitions_;
  std::unique_ptr<ItemDatabase> items_;
  std::unique_ptr<GenericResourceType> emitterSets_;
};

// The modules the ship needs, started for the flight and stopped after it
// (with the travel components for a travel flight; the ship's own travel
// components, its message hub and life support among them, also for a
// flight to a station of the station set).
class Modules {
 public:
  bool Start(bool travel, bool shipParts, bool fuel, std::string* error) {
    jobs_ = JobSystem::Acquire(2);
    physics_ = jobs_ && oPhysics::World::Initialise();
    if (!physics_) {
      *error = "the job system or the physics world services cannot start";
      return false;
    }
    PhysicsGameModule::StartUp();
    ShipGameModule::RegisterGameComponentTypes();
    RegisterDockingComponents();
    ShipCockpitModule::StartUp();
    RadarModule::StartUp();
    if (travel) {
      RegisterTravelComponents();
      RegisterSupercruiseComponents();
      FuelManagerModule::Register();
      RegisterCargoModule();
    } else if (shipParts) {
      RegisterTravelComponents();
    }
    if (!travel && fuel) FuelManagerModule::Register();
    travel_ = travel;
    shipParts_ = !travel && shipParts;
    fuel_ = !travel && fuel;
    started_ = true;
    return true;
  }
  ~Modules() {
    if (started_) {
      if (travel_) {
        UnregisterCargoModule();
        FuelManagerModule::Unregister();
        UnregisterSupercruiseComponents();
        UnregisterTravelComponents();
      }
      if (shipParts_) UnregisterTravelComponents();
      if (fuel_) FuelManagerModule::Unregister();
      RadarModule::ShutDown();
      ShipCockpitModule::ShutDown();
      UnregisterDockingComponents();
      ShipGameModule::UnregisterGameComponentTypes();
      PhysicsGameModule::ShutDown();
    }
    if (physics_) oPhysics::World::Shutdown();
    if (jobs_) JobSystem::Release();
  }

 private:
  bool jobs_ = false;
  bool physics_ = false;
  bool started_ = false;
  bool travel_ = false;
  bool shipParts_ = false;
  bool fuel_ = false;
};

std::string ReadinessOf(const GameObjectHandle& handle) {
  GameObject* object = GameObject::FromHandle(handle);
  if (object == nullptr) return "gone";
  const char* text = object->ReadinessText().Text();
  return text != nullptr ? text : "";
}

bool Finite(const float* values, int count) {
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}

// The ship's transform: its rigid body's, or (a supercruise form without
// one) what its physics reports.
oMatrix44 ShipTransform(const IShipPhysics& physics) {
  if (const oPhysics::RigidBody* body = physics.GetActiveBody()) return body->transform;
  oMatrix44 transform = oMatrix44::Identity();
  physics.GetTransform(&transform);
  return transform;
}

// The cockpit's pilot figure: the model kinds on a recording device (the
// stand-in pilot item's data unit is a model pack), the animation and
// motion-graph services and the motion-graph component type; started once
// the overlays are mounted, before any item data loads, and stopped after
// the item database.
class PilotRuntime {
 public:
  // The model kinds are the rig runtime's (systemrender::RigRuntime).
  bool Start(std::string* error) {
    jobs_ = JobSystem::Acquire(2);
    queues_ = jobs_ && ModelTypesDevice() != nullptr &&
              oMotionGraphJobs::CreateQueues(oMotionGraphJobs::kAnyThreadCapacity,
                                             oMotionGraphJobs::kMainThreadCapacity, JobSystem::CurrentThreadMask());
    anim_ = queues_ && omAnimStartUp();
    scripts_ = anim_ && ScriptingStartUp();
    if (!scripts_) {
      *error = "the pilot figure's model, animation or motion-graph services cannot start";
      return false;
    }
    MotionGraphModule::StartUp();
    started_ = true;
    return true;
  }
  ~PilotRuntime() {
    if (started_) MotionGraphModule::ShutDown();
    if (scripts_) ScriptingShutDown();
    if (anim_) omAnimShutDown();
    if (queues_) oMotionGraphJobs::DestroyQueues();
    if (jobs_) JobSystem::Release();
  }

 private:
  bool jobs_ = false;
  bool queues_ = false;
  bool anim_ = false;
  bool scripts_ = false;
  bool started_ = false;
};

// The flight's recording device: the model kinds (the ships' rigs, the
// pilot figure's models with the HUD) and the radar display item's textures
// (with the radar) are made on it.
// Opened before the overlays mount and closed after everything that holds
// its objects.
class FlightDisplay {
 public:
  bool Open(std::string* error) {
    if (display_.Open(64, 64) && display_.device != nullptr) return true;
    *error = "the recording device cannot be made";
    return false;
  }
  o3dDevice* Device() const { return display_.device; }
  o3dxEffectSystem* Effects() const { return display_.effects; }

 private:
  RecordingDisplay display_;
};

// The pilot's input controls: no input devices here, so each frame the
// script's demands stand for the pilot's hands ("ThrottleAxis" the forward
// demand, "StickX" the roll, "StickY" the pitch, "LookAxis" the yaw).
class FlightTestInput final : public IInputManager {
 public:
  void Update(float) override {}
  // The binding sets are counted as the input store counts them; none has
  // bindings here.
  ControlGroupRequestRef RequestGroupEnabled(const char* name, uint32_t priority) override {
    return name != nullptr ? groups_.FindOrInsert(name)->Request(priority, true) : ControlGroupRequestRef();
  }
  ControlGroupRequestRef RequestGroupDisabled(const char* name, uint32_t priority) override {
    return name != nullptr ? groups_.FindOrInsert(name)->Request(priority, false) : ControlGroupRequestRef();
  }
  InputControlRef GetControl(const char* name) override { return table_.GetControl(name); }
  // The holders of a binding set.
  uint32_t GroupRequests(const char* name) const {
    const ControlGroupEntry* entry = groups_.Find(name);
    return entry != nullptr ? entry->RequestCount() : 0u;
  }
  // A script's press or release of a named control: a press counts in its
  // frame and the control stays held until released.
  void Hold(const std::string& name, bool down) {
    InputControlRef& control = Named(name);
    if (!control) return;
    control->down = down ? 1 : 0;
    if (down) ++control->presses;
  }
  // A script's value of a named control (an axis), kept until changed.
  void SetValue(const std::string& name, float value) {
    if (InputControlRef& control = Named(name)) control->value = value;
  }
  // A frame's presses are over once it has run.
  void EndFrame() {
    for (auto& [name, control] : held_) {
      if (control) control->presses = 0;
    }
  }
  GroupIterator GroupsBegin() const override { return groups_.begin(); }
  GroupIterator GroupsEnd() const override { return groups_.end(); }
  bool GetCursorPositionNormalised(float*, float*, bool) override { return false; }
  bool GetCursorPosition(int32_t*, int32_t*, bool) override { return false; }
  // The controls from the ship's demands (IShipControl's channel order).
  void Follow(const oVector4* demands) {
    static const struct {
      const char* name;
      int channel;
    } kControls[] = {{"ThrottleAxis", 0}, {"StickY", 3}, {"LookAxis", 4}, {"StickX", 5}};
    for (const auto& c : kControls) {
      if (InputControl* control = table_.Peek(c.name)) control->value = demands[c.channel].Lane(0);
    }
  }

 private:
  InputControlRef& Named(const std::string& name) {
    InputControlRef& control = held_[name];
    if (!control) control = table_.GetControl(name.c_str());
    return control;
  }

  InputControlTable table_;
  ControlGroupTable groups_;
  std::map<std::string, InputControlRef> held_;
};

// The flight's display: it has the input focus and no window (so nothing
// confines the cursor).
class FocusedDisplay final : public IGameWindow {
 public:
  oWindow* GetWindow() const override { return nullptr; }
  bool HasFocus() const override { return true; }
  int32_t GetWindowMode() const override { return 0; }
};

// The cockpit machine's state, the focus on its panels ("-" for a panel
// not shown, else its focus value) and the holders of the binding sets.
std::string FocusReport(double t, GameObject* cockpit, const FlightTestInput& input) {
  auto* host = systemrender::ComponentOf<StateMachineHost>(cockpit);
  const CodeStateMachine* machine = host != nullptr ? host->Machine("CockpitUI") : nullptr;
  const char* state = machine != nullptr ? machine->GetCurrentStateName() : nullptr;
  const auto* ui =
      cockpit != nullptr ? static_cast<ICockpitUI*>(cockpit->LookupInterface(InterfaceIdFor<ICockpitUI>())) : nullptr;
  auto panel = [&](const char* name) {
    const CockpitPanel* found = ui != nullptr ? ui->FindPanel(oSymbol(name)) : nullptr;
    if (found == nullptr || !found->shown[0]) return std::string("-");
    return std::to_string(found->focusIndex);
  };
  char line[320];
  std::snprintf(line, sizeof line,
                "focus %.3f machine \"%s\" external %s internal %s services %s scoop %s sets interface %u uimouse %u "
                "camera %u processing %u",
                t, state != nullptr ? state : "-", panel("ExternalDataPanel").c_str(),
                panel("InternalDataPanel").c_str(), panel("ServicesPanel").c_str(), panel("FuelScoopGauge").c_str(),
                input.GroupRequests("Bindings_InterfaceModal"), input.GroupRequests("UIMouse"),
                input.GroupRequests("Bindings_Camera"), input.GroupRequests("Processing_Camera"));
  return line;
}

// The player's ship control as the ship shows it: the pilot machine's
// state, the forward demand, the assist mode, the boosts let through so
// far, the thruster parameters, the gear switch and the heat level.
std::string PilotReport(double t, const GameObjectHandle& ship, uint32_t boosts) {
  GameObject* object = GameObject::FromHandle(ship);
  const char* state = nullptr;
  // The heat light's intensity and the heat glow's input ("-" without
  // one).
  const HeatLightActivity* light = nullptr;
  const ShipHeatEffectActivity* glow = nullptr;
  if (object != nullptr) {
    for (ComponentBase* component : object->Components()) {
      auto* host = dynamic_cast<StateMachineHost*>(component);
      const CodeStateMachine* machine = host != nullptr ? host->Machine("Pilot") : nullptr;
      if (machine != nullptr) state = machine->GetCurrentStateName();
      const CodeStateMachine* lights = host != nullptr ? host->Machine("HeatLights") : nullptr;
      for (const Activity* activity : lights != nullptr ? lights->CurrentActivities() : std::vector<Activity*>()) {
        if (light == nullptr) light = dynamic_cast<const HeatLightActivity*>(activity);
      }
      const CodeStateMachine* glows = host != nullptr ? host->Machine("HeatGlow") : nullptr;
      for (const Activity* activity : glows != nullptr ? glows->CurrentActivities() : std::vector<Activity*>()) {
        if (glow == nullptr) glow = dynamic_cast<const ShipHeatEffectActivity*>(activity);
      }
    }
  }
  const IShipControl* control = ship.GetInterfacePlain<IShipControl>();
  auto* params = ship.GetInterfacePlain<GenericParamTable>();
  auto param = [&](const char* name) {
    if (params == nullptr) return 0.0;
    ParamValueRef value = params->Get(name);
    const float* f = PayloadOf<ParamFloat>(value.Get());
    return f != nullptr ? static_cast<double>(*f) : 0.0;
  };
  const ShipHeatState* heat = ship.GetInterfacePlain<ShipHeatState>();
  char lightText[32] = "-";
  if (light != nullptr) std::snprintf(lightText, sizeof lightText, "%.3f", static_cast<double>(light->Factor()));
  char glowText[32] = "-";
  if (glow != nullptr && glow->Glow() != nullptr) {
    std::snprintf(glowText, sizeof glowText, "%.3f", static_cast<double>(glow->Glow()->Input()));
  }
  char line[352];
  std::snprintf(line, sizeof line,
                "pilot %.3f machine \"%s\" forward %.3f assist %u boosts %u thrust %.3f retro %.3f trails %.3f gear %d "
                "heat %.3f light %s glow %s",
                t, state != nullptr ? state : "-",
                control != nullptr ? static_cast<double>(control->controls[IShipControl::kDemandForward].Lane(0)) : 0.0,
                control != nullptr ? static_cast<unsigned>(control->flightAssistMode) : 0u, boosts, param("Thrust"),
                param("RetroThrust"), param("Trails"), control != nullptr && control->landingGearDown ? 1 : 0,
                heat != nullptr ? static_cast<double>(heat->GetHeatLevel()) : 0.0, lightText, glowText);
  return line;
}

}  // namespace

bool RunFlightTest(const FlightTestOptions& options, FlightTestResult* result, std::string* log, std::string* error) {
  // Every flight draws the same numbers: a script flies alike on every run.
  SeedGlobalRandom(1);
  // A flight with the drive's jumps plots other systems: the catalogue
  // holds them beside "Sol".
  const bool driveJumps = std::any_of(options.script.begin(), options.script.end(), [](const ScriptLine& line) {
    return line.kind == ScriptLine::kPlot || line.kind == ScriptLine::kToward || line.kind == ScriptLine::kHyperspace;
  });
  // "Sol" from its authored records to level 2.
  standin::StandInWorld galaxy;
  if (!galaxy.Build(options.galaxySource, driveJumps ? JumpStars() : std::vector<standin::CatalogueStar>(), error)) {
    return false;
  }
  GenerationWorld generation;
  if (!generation.Start(galaxy, options.generatorData, error)) return false;
  if (!generation.InstallAuthoredSol(error)) return false;
  const SystemAddress address = galaxy.stars != nullptr ? galaxy.stars->FindByName("Sol", true) : SystemAddress();
  if (address.IsNull()) {
    *error = "\"Sol\": not in the stand-in galaxy";
    return false;
  }
  LookData looks;
  if (!looks.Load(options.celestialSource, error)) return false;
  LayeredFinder finder(generation.Services());
  finder.Own().Register(InterfaceIdFor<IPlanetOverrides>(), static_cast<IPlanetOverrides*>(&looks.overrides));
  std::unique_ptr<StarSystem> system = generation.ReadySystem(address, 2, &finder);
  if (system == nullptr) {
    *error = "\"Sol\": not ready at level 2";
    return false;
  }
  const SystemBody* earth = nullptr;
  for (const StarSystem::TableEntry& entry : system->BodyTable()) {
    const char* name = entry.body->name.Text();
    if (name != nullptr && std::strcmp(name, "Earth") == 0) earth = entry.body;
  }
  if (earth == nullptr) {
    *error = "\"Sol\" has no \"Earth\"";
    return false;
  }
  ViewerPlace place;
  place.place = PlaceAbove(*earth, kStartRadii);
  double shortOf = 0.0;  // a "near" line's distance
  for (const ScriptLine& line : options.script) {
    if (line.kind != ScriptLine::kNear) continue;
    const SystemBody* body = FindBodyNamed(*system, line.body);
    if (body == nullptr) {
      *error = "\"Sol\" has no \"" + line.body + "\"";
      return false;
    }
    place.place = PlaceShortOf(*body, line.distance);
    shortOf = line.distance;
  }
  system->SetReference(place.place.ToReference());
  const bool travel = !options.travelOverlay.empty();
  if (driveJumps && !travel) {
    *error = "the drive's jumps need the travel set (--travel)";
    return false;
  }
  // The systems plotted, by name, and the ship turned along a jump.
  auto* access = static_cast<SystemAccess*>(generation.Services()->FindNewest(InterfaceIdFor<SystemAccess>()));
  std::vector<std::pair<std::string, SystemAddress>> plotted;
  for (const ScriptLine& line : options.script) {
    if ((line.kind != ScriptLine::kPlot && line.kind != ScriptLine::kToward) || line.body == "none") continue;
    const SystemAddress found = galaxy.stars->FindByName(line.body.c_str(), true);
    if (found.IsNull() || found == address) {
      *error = "\"" + line.body + "\": not another system of the stand-in galaxy";
      return false;
    }
    plotted.emplace_back(line.body, found);
    if (line.kind != ScriptLine::kToward) continue;
    // In the reference space the start place's axes are the ship's: the
    // jump's direction there is the new forward axis in those axes.
    double ahead[3];
    if (access == nullptr || !JumpDirection(*system, access->GetSystem(found), ahead)) {
      *error = "\"" + line.body + "\": no direction from \"Sol\"";
      return false;
    }
    double forward[3], up[3], right[3];
    for (int c = 0; c < 3; ++c) {
      forward[c] = ahead[0] * place.place.orientation[0][c] + ahead[1] * place.place.orientation[1][c] +
                   ahead[2] * place.place.orientation[2][c];
    }
    const double reference[3] = {0.0, std::fabs(forward[1]) > 0.99 ? 0.0 : 1.0,
                                 std::fabs(forward[1]) > 0.99 ? 1.0 : 0.0};
    right[0] = reference[1] * forward[2] - reference[2] * forward[1];
    right[1] = reference[2] * forward[0] - reference[0] * forward[2];
    right[2] = reference[0] * forward[1] - reference[1] * forward[0];
    const double length = std::sqrt(right[0] * right[0] + right[1] * right[1] + right[2] * right[2]);
    for (double& c : right) c /= length;
    up[0] = forward[1] * right[2] - forward[2] * right[1];
    up[1] = forward[2] * right[0] - forward[0] * right[2];
    up[2] = forward[0] * right[1] - forward[1] * right[0];
    for (int c = 0; c < 3; ++c) {
      place.place.orientation[0][c] = right[c];
      place.place.orientation[1][c] = up[c];
      place.place.orientation[2][c] = forward[c];
      // Short of a "near" body: on the jump's line, the body ahead.
      if (shortOf > 0.0) place.place.position[c] = -shortOf * forward[c];
    }
    system->SetReference(place.place.ToReference());
  }
  // The first system plotted is generated as well, as the galaxy makes a
  // jump's destination ready.
  std::string readyNote;
  if (!plotted.empty()) {
    const auto& [name, at] = plotted.front();
    const std::unique_ptr<StarSystem> other = generation.ReadySystem(at, 1, &finder);
    if (other == nullptr) {
      *error = "\"" + name + "\": not ready at level 1";
      return false;
    }
    readyNote = "system \"" + name + "\" ready, " + std::to_string(other->BodyTable().Count()) + " bodies";
  }
  bool jumps = false;
  for (const ScriptLine& line : options.script) {
    if (line.kind != ScriptLine::kJump) continue;
    jumps = true;
    if (!travel) {
      *error = "a jump needs the travel set (--travel)";
      return false;
    }
    if (galaxy.stars->FindByName(line.body.c_str(), true) != address) {
      *error = "\"" + line.body + "\": the tool makes only \"Sol\" to jump to";
      return false;
    }
  }

  // A supercruise form the ship goes on as once its drive has asked the
  // flow for the cruise intro.
  std::string introForm;
  for (const ScriptLine& line : options.script) {
    if (line.kind == ScriptLine::kIntro) introForm = line.body;
  }
  if (!introForm.empty() && !travel) {
    *error = "a supercruise form needs the travel set (--travel)";
    return false;
  }
  bool arrives = false;
  for (const ScriptLine& line : options.script) arrives = arrives || line.kind == ScriptLine::kArrival;
  if (arrives && !travel) {
    *error = "an arrival needs the travel set (--travel)";
    return false;
  }
  RecordingCharacter::arriving = arrives;
  const bool radarFlight = options.radar;
  // A script that hits the ship watches its defence system: the columns
  // of each sample, the near-death and destruction lines.
  bool hits = false;
  for (const ScriptLine& line : options.script) hits = hits || line.kind == ScriptLine::kHit;
  RecordingCharacter::explored = radarFlight;
  // A carrier's group fights the contacts of its flight too.
  const bool carrierFlight = std::any_of(options.script.begin(), options.script.end(),
                                         [](const ScriptLine& line) { return line.kind == ScriptLine::kCarrier; });
  for (const ScriptLine& line : options.script) {
    const bool carrierContactLine =
        line.kind == ScriptLine::kContact || line.kind == ScriptLine::kHostile || line.kind == ScriptLine::kGone;
    const bool contactLine = carrierContactLine || line.kind == ScriptLine::kRange ||
                             line.kind == ScriptLine::kTarget || line.kind == ScriptLine::kArmed ||
                             line.kind == ScriptLine::kName || line.kind == ScriptLine::kTargeting ||
                             line.kind == ScriptLine::kBounty || line.kind == ScriptLine::kCanister;
    if (contactLine && !radarFlight && !(carrierFlight && carrierContactLine)) {
      *error =
          "contact, canister, range, target, targeting, bounty, armed, hostile, gone and name lines need the radar "
          "(--radar; contact, hostile and gone lines also go with a carrier line)";
      return false;
    }
    const bool panelLine = line.kind == ScriptLine::kTab || line.kind == ScriptLine::kChoose ||
                           line.kind == ScriptLine::kPage || line.kind == ScriptLine::kGroup ||
                           line.kind == ScriptLine::kSlider || line.kind == ScriptLine::kExternal;
    if (panelLine && !options.hud && !options.cockpit) {
      *error = "tab, external, choose, page, group and slider lines need the HUD (--hud)";
      return false;
    }
    if (line.kind == ScriptLine::kBrightness && options.playerOptions.empty()) {
      *error = "brightness lines need the commander's options (--player-options)";
      return false;
    }
  }
  if (!options.hudCalls.empty() && !options.hud && !options.cockpit) {
    *error = "the HUD's calls need the HUD (--hud)";
    return false;
  }
  if (!options.radarPngAt.empty() && !options.radar) {
    *error = "the radar's pictures need the radar (--radar)";
    return false;
  }
  if (!options.hudDumpAt.empty() && options.hudDump.empty()) {
    *error = "the HUD's dump times need a dump folder (--hud-dump)";
    return false;
  }
  if (!options.hudDump.empty() && !options.hud && !options.cockpit) {
    *error = "the HUD's value trees need the HUD (--hud)";
    return false;
  }
  // A radar flight's pilot is the local player.
  // So is a --pilot flight's: its pilot machine runs the player's ship
  // control.
  const bool piloted = travel || radarFlight || options.pilot;

  // The services of the location, its scene and the ship.
  SingleSystemKilnstar kilnstar(system.get());
  RecordingRenderDevice device;
  SubscriberHub speedHub, mainViewHub, renderHub, shiftHub;
  SubscriberHub physicsHub, hubA, hubB, hubC, hubD, hubE, viewListHub;
  ServiceRegistry global;
  global.Register(InterfaceIdFor<IKilnstar>(), static_cast<IKilnstar*>(&kilnstar));
  FlightTestClock clock;
  if (options.hud || options.cockpit) global.Register(InterfaceIdFor<oWeb::IServerTime>(), &clock);
  global.Register(InterfaceIdFor<IRenderingService>(), static_cast<IRenderingService*>(&device));
  global.Register(InterfaceIdFor<ILocationContainer>(), static_cast<ILocationContainer*>(&place));
  global.Register(InterfaceIdFor<IStarResources>(), static_cast<IStarResources*>(&looks.stars));
  global.Register(InterfaceIdFor<IPlanetMapping>(), static_cast<IPlanetMapping*>(&looks.mapping));
  global.Register(InterfaceIdFor<IPlanetOverrides>(), static_cast<IPlanetOverrides*>(&looks.overrides));
  global.Register(InterfaceIdFor<SceneSpeedUpdateHub>(), &speedHub);
  global.Register(InterfaceIdFor<SceneMainViewUpdateHub>(), &mainViewHub);
  global.Register(InterfaceIdFor<SceneRenderSubmissionHub>(), &renderHub);
  global.Register(InterfaceIdFor<SceneShiftUpdateHub>(), &shiftHub);
  global.Register(PhysicsSystem::UpdateHubInterfaceId(), &physicsHub);
  RecordingFlows flows;
  TravelRecorder recorder(&flows);
  recorder.system = system.get();
  RecordingCharacter::recorder = &recorder;
  if (!readyNote.empty()) recorder.Note(readyNote);
  if (travel) global.Register(InterfaceIdFor<ILocationManager>(), static_cast<ILocationManager*>(&recorder));
  DriveModuleTables moduleTables;
  // The drive's jumps: the navigation list, the galaxy's system access
  // (distances and permits) and the drive's own power switch.
  FlightTestNavigation navigation(system.get(), access);
  FlightTestModulePower::driveEnabled = true;
  FlightTestModulePower::lifeSupportEnabled = true;
  if (driveJumps) {
    moduleTables.driveModule = "StandInJumpDriveModule";
    global.Register(InterfaceIdFor<INavigationTargets>(), static_cast<INavigationTargets*>(&navigation));
    if (access != nullptr) global.Register(InterfaceIdFor<SystemAccess>(), access);
  }
  global.Register(InterfaceIdFor<IModuleTables>(), static_cast<IModuleTables*>(&moduleTables));
  global.Register(InterfaceIdFor<IMainGameFlow>(), static_cast<IMainGameFlow*>(&flows));
  global.Register(InterfaceIdFor<ILocationFlow>(), static_cast<ILocationFlow*>(&flows));
  global.Register(InterfaceIdFor<GamePhaseHubA>(), &hubA);
  global.Register(InterfaceIdFor<GamePhaseHubB>(), &hubB);
  global.Register(InterfaceIdFor<GamePhaseHubC>(), &hubC);
  global.Register(InterfaceIdFor<GamePhaseHubD>(), &hubD);
  global.Register(InterfaceIdFor<GamePhaseHubE>(), &hubE);
  // With AI ships, the activity update hub their units, duties and
  // commands run in.
  SubscriberHub activityHub;
  if (!options.aiOverlay.empty()) global.Register(InterfaceIdFor<ActivityUpdateHub>(), &activityHub);
  // With the cockpit, the view-list hub: no graphics manager registers
  // views here, so each frame's list holds one cockpit view owned by the
  // cockpit (flag bit 0), the view the cockpit's screens draw into.
  FrameViewList cockpitViews;
  ViewOwnerSet cockpitViewOwners;
  if (options.cockpit) global.Register(InterfaceIdFor<GamePhaseHubG>(), &viewListHub);
  // With the radar, the display update hub (render preparation); in a
  // travel flight the local player's ship (with the radar or hit) also
  // asks for the system's description.
  SubscriberHub displayHub;
  FlightTestSystemDescription systemDescription;
  if (radarFlight) global.Register(InterfaceIdFor<RenderHandoverHub>(), &displayHub);
  if ((radarFlight || hits) && travel) {
    global.Register(InterfaceIdFor<ISystemDescription>(), static_cast<ISystemDescription*>(&systemDescription));
  }

  // A docking flight: the station listed with the location, the pilot as
  // the local player, and what the ship is told.
  bool docking = false;
  double stationBelow = 0.0;
  // A station of the station set (empty: the stand-in docking station).
  std::string stationName;
  // A location that makes the system's stations: its spawn distance (0:
  // none made).
  double spawnDistance = 0.0;
  for (const ScriptLine& line : options.script) {
    if (line.kind == ScriptLine::kStations) spawnDistance = line.distance;
    if (line.kind != ScriptLine::kStation) continue;
    docking = true;
    stationBelow = line.distance;
    stationName = line.body;
  }
  const bool systemStations = spawnDistance > 0.0;
  if (systemStations && docking) {
    *error = "a flight has a station of its own or the location's stations, not both";
    return false;
  }
  if (systemStations && shortOf <= 0.0) {
    *error = "the location's stations need a start place near a body (a near line)";
    return false;
  }
  docking = docking || systemStations;
  const bool setStation = !stationName.empty() || systemStations;
  if (setStation && options.stationsOverlay.empty()) {
    *error = "a station of the station set needs the set (--stations)";
    return false;
  }
  // Its pads' machines name a docking activity: the classes go in before
  // the set loads.
  std::optional<StationClasses> stationClasses;
  if (setStation) stationClasses.emplace();
  struct LocatedReset {
    ~LocatedReset() { RecordingCharacter::located = false; }
  } locatedReset;
  RecordingCharacter::located = setStation;
  DockingRecorder dockingRecorder;
  if (docking) {
    global.Register(InterfaceIdFor<ISpaceLocationAdmin>(), static_cast<ISpaceLocationAdmin*>(&dockingRecorder));
    global.Register(InterfaceIdFor<ITextChat>(), static_cast<ITextChat*>(&dockingRecorder));
    global.Register(InterfaceIdFor<ICockpitMessages>(), static_cast<ICockpitMessages*>(&dockingRecorder));
  } else if (!introForm.empty() || driveJumps) {
    // The supercruise form's cockpit lines (its stops) and the drive's
    // denials are kept as posts.
    global.Register(InterfaceIdFor<ICockpitMessages>(), static_cast<ICockpitMessages*>(&recorder));
  }

  // A jump: the hyperspace activity classes (registered before the travel
  // set loads, whose tunnel machine names one), the web services and the
  // local player.
  std::unique_ptr<HyperspaceActivityTypes> hyperspaceTypes;
  std::unique_ptr<JumpWeb> web;
  JumpPlayers players;
  JumpHost host(&global);
  struct ClockReset {
    ~ClockReset() { oWeb::WebApiRequestBase::SetClock(nullptr); }
  } clockReset;
  // A scoop flight (a "scoop" line) reports the scooped fuel to the same
  // web API as the pilot.
  bool scoops = false;
  for (const ScriptLine& line : options.script) scoops = scoops || line.kind == ScriptLine::kScoop;
  if (scoops && !travel) {
    *error = "a scoop flight needs the travel set (--travel)";
    return false;
  }
  // An emergency refuel's flight (a "refuel" line): its bench, with the
  // commander store its web API answers from.
  const bool refuels = std::any_of(options.script.begin(), options.script.end(),
                                   [](const ScriptLine& line) { return line.kind == ScriptLine::kRefuel; });
  if (refuels && (!options.pilot || jumps)) {
    *error = "a refuel flight needs --pilot and no jump";
    return false;
  }
  std::unique_ptr<FlightFuel> fuel;
  if (refuels) {
    fuel = std::make_unique<FlightFuel>();
    if (!fuel->LoadStore(options.webapiFixtures, error)) return false;
  }
  FlightTestModulePower::enabled = false;
  if (jumps) hyperspaceTypes = std::make_unique<HyperspaceActivityTypes>();
  // The missions tab asks the web API for the commander's fines and
  // vouchers: a flight that shows it has the same web services, and waits
  // for their replies between frames.
  const bool missionsTab =
      (options.hud || options.cockpit) &&
      std::any_of(options.script.begin(), options.script.end(), [](const ScriptLine& line) {
        return line.kind == ScriptLine::kExternal && line.value == static_cast<float>(MissionsList::kMissionsTab);
      });
  if (jumps || scoops || missionsTab || refuels) {
    web = std::make_unique<JumpWeb>(options.webapiFixtures, fuel != nullptr ? fuel->Store() : nullptr);
    gJumpClock = 0.0;
    // A jump's retries wait flown seconds; a fuel report keeps the real
    // clock, so that a reply slow on a busy machine is not taken for a
    // lost one.
    if (jumps) oWeb::WebApiRequestBase::SetClock(&JumpClock);
    global.Register(InterfaceIdFor<oWeb::IWebApiLogin>(), static_cast<oWeb::IWebApiLogin*>(&web->login));
    global.Register(InterfaceIdFor<IPlayerService>(), static_cast<IPlayerService*>(&players));
    global.Register(InterfaceIdFor<ICommanderDataService>(), static_cast<ICommanderDataService*>(&players));
  }
  if ((docking || radarFlight || hits || options.pilot) && !jumps) {
    global.Register(InterfaceIdFor<IPlayerService>(), static_cast<IPlayerService*>(&players));
  }

  // The HUD's cockpit holds the pilot figure; the radar's display item
  // holds its textures.
  FlightDisplay display;
  if (!display.Open(error)) return false;
  // The display's pictures, drawn on the same device.
  RadarPicture radarPicture;
  if (!options.radarPngAt.empty() && !radarPicture.Open(display.Device(), display.Effects(), error)) return false;
  // The scene's services the ship's radar attaches its display through.
  RadarPictureScene pictureScene(radarPicture);
  if (!options.radarPngAt.empty()) {
    global.Register(InterfaceIdFor<ISceneServices>(), static_cast<ISceneServices*>(&pictureScene));
  }
  size_t picturesDone = 0;
  systemrender::RigRuntime rigRuntime;
  if (!rigRuntime.Start(display.Device(), error)) return false;
  PilotRuntime pilotRuntime;
  FlightTestInput input;
  HeadlookState headlook;
  FocusedDisplay focusedDisplay;
  Resources resources;
  const bool ai = !options.aiOverlay.empty();
  // An ambient flight: the system as its line describes it.
  const ScriptLine* ambientLine = nullptr;
  for (const ScriptLine& line : options.script) {
    if (line.kind == ScriptLine::kAmbient) ambientLine = &line;
  }
  if (ambientLine != nullptr && (!ai || options.aiGroupsOverlay.empty())) {
    *error = "an ambient line needs the AI set and its groups (--ai, --groups)";
    return false;
  }
  // A traffic flight: an ambient flight whose location keeps its ship
  // population, online, round the player's ship, with ships granted in
  // process.
  const ScriptLine* trafficLine = nullptr;
  for (const ScriptLine& line : options.script) {
    if (line.kind == ScriptLine::kTraffic) trafficLine = &line;
  }
  if (trafficLine != nullptr && (ambientLine == nullptr || options.trafficOverlay.empty())) {
    *error = "a traffic line needs an ambient line and the traffic set (--traffic)";
    return false;
  }
  if (trafficLine == nullptr && std::any_of(options.script.begin(), options.script.end(),
                                            [](const ScriptLine& line) { return line.kind == ScriptLine::kOffence; })) {
    *error = "an offence line needs a traffic line";
    return false;
  }
  // A robbery: a pirate of the traffic set robs the flown AI ship; both
  // fly by pilots of the groups set's pilot states.
  const ScriptLine* pirateLine = nullptr;
  for (const ScriptLine& line : options.script) {
    if (line.kind == ScriptLine::kPirate) pirateLine = &line;
  }
  if (pirateLine != nullptr &&
      (!ai || options.aiGroupsOverlay.empty() || options.trafficOverlay.empty() || ambientLine != nullptr)) {
    *error =
        "a pirate line needs the AI set, its groups and the traffic set (--ai, --groups, --traffic) and no "
        "ambient line";
    return false;
  }
  // A carrier group whose fighters attack the flown AI ship.
  const ScriptLine* carrierLine = nullptr;
  for (const ScriptLine& line : options.script) {
    if (line.kind == ScriptLine::kCarrier) carrierLine = &line;
  }
  if (carrierLine != nullptr && (!ai || options.aiGroupsOverlay.empty() || ambientLine != nullptr)) {
    *error = "a carrier line needs the AI set and its groups (--ai, --groups) and no ambient line";
    return false;
  }
  LocalShipAllocations trafficGrants;
  TrafficWatch trafficWatch;
  // The location's faction directory (no factions in it): a ship's intent
  // answers its offences only with one.
  FactionRegistry trafficFactions;
  // With a game server, the traffic's ships wait for its allocations.
  std::unique_ptr<FlightServerLink> serverLink;
  if (trafficLine != nullptr && !options.servers.empty()) serverLink = std::make_unique<FlightServerLink>();
  if (trafficLine != nullptr) {
    flows.online = true;
    global.Register(InterfaceIdFor<IShipAllocations>(),
                    serverLink != nullptr ? serverLink->Allocations() : static_cast<IShipAllocations*>(&trafficGrants));
    global.Register(InterfaceIdFor<IFactionRegistry>(), static_cast<IFactionRegistry*>(&trafficFactions));
    global.Register(InterfaceIdFor<IPlayerService>(), static_cast<IPlayerService*>(&players));
  }
  RecordingCharacter::selfFocus = trafficLine != nullptr;
  AmbientSystem ambientSystem;
  if (ambientLine != nullptr) {
    ambientSystem.population = static_cast<uint64_t>(ambientLine->distance);
    ambientSystem.security = ambientLine->value;
    ambientSystem.lawless = ambientLine->channel != 0;
    ambientSystem.state = oStringA(ambientLine->body.c_str());
    global.Register(InterfaceIdFor<ILocationInformation>(), static_cast<ILocationInformation*>(&ambientSystem));
  } else if (radarFlight || pirateLine != nullptr) {
    // The ships' criminal records read the law of the system: a radar
    // flight's (or a robbery's) is described, lawful and empty.
    global.Register(InterfaceIdFor<ILocationInformation>(), static_cast<ILocationInformation*>(&ambientSystem));
  }
  // An AI ship given an attack finds its opponent among its own sensor
  // contacts: as in a radar flight, the location keeps the spatial index,
  // the ship is fitted with the sensors module and the opponent carries a
  // signature, but no pilot flies the ship and no radar line is printed.
  const bool attacks = ai && std::any_of(options.script.begin(), options.script.end(),
                                         [](const ScriptLine& line) { return line.kind == ScriptLine::kAttack; });
  const bool sensing = radarFlight || attacks || pirateLine != nullptr || carrierLine != nullptr;
  // An attack the opponent answers ("attack back").
  const bool answered =
      attacks && std::any_of(options.script.begin(), options.script.end(), [](const ScriptLine& line) {
        return line.kind == ScriptLine::kAttack && line.channel == 1;
      });
  // A flight whose pilot uses the ship's weapons runs its hardpoint
  // modules' machines, whose activities must be known as the sets load;
  // so does a radar flight whose pilot deploys the hardpoints (a homing
  // rack locking on the target).
  const bool pilotRadar = radarFlight && !ai;
  const bool weapons = std::any_of(options.script.begin(), options.script.end(), [pilotRadar](const ScriptLine& line) {
    return line.kind == ScriptLine::kFire || line.kind == ScriptLine::kFireGroup || line.kind == ScriptLine::kGroup ||
           line.kind == ScriptLine::kWeaponMode || (pilotRadar && line.kind == ScriptLine::kHardpoints);
  });
  // A cockpit flight whose pilot presses controls or turns the head runs
  // the cockpit's state machine (its focus activities), on the pilot's
  // head and a display that has the focus (no window here).
  const bool cockpitMachine =
      options.cockpit &&
      (options.pilot || std::any_of(options.script.begin(), options.script.end(), [](const ScriptLine& line) {
         return line.kind == ScriptLine::kPress || line.kind == ScriptLine::kAxis || line.kind == ScriptLine::kHead;
       }));
  if (!resources.Mount(options.baseOverlay, options.shipsOverlay, options.travelOverlay, options.itemsRoot, error,
                       setStation ? options.stationsOverlay : std::string(), options.aiOverlay,
                       radarFlight ? display.Device() : nullptr, weapons, options.aiGroupsOverlay,
                       options.weaponsOverlay, options.munitionsOverlay, cockpitMachine,
                       trafficLine != nullptr || pirateLine != nullptr ? options.trafficOverlay : std::string(),
                       pirateLine != nullptr)) {
    return false;
  }
  // The server link's classes are the game-flow module's, registered as
  // the sets mount: the flight starts once the server's admin registered
  // for the link (the wait is a guard against a server that never
  // answers).
  if (serverLink != nullptr) {
    if (!serverLink->Start(options.servers, error)) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!serverLink->IsRegistered()) {
      if (serverLink->HasFailed() || std::chrono::steady_clock::now() > deadline) {
        *error = "the game server at " + options.servers + " did not register its server admin";
        return false;
      }
      serverLink->Tick(kFrameSeconds);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (options.hud || options.cockpit) {
    if (!pilotRuntime.Start(error)) return false;
    global.Register(InterfaceIdFor<IInputManager>(), static_cast<IInputManager*>(&input));
  }
  if (cockpitMachine) {
    global.Register(InterfaceIdFor<HeadlookState>(), &headlook);
    global.Register(InterfaceIdFor<IGameWindow>(), static_cast<IGameWindow*>(&focusedDisplay));
  }
  global.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(resources.Items()));
  // A flight with a capital ship runs the ships' machines (its arrival
  // machine among them): the machine host and the sets' definitions.
  const bool capShips = std::any_of(options.script.begin(), options.script.end(),
                                    [](const ScriptLine& line) { return line.kind == ScriptLine::kCapShip; });
  // So does a flight whose pilot uses the ship's weapons (its hardpoint
  // modules' "Hardpoint" machines).
  // And one that lowers a cargo scoop (its hatch module's "CargoHatch"
  // machine).
  const bool cargoScoop = std::any_of(options.script.begin(), options.script.end(),
                                      [](const ScriptLine& line) { return line.kind == ScriptLine::kCargoScoop; });
  std::unique_ptr<ComponentType<StateMachineHost>> machineHostType;
  std::unique_ptr<ResourceDefinitionSource> machineDefinitions;
  if (capShips || setStation || weapons || cargoScoop || cockpitMachine) {
    machineHostType = std::make_unique<ComponentType<StateMachineHost>>("StateMachineHost", 16);
    machineDefinitions = std::make_unique<ResourceDefinitionSource>(*resources.Machines(), resources.Node());
    global.Register(InterfaceIdFor<IStateMachineDefinitionSource>(),
                    static_cast<IStateMachineDefinitionSource*>(machineDefinitions.get()));
  }
  // The capital ship's wake is heard: its emitter library, its emitter
  // manager (with the set from the library's item data) and the wake's
  // sound on the set's emitter.
  std::unique_ptr<ComponentType<AudioEmitterLibrary>> emitterLibraryType;
  std::unique_ptr<ComponentType<AudioEmitterManager>> emitterManagerType;
  std::unique_ptr<ComponentType<WakeAudioComponent>> wakeAudioType;
  if (capShips) {
    if (!resources.KnowEmitterSets()) {
      *error = "the emitter sets' resource type could not be registered";
      return false;
    }
    emitterLibraryType = std::make_unique<ComponentType<AudioEmitterLibrary>>(
        AudioEmitterLibrary::kClassName, AudioEmitterLibrary::kPoolBlock, FixedPool::kUnlimitedBlocks,
        AudioEmitterLibrary::kClassKey);
    emitterManagerType = std::make_unique<ComponentType<AudioEmitterManager>>(
        AudioEmitterManager::kClassName, AudioEmitterManager::kPoolBlock, FixedPool::kUnlimitedBlocks,
        AudioEmitterManager::kClassKey);
    wakeAudioType = std::make_unique<ComponentType<WakeAudioComponent>>(WakeAudioComponent::kClassName,
                                                                        WakeAudioComponent::kPoolBlock);
  }
  Modules modules;
  // A piloted flight hears the ship's message hub (its posted texts).
  if (!modules.Start(travel, setStation || options.pilot, refuels, error)) return false;
  // A capital-ship flight's location keeps its ships in a registry, which
  // takes its job queue from the location's services.
  std::unique_ptr<LocationJobQueues> locationQueues;
  if (capShips) {
    locationQueues = std::make_unique<LocationJobQueues>();
    if (!locationQueues->IsMade()) {
      *error = "the location's job queue could not be made";
      return false;
    }
    global.Register(InterfaceIdOf<IJobQueueProvider>(), static_cast<IJobQueueProvider*>(locationQueues.get()));
  }
  struct LocationQueuesOff {
    ServiceRegistry& global;
    bool on;
    ~LocationQueuesOff() {
      if (on) global.Register(InterfaceIdOf<IJobQueueProvider>(), static_cast<IJobQueueProvider*>(nullptr));
    }
  } locationQueuesOff{global, capShips};
  if (ai) {
    global.Register(InterfaceIdFor<IStateMachineDefinitionSource>(),
                    static_cast<IStateMachineDefinitionSource*>(
                        const_cast<IStateMachineDefinitionSource*>(resources.Definitions())));
  }
  struct Symbols {
    bool held = oSymbolTable::Acquire() != nullptr;
    ~Symbols() {
      if (held) oSymbolTable::ReleaseGlobal();
    }
  } symbols;
  std::unique_ptr<FlightHud> hud;
  if (options.hud || options.cockpit) {
    hud = std::make_unique<FlightHud>();
    if (!hud->Start(options.uiSource, error, options.hudCalls, !options.hudDump.empty())) return false;
    if (!options.hudDump.empty() && !hud->OpenPictures(display.Device(), display.Effects(), error)) return false;
    global.Register(InterfaceIdFor<IAudioCockpitControl>(), hud->Audio());
    global.Register(InterfaceIdFor<IUserInterface>(), hud->UserInterface());
    // With the weapons the gunsight places its markers through the HUD's
    // view of the ship's nose.
    if (weapons) {
      global.Register(InterfaceIdFor<IViewHeadTransform>(), hud->ViewTransform());
      global.Register(InterfaceIdFor<ICameraStackService>(), hud->ViewStacks());
    }
  }
  if (!RegisterCelestialRenderModule()) {
    *error = "the celestial render module's registrations could not be made";
    UnregisterCelestialRenderModule();
    return false;
  }
  bool ok = true;
  {
    ComponentType<LocationLightingComponent> lightingType{
        LocationLightingComponent::kClassName, 1, FixedPool::kUnlimitedBlocks, LocationLightingComponent::kClassKey};
    // With --player-options the commander's options live on the location,
    // their presets in the folder given.
    std::unique_ptr<ComponentType<PlayerOptionsComponent>> playerOptionsType;
    struct OptionsFolders {
      bool set = false;
      ~OptionsFolders() {
        if (set) PlayerOptionsComponent::SetOptionsFolders(oStringA(), oStringA());
      }
    } optionsFolders;
    if (!options.playerOptions.empty()) {
      PlayerOptionsComponent::SetOptionsFolders(oStringA((options.playerOptions + "/").c_str()),
                                                oStringA((options.playerOptions + "/Defaults").c_str()));
      optionsFolders.set = true;
      playerOptionsType = std::make_unique<ComponentType<PlayerOptionsComponent>>(
          PlayerOptionsComponent::kClassName, 1, FixedPool::kUnlimitedBlocks, PlayerOptionsComponent::kClassKey);
    }
    ComponentType<StandInForAnchor> anchorType{StandInForAnchor::kClassName, 1};
    ComponentType<GenericParamsComponent> paramsType{GenericParamsComponent::kClassName, 16};
    // A weapon module's place on its ship (the AI's fire styles aim a fixed
    // gun along its module's forward axis).
    ComponentType<ModuleLocation> moduleLocationType{ModuleLocation::kClassName, ModuleLocation::kPoolSize,
                                                     FixedPool::kUnlimitedBlocks, ModuleLocation::kClassKey};
    // A station of the station set: its place, and the location's pad
    // reservations.
    ComponentType<StationPlace> stationPlaceType{StationPlace::kClassName, 1};
    ComponentType<BayReservations> reservationsType{BayReservations::kClassName, 1};
    // A location that makes the system's stations: its maker and its place.
    std::unique_ptr<ComponentType<LocationObjectCreator>> creatorType;
    std::unique_ptr<ComponentType<LocationPlace>> locationPlaceType;
    if (systemStations) {
      creatorType = std::make_unique<ComponentType<LocationObjectCreator>>(
          LocationObjectCreator::kClassName, 1, FixedPool::kUnlimitedBlocks, LocationObjectCreator::kClassKey);
      locationPlaceType = std::make_unique<ComponentType<LocationPlace>>(LocationPlace::kClassName, 1);
      LocationPlace::place = place.place;
      LocationPlace::system = system.get();
    }
    struct LocationPlaceReset {
      ~LocationPlaceReset() { LocationPlace::system = nullptr; }
    } locationPlaceReset;
    // A cruise flight's location answers for the frames of its system.
    bool cruises = false;
    for (const ScriptLine& line : options.script) cruises = cruises || line.kind == ScriptLine::kCruise;
    std::unique_ptr<ComponentType<FlightFrames>> framesType;
    if (cruises) {
      framesType = std::make_unique<ComponentType<FlightFrames>>(FlightFrames::kClassName, 1);
      FlightFrames::system = system.get();
    }
    struct FlightFramesReset {
      ~FlightFramesReset() { FlightFrames::system = nullptr; }
    } flightFramesReset;
    // A capital-ship flight's location: its ship registry.
    std::unique_ptr<ComponentType<SpaceLocationRegistry>> registryType;
    if (capShips) {
      registryType = std::make_unique<ComponentType<SpaceLocationRegistry>>(
          SpaceLocationRegistry::kClassName, 1, FixedPool::kUnlimitedBlocks, SpaceLocationRegistry::kClassKey);
    }
    // The AI ships' unit machines run in their state machine hosts.
    std::unique_ptr<ComponentType<StateMachineHost>> hostType;
    if (ai) hostType = std::make_unique<ComponentType<StateMachineHost>>("StateMachineHost", 8);
    ComponentType<RecordingCharacter> characterType{RecordingCharacter::kClassName, 1};
    ComponentType<FocusLocation> focusType{FocusLocation::kClassName, 1};
    ComponentType<FlightTestModulePower> modulePowerType{FlightTestModulePower::kClassName, 4};
    // A jump flown with --pilot rides the real transition location, whose
    // module brings the tunnel's type; otherwise the tunnel's own.
    std::unique_ptr<FlightHyperspace> hyper;
    std::unique_ptr<ComponentType<HyperspaceEffects>> tunnelType;
    if (jumps && options.pilot) {
      hyper = std::make_unique<FlightHyperspace>();
    } else {
      tunnelType = std::make_unique<ComponentType<HyperspaceEffects>>(
          HyperspaceEffects::kClassName, 1, FixedPool::kUnlimitedBlocks, HyperspaceEffects::kClassKey);
    }
    ObjectPrototype pilotPrototype("FlightTestPilot");
    ObjectPrototype tunnelPrototype("FlightTestTunnel");
    ObjectPrototype stationPrototype("FlightTestStation");
    std::unique_ptr<FlightRadar> radar;
    if (sensing) radar = std::make_unique<FlightRadar>(radarFlight || pirateLine != nullptr);
    LocalIdBlockSource blocks;
    oNetObjectContext context;
    context.GetIdProvider().SetBlockSource(&blocks);
    GameObjectSystem objects(context);
    objects.SetGlobalFinder(&global);
    ObjectFactory factory(objects, resources.Source());
    // The module rack makes the drive's module through the factory; in an
    // ambient flight what the groups make is noted on the way, and the
    // groups' ships are the location's ships.
    AmbientSpawns ambientSpawns(&factory);
    ambientSpawns.crowdStandIn = options.trafficCrowdPrototype;
    StationSpawns stationSpawns(&factory, resources.Source());
    LocationSpawns pirateSpawns(&factory);
    if (pirateLine != nullptr) {
      global.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(&pirateSpawns));
    } else if (ambientLine != nullptr) {
      global.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(&ambientSpawns));
      if (!docking) {
        global.Register(InterfaceIdFor<ISpaceLocationAdmin>(), static_cast<ISpaceLocationAdmin*>(&ambientSpawns));
      }
    } else if (systemStations) {
      global.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(&stationSpawns));
    } else if (hyper != nullptr) {
      // A jump flown with --pilot: its hyperspace ship carries sensors.
      if (!hyper->Attach(factory, *resources.Source(), error)) ok = false;
      global.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(hyper.get()));
    } else {
      global.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(&factory));
    }
    ObjectLogTap tap("log: ");

    uint32_t frame = 0;
    size_t webSeen = 0;
    uint32_t lastSend = 0;
    const FuelScoopController* scoopController = nullptr;
    double lastScooping = 0.0;
    // One frame in the client's order: the object passes and the scene's
    // hubs, then hubs E and D, A (the flight controller, the body's
    // BeginFrame), the physics world (its sub-steps run the flight model),
    // B and C (the body's EndFrame, the disturbance, g-force).
    size_t dumpsDone = 0;
    std::string dumpError;
    auto runFrame = [&] {
      clock.seconds = frame / 60;
      float dt = kFrameSeconds;
      if (serverLink != nullptr) serverLink->Tick(dt);
      context.Update(dt);
      objects.RunPass(dt);
      if (!shiftHub.IsIdle()) shiftHub.Run(&dt);
      if (!gFrameUpdateHub.IsIdle()) gFrameUpdateHub.Run(&dt);
      if (!speedHub.IsIdle()) speedHub.Run(&dt);
      if (!mainViewHub.IsIdle()) mainViewHub.Run(&dt);
      if (options.aiPassProbe && ambientLine != nullptr) {
        // The hub's lists in its order, each timed (as its run would).
        double all = 0.0, behaviours = 0.0;
        for (ComponentUpdateSystem* list = activityHub.FirstList(); list != nullptr; list = list->NextInHub()) {
          if (!list->HasEntries()) continue;
          const auto before = std::chrono::steady_clock::now();
          list->Key().Invoke(*list, &dt);
          const std::chrono::duration<double> took = std::chrono::steady_clock::now() - before;
          all += took.count();
          const void* key = &list->Key();
          if (std::find(options.behaviourLists.begin(), options.behaviourLists.end(), key) !=
              options.behaviourLists.end()) {
            behaviours += took.count();
          }
        }
        options.aiPassProbe(static_cast<double>(frame) / 60.0, all, behaviours, ambientSpawns.LiveShips());
      } else if (!activityHub.IsIdle()) {
        if (options.crowdShips > 0 || options.crowdRocks > 0) {
          const auto started = std::chrono::steady_clock::now();
          activityHub.Run(&dt);
          result->aiPassSeconds.push_back(
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        } else {
          activityHub.Run(&dt);
        }
      }
      for (SubscriberHub* hub : {&hubE, &hubD, &hubA, &physicsHub, &hubB, &hubC}) {
        if (!hub->IsIdle()) hub->Run(&dt);
      }
      // The frame's end: the drive's jumps, and in a fight the hardpoints'
      // automatic target searches.
      if ((jumps || attacks) && !gFrameEndHub.IsIdle()) gFrameEndHub.Run(&dt);
      if (!displayHub.IsIdle()) displayHub.Run(&dt);
      if (!viewListHub.IsIdle()) {
        cockpitViews.Clear();
        if (!cockpitViewOwners.IsEmpty()) {
          ViewRegistration view;
          view.viewFlags = 1;
          view.viewOwners = &cockpitViewOwners;
          view.viewOwnersEnabled = 1;
          cockpitViews.Append(view);
        }
        const void* views = &cockpitViews;
        viewListHub.Run(&views);
      }
      if (web != nullptr) {
        web->Update(dt);
        if (scoops) {
          // When the scoop sent its latest report, and its last scooping frame.
          if (const FuelScoopController* scoop = scoopController) {
            char at[64];
            if (scoop->IsScooping()) lastScooping = static_cast<double>(frame) / 60.0;
            if (scoop->LastSendHandle() != lastSend) {
              lastSend = scoop->LastSendHandle();
              std::snprintf(at, sizeof at, "%.3f sent, %.3f s after the last scooping frame",
                            static_cast<double>(frame) / 60.0, static_cast<double>(frame) / 60.0 - lastScooping);
              result->web.push_back(at);
            }
          }
          // The fuel reports the server has been sent, with the frame's time.
          const std::vector<webapi_standin::RecordedRequest> requests = web->server.Requests();
          for (size_t i = webSeen; i < requests.size(); ++i) {
            if (requests[i].path != FuelScoopController::kFuelSetPath) continue;
            char at[32];
            std::snprintf(at, sizeof at, "%.3f ", static_cast<double>(frame) / 60.0);
            result->web.push_back(at + requests[i].method + " " + requests[i].path + " " + requests[i].body);
          }
          webSeen = requests.size();
        }
        // The refuel's spend requests, with the frame's time.
        if (refuels) {
          const std::vector<webapi_standin::RecordedRequest> requests = web->server.Requests();
          for (size_t i = webSeen; i < requests.size(); ++i) {
            if (requests[i].path != EmergencyFuelDialog::kSpendPath) continue;
            char at[32];
            std::snprintf(at, sizeof at, "%.3f ", static_cast<double>(frame) / 60.0);
            result->web.push_back(at + requests[i].method + " " + requests[i].path + " " + requests[i].query +
                                  requests[i].body);
          }
          webSeen = requests.size();
        }
      }
      resources.Items()->UpdateAll();
      if (ResourceManager* manager = ResourceManager::Get()) manager->ProcessQueue();
      if (hud != nullptr) {
        hud->Frame(dt);
        // The missions tab's replies are in before the next frame, so its
        // next update reads them, however slowly the server answers (the
        // deadline only guards a hang).
        if (missionsTab && web != nullptr) {
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
          while (hud->AwaitsWebReplies() && std::chrono::steady_clock::now() < deadline) {
            web->Update(0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }
        for (const std::string& call : hud->TakeCalls()) {
          char at[32];
          std::snprintf(at, sizeof at, "hudcall %.3f ", static_cast<double>(frame) / 60.0);
          result->hudCalls.push_back(at + call);
        }
        // The dumps asked for at this frame's time.
        while (dumpsDone < options.hudDumpAt.size() &&
               static_cast<double>(frame) / 60.0 >= options.hudDumpAt[dumpsDone] - 1e-9 && dumpError.empty()) {
          char suffix[32];
          std::snprintf(suffix, sizeof suffix, "-%.3f", options.hudDumpAt[dumpsDone]);
          std::vector<std::string> written;
          if (!hud->Dump(options.hudDump, &written, &dumpError, suffix)) break;
          for (const std::string& file : written) result->hudDump.push_back("hud dump " + file);
          ++dumpsDone;
        }
      }
      // The figures' bones of this frame become the ones shown.
      if (options.hud || options.cockpit) omAnimInstance::SwapAll();
      ++frame;
    };

    // The location: the base overlay's in-flight scene with a physics system.
    const ObjectPrototype* scenePrototype = resources.Source()->FindPrototype(oStringA("StandInSpaceLocation"));
    const ObjectPrototype* anchorPrototype = resources.Source()->FindPrototype(oStringA("StandInAnchor"));
    const ObjectPrototype* shipPrototype = resources.Source()->FindPrototype(oStringA(options.prototype.c_str()));
    // A radar flight's ship has a contact list (the stand-in ship's when
    // its own prototype has none).
    if (radarFlight && shipPrototype != nullptr) {
      shipPrototype = &radar->ShipPrototype(*shipPrototype, resources.Source()->FindPrototype(oStringA("StandInShip")));
    }
    const ObjectPrototype* crowdPrototype =
        options.crowdPrototype.empty() ? shipPrototype
                                       : resources.Source()->FindPrototype(oStringA(options.crowdPrototype.c_str()));
    ObjectPrototype locationPrototype("StandInSpaceLocation");
    GameObjectHandle location, anchor, ship, pilot, cockpit;
    bool computerFlown = false;
    int32_t computerStatus = 0;
    if (scenePrototype == nullptr || anchorPrototype == nullptr) {
      *error = "the base overlay has no \"StandInSpaceLocation\" or \"StandInAnchor\" prototype";
      ok = false;
    } else if (shipPrototype == nullptr) {
      *error = "the ships overlay has no \"" + options.prototype + "\" prototype";
      ok = false;
    } else if (crowdPrototype == nullptr) {
      *error = "the overlays have no crowd ship \"" + options.crowdPrototype + "\" prototype";
      ok = false;
    } else {
      // The scene's own station maker gives way to the flight's (below),
      // which makes the stations within the line's distance.
      for (const auto& entry : scenePrototype->Components()) {
        if (ObjectPrototype::KeyOf(entry) != LocationObjectCreator::kClassKey)
          locationPrototype.AddLoadedComponent(entry);
      }
      ok = locationPrototype.AddComponentByKey(PhysicsSystem::kClassKey) &&
           (!setStation || locationPrototype.AddComponent(oStringA(BayReservations::kClassName))) &&
           (playerOptionsType == nullptr || locationPrototype.AddComponentByKey(PlayerOptionsComponent::kClassKey));
      if (!ok) *error = "the location cannot take a physics system, pad reservations or the commander's options";
      // The registry's record: two words, then the count of nearest ships.
      const uint32_t registryRecord[3] = {0, 0, 1};
      if (ok && capShips &&
          !locationPrototype.AddComponentByKey(SpaceLocationRegistry::kClassKey, registryRecord,
                                               sizeof(registryRecord))) {
        *error = "the location cannot take a ship registry";
        ok = false;
      }
      // The location's station maker: not every station (byte 0), those
      // within the line's distance (a float at byte 4).
      uint8_t creatorRecord[8] = {};
      const float spawnMetres = static_cast<float>(spawnDistance);
      std::memcpy(creatorRecord + 4, &spawnMetres, sizeof spawnMetres);
      if (ok && systemStations &&
          !(locationPrototype.AddComponentByKey(LocationObjectCreator::kClassKey, creatorRecord,
                                                sizeof(creatorRecord)) &&
            locationPrototype.AddComponent(oStringA(LocationPlace::kClassName)))) {
        *error = "the location cannot take a station maker";
        ok = false;
      }
      if (ok && cruises && !locationPrototype.AddComponent(oStringA(FlightFrames::kClassName))) {
        *error = "the location cannot take the frames of its system";
        ok = false;
      }
      if (ok && sensing && !FlightRadar::AddIndex(&locationPrototype)) {
        *error = "the location cannot take a spatial index";
        ok = false;
      }
      // In an attack the ships' shots are real impacts: the location's
      // weapon system makes them, flies them through the physics world and
      // hands their hits to what they strike.
      if (ok && attacks && !locationPrototype.AddComponentByKey(WeaponSystemComponent::kClassKey)) {
        *error = "the location cannot take a weapon system";
        ok = false;
      }
    }
    if (ok) {
      location = factory.CreateFromPrototype(locationPrototype, true, GameObjectHandle());
      pictureScene.SetLocation(location);
      stationSpawns.location = location;
      pirateSpawns.location = location;
      pirateSpawns.origin = place.place;
      if (GameObject* object = GameObject::FromHandle(location)) object->GoLive();
      anchor = factory.CreateFromPrototype(*anchorPrototype, true, location);
      if (GameObject* object = GameObject::FromHandle(anchor)) object->GoLive();
      if (piloted || docking) {
        const uint8_t none = 0;
        pilotPrototype.AddComponent(RecordingCharacter::kClassName, &none, 1);
        if (trafficLine != nullptr) pilotPrototype.AddComponent(FocusLocation::kClassName);
        if (fuel != nullptr && !fuel->AddWallet(&pilotPrototype)) {
          *error = "the pilot cannot take a wallet";
          ok = false;
        }
        pilot = factory.CreateFromPrototype(pilotPrototype, true, location);
        if (GameObject* object = GameObject::FromHandle(pilot)) object->GoLive();
      }
      if (jumps) {
        const HyperspaceEffectsData tunnelData = TunnelData();
        tunnelPrototype.AddComponent(HyperspaceEffects::kClassName, &tunnelData, sizeof(tunnelData));
        host.tunnel = factory.CreateFromPrototype(tunnelPrototype, true, location);
        if (GameObject* object = GameObject::FromHandle(host.tunnel)) object->GoLive();
      }
      // A ship its opponent attacks back carries a signature, so that the
      // opponent's sensors see it.
      // A refuel flight's ship has a fuel manager.
      // So does a ship that a pirate robs. A carrier's fighters attack
      // a ship that stands at war with them.
      ship = factory.CreateFromPrototype(
          carrierLine != nullptr && radar != nullptr                ? radar->ContactPrototype(*shipPrototype)
          : (answered || pirateLine != nullptr) && radar != nullptr ? radar->SignedPrototype(*shipPrototype)
          : fuel != nullptr                                         ? fuel->FuelledPrototype(*shipPrototype)
                                                                    : *shipPrototype,
          true, location);
      GameObject* shipObject = GameObject::FromHandle(ship);
      // Its main tank and the refuel machine under it.
      if (ok && fuel != nullptr) ok = fuel->Fit(factory, *resources.Items(), *resources.Source(), ship, error);
      // The pilot flies it (the refuel screen and the jump's transition
      // ask).
      if (fuel != nullptr || hyper != nullptr) {
        if (IPlayerCharacter* character = pilot.GetInterfacePlain<IPlayerCharacter>()) character->SetCurrentShip(ship);
      }
      // An ambient flight's ship is a commander's, as the ship builder
      // makes the player's: not flown by the computer.
      if (ambientLine != nullptr) {
        if (IShipControl* shipControl = ship.GetInterfacePlain<IShipControl>()) shipControl->owned = false;
      }
      // The ship's location records are made for a piloted ship only. An
      // AI ship at a station of the station set is not the pilot's: the
      // pilot is the local commander in the location, whose location's pad
      // reservations the station asks.
      // A ship of the AI set with a docking computer is the local player's:
      // the pilot asks for docking, and the computer hands the ship to its
      // own docking duty.
      computerFlown = ai && ship.GetInterfacePlain<IDockingComputer>() != nullptr;
      const bool aiAtSetStation = ai && setStation && !computerFlown;
      if (IShipControl* control =
              (piloted || docking) && !aiAtSetStation ? ship.GetInterfacePlain<IShipControl>() : nullptr) {
        control->pilot = pilot;
      }
      // A docking, radar or hit flight's pilot is the local player from the
      // start (a jump's once the ship is live); an AI ship docks as itself.
      if ((docking || radarFlight || hits || options.pilot) && !jumps && (!ai || computerFlown)) {
        players.pilot = pilot;
        players.ship = ship;
      }
      if (aiAtSetStation) players.pilot = pilot;
      if (computerFlown) {
        if (IPlayerCharacter* character = pilot.GetInterfacePlain<IPlayerCharacter>()) character->SetCurrentShip(ship);
      }
      // In an ambient flight the ship's frame is the location's scene, as
      // in play: what is placed in the ship's frame goes in the scene.
      if (auto* shipLocation = ComponentOf<BodyLocationComponent>(shipObject)) {
        shipLocation->SetLocationFrom(ambientLine != nullptr ? location : GameObjectHandle(), place.place);
      }
      // A ship made without a saved record gets the simple fire groups a
      // new ship of the commander's gets: its hardpoints in group 0.
      if (IFireGroups* groups = ship.GetInterfacePlain<IFireGroups>()) groups->UseSimpleDefaults();
      if (shipObject != nullptr) shipObject->GoLive();
      auto allLive = [&] {
        return location.IsLive() && anchor.IsLive() && ship.IsLive() && (!(piloted || docking) || pilot.IsLive()) &&
               (!jumps || host.tunnel.IsLive()) &&
               (fuel == nullptr || (fuel->Tank().IsLive() && fuel->Refuel().IsLive()));
      };
      while (ok && frame < kGoLiveFrames && !allLive()) runFrame();
      if (ok && !allLive()) {
        *error = "the objects did not go live in " + std::to_string(kGoLiveFrames) + " frames";
        *error += "\nlocation: " + ReadinessOf(location) + "\nanchor: " + ReadinessOf(anchor) +
                  "\nship: " + ReadinessOf(ship);
        if (fuel != nullptr) *error += "\nfuel tank: " + ReadinessOf(fuel->Tank());
        ok = false;
      }
      // The refuel flight's pilot holds the store's credits.
      if (ok && fuel != nullptr) ok = fuel->FillWallet(pilot, error);
      // The local player's ship flies by the pilot's controls (its unit's
      // player-control duty, weight 1) whenever the docking computer's duty
      // (weight 2) does not fly it, rather than idling, which would hold
      // the ship still against the controls.
      if (ITacticSets* tactics = ok && computerFlown ? ship.GetInterface<ITacticSets>() : nullptr) {
        tactics->SetPlayerControlWeight(1.0f, ship);
      }
    }
    // The station, once the ship is live: its first pad the script's
    // distance below the ship, with the ship's axes.
    GameObjectHandle station;
    StandInDockingStation* stationComponent = nullptr;
    LaunchBayComponent* setBay = nullptr;
    GameObjectHandle secondShip;
    int32_t secondState = DockingState_Idle;
    int32_t secondTicket = -1;
    bool secondCleared = false;
    oVector4 secondTicketPlace;  // where the second ship took its ticket
    if (ok && setStation) {
      // The station set's station (without its modular layout), with the
      // ship's axes, its entrance's outer end the line's distance ahead of
      // the ship; taken once every pad is registered.
      const IShipPhysics* shipPhysics = ship.GetInterface<IShipPhysics>();
      const LocationObjectCreator* creator =
          systemStations ? ComponentOf<LocationObjectCreator>(GameObject::FromHandle(location)) : nullptr;
      if (systemStations) {
        // The location makes the station of the nearby body by itself,
        // from the prototype its body names; the first it lists is flown to.
        const uint32_t since = frame;
        while (creator != nullptr && frame - since < kGoLiveFrames && creator->Stations().IsEmpty()) runFrame();
        ok = creator != nullptr && !creator->Stations().IsEmpty() && !stationSpawns.asked.empty();
        if (!ok) {
          char text[96];
          std::snprintf(text, sizeof text, "the location made no station within %.0f m", spawnDistance);
          *error = text;
        } else {
          station = creator->Stations()[0].station;
          stationName = stationSpawns.asked.front();
          const SystemBody* body = FindBodyAt(*system, creator->Stations()[0].Address());
          char text[200];
          std::snprintf(text, sizeof text, "dock %.3f location made %s for \"%s\", id %llu",
                        static_cast<double>(frame) / 60.0, stationName.c_str(),
                        body != nullptr && body->name.Text() != nullptr ? body->name.Text() : "?",
                        body != nullptr && body->Kind() == kBodyStation
                            ? static_cast<unsigned long long>(static_cast<const StationBody*>(body)->stationId)
                            : 0ull);
          result->dock.push_back(text);
        }
      } else {
        const ObjectPrototype* loaded = resources.Source()->FindPrototype(oStringA(stationName.c_str()));
        ObjectPrototype setPrototype(stationName.c_str());
        if (loaded != nullptr) {
          for (const ObjectPrototype::ComponentEntry& entry : loaded->Components()) {
            if (ObjectPrototype::KeyOf(entry) != ModularStationLayoutComponent::kClassKey) {
              setPrototype.AddLoadedComponent(entry);
            }
          }
        }
        ok = loaded != nullptr && setPrototype.AddComponent(oStringA(StationPlace::kClassName));
        if (!ok) *error = "the station set has no '" + stationName + "' for the ship to dock at";
        station = ok ? factory.CreateFromPrototype(setPrototype, true, location) : GameObjectHandle();
        // Made the line's distance ahead of the ship (its entrance is put
        // there once it is live), so its bodies do not join the world on
        // the ship.
        StationPlace* early = ComponentOf<StationPlace>(GameObject::FromHandle(station));
        if (early != nullptr && shipPhysics != nullptr && shipPhysics->GetActiveBody() != nullptr) {
          early->frame = shipPhysics->GetActiveBody()->transform;
          early->frame.translation = early->frame.translation + early->frame.rows[2] * static_cast<float>(stationBelow);
        }
        if (GameObject* object = GameObject::FromHandle(station)) object->GoLive();
      }
      if (ok && (shipPhysics == nullptr || shipPhysics->GetActiveBody() == nullptr)) {
        *error = "the ship has no body to dock with";
        ok = false;
      }
      GameObject* object = GameObject::FromHandle(station);
      setBay = ComponentOf<LaunchBayComponent>(object);
      const uint32_t from = frame;
      while (ok && frame - from < kGoLiveFrames &&
             !(station.IsFullyLive() && setBay != nullptr && setBay->IsFullyReady())) {
        runFrame();
      }
      if (ok && !(station.IsFullyLive() && setBay != nullptr && setBay->IsFullyReady())) {
        *error = "the station did not go live: " + ReadinessOf(station);
        ok = false;
      }
      if (ok) {
        // The entrance's outer end, in the station's frame, is put the
        // line's distance ahead of the ship; a station the location made
        // stands where its maker placed it.
        StationPlace* stationPlace = ComponentOf<StationPlace>(GameObject::FromHandle(station));
        if (!systemStations) {
          const launch_bay::Entrance& entrance = setBay->EntranceInStation();
          const oVector4 outer = entrance.frame.translation - entrance.frame.rows[2] * entrance.halfLength;
          oMatrix44 at = shipPhysics->GetActiveBody()->transform;
          const oVector4 ahead = at.translation + at.rows[2] * static_cast<float>(stationBelow);
          at.translation = ahead - at.TransformVector(oVector4(outer.Lane(0), outer.Lane(1), outer.Lane(2), 0.0f));
          stationPlace->frame = at;
        }
        stationPlace->reference = anchor;
        if (systemStations && !stationPlace->placed) {
          *error = "the location did not place its station";
          ok = false;
        }
        // Without its layout the station has no turning modules to carry
        // its pads: it holds still, so its pads do not claim the turn's
        // speed while they stand where they are.
        if (IStationRotation* rotation = station.GetInterface<IStationRotation>()) rotation->LimitSpeed(0.0f);
        for (int settle = 0; settle < 2; ++settle) runFrame();
        dockingRecorder.station = station;
        // The station's controller list tells the location's manager.
        const ILaunchBayManager* manager = location.GetInterfacePlain<ILaunchBayManager>();
        char text[160];
        std::snprintf(text, sizeof text, "dock %.3f station %s live: pads %zu, the location's manager lists %d",
                      static_cast<double>(frame) / 60.0, stationName.c_str(), setBay->Routes().size(),
                      manager != nullptr ? static_cast<int>(manager->GetCount()) : -1);
        result->dock.push_back(text);
        // A second ship of the flown prototype 60 m to the ship's right and
        // 600 m behind it, for a docking asked by both at once: each flies
        // to its holding spot first, the flown ship a little sooner.
        const bool both = std::any_of(options.script.begin(), options.script.end(), [](const ScriptLine& line) {
          return line.kind == ScriptLine::kDock && line.value != 0.0f;
        });
        if (both) {
          BodyFrameLocation beside = place.place;
          beside.position[0] += 60.0;
          beside.position[2] -= 600.0;
          secondShip = factory.CreateFromPrototype(*shipPrototype, true, location);
          if (auto* secondPlace = ComponentOf<BodyLocationComponent>(GameObject::FromHandle(secondShip))) {
            secondPlace->SetLocationFrom(GameObjectHandle(), beside);
          }
          if (GameObject* second = GameObject::FromHandle(secondShip)) second->GoLive();
          const uint32_t since = frame;
          while (frame - since < kGoLiveFrames && !secondShip.IsFullyLive()) runFrame();
          if (!secondShip.IsFullyLive()) {
            *error = "the second ship did not go live: " + ReadinessOf(secondShip);
            ok = false;
          }
        }
      }
    } else if (ok && docking) {
      ok = stationPrototype.AddComponent(oStringA(StandInDockingStation::kClassName));
      station = ok ? factory.CreateFromPrototype(stationPrototype, true, location) : GameObjectHandle();
      if (GameObject* object = GameObject::FromHandle(station)) object->GoLive();
      const uint32_t from = frame;
      while (frame - from < kGoLiveFrames && !station.IsFullyLive()) runFrame();
      stationComponent = ComponentOf<StandInDockingStation>(GameObject::FromHandle(station));
      const IShipPhysics* shipPhysics = ship.GetInterface<IShipPhysics>();
      if (!station.IsFullyLive() || stationComponent == nullptr || shipPhysics == nullptr ||
          shipPhysics->GetActiveBody() == nullptr) {
        *error = "the docking station did not go live: " + ReadinessOf(station);
        ok = false;
      } else {
        oMatrix44 at = shipPhysics->GetActiveBody()->transform;
        at.translation = at.translation - at.rows[1] * static_cast<float>(stationBelow) + at.rows[0] * 50.0f;
        stationComponent->Place(at);
        dockingRecorder.station = station;
      }
    }
    // The radar (or an attacking AI ship's sensors): the sensors module
    // under the live ship.
    if (ok && radar != nullptr) {
      ok = radar->FitSensors(factory, *resources.Items(), ship, error);
      const uint32_t from = frame;
      while (ok && frame - from < kGoLiveFrames && !radar->Sensors().IsFullyLive()) runFrame();
      if (ok && !radar->Sensors().IsFullyLive()) {
        *error = "the sensors module did not go live: " + ReadinessOf(radar->Sensors());
        ok = false;
      }
    }
    // The session with the web API, waited for without flying (the
    // deadline only guards a hang).
    if (ok && web != nullptr) {
      players.pilot = pilot;
      players.ship = ship;
      if (!web->WaitForLogin()) {
        *error = "the stand-in web API did not log the pilot in";
        ok = false;
      }
    }
    // The HUD: the cockpit under the ship once every panel's movie offers
    // its methods (the frame budgets only guard a hang).
    if (ok && hud != nullptr) {
      const uint32_t from = frame;
      while (frame - from < kGoLiveFrames && !hud->PanelsReady()) runFrame();
      if (!hud->PanelsReady()) {
        *error = "the cockpit panel movies did not offer their methods";
        ok = false;
      } else if (const ObjectPrototype* cockpitPrototype =
                     resources.Source()->FindPrototype(oStringA(FlightHud::kCockpitPrototype))) {
        cockpit = factory.CreateFromPrototype(*cockpitPrototype, true, ship);
        GameObject* object = GameObject::FromHandle(cockpit);
        hud->FollowShip(ship);
        if (!hud->AttachPanels(object)) {
          *error = "the cockpit offers no ICockpitUI";
          ok = false;
        } else {
          object->GoLive();
          while (frame - from < 2 * kGoLiveFrames && !cockpit.IsFullyLive()) runFrame();
          if (!cockpit.IsFullyLive()) {
            *error = "the cockpit did not go live: " + ReadinessOf(cockpit);
            ok = false;
          } else if (!hud->CockpitLive(GameObject::FromHandle(cockpit), options.cockpit)) {
            *error = "the cockpit lacks a panel of the HUD's movies";
            ok = false;
          } else {
            cockpitViewOwners.FindOrInsert(cockpit);
          }
        }
      } else {
        *error = std::string("the ships overlay has no \"") + FlightHud::kCockpitPrototype + "\" prototype";
        ok = false;
      }
    }
    tap.Flush(log);
    const size_t live = log->find("log: Ship '");
    if (live != std::string::npos) result->live = log->substr(live + 5, log->find('\n', live) - live - 5);

    IShipControl* control = ok ? ship.GetInterface<IShipControl>() : nullptr;
    scoopController = ok ? ComponentOf<FuelScoopController>(GameObject::FromHandle(ship)) : nullptr;
    IShipPhysics* physics = ok ? ship.GetInterface<IShipPhysics>() : nullptr;
    IDriveProperties* drive = ok ? ship.GetInterface<IDriveProperties>() : nullptr;
    IFlightDisturbance* disturbance = ok ? ship.GetInterface<IFlightDisturbance>() : nullptr;
    IShipMass* mass = ok ? ship.GetInterface<IShipMass>() : nullptr;
    IGForce* gForce = ok ? ship.GetInterface<IGForce>() : nullptr;
    ILocation* shipLocation = ok ? ship.GetInterface<ILocation>() : nullptr;
    const auto* hyperdrive = ok ? ComponentOf<ShipHyperdriveComponent>(GameObject::FromHandle(ship)) : nullptr;
    GenericParamTable* params = ok ? ship.GetInterface<GenericParamTable>() : nullptr;
    const float* ofMaxSpeed = params != nullptr ? params->GetOrInsertFloat("Prop_Of_MaxSpeed") : nullptr;
    GForceComponent* gComponent = ok ? ComponentOf<GForceComponent>(GameObject::FromHandle(ship)) : nullptr;
    ISupercruise* cruise = ok ? ship.GetInterface<ISupercruise>() : nullptr;
    const auto* cruiseComponent = ok ? ComponentOf<SupercruiseComponent>(GameObject::FromHandle(ship)) : nullptr;
    ISystemLocations* locations = ok ? ship.GetInterface<ISystemLocations>() : nullptr;
    const IProximityWarnings* warnings = ok ? ship.GetInterface<IProximityWarnings>() : nullptr;
    IShipMessages* messages =
        ok && (travel || setStation || options.pilot) ? ship.GetInterface<IShipMessages>() : nullptr;
    IInterdiction* interdiction = ok ? ship.GetInterface<IInterdiction>() : nullptr;
    IShipDocking* shipDocking = ok && docking ? ship.GetInterface<IShipDocking>() : nullptr;
    int32_t dockingState = DockingState_Idle;
    // Whether the station's welcome was showing to the docked ship.
    bool welcomeShowing = false;
    // The last pad of the station set's bay the ship held (-1: none yet).
    int32_t heldPad = -1;
    float landingSpeed = 0.0f;
    float padSpace[3] = {0.0f, 0.0f, 0.0f};
    GameObjectHandle interdictor;
    // The attack line's opponent.
    GameObjectHandle opponent;
    // The sensors module it is fitted with to attack back.
    GameObjectHandle opponentSensors;
    // A pirate line's pirate, its sensors module, whether it has been given
    // them and its pilot, and the robbery's watch.
    GameObjectHandle pirate, pirateSensors;
    bool pirateFitted = false;
    std::unique_ptr<PiracyWatch> piracy;
    if (pirateLine != nullptr) piracy = std::make_unique<PiracyWatch>();
    // A carrier line's group, its members' sensors modules and its watch.
    GameObjectHandle carrierGroup;
    std::deque<GameObjectHandle> carrierSensors;
    std::unique_ptr<CarrierWatch> carrier;
    // The formation line's leader and the ship's offset from it in its
    // axes.
    GameObjectHandle leader;
    oVector4 formationOffset = oVector4::Zero();
    // A wing line's second AI ship.
    GameObjectHandle wing;
    // The crowd's ships, its rocks and the rocks' objects.
    std::vector<GameObjectHandle> crowd, crowdSensors;
    std::vector<std::unique_ptr<CrowdRock>> rocks;
    ObjectPrototype rockPrototype("FlightTestRock");
    // A cruise line's destination (frame and place), once one is given.
    std::optional<BodyFrameLocation> cruiseTo;
    // The radar flight's contacts.
    std::vector<GameObjectHandle> contacts;
    bool interdictionBegun = false;
    bool targetingPressed = false;  // a targeting request is held for this frame
    CapShipWatch capShip([&recorder](const std::string& what) { recorder.Note(what); });
    const ObjectPrototype* capPrototype = resources.Source()->FindPrototype(oStringA("StandInCapitalShip"));
    // The jump: its request activity until it has placed the arrival or the
    // flow holds a disconnect, and the tunnel's scenery meanwhile.
    IPlayerCharacter* character = jumps && ok ? pilot.GetInterface<IPlayerCharacter>() : nullptr;
    DoHyperspaceActivity* jump = nullptr;
    ManageHyperspaceEffects* scenery = nullptr;
    bool jumpPending = false;
    bool introPending = !introForm.empty();
    int32_t formDriveState = -1;
    double formLiveAt = 0.0;
    bool burstNoted = false;
    std::string plottedName;
    double plottedLightYears = 0.0;
    bool departureNoted = false;
    const auto* cruisePhysics =
        ok && arrives ? ComponentOf<ShipCruisePhysicsComponent>(GameObject::FromHandle(ship)) : nullptr;
    const DefenceSystem* defenceSystem =
        ok && hits ? ComponentOf<DefenceSystem>(GameObject::FromHandle(ship)) : nullptr;
    int32_t markersSince = 0;
    uint32_t pilotBoosts = 0;
    // The script's malfunctions, made at its first "fault" line.
    std::unique_ptr<FlightFaults> faults;
    bool nearDeathNoted = false;
    bool destroyed = false;
    if (messages != nullptr) messages->AddListener(&recorder);
    if (ok && (control == nullptr || physics == nullptr || drive == nullptr ||
               (introForm.empty() && !arrives && physics->GetActiveBody() == nullptr))) {
      *error = "the ship has no control block, body or drive";
      ok = false;
    }
    if (ok && docking && shipDocking == nullptr) {
      *error = "the ship has no docking component";
      ok = false;
    }
    if (ok) {
      result->maxSpeed = drive->GetItemMaxSpeed().x();
      result->mass = mass != nullptr ? mass->GetMass(kMassEverything) : physics->GetMass();
      if (oPhysics::RigidBody* body = physics->GetActiveBody()) body->SetSleepAllowed(false);
      const oVector4 start = ShipTransform(*physics).translation;
      const BodyFrameLocation startPlace = shipLocation != nullptr ? shipLocation->GetLocation() : place.place;
      const uint32_t startFrame = frame;
      double end = options.seconds;
      for (const ScriptLine& line : options.script) {
        if (line.kind == ScriptLine::kEnd) end = line.at;
      }
      const uint32_t frames = static_cast<uint32_t>(std::lround(end * 60.0));
      size_t next = 0;
      auto sample = [&](double t) {
        FlightSample s;
        s.t = t;
        const oMatrix44 transform = ShipTransform(*physics);
        const oVector4 moved = transform.translation - start;
        s.position[0] = moved.x();
        s.position[1] = moved.y();
        s.position[2] = moved.z();
        oVector4 v;
        physics->GetLinearVelocity(&v);
        s.velocity[0] = v.x();
        s.velocity[1] = v.y();
        s.velocity[2] = v.z();
        s.speed =
            std::sqrt(s.velocity[0] * s.velocity[0] + s.velocity[1] * s.velocity[1] + s.velocity[2] * s.velocity[2]);
        for (int i = 0; i < 3; ++i) {
          s.forward[i] = i == 0 ? transform.rows[2].x() : (i == 1 ? transform.rows[2].y() : transform.rows[2].z());
          s.up[i] = i == 0 ? transform.rows[1].x() : (i == 1 ? transform.rows[1].y() : transform.rows[1].z());
        }
        oVector4 w;
        physics->GetAngularVelocity(&w);
        for (int axis = 0; axis < 3; ++axis) {
          const oVector4 row = transform.rows[axis];
          const float along = w.x() * row.x() + w.y() * row.y() + w.z() * row.z();
          s.turnRates[axis] = along * kDegreesPerRadian;  // pitch (x), yaw (y), roll (z)
        }
        s.assist = drive->GetAssistFactor().x();
        s.boostState = drive->GetBoostState();
        s.effort = drive->GetThrustEffort();
        s.g = gComponent != nullptr ? gComponent->CurrentG() : 0.0f;
        s.ofMaxSpeed = ofMaxSpeed != nullptr ? *ofMaxSpeed : 0.0f;
        s.gWarning = gForce != nullptr ? gForce->GetWarningLevel() : 0;
        if (hyperdrive != nullptr) {
          s.driveState = hyperdrive->ShownState();
          s.jumpKind = hyperdrive->GetJumpKind();
          s.charge = hyperdrive->GetChargeFraction();
        }
        if (cruise != nullptr && cruise->IsSupercruising()) {
          s.cruiseState = cruise->IsExiting() ? 2 : 1;
          if (const DropConditions* drop = cruise->GetDropConditions()) {
            s.targetDistance = drop->targetDistance;
            s.inDropRange = drop->inDropRange;
            s.slowEnough = drop->slowEnough;
            s.aligned = drop->aligned;
          }
          s.speedC = s.speed / kLightSpeed;
          s.topSpeedC = cruise->GetTopSpeed() / kLightSpeed;
          if (cruiseComponent != nullptr) {
            s.slowdown = cruiseComponent->Slowdown().slowdown;
            const char* name = cruiseComponent->Slowdown().name.Text();
            s.dominantBody = name != nullptr ? name : "";
          }
          if (warnings != nullptr) {
            s.obstruction = warnings->GetObstructionState();
            s.proximity = warnings->GetProximityState();
          }
          if (interdiction != nullptr) {
            s.interdicted = interdiction->IsInterdictionActive() ? 1 : 0;
            s.tug = interdiction->GetNormalisedDifference();
          }
        }
        if (const IStarProximity* star = ship.GetInterface<IStarProximity>()) {
          s.star = true;
          s.starRatio = star->GetSurfaceDistanceRatio();
          if (const ShipHeatState* heat = ship.GetInterface<ShipHeatState>()) s.heat = heat->GetHeatLevel();
          if (const IDefenceSystem* defence = ship.GetInterface<IDefenceSystem>())
            s.wear = defence->GetWearTotalFraction();
          if (const IFuelTank* tank = MainTank(ship)) s.fuel = tank->GetLevel() * tank->GetCapacity();
          if (const IFuelScoop* scoop = ship.GetInterface<IFuelScoop>()) s.scooping = scoop->IsScooping() ? 1 : 0;
        }
        if (defenceSystem != nullptr) {
          s.defence = true;
          s.hull = defenceSystem->GetHealth();
          float hullPoints = 0.0f;
          defenceSystem->GetLevels(&s.shieldLevel, &hullPoints);
          s.wearTotal = defenceSystem->GetWearTotalFraction();
          for (int kind = 0; kind < 3; ++kind) s.wearKinds[kind] = defenceSystem->GetWearKind(kind);
          const DefenceSystem::DamageValues& values = defenceSystem->Values();
          if (values.damage != nullptr) {
            s.sinceImpact = *values.sinceImpact;
            s.impactActive = *values.impactActive ? 1 : 0;
            s.sinceShieldImpact = *values.sinceShieldImpact;
            s.shieldImpactActive = *values.shieldImpactActive ? 1 : 0;
            s.damage = *values.damage;
            s.shieldDamageThisFrame = *values.shieldDamageThisFrame;
            s.averageShieldDamage = *values.averageShieldDamage;
            s.highestShieldDamage = *values.highestShieldDamage;
          }
          s.rumble = defenceSystem->Rumble();
          markersSince += static_cast<int32_t>(defenceSystem->HitMarkersEnd() - defenceSystem->HitMarkersBegin());
          s.markers = markersSince;
        }
        if (const IUnitController* unit = ai ? ship.GetInterface<IUnitController>() : nullptr) {
          s.unitState = unit->GetState();
          const Duty* running = unit->GetActiveMotivation();
          s.duty = running != nullptr ? running->Name().Text() : "";
          if (const auto* controller = ComponentOf<UnitController>(GameObject::FromHandle(ship))) {
            const oArray<DutyChoice::Score>& scores = controller->LastScores();
            for (uint32_t i = 0; i < scores.Count(); ++i) {
              char score[96];
              std::snprintf(score, sizeof score, "%s\"%s\" %.3f", i == 0 ? "" : ", ", scores[i].duty->Name().Text(),
                            static_cast<double>(scores[i].score));
              s.scores += score;
            }
          }
          for (int i = 0; i < 6; ++i) s.demands[i] = control->controls[i].x();
        }
        const float positions[3] = {static_cast<float>(s.position[0]), static_cast<float>(s.position[1]),
                                    static_cast<float>(s.position[2])};
        if (!Finite(positions, 3) || !Finite(s.velocity, 3) || !Finite(s.turnRates, 3) || !Finite(s.forward, 3) ||
            !std::isfinite(s.assist) || !std::isfinite(s.effort) || !std::isfinite(s.g)) {
          result->nonFinite = true;
        }
        return s;
      };
      result->samples.push_back(sample(0.0));
      // The crowd: ships on a grid ahead, then rocks among them.
      if (ok && (options.crowdShips > 0 || options.crowdRocks > 0)) {
        for (int32_t i = 0; i < options.crowdShips; ++i) {
          BodyFrameLocation at = place.place;
          at.position[0] += 200.0 * static_cast<double>(i % 10 - 5);
          at.position[2] += 200.0 * static_cast<double>(1 + i / 10);
          // With a signature where the flight has sensors, so that the
          // crowd's sensors see each other.
          const ObjectPrototype& kind = radar != nullptr ? radar->ContactPrototype(*crowdPrototype) : *crowdPrototype;
          const GameObjectHandle made = factory.CreateFromPrototype(kind, true, location);
          if (auto* placed = ComponentOf<BodyLocationComponent>(GameObject::FromHandle(made))) {
            placed->SetLocationFrom(GameObjectHandle(), at);
          }
          if (GameObject* object = GameObject::FromHandle(made)) object->GoLive();
          crowd.push_back(made);
        }
        IPhysicsSystem* world = location.GetInterface<IPhysicsSystem>();
        const oVector4 centre = ShipTransform(*physics).translation;
        for (int32_t i = 0; i < options.crowdRocks && world != nullptr; ++i) {
          const GameObjectHandle object = factory.CreateFromPrototype(rockPrototype, true, location);
          if (GameObject* made = GameObject::FromHandle(object)) made->GoLive();
          // Between the rows, above and below the ships' plane.
          const float x = 100.0f + 200.0f * static_cast<float>(i % 10 - 5);
          const float y = (i % 2 == 0 ? 1.0f : -1.0f) * (60.0f + 10.0f * static_cast<float>(i % 7));
          const float z = 100.0f + 100.0f * static_cast<float>(i / 10);
          rocks.push_back(std::make_unique<CrowdRock>(object, 20.0f + static_cast<float>(i % 5) * 5.0f,
                                                      centre + oVector4(x, y, z, 0.0f)));
          oPhysics::Body* bodies[] = {rocks.back()->body};
          world->QueueAddBodies(bodies, 1);
        }
      }
      bool crowdGiven = crowd.empty();
      // An ambient flight: what the live ship's spawner decided, and from
      // now on what the factory makes.
      const AIAmbientSpawner* ambientSpawner =
          ambientLine != nullptr ? ComponentOf<AIAmbientSpawner>(GameObject::FromHandle(ship)) : nullptr;
      if (ambientLine != nullptr) {
        char at[48];
        std::snprintf(at, sizeof at, "ambient %.3f ", 0.0);
        if (ambientSpawner == nullptr) {
          result->ambient.push_back(std::string(at) + "no spawner");
        } else {
          std::string list;
          const oArray<oStringA>& kinds = ambientSpawner->Logic().SpawnList();
          for (uint32_t i = 0; i < kinds.Count(); ++i) list += (i != 0 ? ", " : "") + std::string(kinds[i].Text());
          result->ambient.push_back(std::string(at) + "activated slots " +
                                    std::to_string(ambientSpawner->Logic().SlotCount()) + " list [" + list + "]");
        }
        ambientSpawns.watching = true;
      }
      // A traffic flight: the player's ship is the pilot's, and the
      // location's traffic keeper is made at its place.
      if (trafficLine != nullptr) {
        players.pilot = pilot;
        players.ship = ship;
        if (IPlayerCharacter* flyer = pilot.GetInterfacePlain<IPlayerCharacter>()) flyer->SetCurrentShip(ship);
        const ObjectPrototype* keeper = resources.Source()->FindPrototype(oStringA(trafficLine->body.c_str()));
        if (keeper == nullptr) {
          *error = "no traffic keeper \"" + trafficLine->body + "\" in the traffic set";
          ok = false;
        } else {
          MakeTrafficKeeper(factory, *keeper, location, location, place.place);
          ambientSpawns.trafficShips = true;
          ambientSpawns.flown = ship;
          trafficWatch.Start(&result->ambient);
        }
      }
      // A robbery's flown ship is a cargo hauler's, its pilot in the
      // "Cargo Hauler" state.
      if (ok && pirateLine != nullptr) {
        PilotSpawnInfo hauler;
        hauler.role = "Cargo Hauler";
        hauler.skillBase = 0.3f;
        hauler.skillSpread = 0.5f;
        hauler.temperamentSpread = 1.0f;
        CreatePilotForShip(GameObject::FromHandle(location), ship, hauler);
        piracy->Watch(ship, GameObjectHandle());
      }
      std::string lastDuty = result->samples.back().duty;
      const TacticData* lastTactic = nullptr;
      float lastManoeuvreTimer = 0.0f;
      std::string lastUnitState = result->samples.back().unitState;
      // An AI ship's weapon triggers as last seen, by mount index.
      std::vector<bool> lastTriggers;
      // The opponent's weapon triggers, running duty and unit state as last
      // seen.
      std::vector<bool> opponentTriggers;
      std::string opponentDuty;
      std::string opponentState;
      bool opponentSeen = false;
      // The hulls of an attack's two ships as last seen (-1: none yet).
      float lastHulls[2] = {-1.0f, -1.0f};
      // Each side's destruction and the end of its object, once noted.
      bool fightDestroyed[2] = {false, false};
      bool fightGone[2] = {false, false};
      // A jump still waiting for the web API when the script ends keeps
      // the flight going (the deadline only guards a hang).
      const auto jumpDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      for (uint32_t f = 1; ok && (f <= frames || jumpPending); ++f) {
        if (f > frames) {
          if (std::chrono::steady_clock::now() > jumpDeadline) {
            *error = "the jump was neither placed nor refused";
            ok = false;
            break;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double t = static_cast<double>(f - 1) / 60.0;
        gJumpClock = t;
        bool boost = false;
        // The head turns only in the frame of a "head" line.
        headlook.angularTravel = 0.0f;
        for (; next < options.script.size() && options.script[next].at <= t + 1e-9; ++next) {
          const ScriptLine& line = options.script[next];
          switch (line.kind) {
            case ScriptLine::kPress:
              input.Hold(line.body, line.value != 0.0f);
              break;
            case ScriptLine::kAxis:
              input.SetValue(line.body, line.value);
              break;
            case ScriptLine::kFault:
              if (faults == nullptr) faults = std::make_unique<FlightFaults>(ship);
              flows.now = t;
              recorder.Note(faults->Start(line.body, line.points, static_cast<uint32_t>(line.channel)));
              break;
            case ScriptLine::kSensors:
              flows.now = t;
              if (hyper != nullptr) recorder.Note(hyper->Sensors(line.value != 0.0f));
              break;
            case ScriptLine::kRefuel:
              flows.now = t;
              if (fuel != nullptr) {
                recorder.Note(line.value < 0.0f
                                  ? fuel->Offer()
                                  : fuel->Pick(line.value != 0.0f ? FlightFuel::kAccept : FlightFuel::kDecline));
              }
              break;
            case ScriptLine::kRepair:
              flows.now = t;
              recorder.Note(faults != nullptr ? faults->Repair(line.body) : "repair " + line.body + ": no such fault");
              break;
            case ScriptLine::kHead: {
              const float pitch = static_cast<float>(line.distance);
              headlook.angularTravel = std::hypot(line.value - headlook.lastYaw, pitch - headlook.lastPitch);
              headlook.lastYaw = line.value;
              headlook.lastPitch = pitch;
              break;
            }
            case ScriptLine::kDemand:
              control->controls[line.channel] = oVector4::Splat(line.value);
              break;
            case ScriptLine::kAssist:
              control->flightAssistOff = line.value == 0.0f;
              break;
            case ScriptLine::kBoost:
              boost = true;
              break;
            case ScriptLine::kSupercruise:
              control->supercruiseRequested = true;
              break;
            case ScriptLine::kDisturb:
              if (disturbance != nullptr) disturbance->SetHeldLevel(line.value);
              break;
            case ScriptLine::kScreens:
              if (hud != nullptr) hud->TriggerScreens(static_cast<int32_t>(line.value));
              break;
            case ScriptLine::kDrop:
              control->exitRequest = true;
              break;
            case ScriptLine::kSelect: {
              const SystemBody* body = FindBodyNamed(*system, line.body);
              const LocationRecord* record =
                  body != nullptr && locations != nullptr ? locations->FindByBody(body) : nullptr;
              if (record != nullptr) locations->SelectLocation(record->id);
              flows.now = t;
              recorder.Note("select \"" + line.body + "\" " +
                            (record != nullptr ? "record " + std::to_string(record->id) : "no record"));
              break;
            }
            case ScriptLine::kCapShip: {
              // Ahead of the ship: the start place moved along its axis.
              BodyFrameLocation ahead = place.place;
              ahead.position[2] += line.distance;
              flows.now = t;
              if (!capShip.ship.IsSet() && capPrototype != nullptr) {
                capShip.ship = factory.CreateFromPrototype(*capPrototype, true, location);
                if (auto* at = ComponentOf<BodyLocationComponent>(GameObject::FromHandle(capShip.ship))) {
                  at->SetLocationFrom(GameObjectHandle(), ahead);
                }
                if (GameObject* object = GameObject::FromHandle(capShip.ship)) object->GoLive();
                capShip.nearby = ship;
                capShip.physics = location.GetInterface<IPhysicsSystem>();
                capShip.KeepApartIn(&hubE);
              }
              recorder.Note(capShip.ship.IsSet() ? "capital ship made" : "no capital ship");
              break;
            }
            case ScriptLine::kContact: {
              BodyFrameLocation at = place.place;
              for (int i = 0; i < 3; ++i) at.position[i] += line.points[i];
              contacts.push_back(factory.CreateFromPrototype(radar->ContactPrototype(*shipPrototype), true, location));
              if (auto* placed = ComponentOf<BodyLocationComponent>(GameObject::FromHandle(contacts.back()))) {
                placed->SetLocationFrom(GameObjectHandle(), at);
              }
              if (GameObject* object = GameObject::FromHandle(contacts.back())) object->GoLive();
              break;
            }
            case ScriptLine::kCanister: {
              // A canister of one unit, adrift where the line puts it.
              const ObjectPrototype* canisterPrototype =
                  resources.Source()->FindPrototype(oStringA(kScoopCanisterPrototype));
              if (canisterPrototype == nullptr) {
                recorder.Note(std::string("no canister: the travel set has no \"") + kScoopCanisterPrototype + "\"");
                break;
              }
              BodyFrameLocation at = place.place;
              for (int i = 0; i < 3; ++i) at.position[i] += line.points[i];
              contacts.push_back(factory.CreateFromPrototype(*canisterPrototype, true, location));
              GameObject* made = GameObject::FromHandle(contacts.back());
              if (auto* placed = ComponentOf<BodyLocationComponent>(made))
                placed->SetLocationFrom(GameObjectHandle(), at);
              if (auto* canister = ComponentOf<CargoCanister>(made)) {
                // A unit the pilot's ship threw out: the pilot's, as the
                // hold's own units are.
                CargoEntry unit;
                if (oNetObjectContext* ids = made->GetContext()) {
                  unit.line.unitId = ids->GetIdProvider().NextLocalId();
                }
                unit.line.commodityName = oStringA(line.body.c_str());
                unit.line.itemName = oStringA(line.body.c_str());
                unit.line.ownerId = ShipControlRef::GetCommanderId(control);
                if (control != nullptr) unit.ownerObject = control->pilot;
                canister->SetCargoUnit(unit);
              }
              if (made != nullptr) made->GoLive();
              recorder.Note("canister " + line.body);
              break;
            }
            case ScriptLine::kExternal:
              if (hud != nullptr) hud->ExternalPanelTab(static_cast<int32_t>(line.value));
              break;
            case ScriptLine::kCargoScoop:
              control->cargoScoopLowered = line.value != 0.0f;
              break;
            case ScriptLine::kTarget: {
              // The pilot's choice, as the targeting takes it.
              const size_t n = static_cast<size_t>(line.channel);
              const GameObjectHandle chosen = n >= 1 && n <= contacts.size() ? contacts[n - 1] : GameObjectHandle();
              ITargeting* targeting = ship.GetInterface<ITargeting>();
              if (targeting != nullptr) targeting->SetTarget(chosen);
              flows.now = t;
              recorder.Note(targeting == nullptr ? std::string("target: no targeting")
                            : chosen.IsSet()     ? "target contact " + std::to_string(n)
                                                 : std::string("target none"));
              break;
            }
            case ScriptLine::kTargeting: {
              // One press, taken by the targeting's pass in the next frame.
              if (control != nullptr) control->targetRequests[line.channel] = true;
              targetingPressed = control != nullptr;
              flows.now = t;
              std::string name = kTargetingRequests[line.channel];
              std::replace(name.begin(), name.end(), '-', ' ');
              recorder.Note("targeting " + name);
              break;
            }
            case ScriptLine::kBounty: {
              // A bounty in the system's jurisdiction.
              const size_t n = static_cast<size_t>(line.channel);
              auto* law = n >= 1 && n <= contacts.size() ? contacts[n - 1].GetInterface<ICrimeAndLaw>() : nullptr;
              if (law != nullptr) {
                law->AddBountyForFaction(ambientSystem.GetJurisdictionFactionId(),
                                         static_cast<uint32_t>(line.distance));
              }
              flows.now = t;
              char amount[32];
              std::snprintf(amount, sizeof amount, "%.0f", line.distance);
              recorder.Note("contact " + std::to_string(n) +
                            (law != nullptr ? std::string(" bounty ") + amount : std::string(": no criminal record")));
              break;
            }
            case ScriptLine::kHostile: {
              const size_t n = static_cast<size_t>(line.channel);
              const bool atWar = n >= 1 && n <= contacts.size() && FlightRadar::SetAtWar(contacts[n - 1]);
              flows.now = t;
              recorder.Note("contact " + std::to_string(n) + (atWar ? " at war" : ": no such contact"));
              break;
            }
            case ScriptLine::kGone: {
              // The contact leaves the location; its handle stays listed,
              // so later lines still number the contacts as before.
              const size_t n = static_cast<size_t>(line.channel);
              const bool known = n >= 1 && n <= contacts.size() && GameObject::FromHandle(contacts[n - 1]) != nullptr;
              if (known) contacts[n - 1].KillObject(0);
              flows.now = t;
              recorder.Note("contact " + std::to_string(n) + (known ? " gone" : ": no such contact"));
              break;
            }
            case ScriptLine::kName:
            case ScriptLine::kArmed: {
              const size_t n = static_cast<size_t>(line.channel);
              GameObject* contact = n >= 1 && n <= contacts.size() ? GameObject::FromHandle(contacts[n - 1]) : nullptr;
              auto* contactControl =
                  contact != nullptr
                      ? static_cast<IShipControl*>(contact->LookupInterface(InterfaceIdFor<IShipControl>()))
                      : nullptr;
              if (line.kind == ScriptLine::kName) {
                if (contactControl != nullptr) contactControl->SetName(oStringA(line.body.c_str()));
                flows.now = t;
                recorder.Note("contact " + std::to_string(n) +
                              (contactControl != nullptr ? " named \"" + line.body + "\"" : ": no control block"));
                break;
              }
              if (contactControl != nullptr) contactControl->hardpointsDeployed = line.value != 0.0f;
              flows.now = t;
              recorder.Note("contact " + std::to_string(n) +
                            (contactControl == nullptr ? ": no control block"
                             : line.value != 0.0f      ? " hardpoints deployed"
                                                       : " hardpoints retracted"));
              break;
            }
            case ScriptLine::kRange:
              (line.value != 0.0f ? control->rangeUpRequest : control->rangeDownRequest) = true;
              break;
            case ScriptLine::kTab:
              if (hud != nullptr) hud->PanelEvent("InternalOnPanel", static_cast<int32_t>(line.value));
              break;
            case ScriptLine::kChoose:
              if (hud != nullptr) hud->PanelEvent("ComboOptionSelected", static_cast<int32_t>(line.value));
              break;
            case ScriptLine::kPage:
              if (hud != nullptr) hud->PanelEvent("ChangeStatusPanel", static_cast<int32_t>(line.value));
              break;
            case ScriptLine::kGroup:
              if (hud != nullptr) {
                hud->PanelEvent("ModuleGroupSelected", line.channel, static_cast<int32_t>(line.value));
              }
              break;
            case ScriptLine::kSlider:
              if (hud != nullptr) hud->PanelSlider(line.channel, line.value != 0.0f);
              break;
            case ScriptLine::kBrightness:
              if (IPlayerOptions* commander = location.GetInterface<IPlayerOptions>()) {
                commander->SetDashboardBrightness(line.value);
              }
              break;
            case ScriptLine::kWeaponMode: {
              const IModuleProvider* rack = ship.GetInterface<IModuleProvider>();
              const GameObjectHandle module =
                  rack != nullptr ? rack->ModuleInSlot(static_cast<uint32_t>(line.channel)) : GameObjectHandle();
              const IHardpoint* hardpoint = module.IsLive() ? module.GetInterfacePlain<IHardpoint>() : nullptr;
              IWeaponControl* weapon = hardpoint != nullptr ? hardpoint->GetWeapon() : nullptr;
              if (weapon != nullptr) {
                weapon->SetWeaponMode(static_cast<int32_t>(line.value));
              } else {
                *log += "flighttest: slot " + std::to_string(line.channel) + " holds no weapon\n";
              }
              break;
            }
            case ScriptLine::kHit: {
              // Straight onto the ship's defence system: from ahead along
              // +z, from behind along -z.
              flows.now = t;
              DamageInfo dose;
              dose.amounts[line.channel] = line.value;
              dose.isDirect = line.bypass;
              const oVector4 direction(0.0f, 0.0f, line.body == "front" ? 1.0f : -1.0f, 0.0f);
              IDamageable* receiver = ship.GetInterface<IDamageable>();
              const IHullIntegrity* hull = ship.GetInterface<IHullIntegrity>();
              std::string text = "hit " + std::string(kHitKindNames[line.channel]) + " " + FormatNumber(line.value) +
                                 " " + line.body + (line.bypass ? " bypass" : "");
              if (receiver == nullptr || hull == nullptr) {
                recorder.Note(text + ": no defence system");
                break;
              }
              const float before = hull->GetIntegrity();
              // A shielded ship's hit line also shows the level of the shield
              // on the hit's side as the hit leaves it.
              const IShipShield* shield = nullptr;
              if (defenceSystem != nullptr && defenceSystem->HasShields()) {
                const GameObjectHandle side =
                    defenceSystem->GetShield(direction.z() > 0.0f ? DefenceSystem::kFront : DefenceSystem::kRear);
                shield = side.IsLive() ? side.GetInterfacePlain<IShipShield>() : nullptr;
              }
              const float shieldBefore = shield != nullptr ? shield->GetLevel() : 0.0f;
              HitRecord record;
              receiver->ApplyDoseAt(oVector4::Zero(), direction, oVector4::Zero(), dose, oSymbolTable::kInvalidSymbol,
                                    record);
              char health[96];
              std::snprintf(health, sizeof health, ": hull %.4f -> %.4f", before, hull->GetIntegrity());
              std::string noted = text + health;
              if (shield != nullptr) {
                std::snprintf(health, sizeof health, " shield %.4f -> %.4f%s", shieldBefore, shield->GetLevel(),
                              shield->IsBroken() ? " broken" : "");
                noted += health;
              }
              recorder.Note(noted);
              if (defenceSystem != nullptr && defenceSystem->NearDeathSent() && !nearDeathNoted) {
                recorder.Note("near death");
                nearDeathNoted = true;
              }
              if (defenceSystem != nullptr && defenceSystem->IsDestroyed() && !destroyed) {
                recorder.Note("destroyed");
                destroyed = true;
              }
              break;
            }
            case ScriptLine::kObjective: {
              flows.now = t;
              RoutNotifier* rout = capShip.ship.IsLive() ? capShip.ship.GetInterface<RoutNotifier>() : nullptr;
              if (rout != nullptr) rout->ObjectiveDestroyed();
              recorder.Note(rout != nullptr ? "capital ship objective destroyed" : "no capital ship objective");
              break;
            }
            case ScriptLine::kInterdict: {
              // Behind the ship: the start place moved back along its axis.
              BodyFrameLocation behind = place.place;
              behind.position[2] -= line.distance;
              flows.now = t;
              if (!interdictor.IsSet()) {
                interdictor = factory.CreateFromPrototype(*shipPrototype, true, location);
                if (auto* at = ComponentOf<BodyLocationComponent>(GameObject::FromHandle(interdictor))) {
                  at->SetLocationFrom(GameObjectHandle(), behind);
                }
                if (GameObject* object = GameObject::FromHandle(interdictor)) object->GoLive();
              }
              recorder.Note(interdictor.IsSet() ? "interdictor made" : "no interdictor");
              break;
            }
            case ScriptLine::kJump: {
              flows.now = t;
              if (jump != nullptr || character == nullptr) {
                recorder.Note("jump \"" + line.body + "\" not made");
                break;
              }
              BodyReference destination;
              destination.address = address.Value();
              destination.frame = oMatrix44d::Identity();
              character->SetJumpDestination(destination);
              Activity* made = FindActivityFactory(DoHyperspaceActivity::kFactoryKey)->Create(&host, nullptr, 0);
              jump = static_cast<DoHyperspaceActivity*>(made);
              jump->StartAll();
              jumpPending = true;
              recorder.Note("jump \"" + line.body + "\" " + (jump->RequestSent() ? "sent" : "not sent"));
              if (hyper != nullptr) recorder.Note(hyper->Enter(location));
              std::string why;
              Activity* tunnel = MakeTunnelScenery(resources.Machines(), resources.Node(), &host, &why);
              ReadinessReporter reporter(true);
              if (tunnel != nullptr && std::strcmp(tunnel->TypeName(), "ManageHyperspaceEffects") == 0 &&
                  tunnel->IsReadyToStart(reporter)) {
                scenery = static_cast<ManageHyperspaceEffects*>(tunnel);
                scenery->StartAll();
                recorder.Note("tunnel in");
              } else {
                if (tunnel != nullptr) tunnel->Destroy();
                recorder.Note("no tunnel: " + (why.empty() ? std::string(reporter.Text().Text()) : why));
              }
              break;
            }
            case ScriptLine::kDock:
            case ScriptLine::kLaunch: {
              // An AI ship docks and launches by its duties; the pilot of a
              // ship with a docking computer asks as any pilot does.
              ITacticSets* tactics = ai && !computerFlown ? ship.GetInterface<ITacticSets>() : nullptr;
              if (tactics == nullptr && line.kind == ScriptLine::kLaunch) {
                *error = "a launch needs an AI ship (its tactic sets)";
                ok = false;
              } else if (tactics == nullptr) {
                control->dockingRequest = true;
                if (line.value != 0.0f) {
                  // The second ship is no one's: with the AI set it docks
                  // by its own docking duty, which asks at once.
                  IShipControl* second = secondShip.GetInterface<IShipControl>();
                  ITacticSets* secondTactics = ai ? secondShip.GetInterface<ITacticSets>() : nullptr;
                  if (second == nullptr) {
                    *error = "a second ship's docking needs a station of the station set";
                    ok = false;
                  } else if (secondTactics != nullptr) {
                    secondTactics->SetDockingParameters(1.0f, secondShip, station, 0, false);
                  } else {
                    second->dockingRequest = true;
                  }
                }
              } else if (!station.IsSet()) {
                *error = "an AI ship's dock and launch need a station line";
                ok = false;
              } else if (line.kind == ScriptLine::kDock) {
                tactics->SetDockingParameters(1.0f, ship, station, 0, false);
                ITacticSets* secondTactics = line.value != 0.0f ? secondShip.GetInterface<ITacticSets>() : nullptr;
                if (secondTactics != nullptr) secondTactics->SetDockingParameters(1.0f, secondShip, station, 0, false);
              } else {
                tactics->ClearDockingParameters(ship);
                tactics->SetLaunchParameters(1.0f, ship, station, 0, false);
              }
              break;
            }
            case ScriptLine::kGear:
              control->landingGearDown = line.value != 0.0f;
              break;
            case ScriptLine::kWelcome:
              if (shipDocking != nullptr) shipDocking->RequestWelcome(line.value != 0.0f);
              break;
            case ScriptLine::kHangar:
              control->servicesRequest = static_cast<uint8_t>(line.value);
              break;
            case ScriptLine::kScoop:
              FlightTestModulePower::enabled = line.value != 0.0f;
              break;
            case ScriptLine::kFuel:
              if (IFuelTank* tank = MainTank(ship)) tank->SetLevelRaw(line.value);
              break;
            case ScriptLine::kHyperspace:
              control->hyperspaceRequested = true;
              break;
            case ScriptLine::kHardpoints:
              control->hardpointsDeployed = line.value != 0.0f;
              break;
            case ScriptLine::kFire:
              control->firePrimary = line.value != 0.0f;
              break;
            case ScriptLine::kFireGroup:
              (line.value != 0.0f ? control->fireGroupNext : control->fireGroupPrevious) = true;
              break;
            case ScriptLine::kLoad: {
              ICargoContainer* hold = ship.GetInterface<ICargoContainer>();
              const ItemHandle item = resources.Items()->FindItem(line.body.c_str());
              CargoReservation none;
              const uint32_t added = hold != nullptr && !item.IsEmpty()
                                         ? hold->AddUnits(item, static_cast<uint32_t>(line.value), 0, false, none)
                                         : 0u;
              if (added == 0) *log += "flighttest: no units of \"" + line.body + "\" went into the hold\n";
              break;
            }
            case ScriptLine::kPips:
              // Carried out by the power plant on its next frame, as the
              // pilot's controls would have asked.
              if (control->powerCommands.Count() < IShipControl::kMaxPowerCommands) {
                control->powerCommands.Append(IShipControl::PowerCommand{line.channel < 0 ? 0 : 2, line.channel});
              }
              break;
            case ScriptLine::kDrive:
              FlightTestModulePower::driveEnabled = line.value != 0.0f;
              break;
            case ScriptLine::kLifeSupport:
              FlightTestModulePower::lifeSupportEnabled = line.value != 0.0f;
              break;
            case ScriptLine::kPlot: {
              flows.now = t;
              if (line.body == "none") {
                navigation.Clear();
                plottedName.clear();
                recorder.Note("plot none");
                break;
              }
              const SystemAddress to = galaxy.stars->FindByName(line.body.c_str(), true);
              navigation.Select(to);
              plottedName = line.body;
              plottedLightYears = LightYearsBetween(system->Request(), access->GetSystem(to));
              char text[160];
              std::snprintf(text, sizeof text, "plot \"%s\", %.2f ly", line.body.c_str(), plottedLightYears);
              recorder.Note(text);
              break;
            }
            case ScriptLine::kPatrol:
            case ScriptLine::kRoute: {
              // Round an orbit, or along the points, about where the ship
              // (and its wing) is now, in the scene's axes.
              ITacticSets* tactics = ship.GetInterface<ITacticSets>();
              if (tactics == nullptr) {
                *error = "a patrol needs an AI ship (its tactic sets)";
                ok = false;
                break;
              }
              const float radius = static_cast<float>(line.distance);
              const float radii[2] = {radius, radius};
              std::vector<PatrolPoint> route;
              for (size_t i = 0; i + 2 < line.points.size(); i += 3) {
                PatrolPoint point;
                point.position = oVector4(static_cast<float>(line.points[i]), static_cast<float>(line.points[i + 1]),
                                          static_cast<float>(line.points[i + 2]), 1.0f);
                SetPointValues(&point, kRouteArrival, line.value);
                route.push_back(point);
              }
              for (const GameObjectHandle& who : {ship, wing}) {
                ITacticSets* theirs = who.IsLive() ? who.GetInterface<ITacticSets>() : nullptr;
                const IShipPhysics* where = who.IsLive() ? who.GetInterfacePlain<IShipPhysics>() : nullptr;
                if (theirs == nullptr || where == nullptr) continue;
                oMatrix44 frame0 = ParametersForDutiesForGroup_Formation::FormationIdentity();
                frame0.translation = ShipTransform(*where).translation;
                theirs->SetPatrolParameters(radii, oVector4::Zero(), 1.0f, who, GameObjectHandle(), frame0, 1.0f,
                                            route.data(), static_cast<uint32_t>(route.size()), 0.0f, false);
              }
              break;
            }
            case ScriptLine::kWing: {
              if (ship.GetInterface<ITacticSets>() == nullptr) {
                *error = "a wing needs an AI ship (its tactic sets)";
                ok = false;
                break;
              }
              if (wing.IsSet()) {
                recorder.Note("one wing only");
                break;
              }
              BodyFrameLocation at = place.place;
              for (int i = 0; i < 3; ++i) at.position[i] += line.points[i];
              wing = factory.CreateFromPrototype(*shipPrototype, true, location);
              if (auto* placed = ComponentOf<BodyLocationComponent>(GameObject::FromHandle(wing))) {
                placed->SetLocationFrom(GameObjectHandle(), at);
              }
              if (GameObject* object = GameObject::FromHandle(wing)) object->GoLive();
              flows.now = t;
              recorder.Note(wing.IsSet() ? "wing made" : "no wing");
              break;
            }
            case ScriptLine::kCruise: {
              ITacticSets* tactics = ship.GetInterface<ITacticSets>();
              if (tactics == nullptr || ship.GetInterface<ISupercruise>() == nullptr) {
                *error = "a cruise needs an AI ship in supercruise (its tactic sets and supercruise)";
                ok = false;
                break;
              }
              // In the frame of the place the ship started from.
              BodyFrameLocation to = place.place;
              for (int i = 0; i < 3; ++i) to.position[i] += line.points[i];
              double destination[4][4] = {{1.0, 0.0, 0.0, 0.0},
                                          {0.0, 1.0, 0.0, 0.0},
                                          {0.0, 0.0, 1.0, 0.0},
                                          {to.position[0], to.position[1], to.position[2], 1.0}};
              tactics->SetCruiseParameters(1.0f, ship, to.bodyAddress, destination, line.distance, GameObjectHandle(),
                                           false, false);
              cruiseTo = to;
              flows.now = t;
              recorder.Note("cruise given");
              break;
            }
            case ScriptLine::kFlee: {
              ITacticSets* tactics = ship.GetInterface<ITacticSets>();
              if (tactics == nullptr) {
                *error = "a flee needs an AI ship (its tactic sets)";
                ok = false;
                break;
              }
              const double length = std::sqrt(line.points[0] * line.points[0] + line.points[1] * line.points[1] +
                                              line.points[2] * line.points[2]);
              const float away[3] = {static_cast<float>(line.points[0] / length),
                                     static_cast<float>(line.points[1] / length),
                                     static_cast<float>(line.points[2] / length)};
              tactics->SetFleeParameters(1.0f, away, ship, false);
              break;
            }
            case ScriptLine::kFormation: {
              ITacticSets* tactics = ship.GetInterface<ITacticSets>();
              if (tactics == nullptr) {
                *error = "a formation needs an AI ship (its tactic sets)";
                ok = false;
                break;
              }
              if (!leader.IsSet()) {
                // Ahead, turned to face the ship: its axes are not the scene's.
                BodyFrameLocation at = place.place;
                at.position[2] += kLeaderAhead;
                FaceBack({0.0, 0.0, kLeaderAhead}, &at);
                leader = factory.CreateFromPrototype(*shipPrototype, true, location);
                if (auto* placed = ComponentOf<BodyLocationComponent>(GameObject::FromHandle(leader))) {
                  placed->SetLocationFrom(GameObjectHandle(), at);
                }
                if (GameObject* object = GameObject::FromHandle(leader)) object->GoLive();
              }
              formationOffset = oVector4(static_cast<float>(line.points[0]), static_cast<float>(line.points[1]),
                                         static_cast<float>(line.points[2]), 1.0f);
              // Rigidly in the leader's axes, at any speed.
              oMatrix44 offset = oMatrix44::Identity();
              offset.translation = formationOffset;
              tactics->SetFormationParameters(1.0f, 0.0f, -1.0f, ship, leader, offset, false, false, false);
              flows.now = t;
              recorder.Note(leader.IsSet() ? "leader made, formation given" : "no leader");
              break;
            }
            case ScriptLine::kAttack: {
              if (line.channel == 1) {
                ITacticSets* theirs = opponent.IsSet() ? opponent.GetInterface<ITacticSets>() : nullptr;
                if (theirs == nullptr) {
                  *error = "an attack back needs the opponent of an earlier attack line";
                  ok = false;
                  break;
                }
                // The opponent sees the ship through sensors of its own.
                if (radar == nullptr ||
                    !radar->FitSensors(factory, *resources.Items(), opponent, error, &opponentSensors)) {
                  ok = false;
                  break;
                }
                flows.now = t;
                theirs->SetAttackParameters(1.0f, opponent, ship, 0, false);
                recorder.Note("the opponent attacks back");
                break;
              }
              ITacticSets* tactics = ship.GetInterface<ITacticSets>();
              if (tactics == nullptr) {
                *error = "an attack needs an AI ship (its tactic sets)";
                ok = false;
                break;
              }
              flows.now = t;
              if (!opponent.IsSet()) {
                BodyFrameLocation at = place.place;
                for (int i = 0; i < 3; ++i) at.position[i] += line.points[i];
                if (line.value != 0.0f) FaceBack(line.points, &at);
                // With a signature, so that the ship's sensors see it.
                const ObjectPrototype& kind =
                    radar != nullptr ? radar->ContactPrototype(*shipPrototype) : *shipPrototype;
                opponent = factory.CreateFromPrototype(kind, true, location);
                if (auto* placed = ComponentOf<BodyLocationComponent>(GameObject::FromHandle(opponent))) {
                  placed->SetLocationFrom(GameObjectHandle(), at);
                }
                if (GameObject* object = GameObject::FromHandle(opponent)) object->GoLive();
              }
              if (!opponent.IsSet()) {
                recorder.Note("no opponent");
                break;
              }
              tactics->SetAttackParameters(1.0f, ship, opponent, 0, false);
              recorder.Note("opponent made, attack given");
              break;
            }
            case ScriptLine::kPirate: {
              // The pirate, made live here; its sensors and pilot follow
              // once it is live.
              const ObjectPrototype* raider = resources.Source()->FindPrototype(oStringA(kPiratePrototype));
              if (raider == nullptr || pirate.IsSet()) {
                recorder.Note(raider == nullptr
                                  ? std::string("no pirate: the traffic set has no \"") + kPiratePrototype + "\""
                                  : std::string("one pirate only"));
                break;
              }
              BodyFrameLocation at = place.place;
              for (int i = 0; i < 3; ++i) at.position[i] += line.points[i];
              FaceBack(line.points, &at);
              pirate = factory.CreateFromPrototype(*raider, true, location);
              if (auto* placed = ComponentOf<BodyLocationComponent>(GameObject::FromHandle(pirate))) {
                placed->SetLocationFrom(GameObjectHandle(), at);
              }
              if (GameObject* object = GameObject::FromHandle(pirate)) object->GoLive();
              recorder.Note("pirate made");
              break;
            }
            case ScriptLine::kCarrier: {
              // The group, made live here; its machine spawns its capital
              // ship and launches the fighters.
              const ObjectPrototype* group = resources.Source()->FindPrototype(oStringA(kCarrierPrototype));
              if (group == nullptr || carrierGroup.IsSet()) {
                recorder.Note(group == nullptr
                                  ? std::string("no carrier: the groups set has no \"") + kCarrierPrototype + "\""
                                  : std::string("one carrier only"));
                break;
              }
              // Placed in the location's scene, as the ambient groups are,
              // so that its members are placed in it too; turned to face
              // the ship.
              BodyFrameLocation at = place.place;
              for (int i = 0; i < 3; ++i) at.position[i] += line.points[i];
              FaceBack(line.points, &at);
              carrierGroup = factory.CreateFromPrototype(*group, true, location);
              if (auto* placed = ComponentOf<BodyLocationComponent>(GameObject::FromHandle(carrierGroup))) {
                placed->SetLocationFrom(location, at);
              }
              if (GameObject* object = GameObject::FromHandle(carrierGroup)) object->GoLive();
              FlightRadar::SetAtWar(ship);
              carrier = std::make_unique<CarrierWatch>(
                  carrierGroup, ship,
                  [&](const GameObjectHandle& member) {
                    carrierSensors.emplace_back();
                    return radar != nullptr &&
                           radar->FitSensors(factory, *resources.Items(), member, error, &carrierSensors.back());
                  },
                  [&](const GameObjectHandle& target) {
                    if (target == ship) return std::string("the ship");
                    for (size_t i = 0; i < contacts.size(); ++i) {
                      if (contacts[i] == target) return "contact " + std::to_string(i + 1);
                    }
                    return std::string("another ship");
                  });
              recorder.Note("carrier made");
              break;
            }
            case ScriptLine::kOffence: {
              // The ship's offence, reported by the first police ship of
              // the traffic when witnessed.
              char at[48];
              std::snprintf(at, sizeof at, "ambient %.3f offence ", t);
              std::string note =
                  at + std::to_string(line.channel) + " amount " + std::to_string(static_cast<int>(line.value));
              uint32_t number = 0;
              const GameObjectHandle reporter =
                  line.distance != 0.0 ? ambientSpawns.FirstLawEnforcer(&number) : GameObjectHandle();
              note += reporter.IsSet() ? " reported by ship " + std::to_string(number) : std::string(" unreported");
              IAIIntent* intent = ship.GetInterfacePlain<IAIIntent>();
              if (intent == nullptr) note += ": the ship has no intent";
              result->ambient.push_back(note);
              if (intent != nullptr) intent->ReportOffence(line.channel, reporter, line.value);
              break;
            }
            case ScriptLine::kNear:
            case ScriptLine::kToward:
            case ScriptLine::kStation:
            case ScriptLine::kStations:
            case ScriptLine::kIntro:
            case ScriptLine::kArrival:
            case ScriptLine::kAmbient:
            case ScriptLine::kTraffic:
            case ScriptLine::kEnd:
              break;
          }
        }
        control->boostInput = boost;
        input.Follow(control->controls);
        if (faults != nullptr) faults->Frame();
        const IFuelTank* tankBefore = driveJumps ? MainTank(ship) : nullptr;
        const float fuelBefore = tankBefore != nullptr ? tankBefore->GetFuel() : 0.0f;
        const float massBefore = driveJumps && mass != nullptr ? mass->GetMass(kMassEverything) : 0.0f;
        flows.now = t;
        dockingRecorder.now = static_cast<double>(f) / 60.0;
        // The interdictor's device starts the tug once it is live.
        if (!interdictionBegun && interdictor.IsLive() && interdiction != nullptr) {
          if (IInterdiction* hunter = interdictor.GetInterface<IInterdiction>()) {
            const oVector4 pull(0.0f, 0.0f, 5.0f, 0.0f);
            hunter->BeginInterdiction(pull, ship);
            interdiction->BeingInterdicted(pull, interdictor);
            recorder.Note("interdiction begins");
          }
          interdictionBegun = true;
        }
        runFrame();
        input.EndFrame();
        // The boosts the player's ship control let through.
        if (options.pilot && control->boostInput) ++pilotBoosts;
        // A range press lasts one frame, and so does a targeting press.
        control->rangeUpRequest = false;
        control->rangeDownRequest = false;
        if (targetingPressed) {
          for (bool& pressed : control->targetRequests) pressed = false;
          targetingPressed = false;
        }
        capShip.Follow();
        // The jump settles: the arrival placed near the destination's main
        // star, or refused (the flow noted the disconnect). The tunnel's
        // objects then finish their flight.
        if (jumpPending && (jump->IsPlaced() || flows.disconnected)) {
          jumpPending = false;
          if (jump->IsPlaced()) {
            BodyReference arrival;
            character->GetJumpDestination(&arrival);
            const SystemBody* star = FindBodyAt(*system, arrival.address);
            const double* at = arrival.frame.rows[3];
            char text[160];
            std::snprintf(text, sizeof text, "arrive %.0f m from \"%s\"",
                          std::sqrt(at[0] * at[0] + at[1] * at[1] + at[2] * at[2]),
                          star != nullptr && star->name.Text() != nullptr ? star->name.Text() : "?");
            recorder.Note(text);
          }
          if (scenery != nullptr) {
            recorder.Note("tunnel out, " + std::to_string(scenery->Objects().size()) + " objects");
            scenery->StopAll();
          }
          jump->StopAll();
        }
        // The cruise intro asked for: the ship goes on as its supercruise
        // form at its place, with its pilot and demands; the form's drive
        // plays the intro, each change of its shown state noted.
        if (introPending && flows.introAsked) {
          introPending = false;
          const ObjectPrototype* formPrototype = resources.Source()->FindPrototype(oStringA(introForm.c_str()));
          if (formPrototype == nullptr) {
            *error = "no \"" + introForm + "\" prototype for the supercruise form";
            ok = false;
            break;
          }
          const BodyFrameLocation at = shipLocation != nullptr ? shipLocation->GetLocation() : place.place;
          if (messages != nullptr) messages->RemoveListener(&recorder);
          const GameObjectHandle normal = ship;
          ship.KillObject(0);
          ship = factory.CreateFromPrototype(*formPrototype, true, location);
          GameObject* form = GameObject::FromHandle(ship);
          if (IShipControl* formControl = ship.GetInterfacePlain<IShipControl>()) {
            formControl->pilot = pilot;
            std::copy(control->controls, control->controls + 6, formControl->controls);
            formControl->flightAssistOff = control->flightAssistOff;
          }
          if (auto* formLocation = ComponentOf<BodyLocationComponent>(form)) {
            formLocation->SetLocationFrom(GameObjectHandle(), at);
          }
          if (form != nullptr) form->GoLive();
          const uint32_t from = frame;
          while (frame - from < kGoLiveFrames && !(ship.IsLive() && GameObject::FromHandle(normal) == nullptr)) {
            runFrame();
          }
          if (!ship.IsLive()) {
            *error = "the supercruise form did not go live: " + ReadinessOf(ship);
            ok = false;
            break;
          }
          control = ship.GetInterface<IShipControl>();
          physics = ship.GetInterface<IShipPhysics>();
          drive = ship.GetInterface<IDriveProperties>();
          disturbance = ship.GetInterface<IFlightDisturbance>();
          mass = ship.GetInterface<IShipMass>();
          gForce = ship.GetInterface<IGForce>();
          shipLocation = ship.GetInterface<ILocation>();
          form = GameObject::FromHandle(ship);
          hyperdrive = ComponentOf<ShipHyperdriveComponent>(form);
          params = ship.GetInterface<GenericParamTable>();
          ofMaxSpeed = params != nullptr ? params->GetOrInsertFloat("Prop_Of_MaxSpeed") : nullptr;
          gComponent = ComponentOf<GForceComponent>(form);
          cruise = ship.GetInterface<ISupercruise>();
          cruiseComponent = ComponentOf<SupercruiseComponent>(form);
          locations = ship.GetInterface<ISystemLocations>();
          warnings = ship.GetInterface<IProximityWarnings>();
          messages = ship.GetInterface<IShipMessages>();
          interdiction = ship.GetInterface<IInterdiction>();
          if (messages != nullptr) messages->AddListener(&recorder);
          if (control == nullptr || physics == nullptr || drive == nullptr) {
            *error = "the supercruise form has no control block, physics or drive";
            ok = false;
            break;
          }
          recorder.Note("form " + introForm + " live");
          formDriveState = -1;
          formLiveAt = t;
        }
        // A jump's departure: the fuel it took from the main tank, with the
        // ship's mass and the distance the drive's fuel rule reads.
        if (driveJumps && !departureNoted && hyperdrive != nullptr && hyperdrive->IsDeparting()) {
          departureNoted = true;
          const IFuelTank* tank = MainTank(ship);
          char text[200];
          std::snprintf(text, sizeof text, "depart for \"%s\", %.2f ly, mass %.3f t, fuel %.4f -> %.4f",
                        plottedName.c_str(), plottedLightYears, static_cast<double>(massBefore),
                        static_cast<double>(fuelBefore), tank != nullptr ? static_cast<double>(tank->GetFuel()) : 0.0);
          recorder.Note(text);
        }
        if (((!introForm.empty() && !introPending) || driveJumps) && hyperdrive != nullptr &&
            hyperdrive->ShownState() != formDriveState) {
          formDriveState = hyperdrive->ShownState();
          char since[32];
          std::snprintf(since, sizeof since, " at +%.3f s", t - formLiveAt);
          recorder.Note("drive state " + std::to_string(formDriveState) + " kind " +
                        std::to_string(hyperdrive->GetJumpKind()) + since);
        }
        // An arrival's entry burst: when it is over and how far it took the
        // ship from where it started.
        if (arrives && !burstNoted && cruisePhysics != nullptr && !cruisePhysics->EntryBurstActive()) {
          burstNoted = true;
          // In the body's frame: the scene's origin moves with the ship.
          const BodyFrameLocation here = shipLocation != nullptr ? shipLocation->GetLocation() : startPlace;
          double d2 = 0.0;
          for (int i = 0; i < 3; ++i)
            d2 += (here.position[i] - startPlace.position[i]) * (here.position[i] - startPlace.position[i]);
          char text[128];
          std::snprintf(text, sizeof text, "burst over at +%.3f s, %.0f m from the start",
                        static_cast<double>(cruisePhysics->EntryBurstTime()), std::sqrt(d2));
          recorder.Note(text);
        }
        // The docking: each change of its state, the approach's landing
        // speed and pad-space position once a second near the pad, and
        // those of the touchdown frame.
        if (const IShipDocking* second = secondShip.GetInterface<IShipDocking>()) {
          const int32_t state = second->GetDockingState();
          if (state != secondState) {
            char text[96];
            std::snprintf(text, sizeof text, "dock %.3f second state %d %s pad %d", static_cast<double>(f) / 60.0,
                          state, DockingStateName(state), static_cast<int>(second->GetAssignedPadIndex()));
            result->dock.push_back(text);
            secondState = state;
          }
          // Its place at the entrance: each change of its ticket or of its
          // clearance through the passage, with how far the bay is from it
          // (as the columns measure the flown ship's) and, holding a
          // ticket, how far it has moved since it took it.
          if (const ILaunchBayClient* client = secondShip.GetInterface<ILaunchBayClient>()) {
            const int32_t ticket = client->GetEntranceTicket();
            const bool cleared = client->IsCleared();
            if (ticket != secondTicket || cleared != secondCleared) {
              oMatrix44 at = oMatrix44::Identity();
              if (const ILocation* secondPlace = secondShip.GetInterface<ILocation>()) secondPlace->GetTransform(&at);
              if (secondTicket == -1) secondTicketPlace = ClearW(at.translation);
              const float distance = setBay != nullptr ? setBay->GetDistanceTo(at).Lane(0) : 0.0f;
              char text[160];
              std::snprintf(text, sizeof text, "dock %.3f second ticket %d cleared %d distance %.1f",
                            static_cast<double>(f) / 60.0, static_cast<int>(ticket), cleared ? 1 : 0,
                            static_cast<double>(distance));
              if (ticket != -1) {
                const size_t used = std::strlen(text);
                std::snprintf(text + used, sizeof text - used, " moved %.1f",
                              static_cast<double>(Length3f(ClearW(at.translation) - secondTicketPlace)));
              }
              result->dock.push_back(text);
              secondTicket = ticket;
              secondCleared = cleared;
            }
          }
        }
        // The docking computer: each change of its status.
        if (const IDockingComputer* computer = computerFlown ? ship.GetInterface<IDockingComputer>() : nullptr) {
          const int32_t status = computer->GetStatus();
          if (status != computerStatus) {
            char text[96];
            std::snprintf(text, sizeof text, "dock %.3f computer status %d engaged %d module %d",
                          static_cast<double>(f) / 60.0, status, computer->IsEngaged() ? 1 : 0,
                          computer->HasModule() ? 1 : 0);
            result->dock.push_back(text);
            computerStatus = status;
          }
        }
        if (shipDocking != nullptr && setBay != nullptr) {
          if (setBay->GetPad(shipDocking->GetAssignedPadIndex()) != nullptr) {
            heldPad = static_cast<int32_t>(shipDocking->GetAssignedPadIndex());
          }
          if (f % 60 == 0) {
            result->dock.push_back(DockingColumns(static_cast<double>(f) / 60.0, *shipDocking, *setBay, ship, heldPad));
          }
        }
        if (shipDocking != nullptr) {
          float share = 0.0f;
          float speedNow = 0.0f;
          float placeNow[3];
          shipDocking->GetApproachFigures(&speedNow, &share);
          shipDocking->GetPadPosition(placeNow);
          const bool near = placeNow[0] != 0.0f || placeNow[1] != 0.0f || placeNow[2] != 0.0f;
          const int32_t state = shipDocking->GetDockingState();
          char text[200];
          if (state == DockingState_Approaching && near) {
            landingSpeed = speedNow;
            std::copy(placeNow, placeNow + 3, padSpace);
            if (f % 60 == 0) {
              std::snprintf(text, sizeof text, "dock %.3f approach landing speed %.2f pad-space %.2f %.2f %.2f",
                            static_cast<double>(f) / 60.0, landingSpeed, padSpace[0], padSpace[1], padSpace[2]);
              result->dock.push_back(text);
            }
          }
          if (state != dockingState) {
            std::snprintf(text, sizeof text, "dock %.3f state %d %s pad %d", static_cast<double>(f) / 60.0, state,
                          DockingStateName(state), static_cast<int>(shipDocking->GetAssignedPadIndex()));
            result->dock.push_back(text);
            if (state == DockingState_Settling && dockingState == DockingState_Approaching) {
              // The touchdown frame's own figures where it was near the pad.
              if (near) {
                landingSpeed = speedNow;
                std::copy(placeNow, placeNow + 3, padSpace);
              }
              std::snprintf(text, sizeof text, "dock %.3f touchdown landing speed %.2f pad-space %.2f %.2f %.2f",
                            static_cast<double>(f) / 60.0, landingSpeed, padSpace[0], padSpace[1], padSpace[2]);
              result->dock.push_back(text);
            }
            dockingState = state;
            if (state == DockingState_Departing && setBay != nullptr) {
              const oVector4 out = InStationFrame(station, ship);
              std::snprintf(text, sizeof text, "dock %.3f out of the station at (%.1f, %.1f, %.1f) in its frame",
                            static_cast<double>(f) / 60.0, static_cast<double>(out.Lane(0)),
                            static_cast<double>(out.Lane(1)), static_cast<double>(out.Lane(2)));
              result->dock.push_back(text);
            }
          }
          // The way a launch takes out of a station of the station set,
          // once a second in the station's frame.
          if (state == DockingState_Launching && setBay != nullptr && f % 60 == 0) {
            const oVector4 at = InStationFrame(station, ship);
            std::snprintf(text, sizeof text, "dock %.3f launching at (%.1f, %.1f, %.1f) in the station's frame",
                          static_cast<double>(f) / 60.0, static_cast<double>(at.Lane(0)),
                          static_cast<double>(at.Lane(1)), static_cast<double>(at.Lane(2)));
            result->dock.push_back(text);
          }
          if (const bool showing = shipDocking->IsStationWelcomeShowing(); showing != welcomeShowing) {
            std::snprintf(text, sizeof text, "dock %.3f welcome %s", static_cast<double>(f) / 60.0,
                          showing ? "showing" : "idle");
            result->dock.push_back(text);
            welcomeShowing = showing;
          }
        }
        if (opponent.IsSet() && f % 60 == 0) {
          result->fight.push_back(FightColumns(static_cast<double>(f) / 60.0, ship, opponent));
        }
        const FlightSample now = sample(static_cast<double>(f) / 60.0);
        // An attack duty's pick of a tactic: a new tactic, or a new draw of
        // the manoeuvre's time (it only runs down between picks).
        if (const IUnitController* unit = ai ? ship.GetInterface<IUnitController>() : nullptr) {
          const auto* attack = dynamic_cast<const AttackDuty*>(unit->GetActiveMotivation());
          const TacticData* tactic = attack != nullptr ? attack->CurrentTactic() : nullptr;
          if (tactic != nullptr && (tactic != lastTactic || attack->ManoeuvreTimer() > lastManoeuvreTimer)) {
            char at[32];
            std::snprintf(at, sizeof at, "%.3f ", now.t);
            result->events.push_back(at + TacticPick(*attack));
          }
          lastTactic = tactic;
          lastManoeuvreTimer = attack != nullptr ? attack->ManoeuvreTimer() : 0.0f;
        }
        // An AI ship's decisions as they happen: each switch of the running
        // duty and each unit state it enters.
        if (ai && (now.duty != lastDuty || now.unitState != lastUnitState)) {
          char at[32];
          std::snprintf(at, sizeof at, "%.3f ", now.t);
          // With the scores the switching frame compared.
          if (now.duty != lastDuty) {
            result->events.push_back(at + ("duty " + lastDuty + " -> " + now.duty + "; scores " + now.scores));
          }
          if (now.unitState != lastUnitState) result->events.push_back(at + ("state " + now.unitState));
          lastDuty = now.duty;
          lastUnitState = now.unitState;
        }
        trafficWatch.now = now.t;
        // The pirate, once live, sees through its sensors and flies by its
        // pilot.
        if (pirate.IsLive() && !pirateFitted) {
          pirateFitted = true;
          if (radar == nullptr || !radar->FitSensors(factory, *resources.Items(), pirate, error, &pirateSensors)) {
            ok = false;
          } else {
            PilotSpawnInfo raider;
            raider.role = "Pirate Raider";
            raider.skillBase = 0.3f;
            raider.skillSpread = 0.5f;
            raider.temperamentSpread = 1.0f;
            CreatePilotForShip(GameObject::FromHandle(location), pirate, raider);
            piracy->Watch(ship, pirate);
          }
        }
        if (piracy != nullptr) piracy->Frame(now.t, &result->piracy);
        if (carrier != nullptr && !carrier->Frame(now.t, &result->carrier)) ok = false;
        if (ambientSpawner != nullptr) {
          ambientSpawns.Watch(now.t, ambientSpawner->Logic().SpawnerCount(), &result->ambient);
        }
        // An AI ship's weapons as its fire style pulls and lets go of their
        // triggers, each with the rounds in its clip; the opponent's too
        // (its lines begin "opponent").
        const auto watchTriggers = [&](const GameObjectHandle& who, const char* prefix, std::vector<bool>* last) {
          const IShipModuleList* mounts = ai ? who.GetLiveInterface<IShipModuleList>() : nullptr;
          if (mounts == nullptr) return;
          const int32_t count = std::max<int32_t>(0, mounts->Count());
          last->resize(static_cast<size_t>(count), false);
          for (int32_t i = 0; i < count; ++i) {
            const GameObjectHandle weapon = mounts->GetObject(i);
            const IModuleActivation* trigger = weapon.GetLiveInterface<IModuleActivation>();
            const bool held = trigger != nullptr && trigger->GetTrigger();
            if (held == (*last)[static_cast<size_t>(i)]) continue;
            (*last)[static_cast<size_t>(i)] = held;
            const IMagazine* clip = weapon.GetLiveInterface<IMagazine>();
            char text[112];
            std::snprintf(text, sizeof text, "%.3f %sweapon %d trigger %s clip %d", now.t, prefix, static_cast<int>(i),
                          held ? "on" : "off", clip != nullptr ? static_cast<int>(clip->RoundsLoaded()) : -1);
            result->events.push_back(text);
          }
        };
        watchTriggers(ship, "", &lastTriggers);
        if (opponent.IsSet()) {
          watchTriggers(opponent, "opponent ", &opponentTriggers);
          // The opponent's running duty and unit state as they change.
          if (const IUnitController* unit = opponent.GetLiveInterface<IUnitController>()) {
            const Duty* running = unit->GetActiveMotivation();
            const std::string duty = running != nullptr ? running->Name().Text() : "";
            const std::string state = unit->GetState();
            char at[32];
            std::snprintf(at, sizeof at, "%.3f ", now.t);
            // From the first sighting on (what it starts with is not news).
            if (opponentSeen && duty != opponentDuty) {
              result->events.push_back(at + ("opponent duty " + opponentDuty + " -> " + duty));
            }
            if (opponentSeen && state != opponentState) result->events.push_back(at + ("opponent state " + state));
            opponentDuty = duty;
            opponentState = state;
            opponentSeen = true;
          }
        }
        // A fight's hits as each ship's hull takes them.
        if (opponent.IsSet()) {
          const GameObjectHandle* sides[2] = {&ship, &opponent};
          for (int side = 0; side < 2; ++side) {
            const IHullIntegrity* integrity = sides[side]->GetLiveInterface<IHullIntegrity>();
            if (integrity == nullptr) continue;
            const float health = integrity->GetIntegrity();
            if (lastHulls[side] >= 0.0f && health != lastHulls[side]) {
              char text[96];
              std::snprintf(text, sizeof text, "%.3f hit %s hull %.4f -> %.4f", now.t, side == 0 ? "ship" : "opponent",
                            static_cast<double>(lastHulls[side]), static_cast<double>(health));
              result->events.push_back(text);
            }
            lastHulls[side] = health;
          }
          // A side's destruction as its defence system reports it, and the
          // end of its object once its death sequence is over.
          for (int side = 0; side < 2; ++side) {
            const GameObjectHandle& who = *sides[side];
            const char* name = side == 0 ? "ship" : "opponent";
            char text[64];
            if (!fightDestroyed[side] && who.IsLive()) {
              const auto* defence = ComponentOf<DefenceSystem>(GameObject::FromHandle(who));
              if (defence != nullptr && defence->IsDestroyed()) {
                std::snprintf(text, sizeof text, "%.3f %s destroyed", now.t, name);
                result->events.push_back(text);
                fightDestroyed[side] = true;
              }
            }
            if (fightDestroyed[side] && !fightGone[side] && !who.IsLive()) {
              std::snprintf(text, sizeof text, "%.3f %s gone", now.t, name);
              result->events.push_back(text);
              fightGone[side] = true;
            }
          }
        }
        result->fastest = std::max(result->fastest, now.speed);
        if (shipLocation != nullptr) {
          oMatrix44 placed;
          shipLocation->GetTransform(&placed);
          const oVector4 d = placed.translation - ShipTransform(*physics).translation;
          result->locationOffset =
              std::max(result->locationOffset, std::sqrt(d.x() * d.x() + d.y() * d.y() + d.z() * d.z()));
        }
        // The formation lines: how far the ship is from the leader and from
        // its place beside it.
        if (leader.IsSet() && (f % 60 == 0 || f == frames)) {
          const auto* theirPhysics = leader.IsLive() ? leader.GetInterfacePlain<IShipPhysics>() : nullptr;
          char text[128];
          if (theirPhysics != nullptr) {
            const oMatrix44 theirs = ShipTransform(*theirPhysics);
            const oVector4 own = ShipTransform(*physics).translation;
            const oVector4 slot = theirs.TransformPoint(formationOffset);
            std::snprintf(text, sizeof text, "formation %.3f leader %.1f slot %.1f", now.t,
                          static_cast<double>(Length3f(theirs.translation - own)),
                          static_cast<double>(Length3f(slot - own)));
          } else {
            std::snprintf(text, sizeof text, "formation %.3f no leader", now.t);
          }
          result->formation.push_back(text);
        }
        // The crowd's duties, once every ship of it is live.
        if (!crowdGiven && std::all_of(crowd.begin(), crowd.end(), [](const GameObjectHandle& h) {
              return h.IsLive() && h.GetInterface<ITacticSets>() != nullptr;
            })) {
          crowdGiven = true;
          for (size_t i = 0; i < crowd.size(); ++i) {
            const GameObjectHandle& who = crowd[i];
            const GameObjectHandle& neighbour = i + 1 < crowd.size() ? crowd[i + 1] : ship;
            if (radar != nullptr) {
              crowdSensors.emplace_back();
              if (!radar->FitSensors(factory, *resources.Items(), who, error, &crowdSensors.back())) ok = false;
            }
            ITacticSets* theirs = who.GetInterface<ITacticSets>();
            const IShipPhysics* where = who.GetInterfacePlain<IShipPhysics>();
            if (where == nullptr) continue;
            oMatrix44 frame0 = ParametersForDutiesForGroup_Formation::FormationIdentity();
            frame0.translation = ShipTransform(*where).translation;
            const float radii[2] = {500.0f, 500.0f};
            theirs->SetPatrolParameters(radii, oVector4::Zero(), 0.5f, who, GameObjectHandle(), frame0, 0.1f, nullptr,
                                        0, 0.0f, false);
            theirs->SetWingmanParameters(0.2f, who, neighbour, false);
            oMatrix44 offset = oMatrix44::Identity();
            offset.translation = oVector4(100.0f, 0.0f, -100.0f, 1.0f);
            theirs->SetFormationParameters(0.3f, 0.0f, -1.0f, who, neighbour, offset, false, false, false);
            theirs->SetAttackParameters(1.0f, who, neighbour, 0, false);
          }
        }
        // The crowd's running duties at the flight's end.
        if (!crowd.empty() && f == frames) {
          std::map<std::string, int> duties;
          for (const GameObjectHandle& who : crowd) {
            const IUnitController* unit = who.IsLive() ? who.GetInterface<IUnitController>() : nullptr;
            const Duty* running = unit != nullptr ? unit->GetActiveMotivation() : nullptr;
            ++duties[running != nullptr ? running->Name().Text() : "-"];
          }
          std::string text = "crowd";
          for (const auto& [name, count] : duties) text += " \"" + name + "\" " + std::to_string(count);
          if (const auto* controller = ComponentOf<UnitController>(GameObject::FromHandle(crowd.front()))) {
            const oArray<DutyChoice::Score>& scores = controller->LastScores();
            text += " first";
            for (uint32_t i = 0; i < scores.Count(); ++i) {
              char score[96];
              std::snprintf(score, sizeof score, " \"%s\" %.3f", scores[i].duty->Name().Text(),
                            static_cast<double>(scores[i].score));
              text += score;
            }
          }
          result->crowd = text;
        }
        // The wing lines: where the second ship is and what its unit does.
        if (wing.IsSet() && (f % 60 == 0 || f == frames)) {
          const auto* theirPhysics = wing.IsLive() ? wing.GetInterfacePlain<IShipPhysics>() : nullptr;
          const IUnitController* unit = wing.IsLive() ? wing.GetInterface<IUnitController>() : nullptr;
          char text[256];
          if (theirPhysics != nullptr && unit != nullptr) {
            const oMatrix44 theirs = ShipTransform(*theirPhysics);
            oVector4 velocity;
            theirPhysics->GetLinearVelocity(&velocity);
            const Duty* running = unit->GetActiveMotivation();
            std::snprintf(text, sizeof text,
                          "wing %.3f pos (%.1f, %.1f, %.1f) m  speed %.2f m/s  unit \"%s\" duty \"%s\"", now.t,
                          static_cast<double>(theirs.translation.x()), static_cast<double>(theirs.translation.y()),
                          static_cast<double>(theirs.translation.z()), static_cast<double>(Length3f(velocity)),
                          unit->GetState(), running != nullptr ? running->Name().Text() : "");
          } else {
            std::snprintf(text, sizeof text, "wing %.3f not live", now.t);
          }
          result->wing.push_back(text);
        }
        // The cruise lines: the ship's speed against its supercruise's top
        // speed and how far it still has to go.
        if (cruiseTo.has_value() && (f % 60 == 0 || f == frames)) {
          const IFrameService* systemFrames = location.GetInterfacePlain<IFrameService>();
          char text[192];
          if (cruise != nullptr && systemFrames != nullptr && shipLocation != nullptr) {
            std::snprintf(text, sizeof text, "cruise %.3f speed %.1f top %.1f to go %.0f m", now.t,
                          static_cast<double>(now.speed), static_cast<double>(cruise->GetTopSpeed()),
                          systemFrames->DistanceBetween(shipLocation->GetLocation(), *cruiseTo));
          } else {
            std::snprintf(text, sizeof text, "cruise %.3f no supercruise", now.t);
          }
          result->cruise.push_back(text);
        }
        // The avoidance lines: with a contact or a station about, what the
        // ship's obstacle avoidance makes of it.
        if ((!contacts.empty() || station.IsSet()) && (f % 60 == 0 || f == frames)) {
          if (const IObstacleAvoidance* avoidance = ship.GetInterfacePlain<IObstacleAvoidance>()) {
            const GameObjectHandle& other = !contacts.empty() ? contacts.front() : station;
            const ILocation* theirs = other.IsLive() ? other.GetInterfacePlain<ILocation>() : nullptr;
            const oVector4 away = avoidance->GetScaledAvoidance();
            char range[32] = "-";
            if (theirs != nullptr) {
              oMatrix44 at;
              theirs->GetTransform(&at);
              std::snprintf(
                  range, sizeof range, "%.1f",
                  static_cast<double>(Length3f(ClearW(at.translation) - ClearW(ShipTransform(*physics).translation))));
            }
            char text[192];
            std::snprintf(text, sizeof text, "avoid %.3f %s %s close %d avoidance %.2f (%.2f, %.2f, %.2f)", now.t,
                          !contacts.empty() ? "contact" : "station", range, avoidance->IsShipCloseAhead() ? 1 : 0,
                          static_cast<double>(Length3f(away)), static_cast<double>(away.x()),
                          static_cast<double>(away.y()), static_cast<double>(away.z()));
            result->avoidance.push_back(text);
          }
        }
        if (f % 60 == 0 || f == frames) {
          result->samples.push_back(now);
          markersSince = 0;
          if (hud != nullptr) result->hud.push_back(hud->Report(now.t));
          if (hud != nullptr && options.cockpit) result->cockpit.push_back(hud->CockpitReport(now.t));
          if (cockpitMachine) result->focus.push_back(FocusReport(now.t, GameObject::FromHandle(cockpit), input));
          if (options.pilot) {
            result->pilot.push_back(PilotReport(now.t, ship, pilotBoosts) +
                                    (faults != nullptr ? faults->Column() : std::string()));
          }
          if (fuel != nullptr) result->fuel.push_back(fuel->Report(now.t, pilot, ship));
          if (hyper != nullptr) {
            std::string text = hyper->Report(now.t, headlook);
            if (!text.empty()) result->hyperspace.push_back(std::move(text));
          }
          if (radarFlight) result->radar.push_back(FlightRadar::Report(now.t, ship));
        }
        // The pictures asked for by this frame's time.
        while (picturesDone < options.radarPngAt.size() && now.t >= options.radarPngAt[picturesDone] - 1e-9) {
          const auto* list = systemrender::ComponentOf<SensorContactsComponent>(GameObject::FromHandle(ship));
          char file[64];
          std::snprintf(file, sizeof file, "radar_%g.png", options.radarPngAt[picturesDone]);
          if (list == nullptr) {
            *error = "the radar picture needs the ship's contact list";
            ok = false;
            break;
          }
          const std::string path = options.radarPngFolder.empty() ? file : options.radarPngFolder + "/" + file;
          if (!radarPicture.Write(*list, path, error)) {
            ok = false;
            break;
          }
          result->radar.push_back(std::string("radar png ") + file);
          ++picturesDone;
        }
        if (!ok) break;
        tap.Flush(log);
        if (!ship.IsLive()) {
          // Destroyed in a fight: nothing of the ship is left to fly.
          if (fightGone[0]) {
            result->shipGoneAt = now.t;
            break;
          }
          *error = "the ship stopped being live at frame " + std::to_string(frame - startFrame);
          ok = false;
          break;
        }
      }
    }

    // A report the scoop sent reaches the server on the client's own
    // threads: waited for without flying (the deadline only guards a hang).
    if (ok && scoops && lastSend != 0) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      auto received = [&] {
        for (const webapi_standin::RecordedRequest& r : web->server.Requests()) {
          if (r.path == FuelScoopController::kFuelSetPath) return true;
        }
        return false;
      };
      while (!received() && std::chrono::steady_clock::now() < deadline) {
        web->Update(0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      const std::vector<webapi_standin::RecordedRequest> requests = web->server.Requests();
      for (size_t i = webSeen; i < requests.size(); ++i) {
        if (requests[i].path != FuelScoopController::kFuelSetPath) continue;
        result->web.push_back("after the flight " + requests[i].method + " " + requests[i].path + " " +
                              requests[i].body);
      }
      webSeen = requests.size();
    }
    if (ok && options.shipRecord) {
      const std::shared_ptr<ShipRecord> record = ShipRecord::CaptureFromShip(ship, true, true);
      if (record != nullptr) {
        const size_t moduleCount = record->modules != nullptr ? record->modules->entries.size() : 0;
        result->shipRecord.push_back("shiprecord hull \"" + std::string(record->hullName.Text()) + "\" modules " +
                                     std::to_string(moduleCount) + " cargo " + std::to_string(record->cargo.size()) +
                                     " capacitors " + std::to_string(record->capacitors.size()) + " traffic " +
                                     std::to_string(record->trafficValue));
        result->shipRecord.push_back("shiprecord state " + std::string(WriteShipStateText(*record).Text()));
      } else {
        result->shipRecord.push_back("shiprecord none: the ship is not live");
      }
    }
    if (jump != nullptr) {
      if (jumpPending) jump->StopAll();
      jump->Destroy();
    }
    if (scenery != nullptr) scenery->Destroy();
    result->flowCalls = flows.calls;
    result->posts = recorder.posts;
    for (const std::string& line : dockingRecorder.lines) result->dock.push_back("told " + line);
    if (messages != nullptr && GameObject::FromHandle(ship) != nullptr) messages->RemoveListener(&recorder);
    if (ok && !dumpError.empty()) {
      *error = dumpError;
      ok = false;
    }
    if (ok && hud != nullptr && !options.hudDump.empty()) {
      std::vector<std::string> written;
      ok = hud->Dump(options.hudDump, &written, error);
      for (const std::string& file : written) result->hudDump.push_back("hud dump " + file);
    }
    GameObjectHandle noSensors;
    GameObjectHandle& sensors = radar != nullptr ? radar->Sensors() : noSensors;
    for (GameObjectHandle& contact : contacts) {
      if (GameObject::FromHandle(contact) != nullptr) contact.KillObject(0);
    }
    for (std::vector<GameObjectHandle>* handles : {&crowd, &crowdSensors}) {
      for (GameObjectHandle& handle : *handles) {
        if (GameObject::FromHandle(handle) != nullptr) handle.KillObject(0);
      }
    }
    if (GameObject::FromHandle(wing) != nullptr) wing.KillObject(0);
    if (IPhysicsSystem* world = ok && !rocks.empty() ? location.GetInterface<IPhysicsSystem>() : nullptr) {
      for (const std::unique_ptr<CrowdRock>& rock : rocks) {
        oPhysics::Body* bodies[] = {rock->body};
        world->QueueRemoveBodies(bodies, 1);
        PhysicsSystem::DeleteBodyOnceRemoved(world, rock->body);
      }
    }
    GameObjectHandle noTank, noRefuel, noHyperspace;
    GameObjectHandle& hyperspace = hyper != nullptr ? hyper->Location() : noHyperspace;
    GameObjectHandle& fuelTank = fuel != nullptr ? fuel->Tank() : noTank;
    GameObjectHandle& refuel = fuel != nullptr ? fuel->Refuel() : noRefuel;
    for (GameObjectHandle* handle : {&cockpit, &sensors, &hyperspace, &refuel, &fuelTank, &host.tunnel, &interdictor,
                                     &capShip.ship, &leader, &ship, &pilot, &anchor, &location}) {
      if (GameObject::FromHandle(*handle) != nullptr) handle->KillObject(0);
    }
    const uint32_t killedAt = frame;
    auto anyLeft = [&] {
      return GameObject::FromHandle(cockpit) != nullptr || GameObject::FromHandle(location) != nullptr ||
             GameObject::FromHandle(anchor) != nullptr || GameObject::FromHandle(ship) != nullptr ||
             GameObject::FromHandle(pilot) != nullptr || GameObject::FromHandle(interdictor) != nullptr ||
             GameObject::FromHandle(capShip.ship) != nullptr || GameObject::FromHandle(host.tunnel) != nullptr ||
             GameObject::FromHandle(sensors) != nullptr || GameObject::FromHandle(leader) != nullptr ||
             GameObject::FromHandle(refuel) != nullptr || GameObject::FromHandle(fuelTank) != nullptr ||
             GameObject::FromHandle(hyperspace) != nullptr ||
             std::any_of(contacts.begin(), contacts.end(),
                         [](const GameObjectHandle& contact) { return GameObject::FromHandle(contact) != nullptr; });
    };
    while (frame - killedAt < kShutdownFrames && anyLeft()) runFrame();
    cockpitViewOwners.ClearNodes();
    tap.Flush(log);
    if (anyLeft()) {
      if (ok) *error = "the objects did not shut down";
      ok = false;
    }
    cockpit = GameObjectHandle();
    sensors = GameObjectHandle();
    refuel = GameObjectHandle();
    fuelTank = GameObjectHandle();
    hyperspace = GameObjectHandle();
    contacts.clear();
    ship = GameObjectHandle();
    interdictor = GameObjectHandle();
    opponent = GameObjectHandle();
    opponentSensors = GameObjectHandle();
    piracy.reset();
    carrier.reset();
    carrierSensors.clear();
    carrierGroup = GameObjectHandle();
    pirate = GameObjectHandle();
    pirateSensors = GameObjectHandle();
    leader = GameObjectHandle();
    secondShip = GameObjectHandle();
    capShip.ship = GameObjectHandle();
    host.tunnel = GameObjectHandle();
    pilot = GameObjectHandle();
    anchor = GameObjectHandle();
    location = GameObjectHandle();
  }
  if (hud != nullptr) hud->Stop();
  UnregisterCelestialRenderModule();
  RecordingCharacter::recorder = nullptr;
  RecordingCharacter::arriving = false;
  RecordingCharacter::explored = false;
  system->Reset();
  return ok;
}

namespace {

// The travel columns of a sample, after the flight columns.
void AppendTravel(std::string* out, const FlightSample& s, bool csv) {
  const char* body = s.dominantBody.empty() ? "-" : s.dominantBody.c_str();
  if (csv) {
    Append(out, ",%d,%.1f,%.6g,%.6g,%.6f,\"%s\",%d,%d,%d,%d,%d,%d,%.4f", s.cruiseState, s.targetDistance, s.speedC,
           s.topSpeedC, s.slowdown, body, s.inDropRange, s.slowEnough, s.aligned, s.obstruction, s.proximity,
           s.interdicted, s.tug);
  } else {
    Append(out,
           "  cruise %d  target %.1f m  speed %.6g c  top %.6g c  s %.6f  body \"%s\"  drop %d%d%d  warnings %d %d  "
           "interdicted %d tug %.4f",
           s.cruiseState, s.targetDistance, s.speedC, s.topSpeedC, s.slowdown, body, s.inDropRange, s.slowEnough,
           s.aligned, s.obstruction, s.proximity, s.interdicted, s.tug);
  }
}

// The star columns of a sample, after the others.
void AppendStar(std::string* out, const FlightSample& s, bool csv) {
  if (csv) {
    Append(out, ",%.4f,%.6f,%.4f,%.4f,%d", s.heat, s.wear, s.starRatio, s.fuel, s.scooping);
  } else {
    Append(out, "  heat %.4f  wear %.6f  star %.4f radii  fuel %.4f  scooping %d", s.heat, s.wear, s.starRatio, s.fuel,
           s.scooping);
  }
}

// The defence columns of a sample, after the star columns.
void AppendDefence(std::string* out, const FlightSample& s, bool csv) {
  if (csv) {
    Append(out, ",%.4f,%.4f,%.6f,%.6f,%.6f,%.6f,%.3f,%d,%.3f,%d,%.4f,%.4f,%.4f,%.4f,%.4f,%d", s.hull, s.shieldLevel,
           s.wearTotal, s.wearKinds[0], s.wearKinds[1], s.wearKinds[2], s.sinceImpact, s.impactActive,
           s.sinceShieldImpact, s.shieldImpactActive, s.damage, s.shieldDamageThisFrame, s.averageShieldDamage,
           s.highestShieldDamage, s.rumble, s.markers);
  } else {
    Append(out,
           "  hull %.4f  shield %.4f  wear %.6f kinds %.6f %.6f %.6f  impact %.3f s %d  shield impact %.3f s %d  "
           "damage %.4f  shield damage %.4f mean %.4f highest %.4f  rumble %.4f  markers %d",
           s.hull, s.shieldLevel, s.wearTotal, s.wearKinds[0], s.wearKinds[1], s.wearKinds[2], s.sinceImpact,
           s.impactActive, s.sinceShieldImpact, s.shieldImpactActive, s.damage, s.shieldDamageThisFrame,
           s.averageShieldDamage, s.highestShieldDamage, s.rumble, s.markers);
  }
}

}  // namespace

std::string FormatSamples(const FlightTestResult& result, bool csv) {
  std::string out;
  bool travel = false;
  bool star = false;
  for (const FlightSample& s : result.samples) travel = travel || s.cruiseState != 0;
  for (const FlightSample& s : result.samples) star = star || s.star;
  bool defence = false;
  for (const FlightSample& s : result.samples) defence = defence || s.defence;
  if (csv) {
    out +=
        "t,x,y,z,vx,vy,vz,speed,prop_of_max_speed,fx,fy,fz,ux,uy,uz,pitch_rate,yaw_rate,roll_rate,assist,boost,effort,"
        "g,"
        "g_warning,drive,jump_kind,charge";
    out += travel ? ",cruise,target_m,speed_c,top_speed_c,slowdown,dominant_body,in_drop_range,slow_enough,aligned,"
                    "obstruction,proximity,interdicted,tug"
                  : "";
    out += star ? ",heat,wear,star_radii,fuel,scooping" : "";
    out += defence ? ",hull,shield,wear_total,wear_kind0,wear_kind1,wear_kind2,since_impact,impact_active,"
                     "since_shield_impact,shield_impact_active,damage,shield_damage_this_frame,average_shield_damage,"
                     "highest_shield_damage,rumble,markers\n"
                   : "\n";
  }
  for (const FlightSample& s : result.samples) {
    if (csv) {
      Append(
          &out,
          "%.3f,%.3f,%.3f,%.3f,%.4f,%.4f,%.4f,%.4f,%.4f,%.5f,%.5f,%.5f,%.5f,%.5f,%.5f,%.4f,%.4f,%.4f,%.4f,%d,%.4f,%.4f,"
          "%d,%d,%d,%.4f",
          s.t, s.position[0], s.position[1], s.position[2], s.velocity[0], s.velocity[1], s.velocity[2], s.speed,
          s.ofMaxSpeed, s.forward[0], s.forward[1], s.forward[2], s.up[0], s.up[1], s.up[2], s.turnRates[0],
          s.turnRates[1], s.turnRates[2], s.assist, s.boostState, s.effort, s.g, s.gWarning, s.driveState, s.jumpKind,
          s.charge);
    } else {
      Append(&out,
             "t %6.2f  pos (%.1f, %.1f, %.1f) m  vel (%.2f, %.2f, %.2f) m/s  speed %.2f m/s (%.3f)  "
             "fwd (%.3f, %.3f, %.3f)  "
             "up (%.3f, %.3f, %.3f)  turn (%.2f, %.2f, %.2f) deg/s  assist %.2f  boost %d  effort %.3f  g %.3f  "
             "warning %d  drive %d kind %d charge %.3f",
             s.t, s.position[0], s.position[1], s.position[2], s.velocity[0], s.velocity[1], s.velocity[2], s.speed,
             s.ofMaxSpeed, s.forward[0], s.forward[1], s.forward[2], s.up[0], s.up[1], s.up[2], s.turnRates[0],
             s.turnRates[1], s.turnRates[2], s.assist, s.boostState, s.effort, s.g, s.gWarning, s.driveState,
             s.jumpKind, s.charge);
    }
    if (travel) AppendTravel(&out, s, csv);
    if (star) AppendStar(&out, s, csv);
    if (defence) AppendDefence(&out, s, csv);
    if (!csv && (!s.unitState.empty() || !s.duty.empty())) {
      out += "  unit \"" + s.unitState + "\" duty \"" + s.duty + "\"";
      Append(&out, "  demands %.2f %.2f %.2f %.2f %.2f %.2f", s.demands[0], s.demands[1], s.demands[2], s.demands[3],
             s.demands[4], s.demands[5]);
      if (!s.scores.empty()) out += "  scores " + s.scores;
    }
    out += "\n";
  }
  return out;
}

namespace {}  // namespace

bool DescribeStationLayouts(const FlightTestOptions& options, const std::string& prototype,
                            const std::vector<uint32_t>& seeds, std::string* out, std::string* error) {
  const StationClasses classes;
  Resources resources;
  // The station is the base overlay's, made with the station set.
  if (!resources.Mount(options.baseOverlay, std::string(), std::string(), options.itemsRoot, error,
                       options.stationsOverlay)) {
    return false;
  }
  const ObjectPrototype* station = resources.Source()->FindPrototype(oStringA(prototype.c_str()));
  if (station == nullptr) {
    *error = "no prototype '" + prototype + "'";
    return false;
  }
  const ObjectPrototype::ComponentEntry* layout = station->FindComponent(ModularStationLayoutComponent::kClassKey);
  if (layout == nullptr) {
    *error = "'" + prototype + "' has no " + ModularStationLayoutComponent::kClassName;
    return false;
  }
  const ModularStationLayoutSettings settings = ReadModularStationLayoutData(layout->data.Get(), layout->dataBytes);
  std::vector<StationModuleInfo> infos(settings.names.size());
  for (size_t i = 0; i < settings.names.size(); ++i) {
    const ItemHandle item = resources.Items()->FindItem(settings.names[i].Text());
    if (item.IsEmpty()) {
      *error = std::string("no module item '") + settings.names[i].Text() + "'";
      return false;
    }
    ReadStationModuleInfo(item, &infos[i]);
  }
  StationLayoutPlanner planner(infos);
  char line[256];
  for (const uint32_t seed : seeds) {
    MersenneTwister random;
    random.Seed(seed);
    const uint32_t target = StationLayoutPlanner::TargetCount(random, settings.minimum, settings.maximum);
    const std::vector<StationPlacement> placements = planner.Build(random, target);
    const uint32_t next = random.Next() % 10000;
    std::snprintf(line, sizeof line, "station %s seed %u: target %u, modules %zu, hull %u, next %u\n",
                  prototype.c_str(), seed, target, placements.size(), planner.HullModules(), next);
    *out += line;
    for (const StationPlacement& placement : placements) {
      *out += std::string(2 * placement.depth + 2, ' ');
      if (!placement.node.empty()) *out += placement.node + " ";
      *out += infos[placement.module].name + "\n";
    }
  }
  return true;
}

bool DescribeStationBay(const FlightTestOptions& options, const std::string& prototype, std::string* out,
                        std::string* error) {
  // The docking classes before the set loads: its pads' machines name
  // their activity. The station's rigs load their models headless.
  const StationClasses classes;
  systemrender::RigRuntime rigRuntime;
  if (!rigRuntime.Start(nullptr, error)) return false;
  Resources resources;
  // The station is the base overlay's, made with the station set.
  if (!resources.Mount(options.baseOverlay, std::string(), std::string(), options.itemsRoot, error,
                       options.stationsOverlay)) {
    return false;
  }
  const ObjectPrototype* station = resources.Source()->FindPrototype(oStringA(prototype.c_str()));
  if (station == nullptr) {
    *error = "no prototype '" + prototype + "'";
    return false;
  }
  ServiceRegistry global;
  global.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(resources.Items()));
  BayPlayers players;
  global.Register(InterfaceIdFor<IPlayerService>(), static_cast<IPlayerService*>(&players));
  bool ok = true;
  {
    // The answers outlive the ships that asked.
    BayAnswer answers[4];
    ComponentType<BayShip> shipType{BayShip::kClassName, 4};
    ComponentType<BayPilot> pilotType{BayPilot::kClassName, 1};
    ComponentType<BayReservations> reservationsType{BayReservations::kClassName, 1};
    // The pads' named values and machines.
    ComponentType<GenericParamsComponent> paramsType{GenericParamsComponent::kClassName, 8};
    ComponentType<StateMachineHost> machineHostType{"StateMachineHost", 8};
    ResourceDefinitionSource machineDefinitions(*resources.Machines(), resources.Node());
    global.Register(InterfaceIdFor<IStateMachineDefinitionSource>(),
                    static_cast<IStateMachineDefinitionSource*>(&machineDefinitions));
    LocalIdBlockSource blocks;
    oNetObjectContext context;
    context.GetIdProvider().SetBlockSource(&blocks);
    GameObjectSystem objects(context);
    objects.SetGlobalFinder(&global);
    ObjectFactory factory(objects, resources.Source());
    // The station makes its pads through the factory.
    global.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(&factory));
    ObjectPrototype regionPrototype("FlightTestRegion");
    ObjectPrototype placePrototype("FlightTestPlace");
    ObjectPrototype stationPrototype(prototype.c_str());
    ObjectPrototype pilotPrototype("FlightTestBayPilot");
    ObjectPrototype shipPrototype("FlightTestBayShip");
    ok = regionPrototype.AddComponentByKey(LaunchBayManager::kClassKey) &&
         placePrototype.AddComponent(oStringA(BayReservations::kClassName)) &&
         pilotPrototype.AddComponent(oStringA(BayPilot::kClassName)) &&
         shipPrototype.AddComponent(oStringA(BayShip::kClassName)) &&
         shipPrototype.AddComponentByKey(LaunchBayClient::kClassKey);
    for (const ObjectPrototype::ComponentEntry& entry : station->Components()) {
      if (ObjectPrototype::KeyOf(entry) != ModularStationLayoutComponent::kClassKey) {
        stationPrototype.AddLoadedComponent(entry);
      }
    }
    const GameObjectHandle region =
        ok ? factory.CreateFromPrototype(regionPrototype, true, GameObjectHandle()) : GameObjectHandle();
    const GameObjectHandle place = factory.CreateFromPrototype(placePrototype, true, region);
    GameObjectHandle bayStation = factory.CreateFromPrototype(stationPrototype, true, place);
    for (const GameObjectHandle& handle : {region, place, bayStation}) {
      if (GameObject* object = GameObject::FromHandle(handle)) object->GoLive();
    }
    auto runFrame = [&] {
      float dt = kFrameSeconds;
      context.Update(dt);
      objects.RunPass(dt);
      if (!gFrameUpdateHub.IsIdle()) gFrameUpdateHub.Run(&dt);
      resources.Items()->UpdateAll();
      if (ResourceManager* manager = ResourceManager::Get()) manager->ProcessQueue();
    };
    auto* bay = ComponentOf<LaunchBayComponent>(GameObject::FromHandle(bayStation));
    for (uint32_t frame = 0; frame < kGoLiveFrames && !(bay != nullptr && bayStation.IsLive() && bay->IsFullyReady());
         ++frame) {
      runFrame();
    }
    if (!bayStation.IsLive() || bay == nullptr) {
      *error = "the station did not go live: " + ReadinessOf(bayStation);
      ok = false;
    } else {
      char line[256];
      const auto& routes = bay->Routes();
      const auto& lanes = bay->Lanes();
      const oVector4 centre = bay->GetEntranceFrameWorld().translation;
      std::snprintf(line, sizeof line,
                    "bay %s: pads %zu, lanes %zu, entrance %s at (%.1f, %.1f, %.1f), docking radius %.1f m, value %g, "
                    "flag %d, fully ready %s\n",
                    prototype.c_str(), routes.size(), lanes.size(), bay->HasEntrance() ? "yes" : "no",
                    static_cast<double>(centre.x()), static_cast<double>(centre.y()), static_cast<double>(centre.z()),
                    static_cast<double>(bay->DockingRadius()), static_cast<double>(bay->GetBayValue()),
                    bay->GetBayFlag() ? 1 : 0, bay->IsFullyReady() ? "yes" : "no");
      *out += line;
      for (size_t i = 0; i < lanes.size(); ++i) {
        const LaunchBayComponent::ApproachLane& lane = *lanes[i];
        const oVector4 start = lane.start.World().translation;
        std::snprintf(
            line, sizeof line,
            "  lane %zu: start (%.1f, %.1f, %.1f), waypoints %zu, length %.1f m, inner %s, door %d, flag %d\n", i,
            static_cast<double>(start.x()), static_cast<double>(start.y()), static_cast<double>(start.z()),
            lane.waypoints.size(), static_cast<double>(launch_bay::PathLength(lane.waypoints)),
            lane.inner != nullptr ? "yes" : "no", lane.values[2], lane.flag ? 1 : 0);
        *out += line;
      }
      for (const auto& route : routes) {
        int lane = -1;
        for (size_t i = 0; i < lanes.size(); ++i) {
          if (route->lane == lanes[i]) lane = static_cast<int>(i);
        }
        const std::string laneText = lane >= 0 ? std::to_string(lane) : std::string("none");
        const ILaunchPad* pad = bay->GetPad(route->pad);
        float width = 0.0f, length = 0.0f;
        if (pad != nullptr) pad->GetPadSize(&width, &length);
        std::snprintf(line, sizeof line, "  %s pad %u: lane %s, waypoints %zu, length %.1f m, %s, %s %g x %g%s\n",
                      route->name.Text(), static_cast<unsigned>(route->pad), laneText.c_str(), route->waypoints.size(),
                      static_cast<double>(bay->GetRouteLength(route->pad)), route->unusable ? "unusable" : "usable",
                      pad != nullptr ? (pad->IsAvailable() ? "available" : "taken") : "no pad",
                      static_cast<double>(width), static_cast<double>(length),
                      pad != nullptr && pad->HasHangar() ? ", hangar" : "");
        *out += line;
      }
      *out += "  by size:";
      for (const uint8_t pad : bay->PadsBySize()) *out += " " + std::to_string(pad);
      std::snprintf(line, sizeof line, ", first available %u\n", static_cast<unsigned>(bay->FirstAvailablePad()));
      *out += line;
      // The pads a docking request of each stand-in ship would be offered.
      for (const char* shipItem : {"StandInShipLight", "StandInShipHeavy"}) {
        const ItemHandle item = resources.Items()->FindItem(shipItem);
        *out += std::string("  candidates ") + shipItem + ":";
        for (const uint8_t pad : bay->FindCandidatePadsForShip(item)) *out += " " + std::to_string(pad);
        *out += "\n";
      }
      // Docking requests, all asked in one frame: two light ships, then two
      // heavy ones, each answered through its launch bay client once the
      // place's reservations grant a pad.
      players.pilot = factory.CreateFromPrototype(pilotPrototype, true, place);
      if (GameObject* object = GameObject::FromHandle(players.pilot)) object->GoLive();
      const char* const shipItems[] = {"StandInShipLight", "StandInShipLight", "StandInShipHeavy", "StandInShipHeavy"};
      std::vector<GameObjectHandle> ships;
      for (const char* shipItem : shipItems) {
        ships.push_back(factory.CreateFromPrototype(shipPrototype, true, place));
        if (auto* ship = ComponentOf<BayShip>(GameObject::FromHandle(ships.back()))) {
          ship->item = resources.Items()->FindItem(shipItem);
        }
        if (GameObject* object = GameObject::FromHandle(ships.back())) object->GoLive();
      }
      const auto allLive = [&] {
        bool live = players.pilot.IsLive();
        for (const GameObjectHandle& ship : ships) live = live && ship.IsLive();
        return live;
      };
      for (uint32_t frame = 0; frame < kGoLiveFrames && !allLive(); ++frame) runFrame();
      std::vector<std::shared_ptr<LaunchBayRequest>> requests;
      for (size_t i = 0; i < ships.size(); ++i) {
        ILaunchBayClient* client = ships[i].GetInterfacePlain<ILaunchBayClient>();
        if (client != nullptr) requests.push_back(client->CreateDockingRequest(&answers[i], bayStation));
      }
      const auto answered = [&] {
        for (const BayAnswer& answer : answers) {
          if (answer.text.empty()) return false;
        }
        return true;
      };
      for (uint32_t frame = 0; frame < kGoLiveFrames && !answered(); ++frame) runFrame();
      *out += "  requests:";
      for (size_t i = 0; i < ships.size(); ++i) {
        *out += std::string(i == 0 ? " " : ", ") + shipItems[i] + " " +
                (answers[i].text.empty() ? "unanswered" : answers[i].text);
      }
      *out += "\n";
      // The granted pads given to their ships, the first light ship landed
      // and the first hangar pad sent into its hangar; then each pad's
      // machines ("<current> -> <target>").
      for (size_t i = 0; i < ships.size() && i < requests.size(); ++i) {
        const uint8_t pad = requests[i] != nullptr ? requests[i]->GetGrantedPad() : LaunchBayRequest::kNoPad;
        if (pad == LaunchBayRequest::kNoPad) continue;
        if (auto* ship = ComponentOf<BayShip>(GameObject::FromHandle(ships[i]))) {
          ship->assignedPad = pad;
          ship->landed = i == 0;
        }
        bay->AssignPad(pad, ships[i]);
      }
      for (size_t index = 0; index < bay->Routes().size(); ++index) {
        ILaunchPad* pad = bay->GetPad(static_cast<uint8_t>(index));
        if (pad == nullptr || !pad->HasHangar()) continue;
        pad->RequestHangarState(1);
        break;
      }
      for (int frame = 0; frame < 3; ++frame) runFrame();
      for (const auto& route : routes) {
        const ILaunchPad* pad = bay->GetPad(route->pad);
        if (pad == nullptr) continue;
        *out += "  " + std::string(route->name.Text()) + ": " +
                (pad->IsOccupied() ? "occupied"
                 : pad->IsTaken()  ? "allocated"
                                   : "available") +
                ", " + pad->DescribeLandingState().Text() + ", " + pad->DescribeHangarState().Text();
        // How often the pad's owner was warned that the pad moves.
        if (const auto* owner = ComponentOf<BayShip>(GameObject::FromHandle(pad->GetOwner()))) {
          *out += ", owner warned " + std::to_string(owner->moveWarnings);
        }
        *out += "\n";
      }
      // Entrance traffic on this machine, the station's authority: the two
      // light ships take docking tickets and ask to pass; the first heavy
      // one asks to launch while the first light one is inside the
      // entrance, so the second light one waits for both; each step prints
      // the queues and each ship's ticket and cleared flag.
      const auto client = [&ships](size_t i) { return ships[i].GetInterfacePlain<ILaunchBayClient>(); };
      const auto queue = [](const TicketQueue& tickets) {
        std::string text = "[";
        for (uint32_t i = 0; i < tickets.Count(); ++i) text += (i == 0 ? "" : " ") + std::to_string(tickets[i]);
        return text + "]";
      };
      const auto traffic = [&](const char* step) {
        const EntranceTraffic& t = bay->Traffic();
        *out += std::string("  traffic ") + step + ": docking " + queue(t.dockingQueue) + " passage " +
                queue(t.dockingPassage) + ", launch " + queue(t.launchQueue) + " passage " + queue(t.launchPassage) +
                ", cleared";
        for (size_t i = 0; i < 3; ++i) {
          const ILaunchBayClient* c = client(i);
          *out += c == nullptr ? " -" : " " + std::to_string(c->GetEntranceTicket()) + (c->IsCleared() ? "+" : "-");
        }
        *out += "\n";
      };
      const auto ticketOf = [&](size_t i) {
        const ILaunchBayClient* c = client(i);
        return c != nullptr && c->GetEntranceTicket() >= 0 ? static_cast<uint32_t>(c->GetEntranceTicket()) : 0u;
      };
      bay->RequestTicket(ships[0], true, false);
      bay->RequestTicket(ships[1], true, false);
      traffic("tickets");
      bay->RequestClearance(ships[0], ticketOf(0), true, false);
      bay->RequestClearance(ships[1], ticketOf(1), true, false);
      traffic("both ask");
      bay->RequestTicket(ships[2], false, false);
      bay->RequestClearance(ships[2], ticketOf(2), false, false);
      bay->EnterEntrance(ticketOf(0), true);
      bay->RequestClearance(ships[1], ticketOf(1), true, false);
      traffic("launch asks");
      bay->ReleaseTicket(ships[0], ticketOf(0), true);
      bay->RequestClearance(ships[2], ticketOf(2), false, false);
      bay->RequestClearance(ships[1], ticketOf(1), true, false);
      traffic("first landed");
      bay->EnterEntrance(ticketOf(2), false);
      bay->ReleaseTicket(ships[2], ticketOf(2), false);
      bay->RequestClearance(ships[1], ticketOf(1), true, false);
      traffic("launched");
      requests.clear();
      for (GameObjectHandle& ship : ships) {
        if (GameObject::FromHandle(ship) != nullptr) ship.KillObject(0);
      }
      // The station's controller list and the manager above it.
      const ILaunchBayList* list = bayStation.GetInterfacePlain<ILaunchBayList>();
      const ILaunchBayManager* manager = region.GetInterfacePlain<ILaunchBayManager>();
      std::snprintf(line, sizeof line, "  list: controllers %u, manager %u, with a free pad %s",
                    list != nullptr ? list->GetCount() : 0u, manager != nullptr ? manager->GetCount() : 0u,
                    list != nullptr && list->FirstWithAvailablePad() == bayStation ? "yes" : "no");
      *out += line;
      const oVector4 first = lanes.empty() || lanes[0]->waypoints.empty() ? bay->GetEntranceFrameWorld().translation
                                                                          : lanes[0]->waypoints[0].World().translation;
      for (const float distance : {19999.0f, 20000.0f}) {
        oMatrix44 at = oMatrix44::Identity();
        at.translation = first - oVector4(0.0f, 0.0f, distance, 0.0f);
        GameObjectHandle nearest;
        const bool found = list != nullptr && list->FindNearest(at, &nearest) && nearest == bayStation;
        std::snprintf(line, sizeof line, ", nearest at %.0f m %s", static_cast<double>(distance), found ? "yes" : "no");
        *out += line;
      }
      *out += "\n";
    }
    // The station leaves the list and the manager as it goes.
    if (GameObject::FromHandle(bayStation) != nullptr) bayStation.KillObject(0);
    for (uint32_t frame = 0; frame < kShutdownFrames && GameObject::FromHandle(bayStation) != nullptr; ++frame) {
      runFrame();
    }
    bayStation = GameObjectHandle();
    if (ok) {
      const ILaunchBayManager* manager = region.GetInterfacePlain<ILaunchBayManager>();
      *out += "  gone: manager " + std::to_string(manager != nullptr ? manager->GetCount() : 0u) + "\n";
    }
    for (GameObjectHandle handle : {place, region}) {
      if (GameObject::FromHandle(handle) != nullptr) handle.KillObject(0);
    }
    for (uint32_t frame = 0; frame < kShutdownFrames &&
                             (GameObject::FromHandle(region) != nullptr || GameObject::FromHandle(place) != nullptr);
         ++frame) {
      runFrame();
    }
  }
  return ok;
}

}  // namespace flighttest
