// The ship radar: its item evaluation over real objects, and the component
// on a module of a ship: settings from the module item, the sensor source
// it adds to the ship, pings as jobs on workers, PingNow and a module
// switched off.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/graphics/graphics_view_record.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/objects/object_factory.h"
#include "engine/physics/body.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/world.h"
#include "engine/replication/net_object_context.h"
#include "galaxy/bodyrender/cell_rock.h"
#include "galaxy/bodyrender/loose_octree.h"
#include "galaxy/bodyrender/ring_cell_rocks.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/cockpit_alert_conditions.h"
#include "game/interfaces/faction_relations.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/group_controller.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/radar_display_item.h"
#include "game/interfaces/scene_services.h"
#include "game/interfaces/ship_audio.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/ship_timed_state.h"
#include "game/interfaces/signature.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/weapon_objects.h"
#include "game/physics/loose_octree_interface.h"
#include "game/radar/radar_module.h"
#include "game/radar/sensor_contacts_component.h"
#include "game/radar/ship_radar_component.h"
#include "game/radar/ship_visual_system.h"
#include "game/radar/signature_component.h"
#include "one_queue_provider.h"
#include "src/core/jobs/job_queue_provider.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tests/galaxy/bodyrender/empty_star_system_scene.h"
#include "tests/game/items/item_fixture.h"
#include "tests/game/ship_modules/module_items.h"

namespace {

// Runs radar pings, the contact list, the visual sensor and the range display over live objects
// made of small test components. The fixture writes sensor items into a pack, registers in one
// global registry the interfaces the components look up, and builds objects from prototypes whose
// component data are the raw bytes of the structs below. Tests then alter a Body's fields between
// frames and read what the components publish. Index hands pings their candidates, while the
// display is updated through a separate hub that the tests run themselves. Objects have to die
// before the services they use are torn down.
constexpr float kHugeDistance = 1.0e7f;

oMatrix44 At(float x, float y, float z) {
  oMatrix44 m = oMatrix44::Identity();
  m.translation = oVector4(x, y, z, 1.0f);
  return m;
}

// What a test object offers, set before it goes live (the components read
// it from their data).
struct BodyData {
  // GetTransform reads this at each call, so a test moves a live object by writing here between
  // two pings.
  float position[3] = {0.0f, 0.0f, 0.0f};
  float signature = 1.0f;  // channels 0-2; negative: no ISignature
  float standing = 0.0f;
  uint8_t relations = 1;  // offers IFactionRelations
  uint8_t hostile = 0;    // hostile towards everyone
  uint8_t docked = 0;
  uint8_t timed = 0;     // offers IShipTimedState with test A true
  uint8_t missile = 0;   // offers IMissile
  uint8_t contacts = 1;  // offers a recording ISensorContacts (else the named flags)
  uint8_t control = 0;   // offers IShipControl with the owned flag below
  uint8_t owned = 0;
  uint8_t munition = 0;  // offers IMunition with its flag set
  uint8_t group = 0;     // offers IGroupController
  uint8_t local = 0;     // flown by the local player; offers IShipAudio and CockpitAlertConditions
  uint8_t cruise = 0;    // offers ISupercruise
};

// A ship, a target, a missile: location, signature, relations, docking,
// timed state and missile as its data says. A ship also keeps the sensor
// sources added to it.
class Body final : public ComponentBase,
                   public ILocation,
                   public ISignature,
                   public IFactionRelations,
                   public IDocking,
                   public IShipTimedState,
                   public IMissile,
                   public ISensorContacts,
                   public IShipControl,
                   public IMunition,
                   public IGroupController,
                   public IShipAudio,
                   public CockpitAlertConditions,
                   public ISupercruise {
 public:
  // The data arrive as raw bytes and are copied whole, so BodyData must stay trivially copyable
  // and the sender must pass a complete one. Without data the defaults in BodyData stand.
  Body(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    if (data != nullptr) std::memcpy(&d, data, sizeof d);
    // This member comes from one of the interfaces Body derives from, as do the pilot and the
    // range requests that later tests use; BodyData only carries its starting value.
    owned = d.owned != 0;
  }
  // The same conditions decide what is registered and what is cleared. The flags in d that choose
  // interfaces must therefore keep their values while the object is alive, or an interface would
  // stay registered or be cleared without having been there. Position, standing, target and
  // launcher are free to change.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    // With contacts at 0 the body leaves ISensorContacts to the real contact list on the same
    // object and offers the flag table that list raises its incoming flag in. Were both to offer
    // ISensorContacts, a query on the ship could reach the recording stub instead of the list.
    if (d.contacts != 0) {
      RegisterInterface<ISensorContacts>(registry, this, clearing);
    } else {
      RegisterInterface<INamedFlags>(registry, &flags, clearing);
    }
    // A negative signature leaves the interface out altogether, which is a different case from a
    // signature whose channels are weak.
    if (d.signature >= 0.0f) RegisterInterface<ISignature>(registry, this, clearing);
    if (d.relations != 0) RegisterInterface<IFactionRelations>(registry, this, clearing);
    RegisterInterface<IDocking>(registry, this, clearing);
    if (d.timed != 0) RegisterInterface<IShipTimedState>(registry, this, clearing);
    if (d.missile != 0) RegisterInterface<IMissile>(registry, this, clearing);
    if (d.control != 0) RegisterInterface<IShipControl>(registry, this, clearing);
    if (d.munition != 0) RegisterInterface<IMunition>(registry, this, clearing);
    if (d.group != 0) RegisterInterface<IGroupController>(registry, this, clearing);
    if (d.local != 0) RegisterInterface<IShipAudio>(registry, this, clearing);
    if (d.local != 0) RegisterInterface<CockpitAlertConditions>(registry, this, clearing);
    if (d.cruise != 0) RegisterInterface<ISupercruise>(registry, this, clearing);
  }
  void OnCargoSpawned(const GameObjectHandle&) override {}
  GameObjectHandle GetAlertConditionsObject() const override { return GetOwnerHandle(); }
  // The three sound calls append to one string, so a single comparison checks which sounds came,
  // how often and in what order, for example "up finished ".
  void OnRangeStepUp() override { sounds += "up "; }
  void OnRangeStepDown() override { sounds += "down "; }
  void OnRangeChangeFinished() override { sounds += "finished "; }
  // The cruise test expects InSupercruise to be true although this answers false: there, offering
  // the interface is what counts.
  bool IsSupercruising() const override { return false; }
  uint8_t GetFlag() const override { return 1; }
  const GroupMemberSet& GetMembers() const override { return members; }
  bool IsFlownByLocalPlayer() const override { return d.local != 0; }
  void GetTransform(oMatrix44* out) const override { *out = At(d.position[0], d.position[1], d.position[2]); }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  float GetChannel0() const override { return d.signature; }
  float GetChannel3() const override { return d.signature; }
  float GetChannel1() const override { return d.signature; }
  float GetChannel4() const override { return d.signature; }
  float GetChannel2() const override { return d.signature; }
  float GetChannel5() const override { return d.signature; }
  oStringA GetName() const override { return oStringA(); }
  void AddProvider(ISignatureSource*) override {}
  void RemoveProvider(ISignatureSource*) override {}
  // The same standing is returned whoever is asked about, as is the hostility below. A relation
  // seen in a test can therefore be traced to the one body whose field holds that number.
  float GetStandingTowards(const GameObjectHandle&) const override { return d.standing; }
  bool IsHostileTowards(const GameObjectHandle&) const override { return d.hostile != 0; }
  bool IsInDockingStates4To8() const override { return d.docked != 0; }
  bool TestStateA() const override { return true; }
  bool TestStateB() const override { return false; }
  GameObjectHandle GetTarget() const override { return target; }
  GameObjectHandle GetLauncher() const override { return launcher; }
  void BreakLock() override {}
  float GetSensorValue() const override { return 0.0f; }
  void SetSensorValue(float) override {}
  // Sources are kept without a check for duplicates, so a module that added itself twice would
  // show as a size of 2. Removal erases every equal handle.
  void AddSensorSource(const GameObjectHandle& source) override { sources.push_back(source); }
  void RemoveSensorSource(const GameObjectHandle& source) override { std::erase(sources, source); }

  BodyData d;
  GameObjectHandle target;
  GameObjectHandle launcher;
  std::vector<GameObjectHandle> sources;
  GenericParamTable flags;
  GroupMemberSet members;
  std::string sounds;
};

// The name has room for 15 characters and a terminator. Users copy at most sizeof item - 1
// characters into the zeroed array, which keeps it terminated.
struct ModuleData {
  char item[16] = {};
};

// The sensor module's own side: its item and ship, its power switch, its
// place (the ship's).
class SensorModule final : public ComponentBase, public IModule, public IModuleState, public ILocation {
 public:
  // The item is looked up once, here, through the global registry, so the database must be
  // registered before a module is made. If no database is found, item_ stays a default handle.
  SensorModule(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    ModuleData d;
    if (data != nullptr) std::memcpy(&d, data, sizeof d);
    if (auto* items = LookupInterface<IItemDatabase>()) item_ = items->FindItem(d.item);
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
    RegisterInterface<IModuleState>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return item_; }
  // The ship is whatever object the module was created under, so the parent passed to Live decides
  // it. A module without an owner or parent answers with an empty handle.
  GameObjectHandle GetShip() const override {
    const GameObject* parent = GetOwner() != nullptr ? GetOwner()->Parent() : nullptr;
    return parent != nullptr ? parent->Handle() : GameObjectHandle();
  }
  // Read from a plain public field, so a test switches the module off by writing on = false, and
  // the radar meets the change in a later frame.
  bool IsOn() const override { return on; }
  int32_t GetState() const override { return 6; }
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }

  bool on = true;

 private:
  ItemHandle item_;
};

// The location's spatial index: every item it holds answers every query
// (the radar makes its own range test).
class Index final : public ILooseOctree {
 public:
  ~Index() override { Clear(); }
  int32_t GetInterfaceId() const override { return InterfaceIdFor<ILooseOctree>(); }
  OctreeSceneItem* CreateItem(oVector4, oVector4, OctreeItemArgs&) override { return nullptr; }
  // The sphere is ignored and every item is visited, so a target missing from the contacts was
  // dropped by the radar's own tests. The counter goes up once for each query, which lets tests
  // tell how many pings have looked at the scene.
  void QuerySphere(oVector4, oVector4, IOctreeSceneVisitor* visitor) override {
    ++queries;
    for (OctreeSceneItem* item : items) visitor->Visit(item);
  }
  // The same handle goes into each slot of the item, the contact kind travels in userWord, and a
  // non-null list pointer marks the item as unbounded. Index owns the item until Clear.
  void Add(const GameObjectHandle& handle, ContactKind kind, bool unbounded = false) {
    auto* item = new OctreeSceneItem;
    for (GameObjectHandle& h : item->handles) h = handle;
    item->userWord = static_cast<uint32_t>(kind);
    if (unbounded) item->list = &unbounded_;
    items.push_back(item);
  }
  // The handles are released by hand before their item is deleted. Emptying the vector afterwards
  // makes a second call harmless, which matters because tests, TearDown and the destructor may
  // each call it.
  void Clear() {
    for (OctreeSceneItem* item : items) {
      for (GameObjectHandle& h : item->handles) h.Release();
      delete item;
    }
    items.clear();
  }

  std::vector<OctreeSceneItem*> items;
  int queries = 0;

 private:
  // Nothing is ever put in here; its address alone serves as the non-null list of unbounded items.
  oArray<OctreeSceneItem*> unbounded_;
};

using test_support::OneQueueProvider;

// A job that holds its worker until released.
class Blocker final : public JobDescriptor {
 public:
  // The flag is borrowed, so it has to outlive the run of the job. Until it turns true the job
  // keeps one worker busy and whatever is queued behind it has to wait.
  explicit Blocker(const std::atomic<bool>* release) : JobDescriptor("Radar test blocker", 0), release_(release) {}
  void Run(void*) override {
    while (!release_->load()) std::this_thread::yield();
  }

 private:
  const std::atomic<bool>* release_;
};

// The values must come in the order of the record's fields, since nothing in the output names
// them. std::to_string writes six decimals, so 0.2 becomes 0.200000.
std::string Floats(std::initializer_list<float> values) {
  std::string s = "<Block>";
  for (float v : values) s += "<F32>" + std::to_string(v) + "</F32>";
  return s + "</Block>";
}

// The scene's services as a graphics manager lends them: a physics world
// and a view state (no pipeline, so no renderer).
class TestSceneServices final : public ISceneServices {
 public:
  oPhysics::World* GetPhysicsWorld() const override { return world; }
  RadarDisplayRenderer* GetRadarDisplayRenderer() const override { return nullptr; }
  const ViewStateRecord* GetViewState() const override { return viewState; }

  // Borrowed and null by default. A test that points it at a local world has to set it back to
  // null before that world is destroyed, because the registered services would go on handing it
  // out.
  oPhysics::World* world = nullptr;
  const ViewStateRecord* viewState = nullptr;
};

class ShipRadarTest : public items_test::ItemWorld {
 protected:
  // The order follows the dependencies: the database is built before it is registered, the context
  // before the system, the system before the factory. The registry becomes the system's global
  // finder before any object exists, so components find the services already while they are being
  // constructed.
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ItemWorld::SetUp();
    // range 4000 m, ping 1 s, references 3000/2000/1500 m, exponent 2,
    // threshold 0.2, holds 4 s and 8 s.
    const std::map<uint32_t, std::string> radar = {
        {ModuleItemLayout::kFurtherModuleRecord, Floats({4000, 1, 3000, 2000, 1500, 2, 0, 0.2f, 4, 8})}};
    // Only the range differs from the good record above, -1 against 4000, so the range alone makes
    // this item unusable.
    const std::map<uint32_t, std::string> broken = {
        {ModuleItemLayout::kFurtherModuleRecord, Floats({-1, 1, 3000, 2000, 1500, 2, 0, 0.2f, 4, 8})}};
    WritePack(
        "Win32/Items/Modules_Instance",
        items_test::Pack(items_test::Item("Sensors", nullptr) + module_items_test::Fittable("Sensors", radar) +
                         items_test::Item("BadSensors", nullptr) + module_items_test::Fittable("BadSensors", broken)));
    // An ASSERT that fails inside Build leaves only Build. This wrapper makes SetUp stop as well,
    // instead of going on with a database that may not exist.
    ASSERT_NO_FATAL_FAILURE(Build());
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(database_.get()));
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &hub_);
    global_.Register(InterfaceIdFor<RenderHandoverHub>(), &displayHub_);
    global_.Register(InterfaceIdFor<ILooseOctree>(), static_cast<ILooseOctree*>(&index_));
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
    // Makes the radar component classes known to the factory registry, so it has to come before
    // the first Live that adds one by key. ShutDown takes the keys out again.
    RadarModule::StartUp();
  }
  // The index lets go of its handles first, then the objects are killed and twenty passes give the
  // system time to remove them. Only after that do the prototypes, factory, system and context go,
  // in the reverse of their creation. RadarModule shuts down later still, because the component
  // types it registered must last as long as their components.
  void TearDown() override {
    index_.Clear();
    for (GameObjectHandle& object : objects_) object.KillObject(0);
    for (int i = 0; i < 20; ++i) system_->RunPass(0.016f);
    objects_.clear();
    prototypes_.clear();
    factory_.reset();
    system_.reset();
    context_.reset();
    RadarModule::ShutDown();
    ItemWorld::TearDown();
    oSymbolTable::ReleaseGlobal();
  }
  // Offers the radar a job queue. A test that wants its pings on workers calls this before making
  // the radar; otherwise no provider is registered and pings run in the update. The two tests of
  // pings on workers undo it themselves at their end: objects first, then the provider, then the
  // job system.
  void StartWorkers() {
    ASSERT_TRUE(JobSystem::Init(4));
    uint32_t workers = 0;
    JobSystem::Instance()->StartWorkers(&workers, 0, 3, nullptr);
    ASSERT_NE(workers, 0u);
    JobQueue* queue = JobSystem::Instance()->CreateQueueNamed("Radar test queue", 8192, workers, 0);
    ASSERT_NE(queue, nullptr);
    queue_ = queue;
    queues_ = std::make_unique<OneQueueProvider>(queue);
    global_.Register(InterfaceIdOf<IJobQueueProvider>(), static_cast<IJobQueueProvider*>(queues_.get()));
  }
  // Builds a prototype from pairs of component type and raw data, creates the object under the
  // parent and takes it live. The prototype is kept until TearDown. The component order in the
  // list is the order in which they are added.
  GameObjectHandle Live(const char* name, const std::vector<std::pair<const char*, std::string>>& components,
                        const GameObjectHandle& parent = GameObjectHandle()) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    for (const auto& [type, data] : components) {
      const auto bytes = static_cast<uint32_t>(data.size());
      // The game's own components are added by their class key, while the test components are
      // added by the name their ComponentType was given. The strings compared here only choose
      // between the two ways.
      if (std::strcmp(type, ShipRadarComponent::kClassName) == 0) {
        EXPECT_TRUE(prototypes_.back()->AddComponentByKey(ShipRadarComponent::kClassKey, data.data(), bytes));
      } else if (std::strcmp(type, ShipVisualSystem::kClassName) == 0) {
        EXPECT_TRUE(prototypes_.back()->AddComponentByKey(ShipVisualSystem::kClassKey, data.data(), bytes));
      } else if (std::strcmp(type, SensorContactsComponent::kClassName) == 0) {
        EXPECT_TRUE(prototypes_.back()->AddComponentByKey(SensorContactsComponent::kClassKey, data.data(), bytes));
      } else {
        EXPECT_TRUE(prototypes_.back()->AddComponent(type, data.data(), bytes));
      }
    }
    GameObjectHandle handle = factory_->CreateFromPrototype(*prototypes_.back(), true, parent);
    GameObject::FromHandle(handle)->GoLive();
    // Going live can take several rounds, because an item's data are loaded by the resource queue
    // and the database's updates. Each round advances both before the object system's pass, and
    // ten rounds bound the wait.
    for (int i = 0; i < 10 && !handle.IsLive(); ++i) {
      ResourceManager::Get()->ProcessQueue();
      database_->UpdateAll();
      system_->RunPass(0.016f);
    }
    // This is an EXPECT because the function returns a value: a failure is recorded and the handle
    // is still returned.
    EXPECT_TRUE(handle.IsLive());
    objects_.push_back(handle);
    return handle;
  }
  // The size is passed explicitly, so zero bytes inside the data are kept. The string serves only
  // as a byte buffer.
  static std::string Bytes(const void* data, size_t size) { return std::string(static_cast<const char*>(data), size); }
  GameObjectHandle MakeBody(const BodyData& data, const GameObjectHandle& parent = GameObjectHandle()) {
    return Live("Body", {{"Body", Bytes(&data, sizeof data)}}, parent);
  }
  // A ship at the origin with a sensor module of the item (and, asked, its
  // contact list).
  GameObjectHandle MakeRadarShip(const char* item = "Sensors", bool contactList = false) {
    // The ship's Body gives up ISensorContacts here, so the SensorContactsComponent beside it
    // receives the module as its sensor source. Without the list, Body records the source itself
    // and tests read it from sources.
    if (contactList) {
      BodyData ship;
      ship.contacts = 0;
      const uint8_t listData[12] = {};
      ship_ = Live("Ship", {{"Body", Bytes(&ship, sizeof ship)},
                            {SensorContactsComponent::kClassName, Bytes(listData, sizeof listData)}});
    } else {
      ship_ = MakeBody(BodyData{});
    }
    ModuleData module;
    std::strncpy(module.item, item, sizeof module.item - 1);
    const uint8_t prototypeData[12] = {};
    // The ship is the parent, which is how the module's GetShip finds it. It must therefore be
    // live before the module is made.
    return Live("Sensors",
                {{"TestSensorModule", Bytes(&module, sizeof module)},
                 {"ShipRadarComponent", Bytes(prototypeData, sizeof prototypeData)}},
                ship_);
  }
  // The cast goes through ILocation first. Body has many bases, so the address of its ILocation
  // part need not be that of the Body, and casting the query's result straight to Body could be
  // off. SensorModule offers ILocation too, so a module's handle must not be passed here.
  static Body* BodyOf(const GameObjectHandle& handle) {
    return static_cast<Body*>(static_cast<ILocation*>(handle.QueryInterface(InterfaceIdFor<ILocation>())));
  }
  static ShipRadarComponent* RadarOf(const GameObjectHandle& module) {
    return static_cast<ShipRadarComponent*>(
        static_cast<ISensorSource*>(module.QueryInterface(InterfaceIdFor<ISensorSource>())));
  }
  static SensorModule* ModuleOf(const GameObjectHandle& module) {
    return static_cast<SensorModule*>(static_cast<IModule*>(module.QueryInterface(InterfaceIdFor<IModule>())));
  }
  // The objects' pass comes first and the phase hub second, both with the same step. The display
  // hub is not run here; tests that look at the display run it on their own.
  void Frame(float dt) {
    system_->RunPass(dt);
    hub_.Run(&dt);
  }
  // Frames until the radar publishes (hang guard only).
  bool FramesUntilNewData(ShipRadarComponent* radar, float dt) {
    // The limit is real time rather than a number of frames, since a ping on a worker finishes
    // when the machine gets to it, however many frames go by. TakeNewData also clears the mark, so
    // a publication nobody has taken yet would end this at the first frame.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      Frame(dt);
      if (radar->TakeNewData()) return true;
    }
    return false;
  }

  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  SubscriberHub hub_;
  SubscriberHub displayHub_;
  Index index_;
  std::unique_ptr<OneQueueProvider> queues_;
  JobQueue* queue_ = nullptr;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  std::vector<GameObjectHandle> objects_;
  GameObjectHandle ship_;
  // Offered to every object once OfferSceneServices has run.
  TestSceneServices scene_;
  void OfferSceneServices() {
    global_.Register(InterfaceIdFor<ISceneServices>(), static_cast<ISceneServices*>(&scene_));
  }
  // These names have to match the type strings given to Live, which adds the test components by
  // name.
  ComponentType<Body> bodyType_{"Body", 16};
  ComponentType<SensorModule> moduleType_{"TestSensorModule", 4};
};

// Calls EvaluateRadarPing directly with one item per case, without module, clock or index, so each
// row checks one rule of listing, signal or relation. The settings are those of the item
// "Sensors".
TEST_F(ShipRadarTest, ItemEvaluationOverObjects) {
  const RadarSettings settings{4000, 1, {3000, 2000, 1500}, 2, 0, 0.2f, 4, 8};
  BodyData ownData;
  ownData.standing = 30.0f;  // our standing towards anyone
  const GameObjectHandle own = MakeBody(ownData);
  struct Case {
    const char* what;
    BodyData body;
    ContactKind kind;
    bool unbounded;
    bool listed;
    float signal;
    float relation;
  };
  BodyData atReference;
  atReference.position[0] = 3000.0f;
  atReference.standing = 30.0f;
  BodyData twice = atReference;
  // Out of range at 6000 m against 4000 m. Its raw strength would be (3000 / 6000)^2 = 0.25, above
  // the 0.2 threshold, so the range test is what drops it.
  twice.position[0] = 6000.0f;
  BodyData inRangeWeak = atReference;
  // (3000 / 3162.28)^2 = 0.9. That lists the contact with a signal of (0.9 - 0.2) / 0.8 = 0.875,
  // but the relation is resolved in the case at raw 1 and not in this one.
  inRangeWeak.position[0] = 3000.0f * 1.0540926f;  // raw 0.9
  BodyData hostile = atReference;
  hostile.hostile = 1;
  BodyData docked = atReference;
  docked.docked = 1;
  // A signature this strong would list any other ship, so its absence from the contacts comes from
  // docking and not from a weak signal.
  docked.signature = 100.0f;
  BodyData timed = atReference;
  timed.timed = 1;
  BodyData faint = atReference;
  faint.signature = 0.1f;
  BodyData unsigned_ = atReference;
  unsigned_.signature = -1.0f;
  BodyData farBody = atReference;
  // At this distance the raw strength is about 9e-8, far below the threshold, and the range is
  // exceeded many times over. The contact is still expected with signal 1, because its item is
  // marked unbounded.
  farBody.position[0] = kHugeDistance;
  BodyData other = atReference;
  BodyData noRelations = atReference;
  noRelations.relations = 0;
  const Case cases[] = {
      {"signal 1 at the reference range, relation resolved", atReference, ContactKind::kShip, false, true, 1.0f, 30.0f},
      {"beyond the range", twice, ContactKind::kShip, false, false, 0, 0},
      {"raw 0.9: unresolved", inRangeWeak, ContactKind::kShip, false, true, (0.9f - 0.2f) / 0.8f,
       contact_relation::kUnresolved},
      {"hostile towards us: forced hostile", hostile, ContactKind::kShip, false, true, 1.0f, -100.0f},
      {"docked: never listed", docked, ContactKind::kShip, false, false, 0, 0},
      {"timed state: at most 0.5", timed, ContactKind::kShip, false, true, 0.5f, 30.0f},
      {"below the threshold", faint, ContactKind::kShip, false, false, 0, 0},
      {"no signature", unsigned_, ContactKind::kShip, false, false, 0, 0},
      {"unbounded at any distance", farBody, ContactKind::kShip, true, true, 1.0f, 30.0f},
      {"other kinds stand at 0", other, ContactKind::kOther, false, true, 1.0f, 0.0f},
      {"a ship without relations is unresolved", noRelations, ContactKind::kShip, false, true, 1.0f,
       contact_relation::kUnresolved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Targets of earlier cases stay alive until TearDown. They don't disturb later ones, since a
    // ping looks only at the items it is given.
    const GameObjectHandle target = MakeBody(c.body);
    RadarPingContext context;
    context.ownShip = own;
    context.ownPosition = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
    context.settings = &settings;
    context.ownRelations = BodyOf(own);
    std::vector<RadarPingItem> items(1);
    items[0].object = target;
    items[0].location = target;
    items[0].kind = c.kind;
    items[0].unbounded = c.unbounded;
    RadarContactMap contacts;
    EvaluateRadarPing(context, items, &contacts);
    const RadarContactMap::Node* node = contacts.Find(target);
    ASSERT_EQ(node != nullptr, c.listed);
    if (node == nullptr) continue;
    EXPECT_NEAR(node->value.signal, c.signal, 1e-4f);
    EXPECT_EQ(node->value.relation, c.relation);
    EXPECT_EQ(node->value.kind, c.kind);
    // The tolerance is a thousandth of the expected distance, so that the same check fits both
    // 3000 m and the far body.
    EXPECT_NEAR(node->value.distance, c.body.position[0], 1e-3f * c.body.position[0]);
  }

  // The own ship and a missile whose launcher is gone (-100), or alive
  // and neutral (the rule for the launcher).
  BodyData missileData = atReference;
  missileData.missile = 1;
  const GameObjectHandle missile = MakeBody(missileData);
  BodyData launcherData;
  launcherData.standing = 10.0f;
  const GameObjectHandle launcher = MakeBody(launcherData);
  BodyOf(missile)->launcher = launcher;
  RadarPingContext context;
  context.ownShip = own;
  context.ownPosition = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  context.settings = &settings;
  // The launcher's body stands in for our own relations, so the 10 expected below can be told from
  // the 30 that the own ship's body and the missile's body would give.
  context.ownRelations = BodyOf(launcher);  // our standing towards anyone: 10
  std::vector<RadarPingItem> items(2);
  // The own ship is offered like any other item to show that a ping leaves it out.
  items[0] = {own, own, ContactKind::kShip, false};
  items[1] = {missile, missile, ContactKind::kMissile, false};
  RadarContactMap contacts;
  EvaluateRadarPing(context, items, &contacts);
  EXPECT_EQ(contacts.Find(own), nullptr);
  ASSERT_NE(contacts.Find(missile), nullptr);
  EXPECT_EQ(contacts.Find(missile)->value.relation, 10.0f);
  launcher.KillObject(0);
  for (int i = 0; i < 20 && launcher.IsLive(); ++i) system_->RunPass(0.016f);
  // The map is emptied before each new evaluation, so an entry found afterwards can only come from
  // that evaluation. The keys are handles, which this call releases.
  contacts.ClearReleasingKeys();
  EvaluateRadarPing(context, items, &contacts);
  ASSERT_NE(contacts.Find(missile), nullptr);
  EXPECT_EQ(contacts.Find(missile)->value.relation, -100.0f);
  // Aimed at us: -100 whatever the launcher.
  BodyOf(missile)->target = own;
  contacts.ClearReleasingKeys();
  // Without any relations to ask, the -100 can only come from the missile's target being the own
  // ship.
  context.ownRelations = nullptr;
  EvaluateRadarPing(context, items, &contacts);
  EXPECT_EQ(contacts.Find(missile)->value.relation, -100.0f);
}

// Follows one radar through its life: first interval, ping on a worker, a target leaving the
// range, an immediate ping, switching off and removal. The steps depend on each other, because
// each expects the data published before it to have been taken.
TEST_F(ShipRadarTest, PingsAsJobsOnWorkersAndPublishesByTheSwap) {
  ASSERT_NO_FATAL_FAILURE(StartWorkers());
  {
    const GameObjectHandle module = MakeRadarShip();
    ShipRadarComponent* radar = RadarOf(module);
    ASSERT_NE(radar->GetSettings(), nullptr);
    EXPECT_EQ(radar->GetRange(), 4000.0f);
    // Going live made the module a source of the ship's contacts.
    ASSERT_EQ(BodyOf(ship_)->sources.size(), 1u);
    EXPECT_EQ(BodyOf(ship_)->sources[0], module);

    BodyData near;
    near.position[0] = 1500.0f;
    const GameObjectHandle target = MakeBody(near);
    index_.Add(target, ContactKind::kShip);
    // The ship's own entry is in the index as well, so the count of 1 further down also shows that
    // the radar leaves its own ship out.
    index_.Add(ship_, ContactKind::kShip);

    // Nothing before one full interval (1 s).
    for (int i = 0; i < 9; ++i) Frame(0.1f);
    EXPECT_EQ(index_.queries, 0);
    EXPECT_TRUE(FramesUntilNewData(radar, 0.1f));
    EXPECT_EQ(index_.queries, 1);
    ASSERT_EQ(radar->GetContacts().Count(), 1u);
    ASSERT_NE(radar->GetContacts().Find(target), nullptr);
    // At half the reference range the raw strength is 4, which is published as 1.
    EXPECT_EQ(radar->GetContacts().Find(target)->value.signal, 1.0f);
    // After a ping the clock's interval may differ from the record's 1 s by up to a quarter, so
    // the test checks a range and not a value. Waiting for a fixed number of frames from here on
    // would be fragile.
    const float interval = radar->Clock()->CurrentInterval();
    EXPECT_GE(interval, 0.75f);
    EXPECT_LT(interval, 1.25f);

    // The target leaves the range: the next ping publishes without it.
    BodyOf(target)->d.position[0] = 5000.0f;
    EXPECT_TRUE(FramesUntilNewData(radar, 0.1f));
    EXPECT_EQ(radar->GetContacts().Count(), 0u);

    // PingNow publishes at once, also while a ping may be in flight.
    BodyOf(target)->d.position[0] = 100.0f;
    Frame(0.5f);
    radar->PingNow();
    EXPECT_TRUE(radar->TakeNewData());
    EXPECT_NE(radar->GetContacts().Find(target), nullptr);
    EXPECT_EQ(radar->Clock()->GetState(), PingClock::kIdle);

    // Switched off: the published contacts go once, and it stops pinging.
    ModuleOf(module)->on = false;
    // Read after the switch but before the next frame. Any query made from here on would show as a
    // difference in the last comparison.
    const int queries = index_.queries;
    Frame(0.1f);
    EXPECT_TRUE(radar->TakeNewData());
    EXPECT_EQ(radar->GetContacts().Count(), 0u);
    // Four seconds are more than three intervals even at 1.25 s each, long enough for a radar that
    // was still pinging to be noticed.
    for (int i = 0; i < 40; ++i) Frame(0.1f);
    EXPECT_FALSE(radar->TakeNewData());
    EXPECT_EQ(index_.queries, queries);
    EXPECT_FALSE(radar->IsActive());

    // Killing the module removes the source from the ship.
    module.KillObject(0);
    // The kill takes effect in the system's passes, and the source leaves the ship as the module
    // goes.
    for (int i = 0; i < 20; ++i) system_->RunPass(0.016f);
    EXPECT_TRUE(BodyOf(ship_)->sources.empty());
    index_.Clear();
    for (GameObjectHandle& object : objects_) object.KillObject(0);
    for (int i = 0; i < 20; ++i) system_->RunPass(0.016f);
    objects_.clear();
  }
  // The provider is taken out of the registry before it is destroyed, so that no lookup can return
  // a dangling pointer. The job system goes last, after the block above has dropped the objects
  // and handles that used it.
  global_.Register(InterfaceIdOf<IJobQueueProvider>(), static_cast<IJobQueueProvider*>(nullptr));
  queues_.reset();
  JobSystem::Shutdown();
}

// Forces the one order that is hard to meet by chance: a ping job is posted but cannot run when
// PingNow is called. PingNow then has to wait for that job before it makes its own ping, or two
// pings could write the same buffers.
TEST_F(ShipRadarTest, PingNowWaitsForThePingInFlightBeforePingingAtOnce) {
  ASSERT_NO_FATAL_FAILURE(StartWorkers());
  {
    const GameObjectHandle module = MakeRadarShip();
    ShipRadarComponent* radar = RadarOf(module);
    BodyData near;
    near.position[0] = 700.0f;
    const GameObjectHandle target = MakeBody(near);
    index_.Add(target, ContactKind::kShip);

    // Blockers hold the workers: the radar's ping job waits behind them.
    std::atomic<bool> release{false};
    std::vector<std::unique_ptr<Blocker>> blockers;
    // The blockers are posted before the radar's first interval has passed, so its ping job comes
    // after them in the queue. They point at release, which is declared earlier and therefore
    // outlives them.
    for (int i = 0; i < 4; ++i) {
      blockers.push_back(std::make_unique<Blocker>(&release));
      ASSERT_TRUE(queue_->PostJob(blockers.back().get(), 0));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // hang guard
    // In flight means here that the job was posted; with the workers held it stays in that state,
    // however many frames run.
    while (radar->Clock()->GetState() != PingClock::kInFlight && std::chrono::steady_clock::now() < deadline) {
      Frame(0.1f);
    }
    ASSERT_EQ(radar->Clock()->GetState(), PingClock::kInFlight);

    // PingNow returns only once the job in flight has finished: nothing
    // writes the buffers or the state after it.
    std::atomic<bool> entered{false};
    // PingNow blocks this thread, so another one has to free the workers. It waits for entered,
    // which is set just before the call, to make it likely that PingNow is already waiting. Should
    // the release come first, the expectations below still hold.
    std::thread releaser([&] {
      while (!entered.load()) std::this_thread::yield();
      release.store(true);
    });
    entered.store(true);
    radar->PingNow();
    releaser.join();
    EXPECT_EQ(radar->Clock()->GetState(), PingClock::kIdle);
    EXPECT_TRUE(radar->TakeNewData());
    ASSERT_NE(radar->GetContacts().Find(target), nullptr);
    EXPECT_EQ(radar->GetContacts().Find(target)->value.distance, 700.0f);
    // Waits until all the jobs posted so far are done. The blockers may then be destroyed, and the
    // state checked after it shows that no late job has changed it back.
    queue_->WaitForFence(queue_->CloseBatch(), kJobWaitHelp);
    EXPECT_EQ(radar->Clock()->GetState(), PingClock::kIdle);

    index_.Clear();
    for (GameObjectHandle& object : objects_) object.KillObject(0);
    for (int i = 0; i < 20; ++i) system_->RunPass(0.016f);
    objects_.clear();
  }
  global_.Register(InterfaceIdOf<IJobQueueProvider>(), static_cast<IJobQueueProvider*>(nullptr));
  queues_.reset();
  JobSystem::Shutdown();
}

// StartWorkers is not called, so no queue provider is registered. The ping is then made within a
// frame, and the result is published without any worker.
TEST_F(ShipRadarTest, WithoutAQueueThePingRunsInTheUpdate) {
  const GameObjectHandle module = MakeRadarShip();
  ShipRadarComponent* radar = RadarOf(module);
  BodyData near;
  near.position[1] = 500.0f;
  const GameObjectHandle target = MakeBody(near);
  index_.Add(target, ContactKind::kShip);
  EXPECT_TRUE(FramesUntilNewData(radar, 0.25f));
  EXPECT_NE(radar->GetContacts().Find(target), nullptr);
}

// The item's range of -1 makes its record refused. The radar then has no settings, reports a range
// of 0, does not add itself to the ship and pings neither by the clock nor through PingNow.
TEST_F(ShipRadarTest, ABadSettingsRecordLeavesTheRadarInert) {
  const GameObjectHandle module = MakeRadarShip("BadSensors");
  ShipRadarComponent* radar = RadarOf(module);
  EXPECT_EQ(radar->GetSettings(), nullptr);
  EXPECT_EQ(radar->GetRange(), 0.0f);
  EXPECT_TRUE(BodyOf(ship_)->sources.empty());
  BodyData near;
  const GameObjectHandle target = MakeBody(near);
  index_.Add(target, ContactKind::kShip);
  // Three seconds, about three times the interval of a working radar.
  for (int i = 0; i < 30; ++i) Frame(0.1f);
  EXPECT_EQ(index_.queries, 0);
  radar->PingNow();
  EXPECT_FALSE(radar->TakeNewData());
}

// Puts the real contact list on the ship and checks the whole path: the module adds itself as a
// source, its ping is sorted into the list's maps, and a hostile missile aimed at the ship raises
// the flag.
TEST_F(ShipRadarTest, TheContactListTakesTheRadarsPingsAndRaisesTheIncomingFlag) {
  const GameObjectHandle module = MakeRadarShip("Sensors", true);
  auto* list = static_cast<SensorContactsComponent*>(
      static_cast<ISensorContacts*>(ship_.QueryInterface(InterfaceIdFor<ISensorContacts>())));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->SensorSources().size(), 1u);
  EXPECT_EQ(list->SensorSources()[0], module);
  ASSERT_NE(list->GetPrimarySourceSettings(), nullptr);
  EXPECT_EQ(list->GetPrimarySourceSettings()->range, 4000.0f);
  // The pointer is fetched once and read again after the missile has locked on, so the list has to
  // write to this very slot of the ship's flag table.
  bool* flag = BodyOf(ship_)->flags.GetOrInsertBool(SensorContactsComponent::kIncomingFlag);
  ASSERT_NE(flag, nullptr);
  EXPECT_FALSE(*flag);

  BodyData enemy;
  enemy.position[0] = 1000.0f;
  enemy.hostile = 1;
  const GameObjectHandle pirate = MakeBody(enemy);
  BodyData missileData = enemy;
  missileData.missile = 1;
  const GameObjectHandle missile = MakeBody(missileData);
  // The launcher is hostile, and so the missile is expected among the hostile weapons. It has no
  // target yet, which keeps the incoming flag down.
  BodyOf(missile)->launcher = pirate;
  BodyData neutral;
  neutral.position[0] = 2000.0f;
  const GameObjectHandle trader = MakeBody(neutral);
  index_.Add(pirate, ContactKind::kShip);
  index_.Add(missile, ContactKind::kMissile);
  index_.Add(trader, ContactKind::kShip);

  // One deadline serves both waits in this test, so together they may take at most a minute.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // hang guard
  while (list->Maps().contactMap.Count() < 3 && std::chrono::steady_clock::now() < deadline) Frame(0.1f);
  ASSERT_EQ(list->Maps().contactMap.Count(), 3u);
  EXPECT_NE(list->Maps().hostileShips.Find(pirate), nullptr);
  EXPECT_NE(list->Maps().hostileWeapons.Find(missile), nullptr);
  // Each count is its own map's: every contact, ships, hostile ships and
  // hostile weapons.
  const SensorContactCounts counts = static_cast<const ISensorContacts*>(list)->GetContactCounts();
  EXPECT_EQ(counts.contacts, 3);
  // The pirate and the trader are ships and the missile is not: three contacts, two ships, one of
  // them hostile, and one hostile weapon.
  EXPECT_EQ(counts.ships, 2);
  EXPECT_EQ(counts.hostileShips, 1);
  EXPECT_EQ(counts.hostileWeapons, 1);
  EXPECT_FALSE(list->IsMissileIncoming());

  // The missile locks on the ship: the next cycle raises the flag.
  BodyOf(missile)->target = ship_;
  while (!list->IsMissileIncoming() && std::chrono::steady_clock::now() < deadline) Frame(0.1f);
  EXPECT_TRUE(list->IsMissileIncoming());
  EXPECT_TRUE(*flag);
  oVector4 position;
  oVector4 velocity;
  GameObjectHandle nearest;
  EXPECT_TRUE(list->FindNearestHostile(&position, &velocity, &nearest, false));
  EXPECT_EQ(nearest, pirate);
  EXPECT_EQ(position.x(), 1000.0f);

  // The selected target replicates and is resent on an authority change;
  // it is kept as set, also once its object is gone.
  list->SetSelectedTarget(pirate);
  MessageDispatcher& dispatcher = GameObject::FromHandle(ship_)->Dispatcher();
  const auto& variables = dispatcher.Variables();
  // The variable is found by its kind, since the test has no other hold on it. Its position among
  // the dispatcher's variables is the index that TakeChanges reports.
  const auto selected = std::find_if(variables.begin(), variables.end(), [](const MessageDispatcher::Variable& v) {
    return std::strcmp(v.kind.Text(), "GameObjectHandle") == 0;
  });
  ASSERT_NE(selected, variables.end());
  const auto index = static_cast<uint32_t>(selected - variables.begin());
  // The result is dropped on purpose. SetSelectedTarget has just marked the variable as changed,
  // and with that mark taken away the next one can only come from OnAuthorityChanging.
  dispatcher.TakeChanges();
  list->OnAuthorityChanging(0);
  const std::vector<uint32_t> changes = dispatcher.TakeChanges();
  EXPECT_NE(std::find(changes.begin(), changes.end(), index), changes.end());
  pirate.KillObject(0);
  for (int i = 0; i < 20; ++i) Frame(0.1f);
  EXPECT_EQ(list->GetSelectedTarget(), pirate);

  // The module gone, its source leaves the list.
  module.KillObject(0);
  for (int i = 0; i < 20; ++i) system_->RunPass(0.016f);
  EXPECT_TRUE(list->SensorSources().empty());
  EXPECT_EQ(list->GetPrimarySourceSettings(), nullptr);
}

// Goes through the same deactivation and activation twice, before and after the authority check.
// The contact map must stay empty the first time and hold the target the second.
TEST_F(ShipRadarTest, OnceAuthorityIsCheckedActivationPingsAtOnce) {
  MakeRadarShip("Sensors", true);
  auto* list = static_cast<SensorContactsComponent*>(
      static_cast<ISensorContacts*>(ship_.QueryInterface(InterfaceIdFor<ISensorContacts>())));
  BodyData near;
  near.position[2] = 800.0f;
  const GameObjectHandle target = MakeBody(near);
  index_.Add(target, ContactKind::kShip);
  // Before the authority check an activation waits for the radar's ping.
  list->OnDeactivated();
  list->OnActivated();
  EXPECT_EQ(list->Maps().contactMap.Count(), 0u);
  list->OnAuthorityChecked();
  list->OnDeactivated();
  list->OnActivated();
  // No frame has run since the target was made, so the contact can only come from a ping made
  // within OnActivated.
  ASSERT_NE(list->Maps().contactMap.Find(target), nullptr);
  EXPECT_EQ(list->Maps().contactMap.Find(target)->value.distance, 800.0f);
  EXPECT_NE(list->Maps().shipContacts.Find(target), nullptr);
}

// The three ignored ships each differ from the pirate in one field, so each shows one reason for
// being passed over: same ownership, no ship control, too far away.
TEST_F(ShipRadarTest, TheVisualSensorTracksHostileShipsAheadAndOffersThemAsNearest) {
  BodyData shipData;
  shipData.contacts = 0;
  shipData.control = 1;
  shipData.owned = 1;
  VisualSettings visual{};
  // The pirate at 500 m straight ahead is inside the acquire range of 1000 m and the 30 degree
  // half angle. The distant ship at 2500 m is outside even the keep range of 2000 m.
  visual.acquireRange = 1000.0f;
  visual.keepRange = 2000.0f;
  visual.halfAngle = 30.0f;
  visual.lostSightTime = 1.0f;
  visual.interval = 0.5f;
  const uint8_t listData[12] = {};
  ship_ = Live("Ship", {{"Body", Bytes(&shipData, sizeof shipData)},
                        {SensorContactsComponent::kClassName, Bytes(listData, sizeof listData)},
                        {ShipVisualSystem::kClassName, Bytes(&visual, sizeof visual)}});
  auto* sensor = static_cast<ShipVisualSystem*>(
      static_cast<IVisualSensor*>(ship_.QueryInterface(InterfaceIdFor<IVisualSensor>())));
  ASSERT_NE(sensor, nullptr);
  ASSERT_NE(sensor->Settings(), nullptr);

  BodyData enemy;
  enemy.control = 1;
  enemy.hostile = 1;
  enemy.position[2] = 500.0f;
  BodyData wingman = enemy;  // owned like us: ignored
  wingman.owned = 1;
  BodyData rock = enemy;  // no ship control: ignored
  rock.control = 0;
  BodyData distant = enemy;  // beyond the keep range
  distant.position[2] = 2500.0f;
  const GameObjectHandle pirate = MakeBody(enemy);
  const GameObjectHandle ignored[] = {MakeBody(wingman), MakeBody(rock), MakeBody(distant)};
  index_.Add(pirate, ContactKind::kShip);
  for (const GameObjectHandle& h : ignored) index_.Add(h, ContactKind::kShip);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // hang guard
  // Waits for the pirate to be tracked, which can take several of the sensor's 0.5 s intervals.
  while (sensor->Tracking()->Tracked().Find(pirate) == nullptr && std::chrono::steady_clock::now() < deadline) {
    Frame(0.1f);
  }
  ASSERT_NE(sensor->Tracking()->Tracked().Find(pirate), nullptr);
  // Four hostile ships are in the index, so a count of 1 shows that the other three were left out.
  ASSERT_EQ(sensor->Sightings().Count(), 1u);
  EXPECT_EQ(sensor->Sightings().Find(pirate)->value.relation, -100.0f);
  EXPECT_EQ(sensor->Sightings().Find(pirate)->value.distance, 500.0f);
  EXPECT_TRUE(sensor->HasLineOfSight(pirate));  // no physics world: nothing blocks

  // The contact list has no radar: the nearest hostile comes from the
  // visual sensor.
  auto* list = static_cast<SensorContactsComponent*>(
      static_cast<ISensorContacts*>(ship_.QueryInterface(InterfaceIdFor<ISensorContacts>())));
  oVector4 position;
  oVector4 velocity;
  GameObjectHandle nearest;
  EXPECT_TRUE(list->FindNearestHostile(&position, &velocity, &nearest, false));
  EXPECT_EQ(nearest, pirate);
  EXPECT_EQ(position.z(), 500.0f);
}

// Puts a rock of 10 m radius halfway to the target and asks the sensor directly, without waiting
// for its interval.
TEST_F(ShipRadarTest, LineOfSightIsCastInTheScenesPhysicsWorld) {
  StartWorkers();
  ASSERT_TRUE(oPhysics::World::Initialise());
  BodyData shipData;
  shipData.control = 1;
  VisualSettings visual{};
  visual.acquireRange = 1000.0f;
  visual.keepRange = 2000.0f;
  visual.halfAngle = 30.0f;
  visual.lostSightTime = 1.0f;
  visual.interval = 0.5f;
  ship_ = Live("Ship", {{"Body", Bytes(&shipData, sizeof shipData)},
                        {ShipVisualSystem::kClassName, Bytes(&visual, sizeof visual)}});
  const auto* sensor = static_cast<IVisualSensor*>(ship_.QueryInterface(InterfaceIdFor<IVisualSensor>()));
  ASSERT_NE(sensor, nullptr);
  BodyData enemy;
  enemy.position[2] = 500.0f;
  const GameObjectHandle pirate = MakeBody(enemy);

  // A rock that is no game object, on the path or beside it.
  struct Case {
    const char* name;
    bool offered;
    float rockX;
    bool clear;
  } const cases[] = {
      {"no scene services: the location has no physics system", false, 0.0f, true},
      {"the scene's world, a rock on the path", true, 0.0f, false},
      {"the scene's world, the rock beside the path", true, 50.0f, true},
  };
  // The services cannot be withdrawn once offered, and registering them a single time is enough.
  // The case without them must therefore stay first in the table.
  bool offered = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.offered && !offered) OfferSceneServices();
    offered = offered || c.offered;
    // Each case has its own world, so a rock of an earlier case cannot block the path of a later
    // one.
    oPhysics::World world(oPhysics::World::Params{});
    auto* sphere = new oPhysics::SphereShape(10.0f);
    // The path runs along z from 0 to 500. At x = 0 the sphere sits across it; at x = 50 its
    // surface is still 40 m away.
    oPhysics::BodyKind1 rock(At(c.rockX, 0.0f, 250.0f));
    rock.SetShape(sphere, At(0.0f, 0.0f, 0.0f));
    sphere->Release();  // the body holds it
    oPhysics::Body* bodies[] = {&rock};
    world.AddBodies(bodies, 1);
    world.Advance(1.0f / 60, 1.0f / 60, 1);
    scene_.world = &world;
    EXPECT_EQ(sensor->HasLineOfSight(pirate), c.clear);
    // The scene forgets the world, and the world forgets the rock, before either local object is
    // destroyed at the end of the loop body.
    scene_.world = nullptr;
    world.RemoveBodies(bodies, 1);
  }
  oPhysics::World::Shutdown();
}

// Calls ClassifyContact with contacts made by hand, so neither a ping nor a frame is needed for
// the categories. The second half uses the members of a group that a test body holds.
TEST_F(ShipRadarTest, TheContactListClassifiesContactsAndKnowsTheSelectedTargetsGroup) {
  MakeRadarShip("Sensors", true);
  auto* list = static_cast<SensorContactsComponent*>(
      static_cast<ISensorContacts*>(ship_.QueryInterface(InterfaceIdFor<ISensorContacts>())));
  list->SetEcmJammed(true);
  list->SetEcmRange(1000.0f);
  BodyData armed;
  armed.munition = 1;
  const GameObjectHandle munition = MakeBody(armed);
  const GameObjectHandle plain = MakeBody(BodyData{});
  // An empty handle takes the place of an object that no longer exists.
  const GameObjectHandle none;
  auto value = [](ContactKind kind, float relation) {
    RadarContact c;
    c.kind = kind;
    c.relation = relation;
    return c;
  };
  struct Case {
    const char* what;
    RadarContact contact;
    GameObjectHandle handle;
    float distance;
    ContactCategory category;
  };
  // The neutral band includes both ends: -25 and 25 are neutral, 25.001 is friendly. With a
  // jamming radius of 1000 m, a munition is jammed at 500 m and not at 1500 m. A missile has to
  // offer its munition flag to count as jammed, while the drone at 999 m counts without one.
  const Case cases[] = {
      {"unfriendly -25", value(ContactKind::kShip, -25.0f), plain, 10, ContactCategory::kNeutralShip},
      {"friendly band starts above 25", value(ContactKind::kShip, 25.0f), plain, 10, ContactCategory::kNeutralShip},
      {"25.001", value(ContactKind::kShip, 25.001f), plain, 10, ContactCategory::kFriendlyShip},
      {"a munition inside the jamming radius", value(ContactKind::kMissile, -100.0f), munition, 500,
       ContactCategory::kJammedWeapon},
      {"a munition outside it", value(ContactKind::kMissile, -100.0f), munition, 1500, ContactCategory::kWeapon},
      {"a missile without a munition flag", value(ContactKind::kMissile, -100.0f), plain, 500,
       ContactCategory::kWeapon},
      {"a drone inside", value(ContactKind::kDrone, -100.0f), plain, 999, ContactCategory::kJammedWeapon},
      {"a drone that is gone", value(ContactKind::kDrone, -100.0f), none, 10, ContactCategory::kOtherContact},
      {"other kinds", value(ContactKind::kOther, 0.0f), plain, 10, ContactCategory::kOtherContact},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The offset lies along y alone, so its length is the distance given in the table.
    EXPECT_EQ(list->ClassifyContact(oVector4(0.0f, c.distance, 0.0f, 0.0f), c.contact, c.handle), c.category);
  }
  list->SetEcmJammed(false);
  // The same munition at 500 m was jammed above; with jamming off it is an ordinary weapon,
  // although the radius is still set.
  EXPECT_EQ(list->ClassifyContact(oVector4(0, 500, 0, 0), value(ContactKind::kMissile, -100.0f), munition),
            ContactCategory::kWeapon);

  // The selected target's group and its members.
  BodyData leaderData;
  leaderData.group = 1;
  const GameObjectHandle leader = MakeBody(leaderData);
  EXPECT_EQ(list->GetSelectedTargetGroup(), nullptr);
  list->SetSelectedTarget(plain);
  EXPECT_EQ(list->GetSelectedTargetGroup(), nullptr) << "the target offers no group";
  list->SetSelectedTarget(leader);
  ASSERT_NE(list->GetSelectedTargetGroup(), nullptr);
  EXPECT_FALSE(list->IsInSelectedTargetGroup(plain)) << "an empty group";
  // The member is put straight into the set that the leader's GetMembers returns by reference, so
  // the list sees it without being told.
  BodyOf(leader)->members.FindOrInsert(plain);
  EXPECT_TRUE(list->IsInSelectedTargetGroup(plain));
  EXPECT_FALSE(list->IsInSelectedTargetGroup(munition));
}

// Works on the component type's pool directly. It relies on no radar being alive at this point,
// because the counts are exact.
TEST_F(ShipRadarTest, The33rdRadarComesFromAFurtherBlockThatIsGivenBackAndShutdownRemovesEveryKey) {
  auto* type = static_cast<ComponentType<ShipRadarComponent>*>(
      static_cast<ClassDescriptor*>(FactoryRegistry::Find(gComponentFactoryRegistry, ShipRadarComponent::kClassKey)));
  ASSERT_NE(type, nullptr);
  FixedPool* pool = type->Pool();
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->BlockCount(), 1u);
  EXPECT_EQ(pool->TotalCapacity(), 32u);
  std::vector<ComponentBase*> radars;
  // The components are created without owner or data, since only their storage matters here. The
  // first 32 fill the reserved block and the 33rd needs a second one, which makes 64 places.
  for (int i = 0; i < 33; ++i) {
    radars.push_back(type->Create(nullptr, nullptr));
    ASSERT_NE(radars.back(), nullptr);
  }
  EXPECT_EQ(pool->BlockCount(), 2u);
  // The 33rd leaves its block empty with 32 of 64 in use (below four
  // fifths): the block goes back; the reserved one stays to the end.
  type->Destroy(radars.back());
  radars.pop_back();
  EXPECT_EQ(pool->BlockCount(), 1u);
  for (ComponentBase* radar : radars) type->Destroy(radar);
  EXPECT_EQ(pool->BlockCount(), 1u);
  EXPECT_EQ(pool->LiveCount(), 0u);

  // The type and pool pointers must not be used after this, because their owner takes the
  // factories down. StartUp at the end of the test restores them, so that the ShutDown in TearDown
  // again has something to undo.
  RadarModule::ShutDown();
  for (uint32_t key : {ShipRadarComponent::kClassKey, SensorContactsComponent::kClassKey, ShipVisualSystem::kClassKey,
                       SignatureComponent::kClassKey, SignatureSourceComponent::kClassKey}) {
    EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, key), nullptr) << std::hex << key;
  }
  RadarModule::StartUp();
}

// A contact list whose record names normal steps (default 1) and cruise
// steps (default 5, past the end) in the arena.
class RangeStepTest : public ShipRadarTest {
 protected:
  void SetUp() override {
    ShipRadarTest::SetUp();
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
  }
  // The base class goes first: its objects hold records that refer to the tables in the arena.
  // Only once they are gone are the tables freed and the arena stopped.
  void TearDown() override {
    ShipRadarTest::TearDown();
    for (void* block : blocks_) ResourceArena::Get()->Free(block);
    ResourceArena::Stop();
  }
  // Copies the steps into an arena block and returns its offset, since the record has room for a
  // 32-bit word and not for a pointer. The block is remembered so that TearDown can free it.
  uint32_t Table(const std::vector<float>& values) {
    void* block = ResourceArena::Get()->Allocate(values.size() * sizeof(float));
    std::memcpy(block, values.data(), values.size() * sizeof(float));
    blocks_.push_back(block);
    return ResourceArena::Get()->OffsetOf(block);
  }
  SensorContactsComponent* MakeShip(bool local, bool cruise, uint32_t displayItem = 0, bool nearby = false) {
    std::vector<uint8_t> record(645, 0);
    // The last byte of the 645-byte record switches the nearby list on.
    record[644] = nearby ? 1 : 0;
    // Ten 32-bit words from the start of the record: the display item is at byte 8, the normal
    // steps' table, count and default index at 16, 20 and 24, and the same three for cruising at
    // 28, 32 and 36. Two new tables are made for each ship.
    const uint32_t fields[] = {0, 0, displayItem, 0, Table({1000, 2000, 4000}), 3, 1, Table({10000, 50000}), 2, 5};
    std::memcpy(record.data(), fields, sizeof fields);
    BodyData ship;
    for (int i = 0; i < 3; ++i) ship.position[i] = shipAt_[i];
    ship.contacts = 0;
    ship.control = 1;
    ship.local = local ? 1 : 0;
    ship.cruise = cruise ? 1 : 0;
    ship_ = Live("Ship", {{"Body", Bytes(&ship, sizeof ship)},
                          {SensorContactsComponent::kClassName, Bytes(record.data(), record.size())}});
    // From here on Requests acts on this ship. Ships made earlier stay alive until TearDown but
    // get no more requests.
    body_ = BodyOf(ship_);
    return static_cast<SensorContactsComponent*>(
        static_cast<ISensorContacts*>(ship_.QueryInterface(InterfaceIdFor<ISensorContacts>())));
  }
  // One frame with the pilot's requests.
  void Requests(bool up, bool down, float dt) {
    body_->rangeUpRequest = up;
    body_->rangeDownRequest = down;
    Frame(dt);
    // The requests last for one frame, like a key pressed once; left set, they would step the
    // range again in the next frame.
    body_->rangeUpRequest = body_->rangeDownRequest = false;
  }
  std::vector<void*> blocks_;
  Body* body_ = nullptr;
  std::array<float, 3> shipAt_{};  // where the next ship is made
};

// Uses the steps 1000, 2000 and 4000 m, starting at index 1. The index changes at once, while the
// range itself takes 0.5 s to follow.
TEST_F(RangeStepTest, PilotStepsTheRangeWithSoundsOnTheLocalPlayersShip) {
  SensorContactsComponent* list = MakeShip(true, false);
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(list->InSupercruise());
  EXPECT_EQ(list->GetRangeStepIndex(), 1);
  EXPECT_EQ(list->RangeSteps().CurrentRange(), 2000.0f);
  EXPECT_EQ(list->GetRangeTransition().x(), 0.0f);
  EXPECT_EQ(list->OwnerPilot(), body_->pilot);

  // Up: the range moves over two frames of 0.25 s and the change is
  // reported finished once.
  Requests(true, false, 0.25f);
  EXPECT_EQ(list->GetRangeStepIndex(), 2);
  // Halfway through the change after 0.25 s: 2000 + 0.5 * (4000 - 2000) = 3000.
  EXPECT_FLOAT_EQ(list->RangeSteps().CurrentRange(), 3000.0f);
  EXPECT_FLOAT_EQ(list->GetRangeTransition().x(), 0.5f);
  EXPECT_FLOAT_EQ(list->GetRangeFraction().x(), 2000.0f / 3000.0f);
  EXPECT_EQ(body_->sounds, "up ");
  Frame(0.25f);
  EXPECT_EQ(list->RangeSteps().CurrentRange(), 4000.0f);
  EXPECT_EQ(list->GetRangeFraction().x(), 1.0f);
  EXPECT_EQ(list->GetRangeTransition().x(), 0.0f);
  EXPECT_EQ(body_->sounds, "up finished ");
  Frame(0.25f);
  EXPECT_EQ(body_->sounds, "up finished ");

  // At the last step an up request does nothing; with both requests the
  // up one is taken first, then the down one.
  Requests(true, false, 0.0f);
  EXPECT_EQ(list->GetRangeStepIndex(), 2);
  EXPECT_EQ(body_->sounds, "up finished ");
  // At the last step the up request has no effect, so of the two only the down one is carried out
  // and heard.
  Requests(true, true, 0.0f);
  EXPECT_EQ(list->GetRangeStepIndex(), 1);
  EXPECT_EQ(body_->sounds, "up finished down ");
  // A step of 0 s left the previous change unfinished, and this second step down replaces it. That
  // is why the sounds read "down down finished", with one finish for both.
  Requests(false, true, 1.0f);
  // At the first step the up request works: the index goes to 1 and back to 0 within one frame,
  // giving "up down finished" and no net change.
  Requests(true, true, 1.0f);
  EXPECT_EQ(list->GetRangeStepIndex(), 0);
  EXPECT_EQ(body_->sounds, "up finished down down finished up down finished ");
  EXPECT_EQ(list->RangeSteps().CurrentRange(), 1000.0f);
  Requests(false, true, 1.0f);
  EXPECT_EQ(list->GetRangeStepIndex(), 0);
}

// Has two ships in one test: one not flown by the local player, then a cruising one that is. The
// first keeps its step when asked for another, but follows a direct SelectRangeStep.
TEST_F(RangeStepTest, OtherShipsIgnoreRequestsAndCruisingShipsUseTheCruiseSteps) {
  SensorContactsComponent* other = MakeShip(false, false);
  ASSERT_NE(other, nullptr);
  Requests(true, false, 0.25f);
  EXPECT_EQ(other->GetRangeStepIndex(), 1);
  EXPECT_EQ(other->OwnerPilot(), GameObjectHandle());
  // A selected step still moves the range, silently.
  other->SelectRangeStep(0, true);
  Frame(0.5f);
  EXPECT_EQ(other->RangeSteps().CurrentRange(), 1000.0f);
  EXPECT_EQ(body_->sounds, "");

  SensorContactsComponent* cruising = MakeShip(true, true);
  ASSERT_NE(cruising, nullptr);
  EXPECT_TRUE(cruising->InSupercruise());
  // Its default index lies past the end: the last step.
  EXPECT_EQ(cruising->GetRangeStepIndex(), 1);
  EXPECT_EQ(cruising->RangeSteps().CurrentRange(), 50000.0f);
  EXPECT_EQ(cruising->RangeSteps().FirstStep(), 10000.0f);
  EXPECT_EQ(cruising->RangeSteps().LastStep(), 50000.0f);
}

// The ship comes from MakeShip, so the sensor module has to be added by hand for there to be
// contacts to draw.
TEST_F(RangeStepTest, TheLocalPlayersDisplayShowsItsContactsOnlyWhileEnabled) {
  SensorContactsComponent* list = MakeShip(true, false);
  ASSERT_NE(list, nullptr);
  ModuleData module;
  std::strncpy(module.item, "Sensors", sizeof module.item - 1);
  const uint8_t radarData[12] = {};
  Live(
      "Sensors",
      {{"TestSensorModule", Bytes(&module, sizeof module)}, {"ShipRadarComponent", Bytes(radarData, sizeof radarData)}},
      ship_);
  BodyData enemy;
  enemy.position[0] = 1000.0f;
  enemy.hostile = 1;
  const GameObjectHandle pirate = MakeBody(enemy);
  index_.Add(pirate, ContactKind::kShip);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // hang guard
  while (list->Maps().contactMap.Count() < 1 && std::chrono::steady_clock::now() < deadline) Frame(0.1f);
  ASSERT_EQ(list->Maps().contactMap.Count(), 1u);

  float dt = 0.1f;
  displayHub_.Run(&dt);
  // The contact is already in the list, so the empty display comes from its being off and not from
  // a lack of data.
  EXPECT_TRUE(list->Display().Entries().empty());
  EXPECT_EQ(list->Display().displayRange.x(), 0.0f);

  // Enabled: the pirate 1000 m off at the 2000 m step, linear, halfway out.
  list->SetDisplayEnabled(true);
  displayHub_.Run(&dt);
  ASSERT_EQ(list->Display().Entries().size(), 1u);
  // The reference is good only until the next run of the display hub, which rebuilds the entries;
  // later checks fetch them again.
  const RadarDisplayEntry& entry = list->Display().Entries()[0];
  // 1000 m at a displayed range of 2000 m gives 0.5.
  EXPECT_FLOAT_EQ(entry.position[0], 0.5f);
  EXPECT_EQ(entry.symbolKind, 0);
  EXPECT_EQ(list->ShownContacts(), 1u);
  EXPECT_EQ(list->ArmedShips(), 0u);
  EXPECT_EQ(list->Display().displayRange.x(), 2000.0f);
  EXPECT_EQ(list->Display().firstRangeStep.x(), 1000.0f);
  EXPECT_EQ(list->Display().lastRangeStep.x(), 4000.0f);
  // No scene services are registered in this test, so there is no view state and the cockpit
  // transform is used.
  EXPECT_TRUE(list->Display().UsesAlternate());

  // A step out halves it; the entries are rebuilt, not added to.
  list->SelectRangeStep(2, false);
  displayHub_.Run(&dt);
  ASSERT_EQ(list->Display().Entries().size(), 1u);
  // 1000 / 4000 = 0.25. Passing false to SelectRangeStep applied the new range at once, without a
  // frame to move it.
  EXPECT_FLOAT_EQ(list->Display().Entries()[0].position[0], 0.25f);

  // The once-a-second line of the run's log.
  EXPECT_STREQ(SensorContactsComponent::SummaryLine(list->Maps().contactMap.Count(), list->Maps().hostileShips.Count(),
                                                    list->RangeSteps().CurrentRange())
                   .Text(),
               "Radar: 1 contacts (1 hostile), range 4000 m");

  // Disabled again, the display keeps its last picture.
  list->SetDisplayEnabled(false);
  list->SelectRangeStep(0, false);
  displayHub_.Run(&dt);
  // Had the display been rebuilt at the 1000 m step, the pirate would now be drawn at 1.
  EXPECT_FLOAT_EQ(list->Display().Entries()[0].position[0], 0.25f);
}

// Checks where the display would be drawn for each view state, with and without frames given.
// Frames A and B are moved along different axes, so the drawn position tells which one was used.
TEST_F(RangeStepTest, TheScenesViewStateChoosesTheTransformTheDisplayDraws) {
  OfferSceneServices();
  ViewStateRecord zero;
  ViewStateRecord flagged;
  flagged.words[0] = 1;
  // The ship sits at (100, 0, 0): frame B in its cockpit frame is moved
  // by it, frame A is not.
  shipAt_ = {100.0f, 0.0f, 0.0f};
  const oMatrix44 frameA = At(5.0f, 0.0f, 0.0f);
  const oMatrix44 frameB = At(0.0f, 7.0f, 0.0f);
  struct Case {
    const char* name;
    const ViewStateRecord* state;
    bool framesGiven;
    bool alternate;
    oVector4 drawn;
  } const cases[] = {
      {"no view state: the cockpit frame", nullptr, true, true, oVector4(100.0f, 7.0f, 0.0f, 1.0f)},
      {"a zero flag word: the display's own frame", &zero, true, false, oVector4(5.0f, 0.0f, 0.0f, 1.0f)},
      {"a flag word set: the cockpit frame", &flagged, true, true, oVector4(100.0f, 7.0f, 0.0f, 1.0f)},
      // The client's view state has a zero flag word; until frame A is
      // given the radar stays on the ship, not at the world origin.
      {"a zero flag word, no frames given: on the ship", &zero, false, true, oVector4(100.0f, 0.0f, 0.0f, 1.0f)},
      {"no view state, no frames given: on the ship", nullptr, false, true, oVector4(100.0f, 0.0f, 0.0f, 1.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scene_.viewState = c.state;
    SensorContactsComponent* list = MakeShip(true, false);
    ASSERT_NE(list, nullptr);
    // When this is skipped both frames stay as the list made them. The cases without frames then
    // expect the display on the ship at (100, 0, 0), whatever the flag word says.
    if (c.framesGiven) list->SetDisplayFrame(oVector4(1.0f, 0.0f, 0.0f, 0.0f), frameA, frameB);
    list->SetDisplayEnabled(true);
    float dt = 0.1f;
    displayHub_.Run(&dt);
    const RadarDisplaySource& display = list->Display();
    EXPECT_EQ(display.UsesAlternate(), c.alternate);
    EXPECT_EQ(display.AlternateTransform()[3].x(), 100.0f) << "frame B x M is always written";
    // Row 3 of the matrix holds the translation, so this is the point where the display would
    // appear: frame A as given is (5, 0, 0), frame B moved by the ship is (100, 7, 0).
    const oVector4 drawn = (display.UsesAlternate() ? display.AlternateTransform() : display.MainTransform())[3];
    EXPECT_EQ(drawn.x(), c.drawn.x());
    EXPECT_EQ(drawn.y(), c.drawn.y());
    EXPECT_EQ(drawn.z(), c.drawn.z());
    EXPECT_EQ(list->AttachedRenderer(), nullptr) << "the scene has no renderer";
    // The ship stays alive while the next case runs the same hub, so its display is switched off
    // before the next one is made.
    list->SetDisplayEnabled(false);
  }
}

// A change of item passes through two stages: it waits as pending until its data are loaded, and
// becomes current at a display update while the display is shown. The test stops at each stage.
TEST_F(RangeStepTest, TheDisplayTakesANewItemAtItsFirstUpdateWhileShown) {
  SensorContactsComponent* list = MakeShip(true, false, ItemKeyOfName("Sensors"));
  ASSERT_NE(list, nullptr);
  // The waiting item's data loads in the database's updates (hang guard).
  const auto load = [this, list] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Only the resource queue and the database are advanced here. The display hub is left alone,
    // so loading by itself cannot make the waiting item current.
    while (!list->DisplayItem().PendingReady() && std::chrono::steady_clock::now() < deadline) {
      ResourceManager::Get()->ProcessQueue();
      database_->UpdateAll();
    }
    ASSERT_TRUE(list->DisplayItem().PendingReady());
  };
  EXPECT_TRUE(list->DisplayItem().ChangeWaiting()) << "the settings' item waits for the first display update";
  EXPECT_STREQ(list->DisplayItem().Pending().GetName().Text(), "Sensors");
  load();
  float dt = 0.1f;
  displayHub_.Run(&dt);
  EXPECT_TRUE(list->DisplayItem().ChangeWaiting()) << "not while the display is off";
  list->SetDisplayEnabled(true);
  displayHub_.Run(&dt);
  EXPECT_FALSE(list->DisplayItem().ChangeWaiting());
  EXPECT_STREQ(list->DisplayItem().Current().GetName().Text(), "Sensors");

  // Through the interface, by key: an unknown key clears the item.
  auto* item = static_cast<IRadarDisplayItem*>(ship_.QueryInterface(InterfaceIdFor<IRadarDisplayItem>()));
  ASSERT_NE(item, nullptr);
  item->SetDisplayItemById(ItemKeyOfName("BadSensors"));
  EXPECT_STREQ(list->DisplayItem().Current().GetName().Text(), "Sensors") << "kept until the next update";
  load();
  displayHub_.Run(&dt);
  EXPECT_STREQ(list->DisplayItem().Current().GetName().Text(), "BadSensors");
  item->SetDisplayItemById(0x12345678u);
  // No load is needed this time: the key names no item, so the next update simply leaves the
  // display without one.
  displayHub_.Run(&dt);
  EXPECT_TRUE(list->DisplayItem().Current().IsEmpty());

  // A key naming no item in the settings leaves nothing waiting.
  SensorContactsComponent* plain = MakeShip(true, false, 0x12345678u);
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(plain->DisplayItem().ChangeWaiting());
}

// The star system scene's octree of rocks.
class RockScene final : public EmptyStarSystemScene {
 public:
  // The tree refers to the items without owning them, so each is removed before the vector
  // destroys it. The tree is declared first and is therefore still there afterwards.
  ~RockScene() override {
    for (auto& item : items) tree.Remove(item.get());
  }
  LooseOctree* GetOctree() override { return &tree; }
  // Places a rock at x on the axis with a box reaching 10 m to each side, which is the size of 20.
  // Rock and item are allocated one by one, so the pointers kept by the tree and the item stay
  // good when the vectors grow.
  void Add(float x) {
    auto rock = std::make_unique<CellRock>();
    rock->Transform().translation = oVector4(x, 0.0f, 0.0f, 1.0f);
    auto item = std::make_unique<RockSceneItem>();
    item->minimum = oVector4(x - 10.0f, -10.0f, -10.0f, 0.0f);
    item->maximum = oVector4(x + 10.0f, 10.0f, 10.0f, 0.0f);
    item->size = 20.0f;
    item->rock = rock.get();
    EXPECT_NE(tree.InsertBox(item.get()), nullptr);
    rocks.push_back(std::move(rock));
    items.push_back(std::move(item));
  }

  LooseOctree tree{LooseOctree::Shape::kBox};
  std::vector<std::unique_ptr<CellRock>> rocks;
  std::vector<std::unique_ptr<RockSceneItem>> items;
};

// The list looks for the star system scene when its ship goes live. The three ships cover the
// cases: no scene yet, a scene but the setting off, and both present.
TEST_F(RangeStepTest, TheSceneRocksReachTheDisplayThroughTheNearbyList) {
  SensorContactsComponent* without = MakeShip(true, false, 0, true);
  ASSERT_NE(without, nullptr);
  EXPECT_FALSE(without->NearbyEnabled()) << "no star system scene when the ship went live";

  RockScene scene;
  scene.Add(600.0f);
  global_.Register(InterfaceIdFor<IStarSystemScene>(), static_cast<IStarSystemScene*>(&scene));
  EXPECT_FALSE(MakeShip(true, false, 0, false)->NearbyEnabled()) << "the settings leave the list off";
  SensorContactsComponent* list = MakeShip(true, false, 0, true);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->NearbyEnabled());
  // One frame of 0.6 s is long enough for the first rebuild of the nearby list, which finds the
  // rock.
  Frame(0.6f);
  ASSERT_EQ(list->NearbyObjects().Objects().size(), 1u);

  // At the 2000 m step, linear: the rock 600 m off is drawn 0.3 out as an
  // asteroid tile.
  list->SetDisplayEnabled(true);
  float dt = 0.1f;
  displayHub_.Run(&dt);
  ASSERT_EQ(list->Display().Entries().size(), 1u);
  const RadarDisplayEntry& rock = list->Display().Entries()[0];
  // No radar is fitted and the index is empty, so the single entry is the rock: 600 / 2000 = 0.3.
  EXPECT_FLOAT_EQ(rock.position[0], 0.3f);
  // The tile may be any one of four, so the test checks the range.
  EXPECT_GE(rock.overlayKind, 1);
  EXPECT_LE(rock.overlayKind, 4);

  // A new rock shows after the next rebuild; a frame-of-reference shift
  // brings that rebuild forward.
  scene.Add(-800.0f);
  Frame(0.1f);
  // 0.1 s is too short for the next rebuild, so the second rock is in the tree but not yet in the
  // list.
  EXPECT_EQ(list->NearbyObjects().Objects().size(), 1u);
  list->OnFrameShift(oMatrix44::Identity());
  // No time passes in this frame, so the rebuild is due to the frame shift alone.
  Frame(0.0f);
  EXPECT_EQ(list->NearbyObjects().Objects().size(), 2u);
  displayHub_.Run(&dt);
  EXPECT_EQ(list->Display().Entries().size(), 2u);
  // The ships die here and not in TearDown, because the scene they refer to is a local of this
  // test. It is also unregistered before it is destroyed.
  for (GameObjectHandle& object : objects_) object.KillObject(0);
  for (int i = 0; i < 20; ++i) system_->RunPass(0.016f);
  objects_.clear();
  global_.Register(InterfaceIdFor<IStarSystemScene>(), nullptr);
}

// Checks the values a new list starts with, then that SetDisplayFrame stores its scalar and both
// frames unchanged.
TEST_F(RangeStepTest, DisplayFramesAndThePlaneEffectRestart) {
  SensorContactsComponent* list = MakeShip(true, false);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Display().radarScalar.x(), 1.0f);
  EXPECT_EQ(list->RadarScalarSource().x(), 1.0f);
  EXPECT_EQ(list->FrameA().translation.x(), 0.0f);
  oMatrix44 a = oMatrix44::Identity(), b = oMatrix44::Identity();
  a.translation = oVector4(1, 2, 3, 1);
  b.translation = oVector4(4, 5, 6, 1);
  list->SetDisplayFrame(oVector4(0.5f, 0, 0, 0), a, b);
  EXPECT_EQ(list->RadarScalarSource().x(), 0.5f);
  EXPECT_EQ(list->FrameA().translation.y(), 2.0f);
  EXPECT_EQ(list->FrameB().translation.z(), 6.0f);

  EXPECT_EQ(list->Display().planeParameters[0], 4.999f);
  list->ResetPlaneEffect();
  EXPECT_EQ(list->Display().planeParameters[0], 0.0f);
  // The directions themselves are not fixed by the test; it asks only that each has length 1 and
  // lies in the xy plane, so the length gets a tolerance and z is compared exactly.
  for (const oVector4& v : list->Display().planeVectors) {
    EXPECT_NEAR(v.x() * v.x() + v.y() * v.y(), 1.0f, 1e-5f);
    EXPECT_EQ(v.z(), 0.0f);
  }
  list->SetDisplaySizeScale(0.75f);
  EXPECT_EQ(list->GetDisplaySizeScale(), 0.75f);
}

}  // namespace
