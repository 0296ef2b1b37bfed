// The cinematic rig component on a stage with a "MainView" camera stack:
// readiness through its states (attachments spawned 500 km apart, set up,
// then snapped onto their points), the rig's camera in layer 8 on its
// camera point, the camera switch, the sequence actor's start and end, the
// clip's field of view, the pruning of attachments that went, and the
// rig's deactivation, its lights and a cinematic played on it from real
// bytes. The rig's two resource reads (its item's data record
// and the model's skeleton) are the test's.
#include <gtest/gtest.h>

#include <strings.h>
#include <cstddef>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/models/model2_records.h"
#include "engine/objects/component_type.h"
#include "engine/objects/generic_param_table.h"
#include "galaxy/systems/location_interface.h"
#include "game/cameras/camera_layer.h"
#include "game/cameras/camera_manager.h"
#include "game/cameras/camera_stack_component.h"
#include "game/cameras/camera_stack_service.h"
#include "game/cameras/cinematic_activity.h"
#include "game/cameras/cinematic_module.h"
#include "game/cameras/cinematic_rig_component.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/spawn_context.h"
#include "game/interfaces/trail_service.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "src/core/resource/resource_type_info.h"
#include "tests/game/cameras/camera_fixture.h"
#include "tests/game/cameras/cinematic_model_kit.h"
#include "tests/support/temp_folder.h"
#include "tools/objects/object_pack_compiler.h"
#include "tools/packwriter/pack_writer.h"

namespace {

using camera_test::ExpectNear;
using camera_test::ModelKit;

// The fixture's SetUp points these two at its kit and item record, and TearDown nulls them before
// the kit stops, so a rig asking late gets null and not freed memory. They own nothing. They are
// globals because the rig is built by the object factory from a prototype, which gives the test no
// constructor through which to hand them over.
const ModelKit* gKit = nullptr;
const CinematicRigItemData* gItemData = nullptr;
// One switch for two readers: TestRig::LoadedItemData returns null while it is false, and
// RigStage::IsLoadedDeep reports the same state for the item's data unit. The two answers
// therefore cannot disagree when a test holds the item back.
bool gItemLoaded = true;
// Cleared to make a rig whose model cannot be found. SetUp puts it back to true, since a global
// keeps its value from one test to the next.
bool gModelLoaded = true;

// The rig with its item data and model from the test.
class TestRig final : public CinematicRigComponent {
 public:
  static constexpr const char* kClassName = "CinematicTestRig";
  using CinematicRigComponent::CinematicRigComponent;

 protected:
  // Null stands for data that has not arrived, which keeps the rig in kWaitingForItem. The record
  // itself stays in place, so setting gItemLoaded back to true is enough for the rig to go on.
  const CinematicRigItemData* LoadedItemData() override { return gItemLoaded ? gItemData : nullptr; }
  // Stands in for the base class's own lookup through the item's data scope. ScopedModelRig
  // further down leaves this method alone in order to exercise that lookup.
  const omModelSkeleton* ModelSkeleton() override {
    return gModelLoaded && gKit != nullptr ? gKit->Skeleton() : nullptr;
  }
};

// The rig object's location.
class RigLocation final : public ComponentBase, public ILocation {
 public:
  static constexpr const char* kClassName = "CinematicTestRigLocation";
  RigLocation(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  // Validity and transform come from the static fields below, so a test can set them before the
  // rig exists and move the rig later without finding the component. The price is that the values
  // outlive a test, and SetUp has to restore them.
  bool IsValid() const override { return valid; }
  void GetTransform(oMatrix44* out) const override { *out = world; }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }

  static inline bool valid = true;
  static inline oMatrix44 world = oMatrix44::Identity();
};

// A thruster module of an attached ship: kind 1 carrying "Main".
class AttachedThruster final : public ComponentBase, public IModule, public ThrusterInterface {
 public:
  static constexpr const char* kClassName = "CinematicTestAttachedThruster";
  AttachedThruster(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
    RegisterInterface<ThrusterInterface>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return ItemHandle(); }
  uint32_t GetModuleKind() const override { return IModule::kThrusterKind; }
  // An exact, case-sensitive match. Thrust addressed to a thruster of another name finds no taker
  // here and leaves levels empty.
  bool CarriesThruster(const char* name) const override { return std::strcmp(name, "Main") == 0; }
  // Appends and does not overwrite, so a test can tell a level handed over twice from one handed
  // over once: two plays at 0.75 leave {0.75, 0.75}.
  void SetScriptedThrust(float level) override { levels.push_back(level); }
  std::vector<float> levels;
};

// An attached ship: where it was put and moved, its immunity and modules.
class AttachedShip final : public ComponentBase,
                           public IObjectPlacement,
                           public MotionInterface,
                           public ISpaceShip,
                           public IShipControl,
                           public IModuleProvider {
 public:
  static constexpr const char* kClassName = "CinematicTestAttachedShip";
  AttachedShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IObjectPlacement>(registry, this, clearing);
    RegisterInterface<MotionInterface>(registry, this, clearing);
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<IModuleProvider>(registry, this, clearing);
  }
  bool IsFlownByLocalPlayer() const override { return false; }
  // IModuleProvider: modules from index 0.
  int32_t GetLastModuleIndex() const override { return static_cast<int32_t>(modules.size()) - 1; }
  // The upper bound is inclusive because GetLastModuleIndex is the last valid index and not the
  // count. With no modules it is -1, so index 0 already fails the check and gives an empty handle.
  GameObjectHandle GetModuleHandle(int32_t index) const override {
    return index >= 0 && index <= GetLastModuleIndex() ? modules[index] : GameObjectHandle();
  }
  std::vector<GameObjectHandle> modules;
  // Kept apart from moved and motion, so the place of spawning can still be checked after the ship
  // has been put on its point.
  void SetInitialTransform(const GameObjectHandle&, const oMatrix44& transform) override { initial = transform; }
  // Records the latest call and counts them. The count is what proves that a ship was left alone,
  // since an identity transform in moved could also have been passed in.
  void Move(const oMatrix44& transform, float time, bool notify) override {
    moved = transform;
    moveTime = time;
    moveNotify = notify;
    ++moves;
  }
  void SetTransform(const oMatrix44& transform, uint32_t mode) override {
    motion = transform;
    motionMode = mode;
  }
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  void SetDamageImmune(bool value) override { immune = value; }

  oMatrix44 initial = oMatrix44::Identity();
  oMatrix44 moved = oMatrix44::Identity();
  oMatrix44 motion = oMatrix44::Identity();
  float moveTime = 0.0f;
  bool moveNotify = false;
  // Starts at a value the tests do not expect, so reading 0 shows that SetTransform really was
  // called with mode 0.
  uint32_t motionMode = 99;
  int moves = 0;
  bool immune = false;
};

// The stage's services: the item database with the rig's item, the
// spawner, the location context (the stage itself), the actor cache, the
// trails and the generic parameters.
class RigStage final : public ComponentBase,
                       public IItemDatabase,
                       public ItemDataUnit,
                       public IPrototypeSpawner,
                       public ILocationContext,
                       public ICinematicActorCache,
                       public ITrailService,
                       public ILightService {
 public:
  static constexpr const char* kClassName = "CinematicTestRigStage";
  RigStage(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    // Both entries name the stage itself as their data unit, so whether they are loaded and which
    // scope their data lies in are answered by IsLoadedDeep and DataScope below.
    entry.name = oStringA("RigItem");
    entry.key = ItemKeyOfName("RigItem");
    entry.dataUnit = this;
    cinematic.name = oStringA("FlyBy");
    cinematic.key = ItemKeyOfName("FlyBy");
    cinematic.dataUnit = this;
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IItemDatabase>(registry, this, clearing);
    RegisterInterface<IPrototypeSpawner>(registry, this, clearing);
    RegisterInterface<ILocationContext>(registry, this, clearing);
    RegisterInterface<ICinematicActorCache>(registry, this, clearing);
    RegisterInterface<ITrailService>(registry, this, clearing);
    RegisterInterface<ILightService>(registry, this, clearing);
    RegisterInterface<GenericParamTable>(registry, &params, clearing);
  }
  // IItemDatabase
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override {
    if (name != nullptr && std::strcmp(name, "RigItem") == 0) return ItemHandle::FromEntry(&entry);
    if (name != nullptr && cinematic.name == oStringA(name)) return ItemHandle::FromEntry(&cinematic);
    return ItemHandle();
  }
  // Hands out writable pointers from a const method, which is why the two entries are declared
  // mutable.
  std::vector<ItemEntry*> Entries() const override { return {&entry, &cinematic}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}
  // ItemDataUnit
  void AddRef() override {}
  // Counting references does nothing, because the unit is a component whose lifetime belongs to
  // its game object. Deleting on the last release would destroy the stage under its owner.
  void Release() override {}
  bool IsLoadedDeep() const override { return gItemLoaded; }
  const oStringA& DataPath() const override { return path; }
  ResourceObject* DataScope() const override { return scope; }
  // IPrototypeSpawner
  GameObjectHandle Spawn(const oStringA& name, bool local, const GameObjectHandle& parent) override {
    return CreateObject(name.Text(), local, parent);
  }
  // A null name is looked up as the empty string, and an unregistered name returns an empty handle
  // before anything is recorded. For a registered one the flag, the parent and the handle are
  // appended in the same call, so entries with the same index in the three vectors describe one
  // spawn as long as none has been cleared.
  GameObjectHandle CreateObject(const char* name, bool local, const GameObjectHandle& parent) override {
    auto found = prototypes.find(name != nullptr ? name : "");
    if (found == prototypes.end()) return GameObjectHandle();
    spawnedLocal.push_back(local);
    spawnedUnder.push_back(parent);
    GameObjectHandle made = factory->CreateFromPrototype(*found->second, local, parent);
    spawned.push_back(made);
    return made;
  }
  GameObjectHandle CreateObjectWithId(const char*, ObjectId, const GameObjectHandle&) override {
    return GameObjectHandle();
  }
  // ILocationContext
  void GetObject(GameObjectHandle* out) const override { *out = GetOwnerHandle(); }
  // ICinematicActorCache
  bool Find(uint32_t id, GameObjectHandle* handle, ISequenceActor** actor) const override {
    // Answers for the one actor the tests use, and just after a test has stored its rig's handle
    // in the rig field. Past this check both outputs are written, and the result is still false if
    // the object offers no ISequenceActor.
    if (id != 31 || !rig.IsSet()) return false;
    *handle = rig;
    *actor = rig.GetInterface<ISequenceActor>();
    return *actor != nullptr;
  }
  void Register(const GameObjectHandle&) override {}
  void Unregister(const GameObjectHandle&) override {}
  // Called by the rig, not by the tests. The list's size shows whether a rig is in the scene, and
  // the tests wait for it to become empty after killing one.
  void AddActor(const GameObjectHandle& handle) override { actors.push_back(handle); }
  void RemoveActor(const GameObjectHandle& handle) override { actors.remove(handle); }
  const std::list<GameObjectHandle>& Actors() const override { return actors; }
  // ITrailService
  void ResetAll() override { ++trailResets; }
  // ILightService
  void AddModelInstance(ISceneModel*) override {}
  // The stage keeps a reference to each light it hands out. Tests that count references must
  // include it: the stage, the rig and the test's own copy make 3.
  SceneLightRef CreatePointLight(bool flag, float value) override {
    auto light = std::make_shared<SceneLight>();
    light->pointFlag = flag;
    light->pointValue = value;
    lights.push_back(light);
    return light;
  }
  SceneLightRef CreateSpotLight() override {
    lights.push_back(std::make_shared<SceneLight>());
    return lights.back();
  }

  mutable ItemEntry entry;
  mutable ItemEntry cinematic;
  GameObjectHandle rig;  // the actor cache's actor 31
  oStringA path;
  GenericParamTable params;
  // Points at prototypes owned elsewhere; the key must equal the prototype name written in the
  // rig's attachment records, here "RigShip".
  std::map<std::string, const ObjectPrototype*> prototypes;
  ObjectFactory* factory = nullptr;
  std::vector<GameObjectHandle> spawned;
  std::vector<bool> spawnedLocal;
  std::vector<GameObjectHandle> spawnedUnder;
  std::list<GameObjectHandle> actors;
  int trailResets = 0;
  ResourceObject* scope = nullptr;
  std::vector<SceneLightRef> lights;
};

// SetUp prepares the stage and the rig's prototype but makes no rig. A test can therefore still
// change the switches, the item record or the stage's scope before it calls MakeRig, which is when
// they begin to matter.
class CinematicRig : public camera_test::CameraWorld {
 protected:
  void SetUp() override {
    CameraWorld::SetUp();
    ModelKit::Points points;
    // The root, the camera point 5 m up the rig's z axis and two ship
    // points along x.
    points.names = {"root", "RigCamera", "Ship1", "Ship2"};
    // The three other points hang directly from the root, so their bind pose translations are also
    // their offsets from the rig. With the rig at (100, 0, 0) the camera point lies at (100, 0,
    // 5), Ship1 at (110, 0, 0) and Ship2 at (120, 0, 0), the numbers the tests expect.
    points.parents = {255, 0, 0, 0};
    points.bindPose = {0,  0, 0, 0, 0, 0, 0, 1, 0,  0, 5, 0, 0, 0, 0, 1,
                       10, 0, 0, 0, 0, 0, 0, 1, 20, 0, 0, 0, 0, 0, 0, 1};
    ASSERT_TRUE(kit_.Start(points));
    gKit = &kit_;
    // These switches and RigLocation's fields are not members of the fixture, so a test that
    // failed half way could otherwise pass its settings on to the next one.
    gItemLoaded = gModelLoaded = true;
    RigLocation::valid = true;
    RigLocation::world = oMatrix44::Identity();
    // Off the origin on purpose: a position given in the rig's own space by mistake would read 10
    // where the world position is 110.
    RigLocation::world.translation = oVector4(100.0f, 0.0f, 0.0f, 1.0f);
    RegisterCinematicModule();
    RegisterCinematicRigModule();

    // Ship1 and Ship2 sit on points; Ghost has none.
    attachments_[0] = {Text("Ship1"), Text("RigShip")};
    attachments_[1] = {Text("Ship2"), Text("RigShip")};
    // No skeleton point has this name. The attachment is spawned like the others but cannot be
    // placed, which gives the tests a ship that must stay put.
    attachments_[2] = {Text("Ghost"), Text("RigShip")};
    item_.cameraPoint = Text("RigCamera");
    item_.attachments =
        Ptr32<const CinematicRigAttachment>(InArena<CinematicRigAttachment>(attachments_, sizeof attachments_));
    item_.attachmentCount = 3;
    // Names a lighting resource that this fixture does not supply. CinematicRigScene mounts packs
    // that may contain it, and the rig has to become ready either way.
    item_.lightingName = Text(lightingName_);
    gItemData = InArena<CinematicRigItemData>(&item_, sizeof item_);

    // "MainView" appears in the service's data, in the stack's and in the rig's stackName below.
    // The three have to agree for the rig to find the stack whose layer the tests look into.
    serviceData_ = {0, 0, Text("MainView")};
    stackData_ = {0, 0, Modes({0, 1, 2}), 3, Text("MainView"), 60.0f, 0.5f, 20000.0f, 0};
    ObjectPrototype& stage = NewPrototype("RigTestStage");
    ASSERT_TRUE(stage.AddComponent(oStringA(RigStage::kClassName)));
    ASSERT_TRUE(stage.AddComponentByKey(CameraManager::kClassKey));
    ASSERT_TRUE(stage.AddComponentByKey(CameraStackService::kClassKey, &serviceData_, sizeof serviceData_));
    ASSERT_TRUE(stage.AddComponentByKey(CameraStackComponent::kClassKey, &stackData_, sizeof stackData_));
    ASSERT_TRUE(stage.AddComponentByKey(CinematicActivityHolderComponent::kClassKey));
    stageHandle_ = MakeLive(stage);
    stage_ = ComponentOf<RigStage>(stageHandle_);
    // The stage creates attachments through this factory, and the pointer is null until here, so
    // it has to be set before the first rig is made.
    stage_->factory = factory_.get();
    stage_->scope = scope_;
    stack_ = &ComponentOf<CameraStackComponent>(stageHandle_)->Stack();
    ObjectPrototype& ship = NewPrototype("RigShip");
    ASSERT_TRUE(ship.AddComponent(oStringA(AttachedShip::kClassName)));
    stage_->prototypes["RigShip"] = &ship;

    // The same number is answered by RigStage::Find and written as the actor id in the cinematic's
    // XML. Changing one alone leaves the sequence without its actor.
    data_.actorId = 31;
    data_.modelName = Text("RigModel");
    // Stored as an interned symbol and not as text. It must spell the name of the stage's entry,
    // or the item lookup returns an empty handle.
    data_.itemName = ModelKit::Name("RigItem");
    data_.stackName = Text("MainView");
    data_.animationName = Ptr32<const char>();
    rigPrototype_ = &NewPrototype("RigTestRig");
    ASSERT_TRUE(rigPrototype_->AddComponent(oStringA(RigLocation::kClassName)));
    ASSERT_TRUE(rigPrototype_->AddComponent(oStringA(TestRig::kClassName), &data_, sizeof data_));
  }
  // The order matters. The stage's handles are handed over or dropped while the stage still
  // exists, the base class then takes the objects down, and after that the modules are
  // unregistered in the reverse of their registration. The kit stops last because a living rig may
  // still be using its skeleton.
  void TearDown() override {
    stage_->rig.Reset();
    for (GameObjectHandle& h : stage_->spawned) objects_.push_back(h);
    stage_->spawned.clear();
    CameraWorld::TearDown();
    UnregisterCinematicRigModule();
    UnregisterCinematicModule();
    gKit = nullptr;
    gItemData = nullptr;
    kit_.Stop();
  }

  // The rig made under the stage; live once its readiness is through.
  TestRig* MakeRig(bool waitLive = true) {
    // The handle goes into objects_ at once, so the rig is cleaned up even when a later check ends
    // the test. GoLive only starts the process: the rig holds back until its readiness is through,
    // so with waitLive false the returned component belongs to an object that is not live yet.
    rigHandle_ = Create(*rigPrototype_, stageHandle_);
    objects_.push_back(rigHandle_);
    GameObject::FromHandle(rigHandle_)->GoLive();
    if (waitLive) PassUntil([&] { return rigHandle_.IsLive(); }, 60);
    return ComponentOf<TestRig>(rigHandle_);
  }
  // Returns null for a name the rig does not hold, so a caller that goes on to use the ship should
  // check it first.
  AttachedShip* Ship(const TestRig& rig, const char* name) {
    const auto found = rig.Attachments().find(oStringA(name));
    return found != rig.Attachments().end() ? ComponentOf<AttachedShip>(found->second) : nullptr;
  }
  // The flag lives in the stage's parameter table, which the rig writes to. Tests clear it through
  // this pointer and then look whether the rig raised it; inserting on demand means it can be read
  // before the rig has touched it.
  bool* ResetCamera() { return stage_->params.GetOrInsertBool(CinematicRigComponent::kResetCameraParam); }

  ModelKit kit_;
  // As members of the fixture these registrations exist before SetUp runs and last until after
  // TearDown, so they outlive the objects made from them.
  ComponentType<TestRig> rigType_{TestRig::kClassName, 4};
  ComponentType<RigLocation> locationType_{RigLocation::kClassName, 4};
  ComponentType<AttachedShip> shipType_{AttachedShip::kClassName, 8};
  ComponentType<AttachedThruster> thrusterType_{AttachedThruster::kClassName, 4};
  ComponentType<RigStage> stageType_{RigStage::kClassName, 2};
  const char* lightingName_ = "RigLights";
  CinematicRigAttachment attachments_[3]{};
  CinematicRigItemData item_{};
  CinematicRigData data_{};
  CameraStackServiceData serviceData_{};
  CameraStackData stackData_{};
  ObjectPrototype* rigPrototype_ = nullptr;
  // Null here. CinematicRigScene fills it before it calls this SetUp, which copies it into the
  // stage.
  ResourceObject* scope_ = nullptr;
  GameObjectHandle stageHandle_;
  GameObjectHandle rigHandle_;
  RigStage* stage_ = nullptr;
  CameraStack* stack_ = nullptr;
};

TEST_F(CinematicRig, AttachmentsSpawnHalfAThousandKilometresApartThenSitOnTheirPoints) {
  TestRig* rig = MakeRig();
  ASSERT_NE(rig, nullptr);
  ASSERT_TRUE(rigHandle_.IsLive());
  EXPECT_EQ(rig->State(), CinematicRigComponent::kReady);
  EXPECT_TRUE(rig->Pose().IsReady());
  ASSERT_NE(rig->Pose().GetAnimInstance(), nullptr);
  ASSERT_EQ(rig->Attachments().size(), 3u);
  // Spawned locally under the location context, in entry order along the
  // rig's z axis, then live and immune.
  const struct {
    const char* name;
    // The z of an attachment is its index times 500000, added to the rig's position: the third one
    // is expected at (100, 0, 1000000). Neighbouring floats are 0.0625 apart just below and at
    // that size, so the tolerance of 0.01 amounts to an exact match.
    float z;
  } spawned[] = {{"Ship1", 0.0f}, {"Ship2", 500000.0f}, {"Ghost", 1000000.0f}};
  for (const auto& s : spawned) {
    AttachedShip* ship = Ship(*rig, s.name);
    ASSERT_NE(ship, nullptr) << s.name;
    ExpectNear(ship->initial.translation, oVector4(100.0f, 0.0f, s.z, 1.0f), 1e-2f);
    EXPECT_TRUE(ship->GetOwnerHandle().IsLive()) << s.name;
    EXPECT_TRUE(ship->immune) << s.name;
  }
  for (size_t i = 0; i < stage_->spawned.size(); ++i) {
    EXPECT_TRUE(stage_->spawnedLocal[i]);
    EXPECT_EQ(stage_->spawnedUnder[i], stageHandle_);
  }
  // The rig is in the scene's actor list.
  EXPECT_EQ(stage_->actors.size(), 1u);

  // Going live leaves the ships at their spawn places; it is the frame that follows which puts
  // them on their points. The spawn checks above read initial, which this does not alter.
  Frame();
  // The ships on points are moved onto them (at once, told); the ghost,
  // whose point the model lacks, stays where it was spawned.
  AttachedShip* ship1 = Ship(*rig, "Ship1");
  AttachedShip* ship2 = Ship(*rig, "Ship2");
  AttachedShip* ghost = Ship(*rig, "Ghost");
  ExpectNear(ship1->moved.translation, oVector4(110.0f, 0.0f, 0.0f, 1.0f));
  ExpectNear(ship2->moved.translation, oVector4(120.0f, 0.0f, 0.0f, 1.0f));
  ExpectNear(ship2->motion.translation, oVector4(120.0f, 0.0f, 0.0f, 1.0f));
  ExpectNear(ship2->moved.rows[2], oVector4(0.0f, 0.0f, 1.0f));
  EXPECT_EQ(ship2->motionMode, 0u);
  EXPECT_FLOAT_EQ(ship2->moveTime, -1.0f);
  EXPECT_TRUE(ship2->moveNotify);
  EXPECT_EQ(ghost->moves, 0);
  // SetTransform does reach the ghost, with the place it already had, while Move is not called on
  // it. Both halves are checked because a ship wrongly snapped to the rig would also be at x =
  // 100.
  ExpectNear(ghost->motion.translation, oVector4(100.0f, 0.0f, 1000000.0f, 1.0f), 1e-2f);
}

TEST_F(CinematicRig, TheRigsCameraSitsInLayerEightOnItsCameraPointWithTheFieldOfViewFromBelow) {
  TestRig* rig = MakeRig();
  ASSERT_NE(rig, nullptr);
  ASSERT_NE(rig->Layer(), nullptr);
  // Compares addresses: the rig must hold the stack's own layer and not a copy of its settings.
  EXPECT_EQ(rig->Layer(), &stack_->Layer(CinematicRigComponent::kCameraLayer));
  Frame();
  Frame();
  const CameraSettings* camera = rig->GetCamera();
  ExpectNear(camera->transform.translation, oVector4(100.0f, 0.0f, 5.0f, 1.0f));
  ExpectNear(camera->secondTransform.translation, oVector4(100.0f, 0.0f, 5.0f, 1.0f));
  EXPECT_EQ(camera->secondFlag, 0);
  // No clip has given a field of view: the layer's input camera's stays.
  const CameraSettings* input = rig->Layer()->Input();
  ASSERT_NE(input, nullptr);
  // Taken from the layer's input and not written as a number, so the test keeps holding if the
  // stack's default field of view changes.
  EXPECT_FLOAT_EQ(camera->fieldOfView, input->fieldOfView);
  ExpectNear(stack_->TopCamera()->transform.translation, oVector4(100.0f, 0.0f, 5.0f, 1.0f));
}

TEST_F(CinematicRig, HoldingTheCameraTakesItOutOfItsLayerAndRaisesTheResetOnce) {
  TestRig* rig = MakeRig();
  ASSERT_NE(rig, nullptr);
  Frame();
  *ResetCamera() = false;
  rig->SetHeld(true);
  // A held rig gives up its layer straight away, without waiting for a frame.
  EXPECT_EQ(rig->Layer(), nullptr);
  EXPECT_TRUE(*ResetCamera());
  *ResetCamera() = false;
  rig->SetHeld(true);  // no change: nothing raised again
  EXPECT_FALSE(*ResetCamera());

  // While held the camera stays where it was even when the rig moves.
  RigLocation::world.translation = oVector4(300.0f, 0.0f, 0.0f, 1.0f);
  Frame();
  Frame();
  // The rig is at x = 300 by now, so 100 shows that the camera is no longer updated. Once released
  // it catches up to (300, 0, 5).
  ExpectNear(rig->GetCamera()->transform.translation, oVector4(100.0f, 0.0f, 5.0f, 1.0f));

  rig->SetHeld(false);
  ASSERT_NE(rig->Layer(), nullptr);
  EXPECT_EQ(rig->Layer(), &stack_->Layer(CinematicRigComponent::kCameraLayer));
  // Releasing the camera does not raise the flag; going into the held state did.
  EXPECT_FALSE(*ResetCamera());
  Frame();
  Frame();
  ExpectNear(rig->GetCamera()->transform.translation, oVector4(300.0f, 0.0f, 5.0f, 1.0f));
}

TEST_F(CinematicRig, ASequenceResetsTheTrailsAtItsStartAndEndAndItsEndTakesTheCameraOut) {
  TestRig* rig = MakeRig();
  ASSERT_NE(rig, nullptr);
  ISequenceActor* actor = rigHandle_.GetInterface<ISequenceActor>();
  ASSERT_EQ(actor, static_cast<ISequenceActor*>(rig));
  EXPECT_TRUE(actor->IsReady());
  EXPECT_FALSE(actor->IsPending());
  actor->Activate();
  // Pending here means in use by a sequence: Activate raises the use count from 0 to 1, and
  // Deactivate brings it back to 0.
  EXPECT_TRUE(actor->IsPending());
  EXPECT_EQ(stage_->trailResets, 1);
  EXPECT_NE(rig->Layer(), nullptr);
  actor->Deactivate();
  EXPECT_FALSE(actor->IsPending());
  EXPECT_EQ(stage_->trailResets, 2);
  EXPECT_EQ(rig->Layer(), nullptr);
  // A second end without a start must leave the count at 0. Were it to drop to -1, the next
  // Activate would bring it to 0 and the rig would look unused while it plays.
  actor->Deactivate();  // not below 0
  EXPECT_EQ(rig->UseCount(), 0);
  // The rig answers its other interfaces through its object.
  EXPECT_EQ(actor->QueryActorInterface(InterfaceIdFor<ICinematicCameraSwitch>()),
            static_cast<void*>(static_cast<ICinematicCameraSwitch*>(rig)));
  // These go through the object's handle and not the component pointer, so they also prove that
  // the rig registers the interfaces with its object.
  EXPECT_NE(rigHandle_.GetInterface<IAnimManagerProvider>(), nullptr);
  EXPECT_NE(rigHandle_.GetInterface<ICinematicRigMessages>(), nullptr);
  EXPECT_NE(rigHandle_.GetInterface<ICinematicThrust>(), nullptr);
  EXPECT_EQ(rigHandle_.GetInterface<ICinematicActor>()->GetActorId(), 31u);
}

TEST_F(CinematicRig, AClipsCameraFovCurveGivesTheRigsCameraItsFieldOfView) {
  TestRig* rig = MakeRig();
  ASSERT_NE(rig, nullptr);
  omAnimation* clip = kit_.Anim({0.0f, 0.0f});
  // Two frames over one second, 0.5 then 1.5. Playing at 0.5 s falls half way between them, so the
  // expected value is 0.5 + 0.5 * (1.5 - 0.5) = 1.0. It is the clip's only curve, hence track 0.
  kit_.Curves(clip, {}, {{"CameraFOV", {0.5f, 1.5f}}});
  auto* cinematic = rigHandle_.GetInterface<ICinematicActor>();
  ASSERT_TRUE(cinematic->StartFade(0.0f));
  cinematic->Play(clip, 0.5f, 1.0f, oMatrix44::Identity(), false);
  EXPECT_EQ(rig->Fov().Track(), 0);
  EXPECT_NEAR(rig->Fov().Fov(), 1.0f, 1e-5f);
  Frame();
  EXPECT_NEAR(rig->GetCamera()->fieldOfView, 1.0f, 1e-5f);
}

TEST_F(CinematicRig, EachPlayHandsTheHeldThrustToTheAttachmentsThrusters) {
  TestRig* rig = MakeRig();
  ASSERT_NE(rig, nullptr);
  ObjectPrototype& module = NewPrototype("RigThruster");
  ASSERT_TRUE(module.AddComponent(oStringA(AttachedThruster::kClassName)));
  const GameObjectHandle fitted = MakeLive(module);
  // The same thruster is fitted to both ships. If the ghost's thrust were held as well, its 0.5
  // would turn up among the levels recorded for Ship1.
  Ship(*rig, "Ship1")->modules.push_back(fitted);
  Ship(*rig, "Ghost")->modules.push_back(fitted);
  auto* thrust = rigHandle_.GetInterface<ICinematicThrust>();
  thrust->Add(oStringA("Ship1"), oStringA("Main"), 0.75f);
  thrust->Add(oStringA("Ghost"), oStringA("Main"), 0.5f);  // not on a point: nothing held
  omAnimation* clip = kit_.Anim({0.0f, 0.0f});
  auto* cinematic = rigHandle_.GetInterface<ICinematicActor>();
  cinematic->Play(clip, 0.25f, 1.0f, oMatrix44::Identity(), false);
  cinematic->Play(clip, 0.5f, 1.0f, oMatrix44::Identity(), false);
  EXPECT_EQ(ComponentOf<AttachedThruster>(fitted)->levels, (std::vector<float>{0.75f, 0.75f}));
  thrust->Remove(oStringA("Ship1"), oStringA("Main"));
  cinematic->Play(clip, 0.75f, 1.0f, oMatrix44::Identity(), false);
  // The third play adds nothing, so the two entries from before are still the whole record:
  // removing the thrust stops it from being handed over, and no closing level of 0 is sent.
  EXPECT_EQ(ComponentOf<AttachedThruster>(fitted)->levels.size(), 2u);
}

TEST_F(CinematicRig, AnAttachmentThatWentIsForgottenByTheNextFrame) {
  TestRig* rig = MakeRig();
  ASSERT_NE(rig, nullptr);
  // A copy of the handle, because the map entry it comes from is erased during the test.
  const GameObjectHandle ship2 = rig->Attachments().at(oStringA("Ship2"));
  ship2.KillObject(0);
  // Stops as soon as the entry is gone. The limit of 20 frames turns a rig that does not forget it
  // into a failed check and not an endless loop.
  for (int i = 0; i < 20 && rig->Attachments().count(oStringA("Ship2")) != 0; ++i) Frame();
  EXPECT_EQ(rig->Attachments().count(oStringA("Ship2")), 0u);
  EXPECT_EQ(rig->Attachments().size(), 2u);
}

TEST_F(CinematicRig, ReadinessWaitsForTheItemDataAndTheLocation) {
  const struct {
    bool itemLoaded;
    bool locationValid;
  } cases[] = {{false, true}, {true, false}};
  // One condition is withheld at a time. Both cases must stop in the same state, which shows that
  // neither the item data nor the location is enough alone.
  for (const auto& c : cases) {
    gItemLoaded = c.itemLoaded;
    RigLocation::valid = c.locationValid;
    TestRig* rig = MakeRig(false);
    ASSERT_NE(rig, nullptr);
    // The condition is never true, so this simply runs the world for its 10 passes, giving the rig
    // time to move on if it wrongly would.
    PassUntil([] { return false; }, 10);
    EXPECT_EQ(rig->State(), CinematicRigComponent::kWaitingForItem);
    EXPECT_FALSE(rigHandle_.IsLive());
    EXPECT_TRUE(stage_->spawned.empty());
    gItemLoaded = true;
    RigLocation::valid = true;
    PassUntil([&] { return rigHandle_.IsLive(); }, 60);
    EXPECT_EQ(rig->State(), CinematicRigComponent::kReady);
    rigHandle_.KillObject(0);
    // The cases share one stage. The first rig has to be out of the scene and its ships handed to
    // the cleanup list before the next case, which again expects that nothing has been spawned.
    PassUntil([&] { return stage_->actors.empty(); }, 20);
    for (GameObjectHandle& h : stage_->spawned) objects_.push_back(h);
    stage_->spawned.clear();
  }
}

TEST_F(CinematicRig, WithoutItsModelTheRigBecomesReadyWithoutAnInstanceAndMovesNothing) {
  // Must come before MakeRig, because the rig asks for its skeleton while it is getting ready.
  gModelLoaded = false;
  TestRig* rig = MakeRig();
  ASSERT_NE(rig, nullptr);
  EXPECT_EQ(rig->State(), CinematicRigComponent::kReady);
  EXPECT_EQ(rig->Pose().GetAnimInstance(), nullptr);
  EXPECT_EQ(rig->Attachments().size(), 3u);
  Frame();
  // Even Ship1 and Ship2 stay where they were spawned: without a skeleton there are no points to
  // put them on.
  for (const char* name : {"Ship1", "Ship2", "Ghost"}) EXPECT_EQ(Ship(*rig, name)->moves, 0) << name;
}

// A rig that finds its model through its item's data scope: the model2
// resource of the record's name, under the type's tag.
class ScopedModelRig final : public CinematicRigComponent {
 public:
  static constexpr const char* kClassName = "CinematicTestScopedModelRig";
  using CinematicRigComponent::CinematicRigComponent;

 protected:
  // Leaves out the gItemLoaded switch, since this rig is meant to get as far as its model lookup.
  const CinematicRigItemData* LoadedItemData() override { return gItemData; }
};

// A data scope holding one model2 resource, answering only its name with
// the tag it is asked under.
struct OneModelScope : ResourceObject {
  // The name is matched without regard to case, the tag by its hash. The pointer returned leads
  // into this object, so the scope has to live as long as a rig may be using the entry.
  ResourceEntry* Find(const char* asked, uint32_t tag, uint32_t) override {
    return strcasecmp(asked, name.c_str()) == 0 && tag == ResourceSystem::HashTag(answeredTag) ? &entry : nullptr;
  }
  std::string name;
  const char* answeredTag = "mdl2";
  ResourceEntry entry;
};

TEST_F(CinematicRig, TheRigFindsItsModelInTheItemsDataUnderTheModelTypesTag) {
  ComponentType<ScopedModelRig> scopedType{ScopedModelRig::kClassName, 4};
  // A zeroed record with just the skeleton filled in below. The kit does not track this block, so
  // the test frees it itself, after both rounds.
  auto* model = static_cast<omModel2Model*>(modelblocks::CopyToArena(std::vector<uint8_t>(sizeof(omModel2Model))));
  model->skeleton = Ptr32<omModelSkeleton>(const_cast<omModelSkeleton*>(kit_.Skeleton()));
  // Under another tag the same name is not the rig's model.
  for (const char* tag : {"mdl2", "model2"}) {
    // Counted before the round's rig exists. Getting back to this number later proves that the rig
    // and its attachments are gone.
    const auto objectsBefore = system_->ObjectCount();
    auto* scope = new OneModelScope();
    scope->name = "RigModel";
    scope->answeredTag = tag;
    // The entry carries the model's address as a plain word, the form in which the rig reads its
    // resource.
    scope->entry.dataWord = reinterpret_cast<uintptr_t>(model);
    stage_->scope = scope;
    ObjectPrototype& prototype = NewPrototype(oStringA::FromFormat("ScopedRig_%s", tag).Text());
    ASSERT_TRUE(prototype.AddComponent(oStringA(RigLocation::kClassName)));
    ASSERT_TRUE(prototype.AddComponent(oStringA(ScopedModelRig::kClassName), &data_, sizeof data_));
    rigHandle_ = Create(prototype, stageHandle_);
    objects_.push_back(rigHandle_);
    GameObject::FromHandle(rigHandle_)->GoLive();
    PassUntil([&] { return rigHandle_.IsLive(); }, 60);
    const ScopedModelRig* rig = ComponentOf<ScopedModelRig>(rigHandle_);
    ASSERT_NE(rig, nullptr);
    EXPECT_EQ(rig->State(), CinematicRigComponent::kReady) << tag;
    // The rig gets ready in both rounds; an animation instance appears just under "mdl2". The
    // second round shows that the tag is checked and not the name alone.
    EXPECT_EQ(rig->Pose().GetAnimInstance() != nullptr, std::strcmp(tag, "mdl2") == 0) << tag;
    // The scope outlives the rig's reference into it.
    rigHandle_.KillObject(0);
    // Waiting for the objects to go must come before the scope is released below, or the rig would
    // be left with a reference to a deleted scope. The spawned handles can then be cleared without
    // handing them to the cleanup list, as nothing is left to clean up.
    PassUntil([&] { return system_->ObjectCount() == objectsBefore; }, 50);
    ASSERT_EQ(system_->ObjectCount(), objectsBefore);
    stage_->spawned.clear();
    stage_->scope = nullptr;
    scope->Release();
  }
  ResourceArena::Get()->Free(model);
}

TEST_F(CinematicRig, DeactivationLeavesTheSceneAndKillsTheAttachments) {
  TestRig* rig = MakeRig();
  ASSERT_NE(rig, nullptr);
  std::vector<GameObjectHandle> ships;
  // Handles are copied out first, because the rig's own map goes with it when it is killed.
  for (const auto& [name, handle] : rig->Attachments()) ships.push_back(handle);
  *ResetCamera() = false;
  CameraLayer* layer = rig->Layer();
  ASSERT_NE(layer, nullptr);
  rigHandle_.KillObject(0);
  PassUntil([&] { return stage_->actors.empty(); }, 20);
  EXPECT_TRUE(stage_->actors.empty());
  // Leaving the scene takes the camera out of its layer, which raises the flag as holding it does.
  EXPECT_TRUE(*ResetCamera());
  PassUntil([&] {
    for (const GameObjectHandle& h : ships) {
      if (h.IsGoingLiveOrLater()) return false;
    }
    return true;
  });
  for (const GameObjectHandle& h : ships) EXPECT_FALSE(h.IsGoingLiveOrLater());
}

// A rig whose data comes from a mounted pack: its lighting data (made when
// the rig goes live, following their points) and the cinematics it plays.
class CinematicRigScene : public CinematicRig {
 protected:
  // The file and resource systems and the overlay node have to stand before the base SetUp, which
  // passes scope_ on to the stage.
  void SetUp() override {
    ASSERT_TRUE(temp_.Made());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    // Two slots: Mount puts the object pack into slot 0 and MountClip its clip into slot 1, so a
    // test can have both at once.
    node_ = ResourceSystem::NewOverlayNode(2);
    scope_ = node_;
    clipType_ = new RawBlockResourceType("OMNIX", "Animation", 268, "mani");
    CinematicRig::SetUp();
  }
  void TearDown() override {
    // Runs the base teardown first so that the rigs have let go of their resources before the
    // overlays they came from are unmounted. The queue is processed once more before the node
    // goes, and the systems are shut down in the reverse of their start.
    CinematicRig::TearDown();
    for (uint32_t slot = 0; slot < 2; ++slot) {
      ResourceOverlay* held = static_cast<ResourceOverlay*>(node_->Slot(slot));
      if (held != nullptr) UnmountOverlay(node_, slot, &held);
    }
    ResourceManager::Get()->ProcessQueue();
    node_->Release();
    delete clipType_;
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
  }
  void Mount(const char* source) {
    PackWriterOutput out;
    std::string error;
    // A fatal check in a helper leaves the helper and not the test that called it, so a test goes
    // on after a failed mount and fails again at what it expected from the pack.
    ASSERT_TRUE(CompileObjectPack(source, out, &error)) << error;
    MountPack(out, 0, "rig");
  }
  void MountPack(const PackWriterOutput& out, uint32_t slot, const char* name) {
    ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/" + name));
    oStringA path;
    NormalisePath(path, oStringA((temp_.Path() + "/" + name).c_str()));
    ASSERT_NE(MountOverlay(node_, slot, path.Text()), nullptr);
    ResourceManager::Get()->ProcessQueue();
  }
  // The clip of that name in the second overlay: the root along x from 0
  // to 10 over its frames, seconds long.
  void MountClip(const char* name, float seconds) {
    std::vector<uint8_t> bytes;
    std::vector<std::pair<uint32_t, uint32_t>> slots;
    // Appends data at the next multiple of 16 and pads its size likewise, returning the offset.
    // The 24 bytes of vectors take up 32, and a table of one byte takes 16. The returned offsets
    // become the targets of the header's pointers.
    auto place = [&](const void* data, size_t size) {
      const uint32_t at = static_cast<uint32_t>((bytes.size() + 15) & ~size_t{15});
      bytes.resize(at + ((size + 15) & ~size_t{15}), 0);
      std::memcpy(&bytes[at], data, size);
      return at;
    };
    omAnimation header;
    std::memset(static_cast<void*>(&header), 0, sizeof header);
    header.duration = seconds;
    header.frameCount = 2;
    header.animFlags = omAnimation::kReady;
    header.vectorTrackCount = header.rotationTrackCount = 1;
    header.motionTranslationTrack = header.motionRotationTrack = 255;
    header.scaleBones[0] = 255;
    // The header has to be placed first. It then lies at offset 0, and the offset of a field
    // within omAnimation is also its offset within the block, which the pointer slots below rely
    // on.
    place(&header, sizeof header);
    const float vectors[6] = {0, 0, 0, 10, 0, 0};
    const int16_t rotations[8] = {0, 0, 0, 16384, 0, 0, 0, 16384};
    const uint8_t table[1] = {0};
    const uint32_t fields[4] = {static_cast<uint32_t>(offsetof(omAnimation, vectorKeys)),
                                static_cast<uint32_t>(offsetof(omAnimation, rotationKeys)),
                                static_cast<uint32_t>(offsetof(omAnimation, translationTable)),
                                static_cast<uint32_t>(offsetof(omAnimation, rotationTable))};
    slots.push_back({fields[0], place(vectors, sizeof vectors)});
    slots.push_back({fields[1], place(rotations, sizeof rotations)});
    slots.push_back({fields[2], place(table, sizeof table)});
    slots.push_back({fields[3], place(table, sizeof table)});
    // Builds the whole pack with the given item index in its block definition and returns the
    // index the writer gave the item.
    auto build = [&](uint32_t itemIndex, PackWriterOutput& out) {
      PackWriter w;
      const uint32_t type = w.AddType("OMNIX:Animation:mani", clipType_->Key(), 268);
      w.AddItem(name, type);
      PackWriterStream main;
      main.name = "STATIC";
      PackWriterBlock block;
      block.bytes = bytes;
      // The pointers are zero in the bytes themselves. Each is listed as a slot of the block and
      // as a local reference from the field's offset to its target, so loading can fill in the
      // real address.
      for (const auto& [at, target] : slots) {
        block.pointerSlots.push_back(at);
        main.locals.push_back({0, at, 0, target});
      }
      main.blocks.push_back(block);
      main.blockDefs.push_back({itemIndex, 0, 0});
      w.AddStream(main);
      std::string error;
      EXPECT_TRUE(w.Build(out, &error)) << error;
      return w.ItemIndex(0);
    };
    PackWriterOutput probe;
    // The item's index is known just after a build, yet the block definition needs it beforehand.
    // The first pack is therefore thrown away after giving up its index, and the second is built
    // with it.
    const uint32_t index = build(0, probe);
    PackWriterOutput out;
    build(index, out);
    MountPack(out, 1, "clip");
  }

  // Plays the cinematic item on the stage for the given time at 1/60 s,
  // calling each(t) after every frame.
  template <class Each>
  void Play(const char* item, float seconds, Each each) {
    ComponentActivityOwner owner(stage_);
    // The activity's data is two words: its class key and the arena offset of the item's name.
    // Create is given the size in words, not bytes.
    const std::vector<uint32_t> block = {CinematicActivity::kClassKey, Text(item).Offset()};
    ActivityFactory* factory = FindActivityFactory(CinematicActivity::kClassKey);
    ASSERT_NE(factory, nullptr);
    Activity* activity = factory->Create(&owner, block.data(), static_cast<uint32_t>(block.size()));
    ASSERT_NE(activity, nullptr);
    activity->StartAll();
    // Adding a half rounds to the nearest frame, so a product that lands just under a whole number
    // does not lose one: 3 s gives 180 frames and 5.5 s gives 330.
    const int frames = static_cast<int>(seconds * 60.0f + 0.5f);
    for (int frame = 1; frame <= frames; ++frame) {
      Frame(kFrame);
      // The time passed is that at the end of the frame just run, so the first call gets 1/60 and
      // not 0. What the callback changes is seen by the following frame.
      each(static_cast<float>(frame) * kFrame);
    }
    activity->StopAll();
    activity->Destroy();
  }

  static constexpr float kFrame = 1.0f / 60.0f;
  test_support::TempFolder temp_{"game_cinematic_rig_test_"};
  ResourceOverlayNode* node_ = nullptr;
  RawBlockResourceType* clipType_ = nullptr;
};

TEST_F(CinematicRigScene, TheRigsLightsAreMadeWhenItGoesLiveAndFollowTheirPoints) {
  Mount(
      "<ObjectPack><CinematicLighting name=\"RigLights\">"
      "<Point point=\"Ship1\" colour=\"1 0.5 0\" intensity=\"2\" flag=\"1\"/>"
      "<Spot point=\"RigCamera\" colour=\"1 1 1\" intensity=\"2\" parameter=\"0.3\" cone=\"1.5707964\" "
      "range=\"40\" secondParameter=\"0.7\"/>"
      "<Point point=\"Nowhere\" colour=\"1 1 1\" intensity=\"1\" flag=\"0\"/>"
      "</CinematicLighting></ObjectPack>");
  TestRig* rig = MakeRig();
  ASSERT_NE(rig, nullptr);
  // The light off the model is not made.
  ASSERT_EQ(stage_->lights.size(), 2u);
  ASSERT_EQ(rig->Lights().Points().size(), 1u);
  ASSERT_EQ(rig->Lights().Spots().size(), 1u);
  const SceneLightRef point = rig->Lights().Points().at(oStringA("Ship1"));
  const SceneLightRef spot = rig->Lights().Spots().at(oStringA("RigCamera"));
  EXPECT_TRUE(point->pointFlag);
  // Colour times intensity: (1, 0.5, 0) * 2 = (2, 1, 0).
  ExpectNear(point->colour, oVector4(2.0f, 1.0f, 0.0f));
  EXPECT_NEAR(spot->range, 40.0f, 1e-3f);
  Frame();
  ExpectNear(point->position, oVector4(110.0f, 0.0f, 0.0f, 1.0f));
  ExpectNear(spot->position, oVector4(100.0f, 0.0f, 5.0f, 1.0f));
  RigLocation::world.translation = oVector4(100.0f, 50.0f, 0.0f, 1.0f);
  Frame();
  ExpectNear(point->position, oVector4(110.0f, 50.0f, 0.0f, 1.0f));

  // Killing the rig lets its lights go (the test and the service keep
  // theirs).
  EXPECT_EQ(point.use_count(), 3);
  rigHandle_.KillObject(0);
  PassUntil([&] { return point.use_count() == 2; }, 20);
  EXPECT_EQ(point.use_count(), 2);
  EXPECT_EQ(spot.use_count(), 2);
}

// A cinematic from real bytes played on the rig as actor 31: the rig's
// message track lowers an attachment's landing gear for exactly the clip's
// interval, the trails are reset at the start and the end, and the rig's
// camera leaves layer 8 when the sequence ends.
TEST_F(CinematicRigScene, ACinematicsMessagerClipLowersTheGearForExactlyItsInterval) {
  Mount(
      "<ObjectPack><Cinematic name=\"FlyBy\"><Variant name=\"Default\">"
      "<Item actor=\"Rig\" id=\"31\" flags=\"1\">"
      "<Keys><CinematicRigMessager start=\"0.5\" duration=\"1\" target=\"Ship1\" message=\"LowerLandingGear\" "
      "startValue=\"true\" endValue=\"false\"/></Keys>"
      "<Keys><Key start=\"0\" duration=\"2\" action=\"Hold\"/></Keys>"
      "</Item></Variant></Cinematic></ObjectPack>");
  TestRig* rig = MakeRig();
  ASSERT_NE(rig, nullptr);
  // Makes the actor cache answer for id 31. Without it the sequence would not find the rig and the
  // gear would not move.
  stage_->rig = rigHandle_;
  AttachedShip* ship1 = Ship(*rig, "Ship1");
  AttachedShip* ship2 = Ship(*rig, "Ship2");
  ASSERT_NE(ship1, nullptr);
  ASSERT_NE(rig->Layer(), nullptr);

  float lowered = -1.0f;
  float raised = -1.0f;
  bool used = false;
  Play("FlyBy", 3.0f, [&](float t) {
    used = used || rig->UseCount() > 0;
    // Notes the first frame with the gear down, and the line after it the first one with the gear
    // up again. The negative start value means not seen yet, which the checks after the run use to
    // catch a message that did not arrive.
    if (ship1->landingGearDown && lowered < 0.0f) lowered = t;
    if (!ship1->landingGearDown && lowered >= 0.0f && raised < 0.0f) raised = t;
    EXPECT_FALSE(ship2->landingGearDown) << t;
  });
  const float dt = kFrame;
  EXPECT_TRUE(used);
  ASSERT_GE(lowered, 0.0f);
  ASSERT_GE(raised, 0.0f);
  // The interval is held to one frame, the start to two. Both ends are sampled once a frame, so a
  // common delay cancels out in the difference.
  EXPECT_NEAR(raised - lowered, 1.0f, dt + 1e-4f);
  EXPECT_NEAR(lowered, 0.5f, 2.0f * dt + 1e-4f);
  EXPECT_EQ(stage_->trailResets, 2);
  EXPECT_EQ(rig->UseCount(), 0);
  EXPECT_EQ(rig->Layer(), nullptr);
}

// The stand-in fly-by from its source, with its clip: the clip's weight
// fading in and out, its lights on the rig's points, its trails reset at
// the start, by its message clip and at the end, the gear lowered from 1 s
// to 3 s, the thrust on Ship1's thruster while its clip runs and the rig's
// camera in layer 8 until the sequence ends.
TEST_F(CinematicRigScene, TheStandInFlyByPlaysOnARig) {
  const std::string source = test_support::ReadWholeFile(STANDIN_CINEMATICS_SOURCE "/StandInFlyBy.xml");
  ASSERT_FALSE(source.empty());
  Mount(source.c_str());
  MountClip("StandInFlyByClip", 4.0f);
  stage_->cinematic.name = oStringA("StandInFlyBy");
  item_.lightingName = Text("StandInFlyByLights");
  // The record is made afresh because the lighting name has changed. It has to be done before
  // MakeRig, as the lights are made when the rig goes live.
  gItemData = InArena<CinematicRigItemData>(&item_, sizeof item_);
  TestRig* rig = MakeRig();
  ASSERT_NE(rig, nullptr);
  stage_->rig = rigHandle_;
  AttachedShip* ship1 = Ship(*rig, "Ship1");
  ASSERT_NE(ship1, nullptr);
  ASSERT_EQ(rig->Lights().Points().size(), 1u);
  ASSERT_EQ(rig->Lights().Spots().size(), 1u);
  const SceneLightRef point = rig->Lights().Points().at(oStringA("Ship1"));
  const SceneLightRef spot = rig->Lights().Spots().at(oStringA("RigCamera"));
  ObjectPrototype& module = NewPrototype("FlyByThruster");
  ASSERT_TRUE(module.AddComponent(oStringA(AttachedThruster::kClassName)));
  const GameObjectHandle fitted = MakeLive(module);
  ship1->modules.push_back(fitted);
  const AttachedThruster* thruster = ComponentOf<AttachedThruster>(fitted);

  float lowered = -1.0f;
  float raised = -1.0f;
  bool inLayerWhilePlaying = true;
  std::map<float, float> clipWeights;           // by time
  std::vector<std::pair<float, float>> thrust;  // time, level
  bool ended = false;
  Play("StandInFlyBy", 5.5f, [&](float t) {
    // The rig moves along y; the lights follow their points.
    RigLocation::world.translation = oVector4(100.0f, 10.0f * t, 0.0f, 1.0f);
    if (ship1->landingGearDown && lowered < 0.0f) lowered = t;
    if (!ship1->landingGearDown && lowered >= 0.0f && raised < 0.0f) raised = t;
    if (rig->UseCount() > 0) {
      inLayerWhilePlaying = inLayerWhilePlaying && rig->Layer() != nullptr;
    } else if (t > 1.0f) {
      ended = true;
    }
    // Nothing is stored while no clip is playing, so the map holds just the times at which there
    // was a weight.
    if (const BlendInputLink* clip = rig->Controller().ClipBlend()) clipWeights[t] = clip->w0;
    // Adds at most one entry a frame, pairing the newest level with the time it was noticed.
    if (thruster->levels.size() > thrust.size()) thrust.push_back({t, thruster->levels.back()});
    // Leaves out the first and last moments of the run. The rig moves along y alone, so the x of
    // the one light and the z of the other must not change.
    if (t > 0.1f && t < 4.9f) {
      EXPECT_NEAR(point->position.x(), 110.0f, 1e-3f) << t;
      EXPECT_NEAR(spot->position.z(), 5.0f, 1e-3f) << t;
    }
  });
  ASSERT_GE(lowered, 0.0f);
  ASSERT_GE(raised, 0.0f);
  EXPECT_NEAR(lowered, 1.0f, 2.0f * kFrame + 1e-4f);
  EXPECT_NEAR(raised - lowered, 2.0f, kFrame + 1e-4f);
  EXPECT_TRUE(inLayerWhilePlaying);
  EXPECT_TRUE(ended);
  EXPECT_EQ(rig->Layer(), nullptr);
  // The clip fades in over its first half second and out over its last.
  auto weightAt = [&](float t) {
    // The times are products of a frame number and 1/60, which may come out slightly below the
    // time asked for. Starting the search a little earlier keeps it from skipping to the next
    // frame. A time after the last entry gives -1, which fails the comparisons below.
    auto found = clipWeights.lower_bound(t - 1e-4f);
    return found != clipWeights.end() ? found->second : -1.0f;
  };
  // Half way through a fade of 0.5 s the weight is 0.5. One frame changes it by about 0.033, so a
  // tolerance of 0.05 allows for being one frame off.
  EXPECT_NEAR(weightAt(0.25f), 0.5f, 0.05f);
  EXPECT_NEAR(weightAt(2.0f), 1.0f, 1e-3f);
  EXPECT_NEAR(weightAt(3.75f), 0.5f, 0.05f);
  // The thrust reaches the thruster at 0.75 while its clip runs, and only then.
  ASSERT_FALSE(thrust.empty());
  for (const auto& [t, level] : thrust) {
    EXPECT_FLOAT_EQ(level, 0.75f) << t;
    EXPECT_GE(t, 0.5f - 1e-4f);
    EXPECT_LE(t, 2.5f + kFrame + 1e-4f);
  }
  EXPECT_NEAR(thrust.front().first, 0.5f, 2.0f * kFrame + 1e-4f);
  EXPECT_NEAR(thrust.back().first, 2.5f, kFrame + 1e-4f);
  // The sequence's start and end, and the messager clip's start and end.
  EXPECT_EQ(stage_->trailResets, 4);
  // At 10 units a second the rig covers about 0.167 in a frame, and the light is one frame behind
  // it. The tolerance of 0.2 allows that one frame but not two.
  ExpectNear(point->position, oVector4(110.0f, RigLocation::world.translation.y(), 0.0f, 1.0f), 0.2f);
}

TEST_F(CinematicRigScene, ARigWhoseLightingResourceIsMissingHasNoLights) {
  Mount(
      "<ObjectPack><CinematicLighting name=\"OtherLights\">"
      "<Point point=\"Ship1\" colour=\"1 1 1\" intensity=\"1\" flag=\"0\"/>"
      "</CinematicLighting></ObjectPack>");
  TestRig* rig = MakeRig();
  ASSERT_NE(rig, nullptr);
  // A missing lighting resource must not hold up readiness: the rig becomes ready with no lights,
  // even though the mounted pack has lighting under another name.
  EXPECT_EQ(rig->State(), CinematicRigComponent::kReady);
  EXPECT_TRUE(stage_->lights.empty());
  EXPECT_TRUE(rig->Lights().Points().empty());
}

}  // namespace
