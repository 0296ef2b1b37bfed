// The asset viewer's inspection: the prototype it takes from its parameter
// once, where the object goes, the next name when cycling, the light made
// once and following the main view, the spin; and the two modules' types.
#include "game/devtools/asset_viewer_inspection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "engine/activities/activity_type.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/object_factory.h"
#include "engine/startup_resources/stellar_resource_manager.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/camera_stack.h"
#include "game/interfaces/kinematic_rig_control.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_visitor.h"
#include "src/core/text/symbol.h"
#include "tests/engine/input/scripted_input_manager.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/devtools/recording_locations.h"

namespace asset_viewer_inspection_test {

// What each placement component was told, in call order, keyed by the address of its
// ILocationControl interface. It is global because the factory makes the components and the tests
// do not hold them; SetUp empties it, since a later object may get an earlier one's address.
std::map<const void*, std::vector<std::string>> gPlacements;

// Only SetTransformInScene leaves a trace; the other setters do nothing, so a viewer that placed
// its object by another of them would show up as a missing entry.
class RecordingPlacement final : public ComponentBase, public ILocationControl {
 public:
  RecordingPlacement(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocationControl>(registry, this, clearing);
  }
  void MakeFORAnchor() override {}
  void SetLocationFrom(const GameObjectHandle&, const BodyFrameLocation&) override {}
  // Writes one line a call: the scene's name, the position and the z of the third axis.
  // std::to_string gives six decimals, so 100 reads 100.000000, and the expected texts must be
  // spelled that way.
  void SetTransformInScene(const GameObjectHandle& scene, const oMatrix44& t) override {
    // The cast fixes the key to the interface's address, the same one that QueryInterface gives
    // PlacementsOf. A plain this would store the address of the whole object instead.
    gPlacements[static_cast<ILocationControl*>(this)].push_back(
        scene.GetName().Text() + std::string(" ") + std::to_string(t.translation.Lane(0)) + "," +
        std::to_string(t.translation.Lane(1)) + "," + std::to_string(t.translation.Lane(2)) + " z-axis " +
        std::to_string(t.rows[2].Lane(2)));
  }
  void SetMotion(const oVector4&, const oVector4&, const oMatrix44&, float, bool) override {}
  void SetPendingTransform(const oVector4&, const oVector4&, const oMatrix44&) override {}
  void SetTransformAndSmooth(const oMatrix44&, float, bool) override {}
  void SetVelocity(const oVector4&) override {}
  void SetAngularVelocity(const oVector4&) override {}
  void SetRenderTransform(const oMatrix44&) override {}
  void SetLocation(const BodyFrameLocation&) override {}
  void SetCallerFlag(bool) override {}
  bool GetCallerFlag() const override { return false; }
};

// A rig whose mode word starts at 7, so a reset to 0 shows.
class RecordingRigControl final : public ComponentBase, public IKinematicRigControl {
 public:
  RecordingRigControl(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRigControl>(registry, this, clearing);
  }
  void SetMode(uint32_t mode) override { mode_ = mode; }
  uint32_t GetMode() const override { return mode_; }

 private:
  uint32_t mode_ = 7;
};

int gLightsMade = 0;

class CountingLights final : public ComponentBase, public ILightService {
 public:
  CountingLights(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILightService>(registry, this, clearing);
  }
  void AddModelInstance(ISceneModel*) override {}
  // Ignores both arguments and hands out a new light each call; the count is what shows a viewer
  // that asks twice.
  SceneLightRef CreatePointLight(bool, float) override {
    ++gLightsMade;
    return std::make_shared<SceneLight>();
  }
};

class MainView final : public ICameraStack, public ICameraStackService {
 public:
  oStringA GetName() const override { return oStringA("MainView"); }
  const CameraSettings* TopCamera() const override { return nullptr; }
  // Gives the address of the public member, so a test moves the view by writing to transform and
  // the next read sees it.
  const oMatrix44* TopCameraTransform() const override { return &transform; }
  const CameraSettings* LayerCamera(uint32_t) const override { return nullptr; }
  const oMatrix44* LayerCameraTransform(uint32_t) const override { return nullptr; }
  bool AddEntry(uint32_t, CameraEntry*) override { return false; }
  uint32_t Depth() override { return 1; }
  void AssignOrders(uint32_t) override {}
  bool IsMapView() const override { return false; }
  ICameraStack* ParentStack() const override { return nullptr; }
  void DepthChanged() override {}
  ICameraStack* FindStack(const oStringA& name) const override { return FindStack(name.Text()); }
  // Answers to one exact spelling; another name gives null. The const_cast is needed because the
  // lookup is const while the stack it returns is not.
  ICameraStack* FindStack(const char* name) const override {
    return std::strcmp(name, "MainView") == 0 ? const_cast<MainView*>(this) : nullptr;
  }
  const oMatrix44* CameraTransform(const oStringA&) const override { return nullptr; }
  const oMatrix44* CameraTransform(const char*) const override { return nullptr; }
  bool RegisterStack(ICameraStack*) override { return false; }
  void UnregisterStack(ICameraStack*) override {}
  const oStringA& DefaultStackName() const override { return name_; }
  void SetCameraTransformRecord(const oMatrix44&) override {}
  oMatrix44 transform = oMatrix44::Identity();

 private:
  oStringA name_;
};

class InspectionOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  // Each service is cast to the interface asked for before it turns into void*, since the caller
  // casts it back to that interface. A member left null gives null, which is how a test runs the
  // viewer without a service.
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<ILocationManager>()) return static_cast<ILocationManager*>(locations);
    if (id == InterfaceIdFor<IPrototypeSpawner>()) return static_cast<IPrototypeSpawner*>(spawner);
    if (id == InterfaceIdFor<GenericParamTable>()) return params;
    if (id == InterfaceIdFor<ICameraStackService>()) return static_cast<ICameraStackService*>(cameras);
    if (id == InterfaceIdFor<IInputManager>()) return input;
    if (id == InterfaceIdFor<IStellarResourceGroups>()) return groups;
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  IInputManager* input = nullptr;
  IStellarResourceGroups* groups = nullptr;
  devtools_test::RecordingLocations* locations = nullptr;
  IPrototypeSpawner* spawner = nullptr;
  GenericParamTable* params = nullptr;
  MainView* cameras = nullptr;
};

// Resource group 0 lists its entries by name and tag.
class ListedEntries final : public ResourceOverlayNode {
 public:
  ListedEntries() : ResourceOverlayNode(0) {}
  ~ListedEntries() override = default;
  void Visit(ResourceVisitor* visitor) override {
    for (const auto& entry : entries) visitor->VisitResource(entry.first, entry.second, nullptr, nullptr);
  }
  std::vector<std::pair<const char*, const char*>> entries;
};

class ListedGroups final : public IStellarResourceGroups {
 public:
  bool IsStarted() const override { return true; }
  bool IsReleased() const override { return false; }
  ResourceOverlayNode* GetGroup(uint32_t group) const override { return group == 0 ? node : nullptr; }
  const char* GetGroupName(uint32_t) const override { return ""; }
  bool AllGroupsLoaded() const override { return true; }
  const oArray<StartupLanguagePair>& GetMainList() const override { return table; }
  void SetLanguage(const oStringA&) override {}
  bool IsLanguageLoaded() const override { return true; }
  ResourceOverlayNode* node = nullptr;
  oArray<StartupLanguagePair> table;
};

class KnownPrototypes final : public IPrototypeSource {
 public:
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    const auto found = known.find(name.Text());
    return found != known.end() ? found->second : nullptr;
  }
  std::map<std::string, const ObjectPrototype*> known;
};

// Wires a viewer's owner to the object world's factory and to parts that record, so that spawning,
// going live and dying run through the world's passes while placement, lights and view can be
// observed. Input and resource groups stay null here; the cycling test supplies them.
class Inspection : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    gPlacements.clear();
    gLightsMade = 0;
    for (const char* name : {"Ship", "Station"}) {
      prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
      const char byte = 0;
      EXPECT_TRUE(prototypes_.back()->AddComponent("RecordingPlacement", &byte, 1));
      // Only Ship gets a rig control. Station is loaded without one, so a load must cope with both
      // kinds of object.
      if (std::strcmp(name, "Ship") == 0) {
        EXPECT_TRUE(prototypes_.back()->AddComponent("RecordingRigControl", &byte, 1));
      }
      // A raw pointer to a prototype stays good while the vector grows, because the vector holds
      // unique_ptrs and moves those, not the prototypes.
      source_.known[name] = prototypes_.back().get();
    }
    factory_->SetSource(&source_);
    owner_.locations = &locations_;
    owner_.spawner = factory_.get();
    owner_.params = &params_;
    owner_.cameras = &view_;
  }
  void TearDown() override {
    // The handles and a parameter that a test left over go first, while the symbol table and the
    // object world are still up.
    for (GameObjectHandle& object : locations_.objects) object = GameObjectHandle();
    params_.Remove(AssetViewerActivity_Inspection::kPrototypeParameter);
    oSymbolTable::ReleaseGlobal();
    // The factory belongs to the base class and source_ to this one, so the pointer is taken back
    // before source_ goes.
    factory_->SetSource(nullptr);
    ObjectWorld::TearDown();
  }
  // Makes the object for a location slot, with the light service on it. With live false it is
  // created but left waiting, so a test can look at the viewer before the location is ready.
  GameObjectHandle MakeLocation(bool live) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("ViewerLocation"));
    const char byte = 0;
    EXPECT_TRUE(prototypes_.back()->AddComponent("CountingLights", &byte, 1));
    const GameObjectHandle handle = Create(*prototypes_.back());
    if (live) GoLive(handle);
    return handle;
  }
  // GoLive only asks; the state changes during later passes, so this runs them until the handle
  // reports it.
  void GoLive(const GameObjectHandle& handle) {
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
  }
  void Ask(const char* name) {
    *params_.GetOrInsertText(AssetViewerActivity_Inspection::kPrototypeParameter) = oStringA(name);
  }
  std::vector<std::string> PlacementsOf(const GameObjectHandle& object) {
    GameObject* o = GameObject::FromHandle(object);
    return o != nullptr ? gPlacements[o->QueryInterface(InterfaceIdFor<ILocationControl>())]
                        : std::vector<std::string>();
  }
  // One frame as the activities see it: the update hub first, then the end hub, both with the same
  // step. An idle hub is passed over.
  void Frame(float dt = 0.5f) {
    if (!gFrameUpdateHub.IsIdle()) gFrameUpdateHub.Run(&dt);
    if (!gFrameEndHub.IsIdle()) gFrameEndHub.Run(&dt);
  }

  ComponentType<RecordingPlacement> placementType_{"RecordingPlacement", 4};
  ComponentType<RecordingRigControl> rigType_{"RecordingRigControl", 4};
  ComponentType<CountingLights> lightsType_{"CountingLights", 2};
  KnownPrototypes source_;
  devtools_test::RecordingLocations locations_;
  GenericParamTable params_;
  MainView view_;
  InspectionOwner owner_;
};

TEST_F(Inspection, TheParameterIsUsedOnceAndTheObjectIsPlacedInFrontUnderSlotZero) {
  locations_.objects[0] = MakeLocation(true);
  {
    AssetViewerActivity_Inspection without(&owner_, nullptr, 0);
    without.Start();
    EXPECT_FALSE(without.Inspected().IsSet()) << "no parameter: nothing spawned";
    EXPECT_FALSE(params_.Get(AssetViewerActivity_Inspection::kPrototypeParameter));
    without.Stop();
  }
  Ask("Ship");
  AssetViewerActivity_Inspection inspection(&owner_, nullptr, 0);
  inspection.Start();
  const GameObjectHandle ship = inspection.Inspected();
  ASSERT_TRUE(ship.IsSet());
  EXPECT_FALSE(params_.Get(AssetViewerActivity_Inspection::kPrototypeParameter)) << "the parameter is consumed";
  EXPECT_STREQ(inspection.CurrentName().Text(), "Ship");
  // Comparing the whole list also checks that there was exactly one placement, at 100 along the
  // third axis and with that axis unturned.
  EXPECT_EQ(PlacementsOf(ship),
            (std::vector<std::string>{locations_.objects[0].GetName().Text() +
                                      std::string(" 0.000000,0.000000,100.000000 z-axis 1.000000")}));
  const auto* rig = GameObject::FromHandle(ship)->ProvideInterface<IKinematicRigControl>();
  ASSERT_NE(rig, nullptr);
  EXPECT_EQ(rig->GetMode(), 0u) << "the rig's mode word is set to 0";
  PassUntil([&] { return ship.IsLive(); });
  EXPECT_TRUE(ship.IsLive()) << "asked to go live";
  EXPECT_EQ(GameObject::FromHandle(ship)->Parent(), GameObject::FromHandle(locations_.objects[0]));
  // The parameter is gone after the first start and the object outlives Stop, so the second start
  // must keep the same handle.
  inspection.Stop();
  inspection.Start();
  EXPECT_EQ(inspection.Inspected(), ship) << "a second start spawns nothing";

  // A failed load does not fall back to the previous object: Inspected turns empty at once and the
  // ship dies in the passes that follow.
  inspection.LoadPrototype(oStringA("Nothing"));
  EXPECT_FALSE(inspection.Inspected().IsSet()) << "an unknown prototype gives no object";
  PassUntil([&] { return !ship.IsLive(); });
  EXPECT_FALSE(ship.IsLive()) << "each load kills the object before";
  inspection.LoadPrototype(oStringA("Station"));
  EXPECT_TRUE(inspection.Inspected().IsSet()) << "later loads still work";
  inspection.Stop();
}

TEST(NextPrototypeName, SkipsNamesThatBeginWithTheCurrentOneAndWrapsAround) {
  // The list is unsorted and holds Ship in two spellings. Ordered without regard to case it runs
  // Ship, ShipA, Station; where the two spellings tie, the one listed first is expected, as the
  // step on from Station shows.
  const std::vector<oStringA> names = {oStringA("Station"), oStringA("ShipA"), oStringA("Ship"), oStringA("SHIP")};
  struct Case {
    const char* current;
    const char* next;
  } cases[] = {
      {"Ship", "Station"},  // ShipA begins with Ship
      {"ship", "Station"},  // ignoring case
      {"Station", "Ship"},  // past the end: the first
      {"Sh", "Station"},    // every Sh... name skipped
      {"Rock", "Ship"},     // not a name: the next one up
      {"", ""},             // no current name: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current);
    EXPECT_STREQ(NextPrototypeName(names, oStringA(c.current)).Text(), c.next);
  }
  // With no names there is nothing to wrap to, so the answer is empty even for a current name.
  EXPECT_TRUE(NextPrototypeName({}, oStringA("Ship")).IsEmpty());
}

TEST_F(Inspection, TheLightIsMadeOnceTheLocationIsLiveAndFollowsTheMainView) {
  locations_.objects[0] = MakeLocation(false);
  // The third row becomes the light's direction and the translation its position; the lanes differ
  // (0.6 and 0.8, then 1, 2 and 3), so a swapped axis would show.
  view_.transform.rows[2] = oVector4(0.0f, 0.6f, 0.8f, 0.0f);
  view_.transform.translation = oVector4(1.0f, 2.0f, 3.0f, 1.0f);
  AssetViewerActivity_Inspection inspection(&owner_, nullptr, 0);
  inspection.Start();
  Frame();
  EXPECT_EQ(inspection.Light(), nullptr) << "the location is not live yet";
  GoLive(locations_.objects[0]);
  // Two frames, because a light made anew each frame would leave the count at 2.
  Frame();
  Frame();
  ASSERT_NE(inspection.Light(), nullptr);
  EXPECT_EQ(gLightsMade, 1) << "made once";
  EXPECT_EQ(inspection.Light()->colour.Lane(0), 30.0f);
  EXPECT_EQ(inspection.Light()->colour.Lane(3), 1.0f);
  EXPECT_EQ(inspection.Light()->direction.Lane(2), 0.8f);
  EXPECT_EQ(inspection.Light()->position.Lane(1), 2.0f);
  inspection.Stop();
}

TEST_F(Inspection, TheSpinTurnsTheYawBackwardsOnlyWhileEnabled) {
  locations_.objects[0] = MakeLocation(true);
  Ask("Ship");
  AssetViewerActivity_Inspection inspection(&owner_, nullptr, 0);
  inspection.Start();
  Frame(0.5f);
  EXPECT_EQ(inspection.Yaw(), 0.0f) << "spin not enabled";
  inspection.SetSpin(true);
  // Half a second turns the yaw by -2.5, so the rate is 5 a second, backwards. The earlier frame
  // left no trace: time that passes while the spin is off is not made up for.
  Frame(0.5f);
  EXPECT_FLOAT_EQ(inspection.Yaw(), -2.5f);
  inspection.LoadPrototype(oStringA("Station"));
  EXPECT_EQ(inspection.Yaw(), 0.0f) << "a load starts the spin again";
  inspection.Stop();
}

// With the owner's input manager the developer control "AssetViewerCycle"
// steps through the prototypes of resource group 0 (other entries are
// not prototypes), a press a step.
TEST_F(Inspection, TheCycleControlStepsThroughTheGroupsPrototypes) {
  input_test::ScriptedInput input;
  // Given up through Release at the end of the test, not by delete.
  ListedEntries* entries = new ListedEntries();
  // Shuttle sorts between Ship and Station, so without the check of the tag it would be the first
  // step from Ship.
  entries->entries = {{"Station", "prototype"}, {"Shuttle", "model"}, {"Ship", "prototype"}};
  ListedGroups groups;
  groups.node = entries;
  owner_.input = &input;
  owner_.groups = &groups;
  locations_.objects[0] = MakeLocation(true);
  Ask("Ship");
  AssetViewerActivity_Inspection inspection(&owner_, nullptr, 0);
  inspection.Start();
  ASSERT_STREQ(inspection.CurrentName().Text(), "Ship");
  Frame();
  EXPECT_STREQ(inspection.CurrentName().Text(), "Ship") << "no press, no step";
  const char* expected[] = {"Station", "Ship"};  // the model entry is passed over; then the wrap
  for (const char* name : expected) {
    // A press lasts for one frame: it is set before the frame and cleared after it, so the frame
    // that follows the loop finds none.
    input[AssetViewerActivity_Inspection::kCycleControl].presses = 1;
    Frame();
    input.ClearAll();
    EXPECT_STREQ(inspection.CurrentName().Text(), name);
    EXPECT_TRUE(inspection.Inspected().IsSet());
  }
  Frame();
  EXPECT_STREQ(inspection.CurrentName().Text(), "Ship") << "one step a press";
  inspection.Stop();
  // owner_ outlives this test's locals, so its pointers to them are dropped here.
  owner_.input = nullptr;
  owner_.groups = nullptr;
  entries->Release();
}

TEST(AssetViewerModules, EachTypeIsMadeByTheHashOfItsLowerCaseNameUntilShutDown) {
  // This test has no fixture, so it starts the arena itself and stops it last, after both modules
  // are unregistered.
  ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
  RegisterAssetViewerTypes();
  RegisterShipInspectionTypes();
  std::vector<AssetViewerType> types(std::begin(kAssetViewerTypes), std::end(kAssetViewerTypes));
  types.push_back(kShipInspectionType);
  for (const AssetViewerType& type : types) {
    SCOPED_TRACE(type.typeName);
    EXPECT_EQ(ClassKeyOf(type.typeName), type.classKey);
    ActivityFactory* factory = FindActivityFactory(type.classKey);
    ASSERT_NE(factory, nullptr);
    // Null owner, null data and 0 words: making an activity must work without any of them. What a
    // factory makes is ended with Destroy.
    Activity* made = factory->Create(nullptr, nullptr, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->TypeName(), type.typeName);
    made->Destroy();
  }
  UnregisterAssetViewerTypes();
  UnregisterShipInspectionTypes();
  EXPECT_FALSE(AreAssetViewerTypesRegistered());
  EXPECT_FALSE(AreShipInspectionTypesRegistered());
  // The flags alone could be wrong, so the lookup by key is tried as well, for one type of each
  // module.
  EXPECT_EQ(FindActivityFactory(kAssetViewerTypes[0].classKey), nullptr);
  EXPECT_EQ(FindActivityFactory(kShipInspectionType.classKey), nullptr);
  ResourceArena::Stop();
}

}  // namespace asset_viewer_inspection_test
