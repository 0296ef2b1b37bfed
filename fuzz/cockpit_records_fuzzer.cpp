// libFuzzer target for the ship and cockpit activities over any instance
// data (activity_block_fuzz.h says how the input becomes the block and the
// activity's life): the player's ship control, the flight-assist fault, the
// message-log post, the heat-driven rig control and lights, the emissive
// glow, the repair, the two hardpoint state setters, the heat sink ejection
// and the heat glow of the ship's parts, the scrambling distributor, the
// glass blowout, the jammed weapon, the intermittent fire, the reduced
// damage, the reduced power, the randomly pointed weapon, the exploding
// ship, the cockpit's seven focus activities, the hyperspace sweep, the
// hangar transition, the dummy missile, the premature detonation and the
// stuck flare, on an owner with a small rig, a cockpit with its
// panels, a ship status, named controls, a window face without a window, a
// heat level, a lighting, a hardpoint with its weapon state, trigger and
// aim, a hardpoint list, a power distributor, a plant output, a ship with
// its sound and damage and a debris spawner, so that
// the heat classes run their updates. Whatever the block holds, nothing
// reads outside what it may and nothing crashes.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/input/input_manager_interface.h"
#include "engine/objects/module_types.h"
#include "fuzz/activity_block_fuzz.h"
#include "galaxy/bodyrender/render_services.h"
#include "game/cockpit/cockpit_focus_activities.h"
#include "game/cockpit/disabled_flight_assist_activity.h"
#include "game/cockpit/emissive_effect_control.h"
#include "game/cockpit/hangar_transition_activity.h"
#include "game/cockpit/hardpoint_state_activities.h"
#include "game/cockpit/heat_activities.h"
#include "game/cockpit/malfunction_activities.h"
#include "game/cockpit/player_ship_control.h"
#include "game/cockpit/send_to_message_log.h"
#include "game/cockpit/ship_activity_module.h"
#include "game/cockpit/ship_heat_effect_activity.h"
#include "game/interfaces/camera_control.h"
#include "game/interfaces/cockpit_focus.h"
#include "game/interfaces/cockpit_panel.h"
#include "game/interfaces/cockpit_ui.h"
#include "game/interfaces/damageable.h"
#include "game/interfaces/debris.h"
#include "game/interfaces/game_window.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/launcher_faults.h"
#include "game/interfaces/owner_audio.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_heat.h"
#include "game/interfaces/ship_module_list.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/weapon_audio_state.h"
#include "game/interfaces/weapon_control.h"
#include "game/ship/cockpit/hyperspace_sweep_effect.h"
#include "tests/game/kept_location_lights.h"

namespace {

const uint32_t kKeys[] = {
    PlayerShipControl::kClassKey,
    DisabledFlightAssistActivity::kClassKey,
    SendToMessageLog::kClassKey,
    HeatPointLightActivity::kClassKey,
    HeatSpotLightActivity::kClassKey,
    HeatDriveKinematicActivity::kClassKey,
    EmmisiveEffectControl::kClassKey,
    RepairMalfunction::kClassKey,
    SetHardpointState::kClassKey,
    ChangeHardpointUnitState::kClassKey,
    EjectHeatSinkActivity::kClassKey,
    ShipHeatEffectActivity::kClassKey,
    ScramblingPowerDistributionActivity::kClassKey,
    GlassBlowout::kClassKey,
    HardpointJammedActivity::kClassKey,
    FireIntermittentlyActivity::kClassKey,
    WeaponReducedDamageActivity::kClassKey,
    PointWeaponRandomlyActivity::kClassKey,
    // Added last, so the seeds keep their classes.
    GeneratorReducedPowerActivity::kClassKey,
    ExplodeShipActivity::kClassKey,
    ConfusedMissileLauncherActivity::kClassKey,
    CockpitActivateStationServicesActivity::kClassKey,
    CockpitFocusInputActivity::kClassKey,
    CockpitFocusPanelActivity::kClassKey,
    CockpitHeadlookActivity::kClassKey,
    CockpitShowPanelActivity::kClassKey,
    CockpitStateMotivator::kClassKey,
    TrapMouse::kClassKey,
    HyperspaceSweepEffectActivity::kClassKey,
    HangarTransitionActivity::kClassKey,
    DummyMissileInLauncherActivity::kClassKey,
    MisfirePrematureDetonationActivity::kClassKey,
    FlareStuckToLauncherActivity::kClassKey,
};

class Rig final : public IKinematicRig {
 public:
  Rig() {
    node.local.Row(3) = oVector4(1.0f, 2.0f, 3.0f, 1.0f);
    node.partWorld = &world;
  }
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char* name) const override {
    return std::strcmp(name, "vent") == 0 ? &node : nullptr;
  }
  float* FindControl(const char* name, uint32_t) override {
    return std::strcmp(name, "Glow") == 0 ? &control : nullptr;
  }
  KinematicOutput node;
  oMatrix44 world = oMatrix44::Identity();
  float control = 0.0f;
};

// A heat level that moves across the range and past it.
class Heat final : public ShipHeatState {
 public:
  float GetHeat() const override { return GetHeatLevel() * 100.0f; }
  float GetHeatLevel() const override {
    level = level > 1.5f ? -0.5f : level + 0.37f;
    return level;
  }
  float GetHeatCapacity() const override { return 100.0f; }
  mutable float level = 0.0f;
};

class Hardpoint final : public IHardpoint {
 public:
  int32_t GetDeployState() const override { return state; }
  void SetDeployState(int32_t value) override { state = value; }
  int32_t state = kDeployFolded;
};

// Four entries, the third empty.
class Hardpoints final : public IShipModuleList {
 public:
  void Add(const GameObjectHandle&) override {}
  void Remove(const GameObjectHandle&) override {}
  IHardpoint* GetHardpoint(int32_t index) const override {
    return index >= 0 && index < 4 && index != 2 ? const_cast<Hardpoint*>(&entries[index]) : nullptr;
  }
  GameObjectHandle GetObject(int32_t) const override { return GameObjectHandle(); }
  int32_t Count() const override { return 4; }
  Hardpoint entries[4];
};

// A weapon whose state and trigger change from frame to frame.
class Weapon final : public IWeaponState, public IModuleActivation {
 public:
  bool IsInMode(int32_t) const override { return false; }
  int32_t GetState() const override { return (++reads & 2) != 0 ? 3 : 2; }
  void SetMalfunctionFlag(uint32_t flag) override { flags |= flag; }
  void ClearMalfunctionFlag(uint32_t flag) override { flags &= ~flag; }
  bool TestMalfunctionFlag(uint32_t flag) const override { return (flags & flag) != 0; }
  void SetDamageFactor(float value) override { factor = value; }
  float DamageFactor() const override { return factor; }
  bool DeploysBySelf() const override { return false; }
  void SetEnabledByte(bool on) override { enabled = on; }
  bool GetEnabledByte() const override { return enabled; }
  void SetTrigger(bool on) override { trigger = on; }
  bool GetTrigger() const override { return (++reads & 1) != 0; }
  bool GetFiring() const override { return false; }
  bool IsFiring() const override { return false; }
  bool IsIdle() const override { return true; }
  void SetActivationByte(bool) override {}
  bool GetActivationByte() const override { return false; }
  int32_t GetDeployState() const override { return 0; }
  int32_t WeaponCategory() const override { return -1; }
  float WeaponRange() const override { return 0.0f; }
  mutable uint32_t reads = 0;
  uint32_t flags = 0;
  float factor = 1.0f;
  bool enabled = false;
  bool trigger = false;
};

// A weapon whose aim block is all the randomly pointed weapon uses.
class Gun final : public IWeaponControl {
 public:
  const uint8_t* GetWeaponRecord() const override { return nullptr; }
  const uint8_t* GetAmmunitionData() const override { return nullptr; }
  const KinematicOutput* GetCurrentFiringPointNode() const override { return nullptr; }
  const KinematicOutput* GetFiringPointNode(uint32_t) const override { return nullptr; }
  uint32_t FiringPointCount() const override { return 1; }
  void SetRecoilRecovery(float) override {}
  void KickRecoil() override {}
  void SetEnabledByte(bool) override {}
  void FireShot() override {}
  void SetTarget(const GameObjectHandle&) override {}
  void SetAimResult(bool, float) override {}
  void SetFireState(int32_t) override {}
  int32_t GetFireState() const override { return 0; }
  bool IsReady() const override { return true; }
  bool FireStateQuery() const override { return false; }
  bool TestWeaponFlag(uint32_t) const override { return false; }
  void SetWeaponMode(int32_t) override {}
  int32_t GetWeaponMode() const override { return 0; }
  bool TestWeaponFlags() const override { return false; }
  void UseRound() override {}
  void SetInfiniteAmmo() override {}
  void NextFiringPoint() override {}
  void SetFiring(bool) override {}
  bool GetFiring() const override { return false; }
  bool GetWasFiring() const override { return false; }
  void SetShotInterval(float) override {}
  float ShotInterval() const override { return 0.0f; }
  AimBlock& Aim() override { return aim; }
  AimBlock aim;
};

// A launcher with 2 missiles in its clip and no store: a confused count
// outside 0 to 2 would ask it for missiles it does not have.
class Launcher final : public ILauncherFaults, public IMagazine {
 public:
  void SetConfusedCount(int32_t count) override {
    if (count < 0 || count > 2) std::abort();
    confused = count;
  }
  int32_t ConfusedCount() const override { return confused; }
  int32_t RoundsLoaded() const override { return 2; }
  int32_t ClipSize() const override { return 2; }
  void Reload() override {}
  void SetStartLoaded(bool) override {}
  void SetRounds(int32_t) override {}
  // A round of 10 kinetic damage that a dummy holds for a second.
  bool GetCurrentRound(Round* out) const override {
    out->damage.amounts[0] = 10.0f;
    return true;
  }
  bool GetDummyTiming(float* time, float* rate) const override {
    *time = 1.0f;
    *rate = 1.0f;
    return true;
  }
  int32_t confused = 1;
};

class Distributor final : public IPowerDistributor {
 public:
  bool CanPay(int32_t, float) const override { return true; }
  float GetShare(int32_t) const override { return 0.0f; }
  uint32_t ChannelCount() const override { return 3; }
  void PipUp(int32_t channel) override {
    if (channel < 0 || channel >= 3) std::abort();
  }
};

// A plant output that only a started reduced-power fault sets: a factor
// that refuses to start never reaches it.
class PlantOutput final : public IPowerPlantOutput {
 public:
  void SetOutputFactor(float value) override {
    if (!std::isfinite(value) || value < 0.0f) std::abort();
    factor = value;
  }
  float OutputFactor() const override { return factor; }
  float factor = 1.0f;
};

// The ship a fault blows up, and its sound: the event's name must be a
// whole text.
class Ship final : public ISpaceShip, public IOwnerAudio, public IDamageable {
 public:
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  void ToLocal(oVector4*, oVector4*) const override {}
  IDamageable* GetSubReceiver(const oVector4&) override { return nullptr; }
  void ApplyDoseAt(const oVector4&, const oVector4&, const oVector4&, const DamageInfo&, uint16_t,
                   HitRecord&) override {}
  void AddDose(const DamageInfo&, uint16_t) override { ++doses; }
  bool IsLocalPlayers() const override { return false; }
  uint32_t doses = 0;
  void Destroy() override { ++destroyed; }
  void PostSoundEvent(const char* name) override { sounded += std::strlen(name); }
  uint32_t destroyed = 0;
  size_t sounded = 0;
};

class Spawner final : public IDebrisSpawner {
 public:
  void Spawn(const DebrisChunkSpawn&) override { ++spawned; }
  bool IsReady() const override { return true; }
  uint32_t spawned = 0;
};

// The cockpit's panels by name, a display mode that moves through 0 to 4.
class Cockpit final : public ICockpitUI {
 public:
  Cockpit() {
    for (const char* name :
         {"ExternalDataPanel", "InternalDataPanel", "ServicesPanel", "CommsPanel", "FuelScoopGauge", "Interdiction"}) {
      panels.push_back(std::make_unique<CockpitPanel>(name, nullptr, false));
    }
  }
  bool IsPowered() const override { return true; }
  UIMovieProxy* GetExternalDataPanel() override { return nullptr; }
  UIMovieProxy* GetInternalDataPanel() override { return nullptr; }
  UIMovieProxy* GetInfoPanel() override { return nullptr; }
  UIMovieProxy* GetFuelScoopGauge() override { return nullptr; }
  UIMovieProxy* GetGaugePanel() override { return nullptr; }
  UIMovieProxy* GetHUDRing() override { return nullptr; }
  UIMovieProxy* GetServicesPanel() override { return nullptr; }
  int32_t GetDisplayMode() const override { return static_cast<int32_t>(++reads % 5); }
  bool HasSelection() const override { return false; }
  bool IsPopupOpen() const override { return false; }
  void PowerOn() override {}
  void PowerOff() override {}
  bool ArePanelsPowered() const override { return true; }
  void ShowGalaxyMap() override {}
  void ShowSystemMap() override {}
  CockpitPanel* FindPanel(const oSymbol& name) const override {
    for (const auto& panel : panels) {
      if (std::strcmp(panel->GetName(), name.Text()) == 0) return panel.get();
    }
    return nullptr;
  }
  void RegisterPanel(CockpitPanel*) override {}
  void UnregisterPanel(CockpitPanel*) override {}
  void RegisterShieldDisplay(ShieldDisplay*) override {}
  void TriggerScreenEffect(bool, int32_t) override {}
  void SyncScreenMaterials() override {}
  const char* GetStateName() const override { return ""; }
  void RequestState(const char*) override {}
  void TakeOverFrom(const GameObjectHandle&) override {}
  void SetMirrorTarget(const GameObjectHandle&) override {}
  void SetScreensEnabled(bool) override {}
  // The shows must pair up.
  void BeginShow() override { ++shows; }
  void EndShow() override {
    if (--shows < 0) std::abort();
  }
  std::vector<std::unique_ptr<CockpitPanel>> panels;
  mutable uint32_t reads = 0;
  int32_t shows = 0;
};

// Docked and suppressed in turn.
class Status final : public IShipStatus {
 public:
  int32_t GetStatusState() const override { return (++reads & 1) != 0 ? 3 : 1; }
  bool IsServicesSuppressed() const override { return (reads & 2) != 0; }
  void SetServicesFocus(bool) override {}
  void SetPanelsVisible(bool) override {}
  void ActivateStationServices(int32_t) override {}
  mutable uint32_t reads = 0;
};

class Window final : public IGameWindow {
 public:
  oWindow* GetWindow() const override { return nullptr; }
  bool HasFocus() const override { return true; }
  int32_t GetWindowMode() const override { return kFullWindow; }
};

// Every control is held; the binding sets are counted by their groups.
class Input final : public IInputManager, public InputControlOwner {
 public:
  void Update(float) override {}
  ControlGroupRequestRef RequestGroupEnabled(const char* name, uint32_t priority) override {
    return groups.FindOrInsert(name)->Request(priority, true);
  }
  ControlGroupRequestRef RequestGroupDisabled(const char*, uint32_t) override { return ControlGroupRequestRef(); }
  InputControlRef GetControl(const char* name) override {
    InputControl* record = InputControlRef::NewRecord(oStringA(name != nullptr ? name : ""), this);
    if (record != nullptr) record->down = 1;
    return InputControlRef(record);
  }
  GroupIterator GroupsBegin() const override { return groups.begin(); }
  GroupIterator GroupsEnd() const override { return groups.end(); }
  bool GetCursorPositionNormalised(float*, float*, bool) override { return false; }
  bool GetCursorPosition(int32_t*, int32_t*, bool) override { return false; }
  void LockControls() override {}
  void UnlockControls() override {}
  void ForgetNamedRecord(const oStringA&, InputControl*) override {}
  // No set is held once the activity has gone.
  void CheckReleased() const {
    for (const auto& [name, entry] : groups) {
      if (entry->RequestCount() != 0) std::abort();
    }
  }
  ControlGroupTable groups;
};

class Owner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<ICockpitUI>()) return const_cast<Cockpit*>(&cockpit);
    if (id == InterfaceIdFor<IShipStatus>()) return const_cast<Status*>(&status);
    if (id == InterfaceIdFor<IGameWindow>()) return const_cast<Window*>(&window);
    if (id == InterfaceIdFor<IInputManager>()) return const_cast<Input*>(&input);
    if (id == InterfaceIdFor<HeadlookState>()) return const_cast<HeadlookState*>(&headlook);
    if (id == InterfaceIdFor<IKinematicRig>()) return const_cast<Rig*>(&rig);
    if (id == InterfaceIdFor<ShipHeatState>()) return const_cast<Heat*>(&heat);
    if (id == InterfaceIdFor<ILocationLighting>()) return const_cast<KeptLocationLights*>(&lighting);
    if (id == InterfaceIdFor<IHardpoint>()) return const_cast<Hardpoint*>(&hardpoint);
    if (id == InterfaceIdFor<IShipModuleList>()) return const_cast<Hardpoints*>(&hardpoints);
    if (id == InterfaceIdFor<IPowerDistributor>()) return const_cast<Distributor*>(&distributor);
    if (id == InterfaceIdFor<IDebrisSpawner>()) return const_cast<Spawner*>(&spawner);
    if (id == InterfaceIdFor<IPowerPlantOutput>()) return const_cast<PlantOutput*>(&plantOutput);
    if (id == InterfaceIdFor<ISpaceShip>()) return static_cast<ISpaceShip*>(const_cast<Ship*>(&ship));
    if (id == InterfaceIdFor<IOwnerAudio>()) return static_cast<IOwnerAudio*>(const_cast<Ship*>(&ship));
    if (id == InterfaceIdFor<IDamageable>()) return static_cast<IDamageable*>(const_cast<Ship*>(&ship));
    if (id == InterfaceIdFor<IWeaponState>()) return static_cast<IWeaponState*>(const_cast<Weapon*>(&weapon));
    if (id == InterfaceIdFor<IWeaponControl>()) return const_cast<Gun*>(&gun);
    if (id == InterfaceIdFor<ILauncherFaults>()) return static_cast<ILauncherFaults*>(const_cast<Launcher*>(&launcher));
    if (id == InterfaceIdFor<IMagazine>()) return static_cast<IMagazine*>(const_cast<Launcher*>(&launcher));
    if (id == InterfaceIdFor<IModuleActivation>()) return static_cast<IModuleActivation*>(const_cast<Weapon*>(&weapon));
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return {}; }
  Rig rig;
  Heat heat;
  KeptLocationLights lighting;
  Hardpoint hardpoint;
  Hardpoints hardpoints;
  Distributor distributor;
  PlantOutput plantOutput;
  Ship ship;
  Spawner spawner;
  Weapon weapon;
  Gun gun;
  Launcher launcher;
  Cockpit cockpit;
  Status status;
  Window window;
  Input input;
  HeadlookState headlook;
};

struct World {
  World() {
    ShipActivityModule::StartUp();
    MakeActivityType<HeatPointLightActivity>(heatTypes, HeatPointLightActivity::kClassKey);
    MakeActivityType<HeatSpotLightActivity>(heatTypes, HeatSpotLightActivity::kClassKey);
    MakeActivityType<HeatDriveKinematicActivity>(heatTypes, HeatDriveKinematicActivity::kClassKey);
    MakeActivityType<EmmisiveEffectControl>(heatTypes, EmmisiveEffectControl::kClassKey);
    MakeActivityType<RepairMalfunction>(heatTypes, RepairMalfunction::kClassKey);
    MakeActivityType<HyperspaceSweepEffectActivity>(heatTypes, HyperspaceSweepEffectActivity::kClassKey);
  }
  activity_block_fuzz::Setup setup;  // before the activity types
  ModuleTypes heatTypes;
  Owner ship;
};

World& TheWorld() {
  static World* world = new World();
  return *world;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TheWorld();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = TheWorld();
  const int result = activity_block_fuzz::RunOne(data, size, kKeys, std::size(kKeys), world.setup.block, &world.ship);
  world.ship.lighting.points.clear();
  world.ship.lighting.spots.clear();
  world.ship.input.CheckReleased();
  if (world.ship.cockpit.shows != 0) std::abort();
  return result;
}
