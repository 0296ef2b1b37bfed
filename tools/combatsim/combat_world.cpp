#include "tools/combatsim/combat_world.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "engine/activities/state_machine_host.h"
#include "engine/activities/state_machine_resource_type.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/generic_params_component.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/physics/world.h"
#include "engine/replication/net_object_context.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "game/cargo/cargo_module.h"
#include "game/cockpit/ship_heat_component.h"
#include "game/interfaces/cockpit_messages.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kinematic_attach.h"
#include "game/interfaces/location.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/munition_emitter.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_audio.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_ship.h"
#include "game/items/item_database.h"
#include "game/kinematics/fuel_manager.h"
#include "game/physics/loose_octree_component.h"
#include "game/physics/physics_game_module.h"
#include "game/physics/physics_system.h"
#include "game/physics/physics_system_interface.h"
#include "game/ship/cockpit/defence_system.h"
#include "game/ship/cockpit/scan_tracker_component.h"
#include "game/ship/flight/ship_game_module.h"
#include "game/travel/shipcomponents/life_support_component.h"
#include "game/travel/shipcomponents/ship_message_hub.h"
#include "game/weapons/impacts/weapon_system_component.h"
#include "src/core/app/main_loop.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/file/path.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/text/symbol.h"
#include "tools/combatsim/combat_overlay.h"
#include "tools/combatsim/combat_tally.h"
#include "tools/combatsim/shot_visuals.h"
#include "tools/standin_combat/standin_combat.h"
#include "tools/systemrender/tool_world.h"

// The location's impact factory as the world's objects find it: it hands
// each impact to the factory a mode provides, else to the world's weapon
// system once it has one, and makes none without either.
class ImpactForwarder final : public IImpactFactory {
 public:
  void CreateProjectileImpact(const ShotContext& context, const ShotRequest& shot) override {
    if (IImpactFactory* to = Target()) to->CreateProjectileImpact(context, shot);
  }
  IBeamObject* CreateBeamImpact(const ShotContext& context, const ShotRequest& shot) override {
    IImpactFactory* to = Target();
    return to != nullptr ? to->CreateBeamImpact(context, shot) : nullptr;
  }
  IImpactFactory* Target() const { return target != nullptr ? target : weaponSystem; }
  IImpactFactory* target = nullptr;
  IImpactFactory* weaponSystem = nullptr;
};

// The cockpit's message channels and the ship audio as the world's ships
// find them: each goes to what a mode provides, and nowhere without it.
class CockpitForwarder final : public ICockpitMessages, public IShipAudio {
 public:
  void ShowMessage(int32_t kind, const oStringA& text) override {
    if (messages != nullptr) messages->ShowMessage(kind, text);
  }
  void OnCargoSpawned(const GameObjectHandle& ship) override {
    if (audio != nullptr) audio->OnCargoSpawned(ship);
  }
  void PlayMalfunctionCue() override {
    if (audio != nullptr) audio->PlayMalfunctionCue();
  }
  void HeatDamageCue() override {
    if (audio != nullptr) audio->HeatDamageCue();
  }
  ICockpitMessages* messages = nullptr;
  IShipAudio* audio = nullptr;
};

// The player service as the world's ships find it: the local character is
// the pilot the world spawned, none before.
class PlayerForwarder final : public IPlayerService, public ICommanderDataService {
 public:
  GameObjectHandle GetLocalCharacter() const override { return character; }
  GameObjectHandle GetLocalShip() const override { return GameObjectHandle(); }
  using IPlayerService::GetLocalCharacter;
  // ICommanderDataService: the local pilot is the commander object the web
  // requests name.
  uint32_t GetLocalUserId() const override { return 0; }
  uint64_t GetTalkSessionId() const override { return 0; }
  GameObjectHandle GetCommanderObject() const override { return character; }
  std::vector<GameObjectHandle> GetPlayerObjects() const override { return {character}; }
  GameObjectHandle character;
};

// Where a placed ship stands: its data is the position (three floats,
// metres); unturned and at rest. It is also the ship rig's first root
// transform, taken when what hangs on the ship (a slot's mount) is placed
// before anything has placed the rig.
class CombatPlace final : public ComponentBase, public ILocation, public IKinematicTransformSource {
 public:
  static constexpr const char* kClassName = "CombatPlace";
  CombatPlace(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    if (data != nullptr) std::memcpy(position_, data, sizeof position_);
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IKinematicTransformSource>(registry, this, clearing);
  }
  bool IsValid() const override { return true; }
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->translation = oVector4(position_[0], position_[1], position_[2], 1.0f);
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  bool IsTransformReady() const override { return true; }
  oMatrix44 GetSourceTransform() const override {
    oMatrix44 m;
    GetTransform(&m);
    return m;
  }

 private:
  float position_[3] = {0.0f, 0.0f, 0.0f};
};

// The world's clock: the seconds its frames have run.
double gWorldSeconds = 0.0;

// The local pilot as a commander the web API keeps: its id is its data.
class CombatCommander final : public ComponentBase, public IPlayerCharacter {
 public:
  static constexpr const char* kClassName = "CombatCommander";
  CombatCommander(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  bool HasCommanderId() const override { return true; }
  uint64_t GetCommanderId() const override {
    uint64_t id = 0;
    if (Data() != nullptr && DataBytes() >= sizeof id) std::memcpy(&id, Data(), sizeof id);
    return id;
  }
  bool IsServerCommander() const override { return true; }
  bool GetStatusFlag() const override { return true; }
};

// Something thrown into the world, such as a cargo canister: it keeps the
// place and the velocity it was launched with and drifts along in a
// straight line as the world's frames run (no physics body here). What
// steers itself, such as a limpet, hands it each new pose as its world
// transform.
class CombatDrift final : public ComponentBase, public ILocation, public ILocationControl, public IWorldTransform {
 public:
  static constexpr const char* kClassName = "CombatDrift";
  CombatDrift(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<ILocationControl>(registry, this, clearing);
    RegisterInterface<IWorldTransform>(registry, this, clearing);
  }
  // IWorldTransform (SetVelocity is ILocationControl's too).
  void PlaceInFrame(const oMatrix44d&, const oMatrix44& local) override { Place(local); }
  void PlaceInFrameDouble(const GameObjectHandle&, const BodyFrameLocation&) override {}
  void SetFromBody(const oVector4& velocity, const oVector4&, const oMatrix44& transform, float, int32_t) override {
    Place(transform);
    velocity_ = velocity;
  }
  // ILocation.
  bool IsValid() const override { return true; }
  void GetTransform(oMatrix44* out) const override {
    *out = place_;
    const float t = static_cast<float>(gWorldSeconds - since_);
    out->translation = place_.translation + velocity_ * oVector4(t, t, t, 0.0f);
  }
  void GetVelocity(oVector4* out) const override { *out = velocity_; }
  // ILocationControl.
  void MakeFORAnchor() override {}
  void SetLocationFrom(const GameObjectHandle&, const BodyFrameLocation&) override {}
  void SetTransformInScene(const GameObjectHandle&, const oMatrix44& transform) override { Place(transform); }
  void SetMotion(const oVector4& velocity, const oVector4&, const oMatrix44& transform, float, bool) override {
    Place(transform);
    velocity_ = velocity;
  }
  void SetPendingTransform(const oVector4& velocity, const oVector4&, const oMatrix44& transform) override {
    Place(transform);
    velocity_ = velocity;
  }
  void SetTransformAndSmooth(const oMatrix44& transform, float, bool) override { Place(transform); }
  void SetVelocity(const oVector4& velocity) override {
    GetTransform(&place_);
    since_ = gWorldSeconds;
    velocity_ = velocity;
  }
  void SetAngularVelocity(const oVector4&) override {}
  void SetRenderTransform(const oMatrix44&) override {}
  void SetLocation(const BodyFrameLocation&) override {}
  void SetCallerFlag(bool value) override { callerFlag_ = value; }
  bool GetCallerFlag() const override { return callerFlag_; }

 private:
  void Place(const oMatrix44& transform) {
    place_ = transform;
    since_ = gWorldSeconds;
  }
  oMatrix44 place_ = oMatrix44::Identity();
  oVector4 velocity_ = oVector4::Zero();
  double since_ = 0.0;
  bool callerFlag_ = false;
};

// The stand-in for a placed ship's sensors (its data is the range, one
// float, metres): every other live ship, or a module of one, within the
// range is seen at a strength of 1 - distance / range; nothing else is.
class StandInRadar final : public ComponentBase, public ISensorContacts {
 public:
  static constexpr const char* kClassName = "StandInRadar";
  StandInRadar(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    if (data != nullptr) std::memcpy(&range_, data, sizeof range_);
    if (owner != nullptr) self_ = owner->Handle();
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISensorContacts>(registry, this, clearing);
  }
  float GetSensorValue() const override { return value_; }
  void SetSensorValue(float value) override { value_ = value; }
  float SignalStrengthOf(const GameObjectHandle& target, float distance) const override {
    GameObjectHandle ship = target;
    if (const auto* module = target.IsLive() ? target.GetInterfacePlain<IModule>() : nullptr) ship = module->GetShip();
    if (!ship.IsLive() || ship == self_ || ship.GetInterfacePlain<ISpaceShip>() == nullptr) return 0.0f;
    if (!(range_ > 0.0f) || !(distance >= 0.0f) || distance >= range_) return 0.0f;
    return 1.0f - distance / range_;
  }

 private:
  GameObjectHandle self_;
  float range_ = 0.0f;
  float value_ = 0.0f;
};

// Members in the order they start; they stop in the other order.
class CombatWorldParts {
 public:
  ~CombatWorldParts() {
    for (GameObjectHandle& object : objects) object.KillObject(0);
    for (int i = 0; system != nullptr && i < 16; ++i) system->RunPass(CombatWorld::kFrameSeconds);
    objects.clear();
    // What the world's objects made on their own (a rack's munitions, a
    // hatch's canisters) goes too, before the physics world their bodies
    // are in.
    if (system != nullptr) {
      bool killed = false;
      for (GameObject* object : system->TopLevelObjects()) {
        GameObjectHandle handle = object->Handle();
        if (handle == physicsObject || handle == weaponSystemObject || handle == spaceObject) continue;
        handle.KillObject(0);
        killed = true;
      }
      for (int i = 0; killed && i < 16; ++i) system->RunPass(CombatWorld::kFrameSeconds);
    }
    // The weapon system after the ships whose weapons it served, before the
    // physics world its impacts probe.
    impacts.weaponSystem = nullptr;
    if (weaponSystemObject.IsSet()) weaponSystemObject.KillObject(0);
    for (int i = 0; system != nullptr && weaponSystemObject.IsSet() && i < 16; ++i) {
      system->RunPass(CombatWorld::kFrameSeconds);
    }
    weaponSystemObject = GameObjectHandle();
    // The scene index once its items' makers have removed them.
    if (spaceObject.IsSet()) spaceObject.KillObject(0);
    for (int i = 0; system != nullptr && spaceObject.IsSet() && i < 16; ++i) {
      system->RunPass(CombatWorld::kFrameSeconds);
    }
    spaceObject = GameObjectHandle();
    // The physics system last: the bodies left its world as their objects
    // went.
    if (physicsObject.IsSet()) physicsObject.KillObject(0);
    for (int i = 0; system != nullptr && physicsObject.IsSet() && i < 16; ++i) {
      system->RunPass(CombatWorld::kFrameSeconds);
    }
    physicsObject = GameObjectHandle();
    factory.reset();
    system.reset();
    context.reset();
    placed.clear();
    placeTypes.reset();
    if (items != nullptr) {
      items->TearDownNow(64);
      items.reset();
    }
    tables.reset();
    definitions.reset();
    hostType.reset();
    paramsType.reset();
    overlays.reset();
    rigs.reset();
    shipTypes.reset();
    physicsPrototype.reset();
    weaponSystemPrototype.reset();
    spacePrototype.reset();
    if (physicsModule) PhysicsGameModule::ShutDown();
    if (physicsGlobals) oPhysics::World::Shutdown();
    if (jobs) JobSystem::Release();
    if (symbols) oSymbolTable::ReleaseGlobal();
    if (arena) ResourceArena::Stop();
  }

  bool arena = false;
  bool symbols = false;
  ImpactForwarder impacts;
  CockpitForwarder cockpit;
  PlayerForwarder player;
  // The game phase the ships' heat runs in.
  SubscriberHub hubA;
  // Game phase C: the cargo hatch's scoop pass (and the impacts' probes
  // queued).
  SubscriberHub hubC;
  // Game phases B, D and E, run only once the world makes impacts: the
  // impacts' flight, their probe results and the frame's end.
  SubscriberHub hubB, hubD, hubE;
  // The activity update hub, the first of the game-logic step (the
  // munitions' seekers and steering run there), also run only once the
  // world makes impacts.
  SubscriberHub activityHub;
  bool impactPhases = false;
  // Where the weapon system's projectiles are drawn.
  CombatShotVisuals shotVisuals;
  GameObjectHandle weaponSystemObject;
  std::unique_ptr<ObjectPrototype> weaponSystemPrototype;
  // The scene index of the space the ships fly in (their entries, the
  // munitions', what seekers and countermeasures look through).
  GameObjectHandle spaceObject;
  std::unique_ptr<ObjectPrototype> spacePrototype;
  // The physics system's update list, its object and what it needs.
  SubscriberHub physicsHub;
  GameObjectHandle physicsObject;
  std::unique_ptr<ObjectPrototype> physicsPrototype;
  bool jobs = false;
  bool physicsGlobals = false;
  bool physicsModule = false;
  // The ship components of the cockpit side a ship's hull, heat and
  // messages come from (the cockpit module itself is not started), and the
  // life support of a life support module.
  struct ShipTypes {
    ComponentType<DefenceSystem> defence{DefenceSystem::kClassName, DefenceSystem::kPoolElements, 1,
                                         DefenceSystem::kClassKey};
    ComponentType<ShipHeatComponent> heat{ShipHeatComponent::kClassName, ShipHeatComponent::kPoolElements, 1,
                                          ShipHeatComponent::kClassKey};
    ComponentType<ShipMessageHubComponent> messages{ShipMessageHubComponent::kClassName, 16, 1,
                                                    ShipMessageHubComponent::kClassKey};
    ComponentType<ScanTrackerComponent> scans{ScanTrackerComponent::kClassName, ScanTrackerComponent::kPoolElements, 1,
                                              ScanTrackerComponent::kClassKey};
    ComponentType<LifeSupportComponent> lifeSupport{
        LifeSupportComponent::kClassName, LifeSupportComponent::kPoolElements, 1, LifeSupportComponent::kClassKey};
  };
  std::unique_ptr<ShipTypes> shipTypes;
  // The placed ships' place and radar, and the prototypes made for them.
  struct PlaceTypes {
    ComponentType<CombatPlace> place{CombatPlace::kClassName, 16};
    ComponentType<StandInRadar> radar{StandInRadar::kClassName, 16};
    ComponentType<CombatDrift> drift{CombatDrift::kClassName, 64};
    ComponentType<CombatOverlay> overlay{CombatOverlay::kClassName, 16};
    ComponentType<CombatCommander> commander{CombatCommander::kClassName, 4};
    ComponentType<CombatTally> tally{CombatTally::kClassName, 4};
  };
  std::unique_ptr<PlaceTypes> placeTypes;
  std::vector<std::unique_ptr<ObjectPrototype>> placed;
  std::unique_ptr<systemrender::OverlayResources> overlays;
  // The model kinds and the kinematics module, up before the sets mount
  // and down after the item database.
  std::unique_ptr<systemrender::RigRuntime> rigs;
  std::unique_ptr<ComponentType<GenericParamsComponent>> paramsType;
  // The state machine hosts of munitions and drones, and the set's
  // machines they define theirs from.
  std::unique_ptr<ComponentType<StateMachineHost>> hostType;
  std::unique_ptr<ResourceDefinitionSource> definitions;
  std::unique_ptr<standin_combat::CombatTables> tables;
  std::unique_ptr<ItemDatabase> items;
  ServiceRegistry global;
  LocalIdBlockSource blocks;
  std::unique_ptr<oNetObjectContext> context;
  std::unique_ptr<GameObjectSystem> system;
  std::unique_ptr<ObjectFactory> factory;
  std::vector<GameObjectHandle> objects;
  BubbleView* bubbles = nullptr;
  uint64_t commanderId = 0;
  // Released after the objects (the destructor's body has killed them).
  std::vector<std::shared_ptr<void>> kept;
};

CombatWorld::CombatWorld() : parts_(std::make_unique<CombatWorldParts>()) {}

CombatWorld::~CombatWorld() = default;

bool CombatWorld::Start(const std::string& combatOverlay, const std::string& itemsRoot, std::string* error,
                        const std::string& sharedData) {
  CombatWorldParts& p = *parts_;
  p.arena = ResourceArena::Start() == ResourceArena::StartResult::kStarted;
  p.symbols = oSymbolTable::Acquire() != nullptr;
  if (!p.arena || !p.symbols) {
    *error = "the resource arena or the symbol table cannot start";
    return false;
  }
  p.rigs = std::make_unique<systemrender::RigRuntime>();
  if (!p.rigs->Start(nullptr, error)) return false;
  p.shipTypes = std::make_unique<CombatWorldParts::ShipTypes>();
  p.placeTypes = std::make_unique<CombatWorldParts::PlaceTypes>();
  p.overlays = std::make_unique<systemrender::OverlayResources>();
  // The item kinds, then the ship and module classes with the module
  // resource kinds and the ships' fuel manager, before the combat set
  // loads (the kinematic rigs are the rig runtime's).
  systemrender::OverlayResources::ExtraTypes kinds{[] {
                                                     if (!RegisterItemDatabaseTypes()) return false;
                                                     ShipGameModule::RegisterGameComponentTypes();
                                                     FuelManagerModule::Register();
                                                     RegisterCargoModule();
                                                     return ShipGameModule::IsStarted();
                                                   },
                                                   [] {
                                                     UnregisterCargoModule();
                                                     FuelManagerModule::Unregister();
                                                     ShipGameModule::UnregisterGameComponentTypes();
                                                     UnregisterItemDatabaseTypes();
                                                   }};
  if (!p.overlays->Mount({combatOverlay}, error, kinds)) return false;
  p.paramsType = std::make_unique<ComponentType<GenericParamsComponent>>(GenericParamsComponent::kClassName, 16);
  p.hostType = std::make_unique<ComponentType<StateMachineHost>>("StateMachineHost", 16);
  p.definitions = std::make_unique<ResourceDefinitionSource>(*p.overlays->Machines(), p.overlays->Node());
  p.tables = std::make_unique<standin_combat::CombatTables>(p.overlays->Node());
  oStringA root;
  NormalisePath(root, oStringA(itemsRoot.c_str()));
  p.items = sharedData.empty() ? std::make_unique<ItemDatabase>(root)
                               : std::make_unique<ItemDatabase>(root, sharedData.c_str());
  p.items->LoadInstanceOverlays();
  if (!p.items->BuildDatabaseNow(nullptr, 1)) {
    *error = "the item database over '" + itemsRoot + "' could not be built";
    return false;
  }
  p.global.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(p.items.get()));
  p.global.Register(InterfaceIdFor<IModuleTables>(), static_cast<IModuleTables*>(p.tables.get()));
  p.global.Register(InterfaceIdFor<IStateMachineDefinitionSource>(),
                    static_cast<IStateMachineDefinitionSource*>(p.definitions.get()));
  p.context = std::make_unique<oNetObjectContext>();
  p.context->GetIdProvider().SetBlockSource(&p.blocks);
  p.system = std::make_unique<GameObjectSystem>(*p.context);
  p.system->SetGlobalFinder(&p.global);
  p.factory = std::make_unique<ObjectFactory>(*p.system, p.overlays->Source());
  // The module rack makes its modules through the factory.
  p.global.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(p.factory.get()));
  p.global.Register(InterfaceIdFor<IImpactFactory>(), static_cast<IImpactFactory*>(&p.impacts));
  p.global.Register(InterfaceIdFor<ICockpitMessages>(), static_cast<ICockpitMessages*>(&p.cockpit));
  p.global.Register(InterfaceIdFor<IShipAudio>(), static_cast<IShipAudio*>(&p.cockpit));
  p.global.Register(InterfaceIdFor<GamePhaseHubA>(), &p.hubA);
  p.global.Register(InterfaceIdFor<GamePhaseHubC>(), &p.hubC);
  p.global.Register(InterfaceIdFor<IPlayerService>(), static_cast<IPlayerService*>(&p.player));
  p.global.Register(InterfaceIdFor<ICommanderDataService>(), static_cast<ICommanderDataService*>(&p.player));
  return true;
}

bool CombatWorld::StartPhysics(std::string* error) {
  CombatWorldParts& p = *parts_;
  if (p.physicsObject.IsSet()) return true;
  if (p.system == nullptr) {
    *error = "the world has not started";
    return false;
  }
  p.jobs = JobSystem::Acquire(2);
  p.physicsGlobals = p.jobs && oPhysics::World::Initialise();
  if (!p.physicsGlobals) {
    *error = "the physics layer cannot start";
    return false;
  }
  PhysicsGameModule::StartUp();
  p.physicsModule = true;
  p.global.Register(PhysicsSystem::UpdateHubInterfaceId(), &p.physicsHub);
  p.physicsPrototype = std::make_unique<ObjectPrototype>(oStringA("CombatPhysics"));
  const GameObjectHandle made = p.physicsPrototype->AddComponentByKey(PhysicsSystem::kClassKey)
                                    ? p.factory->CreateFromPrototype(*p.physicsPrototype, true, GameObjectHandle())
                                    : GameObjectHandle();
  if (GameObject* object = GameObject::FromHandle(made)) object->GoLive();
  p.physicsObject = made;
  if (!RunUntil([&] { return made.IsLive(); })) {
    *error = "the physics system did not go live: " + ReadinessOf(made);
    return false;
  }
  auto* physics = made.GetInterfacePlain<IPhysicsSystem>();
  if (physics == nullptr || physics->GetWorld() == nullptr) {
    *error = "the physics system has no world";
    return false;
  }
  p.global.Register(InterfaceIdFor<IPhysicsSystem>(), physics);
  return true;
}

bool CombatWorld::StartImpacts(std::string* error) {
  CombatWorldParts& p = *parts_;
  if (p.weaponSystemObject.IsSet()) return true;
  if (!StartPhysics(error)) return false;
  // Munitions fly in the physics world's step hubs, which they find here.
  if (auto* hub = p.physicsObject.GetInterfacePlain<IPhysicsSubstepHub>()) {
    p.global.Register(InterfaceIdFor<IPhysicsSubstepHub>(), hub);
  }
  if (auto* hub = p.physicsObject.GetInterfacePlain<IPhysicsSolvedHub>()) {
    p.global.Register(InterfaceIdFor<IPhysicsSolvedHub>(), hub);
  }
  if (auto* hub = p.physicsObject.GetInterfacePlain<IPhysicsStepHub>()) {
    p.global.Register(InterfaceIdFor<IPhysicsStepHub>(), hub);
  }
  // The weapon system binds its frame passes to the phases as it starts.
  p.global.Register(InterfaceIdFor<GamePhaseHubB>(), &p.hubB);
  p.global.Register(InterfaceIdFor<GamePhaseHubD>(), &p.hubD);
  p.global.Register(InterfaceIdFor<GamePhaseHubE>(), &p.hubE);
  p.global.Register(InterfaceIdFor<ActivityUpdateHub>(), &p.activityHub);
  p.impactPhases = true;
  p.global.Register(InterfaceIdFor<IWeaponVisualsRender>(), static_cast<IWeaponVisualsRender*>(&p.shotVisuals));
  p.weaponSystemPrototype = std::make_unique<ObjectPrototype>(oStringA("CombatWeaponSystem"));
  const GameObjectHandle made = p.weaponSystemPrototype->AddComponentByKey(WeaponSystemComponent::kClassKey)
                                    ? p.factory->CreateFromPrototype(*p.weaponSystemPrototype, true, GameObjectHandle())
                                    : GameObjectHandle();
  if (GameObject* object = GameObject::FromHandle(made)) object->GoLive();
  p.weaponSystemObject = made;
  if (!RunUntil([&] { return made.IsLive(); })) {
    *error = "the weapon system did not go live: " + ReadinessOf(made);
    return false;
  }
  auto* factory = made.GetInterfacePlain<IImpactFactory>();
  if (factory == nullptr) {
    *error = "the weapon system makes no impacts";
    return false;
  }
  p.impacts.weaponSystem = factory;
  // The space's scene index: ships and munitions enter it, seekers rescan
  // it and an ECM's pulse finds the munitions in its reach through it.
  p.spacePrototype = std::make_unique<ObjectPrototype>(oStringA("CombatSpace"));
  const GameObjectHandle space = p.spacePrototype->AddComponent(oStringA(LooseOctreeComponent::kClassName))
                                     ? p.factory->CreateFromPrototype(*p.spacePrototype, true, GameObjectHandle())
                                     : GameObjectHandle();
  if (GameObject* object = GameObject::FromHandle(space)) object->GoLive();
  p.spaceObject = space;
  if (!RunUntil([&] { return space.IsLive(); })) {
    *error = "the scene index did not go live: " + ReadinessOf(space);
    return false;
  }
  auto* index = space.GetInterfacePlain<ILooseOctree>();
  if (index == nullptr) {
    *error = "the scene index offers no octree";
    return false;
  }
  p.global.Register(InterfaceIdFor<ILooseOctree>(), index);
  return true;
}

oPhysics::World* CombatWorld::PhysicsWorld() const {
  const auto* physics =
      parts_->physicsObject.IsLive() ? parts_->physicsObject.GetInterfacePlain<IPhysicsSystem>() : nullptr;
  return physics != nullptr ? physics->GetWorld() : nullptr;
}

void CombatWorld::ProvideService(InterfaceId id, void* service) {
  if (parts_ != nullptr) parts_->global.Register(id, service);
}

void CombatWorld::ProvideBubbleView(BubbleView* view) {
  if (parts_ != nullptr) parts_->bubbles = view;
}

BubbleView* CombatWorld::Bubbles() const { return parts_ != nullptr ? parts_->bubbles : nullptr; }

void CombatWorld::ProvideImpactFactory(IImpactFactory* factory) {
  if (parts_ != nullptr) parts_->impacts.target = factory;
}

void CombatWorld::ProvideCockpit(ICockpitMessages* messages, IShipAudio* audio) {
  if (parts_ == nullptr) return;
  parts_->cockpit.messages = messages;
  parts_->cockpit.audio = audio;
}

void CombatWorld::Frame() {
  CombatWorldParts& p = *parts_;
  float dt = kFrameSeconds;
  p.context->Update(dt);
  gWorldSeconds += dt;
  p.system->RunPass(dt);
  // The frame's end and the last frame's probe results come first, as in
  // the client's frame.
  if (p.impactPhases) {
    p.hubE.Run(&dt);
    p.hubD.Run(&dt);
  }
  if (!p.physicsHub.IsIdle()) p.physicsHub.Run(&dt);
  if (p.impactPhases && !p.activityHub.IsIdle()) p.activityHub.Run(&dt);
  p.hubA.Run(&dt);
  if (p.impactPhases) p.hubB.Run(&dt);
  p.hubC.Run(&dt);
  if (!gFrameUpdateHub.IsIdle()) gFrameUpdateHub.Run(&dt);
  p.items->UpdateAll();
  if (ResourceManager* manager = ResourceManager::Get()) manager->ProcessQueue();
  if (p.impactPhases) p.shotVisuals.Frame();
}

const CombatShotVisuals& CombatWorld::ShotVisuals() const { return parts_->shotVisuals; }

bool CombatWorld::RunUntil(const std::function<bool()>& done) {
  for (int frame = 0; frame < kFrameGuard; ++frame) {
    if (done()) return true;
    Frame();
  }
  return done();
}

GameObjectHandle CombatWorld::SpawnShip(const std::string& prototype, std::string* error, bool flownByLocalPilot) {
  const ObjectPrototype* found = parts_->overlays->Source()->FindPrototype(oStringA(prototype.c_str()));
  if (found == nullptr) {
    *error = "the combat set has no \"" + prototype + "\" prototype";
    return GameObjectHandle();
  }
  return SpawnFrom(*found, prototype, error, flownByLocalPilot);
}

GameObjectHandle CombatWorld::SpawnShipAt(const std::string& prototype, const float position[3], float radarRange,
                                          std::string* error, const std::vector<uint32_t>& extraKeys,
                                          bool flownByLocalPilot) {
  CombatWorldParts& p = *parts_;
  const ObjectPrototype* found = p.overlays->Source()->FindPrototype(oStringA(prototype.c_str()));
  if (found == nullptr) {
    *error = "the combat set has no \"" + prototype + "\" prototype";
    return GameObjectHandle();
  }
  // The set's prototype as it is (its blocks stay the loader's) with the
  // place and the radar after its own components.
  auto made = std::make_unique<ObjectPrototype>(found->Name());
  made->SetRoleValues(found->RoleForThird(), found->RoleOtherwise());
  for (const ObjectPrototype::ComponentEntry& entry : found->Components()) made->AddLoadedComponent(entry);
  for (const ObjectPrototype::SetupRecord& record : found->SetupRecords()) made->AddLoadedSetupRecord(record);
  bool added = made->AddComponent(oStringA(CombatPlace::kClassName), position, 3 * sizeof(float));
  if (added && radarRange > 0.0f) {
    added = made->AddComponent(oStringA(StandInRadar::kClassName), &radarRange, sizeof radarRange);
  }
  for (const uint32_t key : extraKeys) added = added && made->AddComponentByKey(key);
  if (!added) {
    *error = "\"" + prototype + "\" could not be placed";
    return GameObjectHandle();
  }
  p.placed.push_back(std::move(made));
  return SpawnFrom(*p.placed.back(), prototype, error, flownByLocalPilot);
}

GameObjectHandle CombatWorld::SpawnFrom(const ObjectPrototype& prototype, const std::string& name, std::string* error,
                                        bool flownByLocalPilot) {
  CombatWorldParts& p = *parts_;
  GameObjectHandle pilot = p.player.character;
  if (flownByLocalPilot && !pilot.IsSet()) pilot = SpawnLocalPilot();
  if (flownByLocalPilot && !pilot.IsSet()) {
    *error = "the local pilot could not be made";
    return GameObjectHandle();
  }
  // A ship id with a zero high word: its modules take the ids its object-id
  // source hands out.
  const GameObjectHandle ship = p.factory->CreateFromPrototype(prototype, true, GameObjectHandle());
  if (!ship.IsSet()) {
    *error = "\"" + name + "\" could not be made";
    return GameObjectHandle();
  }
  p.objects.push_back(ship);
  if (flownByLocalPilot) {
    auto* control = ship.GetInterfacePlain<IShipControl>();
    if (control == nullptr) {
      *error = "\"" + name + "\" has no control block for its pilot";
      return GameObjectHandle();
    }
    control->pilot = pilot;
  }
  GameObject::FromHandle(ship)->GoLive();
  if (!RunUntil([&] { return ship.IsLive(); })) {
    *error = "\"" + name + "\" did not go live: " + ReadinessOf(ship);
    return GameObjectHandle();
  }
  return ship;
}

GameObjectHandle CombatWorld::SpawnObject(const ObjectPrototype& prototype, const GameObjectHandle& parent) {
  CombatWorldParts& p = *parts_;
  const GameObjectHandle object = p.factory->CreateFromPrototype(prototype, true, parent);
  GameObject* made = GameObject::FromHandle(object);
  if (made == nullptr) return GameObjectHandle();
  p.objects.push_back(object);
  made->GoLive();
  return RunUntil([&] { return object.IsLive(); }) ? object : GameObjectHandle();
}

GameObjectHandle CombatWorld::SpawnLocalPilot() {
  CombatWorldParts& p = *parts_;
  auto made = std::make_unique<ObjectPrototype>(oStringA("StandInLocalPilot"));
  const uint8_t params[4] = {0, 0, 0, 0};
  if (!made->AddComponent(oStringA(GenericParamsComponent::kClassName), params, sizeof params)) {
    return GameObjectHandle();
  }
  // What the pilot's fire does is counted on it.
  if (!made->AddComponent(oStringA(CombatTally::kClassName))) return GameObjectHandle();
  if (p.commanderId != 0) {
    uint8_t id[sizeof p.commanderId];
    std::memcpy(id, &p.commanderId, sizeof id);
    if (!made->AddComponent(oStringA(CombatCommander::kClassName), id, sizeof id)) return GameObjectHandle();
  }
  p.placed.push_back(std::move(made));
  const GameObjectHandle pilot = SpawnObject(*p.placed.back(), GameObjectHandle());
  p.player.character = pilot;
  return pilot;
}

void CombatWorld::SetLocalCommanderId(uint64_t id) { parts_->commanderId = id; }

void CombatWorld::Keep(std::shared_ptr<void> owned) { parts_->kept.push_back(std::move(owned)); }

IItemDatabase* CombatWorld::Items() const { return parts_->items.get(); }

const IModuleTables* CombatWorld::Tables() const { return parts_->tables.get(); }

IPrototypeSpawner* CombatWorld::Spawner() const { return parts_->factory.get(); }

const StateMachineDefinition* CombatWorld::FindMachine(const char* name) const {
  return parts_->definitions != nullptr ? parts_->definitions->FindDefinition(name, nullptr, nullptr) : nullptr;
}

std::string CombatWorld::ReadinessOf(const GameObjectHandle& object) {
  const GameObject* game = GameObject::FromHandle(object);
  return game != nullptr ? std::string(game->ReadinessText().Text()) : std::string("gone");
}
