// The developer lighting test: it waits for a current location, spawns its
// named test objects under it and places their rigs, lights them with a
// white directional light that turns about the vertical axis (along -Z
// after 1 s at 90 degrees a second, back at +X after 4 s), and kills what
// it spawned when stopped; a record that leaves its data is refused.
#include "game/lighting/lighting_test_activity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/location_manager.h"
#include "game/lighting/lighting_module.h"
#include "game/lighting/location_lighting_component.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/support/arena_data_block.h"

namespace {

// A test object's rig: remembers where it was placed.
class PlacedRig final : public ComponentBase, public IKinematicRig {
 public:
  // SetUp adds the component by this name and rigType_ registers it under the same one, so both
  // must go through this constant.
  static constexpr const char* kClassName = "LightingTestPlacedRig";
  PlacedRig(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, this, clearing);
  }
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  // Keeps the last transform and counts the calls. The activity may place a rig more than once, so
  // the test asks for at least one placement and not an exact number.
  void SetRootTransform(const oMatrix44& transform) override {
    root = transform;
    ++placements;
  }
  oMatrix44 root = oMatrix44::Identity();
  int placements = 0;
};

// Slot 0 holds the current location (none until set).
class CurrentLocationOnly final : public ILocationManager {
 public:
  void PrepareLocation(uint32_t, const char*, bool, ILocationPreparedListener* const*, uint32_t, uint32_t) override {}
  void ClearLocation(uint32_t) override {}
  void StartLocation(uint32_t) override {}
  bool IsLocationReady(uint32_t, const char*, oStringA*) override { return true; }
  void GotoLocation(uint32_t, bool, GameObjectHandle*) override {}
  void CancelTransition() override {}
  void AddDelay(LocationDelay*, uint32_t, const char*) override {}
  // The activity's readiness hangs on this handle: while current is empty it has to wait, and a
  // test lets it go on by assigning a location.
  void GetLocation(GameObjectHandle* out, uint32_t slot) const override {
    *out = slot == 0 ? current : GameObjectHandle();
  }
  void GetNearestLocation(GameObjectHandle*, const BodyFrameLocation&, LocationRelativePosition*) override {}
  void CreateObjectAt(uint64_t, uint64_t, const char*, const ObjectParamBits&, uint32_t, uint32_t) override {}
  void QueueObjectAt(uint64_t, uint64_t, const char*, const ObjectParamBits&, uint32_t, uint32_t) override {}
  void CreateQueuedObjects() override {}
  void SetSlotEventFlag(uint32_t, bool) override {}
  bool GetSlotEventFlag(uint32_t) const override { return false; }
  GameObjectHandle current;
};

// Stands in for the owner and answers lookups for the two interfaces the tests supply, with null
// for the rest. It holds plain pointers to the fixture's manager and spawner, so it must not be
// used after they are gone.
class TestActivityOwner final : public IActivityOwner {
 public:
  TestActivityOwner(ILocationManager* locations, IPrototypeSpawner* spawner, ActivityDataSpan span)
      : locations_(locations), spawner_(spawner), span_(span) {}
  GameObject* GetGameObject() const override { return nullptr; }
  // The members already have the interface types, so the void pointer converts back to the type
  // that was asked for without an offset.
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<ILocationManager>()) return locations_;
    if (id == InterfaceIdFor<IPrototypeSpawner>()) return spawner_;
    return nullptr;
  }
  ActivityDataSpan DataSpan() const override { return span_; }

 private:
  ILocationManager* locations_;
  IPrototypeSpawner* spawner_;
  ActivityDataSpan span_;
};

class LightingTestActivityTest : public object_test::ObjectWorld, public IPrototypeSource {
 protected:
  // The lighting module starts before the object world and stops after it, so it is up for the
  // whole life of the objects. The data block comes after the world's set-up because it lives in
  // the arena.
  void SetUp() override {
    LightingModule::StartUp();
    ObjectWorld::SetUp();
    block_ = std::make_unique<ArenaDataBlock>();
    factory_->SetSource(this);
    ObjectPrototype& ship = *prototypes_.emplace_back(std::make_unique<ObjectPrototype>("TestShip"));
    EXPECT_TRUE(ship.AddComponent(PlacedRig::kClassName));
    named_["TestShip"] = &ship;
  }
  void TearDown() override {
    // The activity keeps a pointer to its owner, so it goes first, and both go before the world
    // whose factory the owner hands out.
    activity_.reset();
    owner_.reset();
    ObjectWorld::TearDown();
    LightingModule::ShutDown();
  }
  void BeforeArenaStops() override { block_.reset(); }
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    auto it = named_.find(name.Text());
    return it != named_.end() ? it->second : nullptr;
  }

  // Records: "TestShip" at (1, 2, 3) turned 90 degrees of heading, then an
  // empty one; the light turning at 90 degrees a second.
  LightingTestActivity* Make(bool withLight = true) {
    // Zero-filled, so the second record has no prototype name. It is there to show that such a
    // record keeps its place in the spawned list.
    LightingTestObjectRecord records[2] = {};
    records[0].prototype = Ptr32<const char>::FromOffset(block_->Text("TestShip"));
    records[0].position[0] = 1.0f;
    records[0].position[1] = 2.0f;
    records[0].position[2] = 3.0f;
    records[0].eulerDegrees[0] = 90.0f;
    // The block takes 32-bit words, so the records are copied bytewise into a word array. The
    // division needs the record size to be a multiple of 4.
    std::vector<uint32_t> words(sizeof(records) / 4);
    std::memcpy(words.data(), records, sizeof(records));
    const uint32_t* placed = block_->Words(words);
    LightingTestDefinition definition{};
    definition.classKey = LightingTestActivity::kClassKey;
    // The definition refers to its records by arena offset, so the address of the placed words is
    // turned into one here.
    definition.objects = Ptr32<const LightingTestObjectRecord>::FromOffset(ResourceArena::Get()->OffsetOf(placed));
    definition.objectCount = 2;
    definition.addLight = withLight ? 1 : 0;
    definition.turnSpeed = 90.0f;
    return MakeFrom(definition);
  }
  // The block is 6 words long whatever the caller passes; the parameter is only the length the
  // activity is told. A short record can so be tested without reading past real memory. The
  // definition must fit in those 24 bytes.
  LightingTestActivity* MakeFrom(const LightingTestDefinition& definition, uint32_t words = 6) {
    std::vector<uint32_t> block(6);
    std::memcpy(block.data(), &definition, sizeof(definition));
    const uint32_t* placed = block_->Words(block);
    owner_ = std::make_unique<TestActivityOwner>(&locations_, factory_.get(), block_->Span());
    activity_ = std::make_unique<LightingTestActivity>(owner_.get(), placed, words);
    return activity_.get();
  }
  GameObjectHandle MakeLocation() {
    ObjectPrototype& location = *prototypes_.emplace_back(std::make_unique<ObjectPrototype>("TestLocation"));
    const LocationLightingData data{};
    EXPECT_TRUE(location.AddComponentByKey(LocationLightingComponent::kClassKey, &data, sizeof(data)));
    GameObjectHandle handle = Create(location);
    GameObject* object = GameObject::FromHandle(handle);
    object->GoLive();
    // Going live takes several passes, so the wait is followed by a check that reports a location
    // that never became active.
    PassUntil([object] { return object->IsActive(); });
    EXPECT_TRUE(object->IsActive());
    return handle;
  }
  static void Frame(float dt) { gFrameUpdateHub.Run(&dt); }

  // A member, so the type is registered before SetUp adds the component by name. The fixture keeps
  // it until after TearDown has destroyed the objects.
  ComponentType<PlacedRig> rigType_{PlacedRig::kClassName, 4};
  std::map<std::string, const ObjectPrototype*> named_;
  std::unique_ptr<ArenaDataBlock> block_;
  CurrentLocationOnly locations_;
  std::unique_ptr<TestActivityOwner> owner_;
  std::unique_ptr<LightingTestActivity> activity_;
};

TEST_F(LightingTestActivityTest, SpawnsItsObjectsAndTurnsAWhiteLightAboutTheVertical) {
  LightingTestActivity* activity = Make();
  ASSERT_FALSE(activity->Refused());
  // The owner does supply the location manager at this point. What is missing is the current
  // location, and the same message stands for that.
  ReadinessReporter waiting(true);
  EXPECT_FALSE(activity->IsReadyToStart(waiting));
  EXPECT_STREQ(waiting.Text().Text(), "Waiting for interface ILocationManager that isn't bound");

  locations_.current = MakeLocation();
  ReadinessReporter ready(true);
  ASSERT_TRUE(activity->IsReadyToStart(ready));
  activity->Start();
  // One entry for each record, the nameless one included, so the index in the spawned list matches
  // the index in the data.
  ASSERT_EQ(activity->Spawned().size(), 2u);
  const GameObjectHandle ship = activity->Spawned()[0];
  ASSERT_TRUE(ship.IsSet());
  EXPECT_FALSE(activity->Spawned()[1].IsSet()) << "a record without a name spawns nothing";
  EXPECT_EQ(GameObject::FromHandle(ship)->Parent(), GameObject::FromHandle(locations_.current));
  // The handle is set as soon as Start returns, but the object goes live only over later passes.
  PassUntil([&ship] { return ship.IsLive(); });
  ASSERT_TRUE(ship.IsLive());

  // One second at 90 degrees a second turns the light from +X by a quarter, which gives (0, 0,
  // -1).
  Frame(1.0f);
  ASSERT_NE(activity->Light(), nullptr);
  EXPECT_EQ(activity->Light()->colour[0], 30.0f);
  EXPECT_EQ(activity->Light()->colour[3], 1.0f);
  EXPECT_NEAR(activity->Light()->direction[0], 0.0f, 1e-5f);
  EXPECT_NEAR(activity->Light()->direction[2], -1.0f, 1e-5f) << "a quarter turn: along -Z";
  EXPECT_NEAR(activity->Rows()[1][1], 1.0f, 1e-6f) << "the vertical row stays";
  auto* rig = ship.GetInterfacePlain<IKinematicRig>();
  ASSERT_NE(rig, nullptr);
  // The cast holds because PlacedRig is the only rig that the TestShip prototype carries.
  const auto* placed = static_cast<PlacedRig*>(rig);
  EXPECT_GE(placed->placements, 1);
  EXPECT_FLOAT_EQ(placed->root.translation.y(), 2.0f);
  // The cosine of 90 degrees is 0, where a rig placed without its heading would have 1 here.
  EXPECT_NEAR(std::fabs(placed->root.rows[0].x()), 0.0f, 1e-5f) << "turned a quarter by its heading";
  // Three more seconds bring the total to 4 x 90 = 360 degrees, so the angle has to add up from
  // frame to frame.
  for (int i = 0; i < 3; ++i) Frame(1.0f);
  EXPECT_NEAR(activity->Light()->direction[0], 1.0f, 1e-5f) << "back at +X after 4 s";
  EXPECT_NEAR(activity->Light()->direction[2], 0.0f, 1e-5f);

  // Fetched before Stop, because Light() is null afterwards and the handle count can be read only
  // from the entry itself.
  DirectionalLightEntry* light = activity->Light();
  activity->Stop();
  EXPECT_EQ(activity->Light(), nullptr);
  EXPECT_EQ(light->handleCount, 0) << "released";
  EXPECT_TRUE(activity->Spawned().empty());
  PassUntil([&ship] { return !ship.IsGoingLiveOrLater(); });
  EXPECT_FALSE(ship.IsGoingLiveOrLater()) << "the spawned object is killed";
}

// Same data apart from the flag, so a missing light can't come from failed spawning: the first
// object is still made.
TEST_F(LightingTestActivityTest, WithoutTheLightFlagOnlyTheObjectsAreMade) {
  LightingTestActivity* activity = Make(false);
  locations_.current = MakeLocation();
  activity->Start();
  Frame(1.0f);
  EXPECT_EQ(activity->Light(), nullptr);
  EXPECT_TRUE(activity->Spawned()[0].IsSet());
  activity->Stop();
}

TEST_F(LightingTestActivityTest, RecordsThatLeaveTheirDataAreRefused) {
  struct Case {
    const char* name;
    uint32_t count;
    // The first case declares 5 words where the definition takes 6. The second has a full
    // definition whose 5000 records would run far beyond the little text its pointer leads to.
    uint32_t words;
  } cases[] = {{"short", 0, 5}, {"too many test objects", 5000, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LightingTestDefinition definition{};
    definition.objects = Ptr32<const LightingTestObjectRecord>::FromOffset(block_->Text("x"));
    definition.objectCount = c.count;
    // The light is asked for, so its absence below isn't down to the flag. Start, a frame and Stop
    // must all pass without effect on a refused activity.
    definition.addLight = 1;
    LightingTestActivity* activity = MakeFrom(definition, c.words);
    EXPECT_TRUE(activity->Refused());
    locations_.current = GameObjectHandle();
    activity->Start();
    Frame(1.0f);
    EXPECT_TRUE(activity->Spawned().empty());
    EXPECT_EQ(activity->Light(), nullptr);
    activity->Stop();
  }
}

}  // namespace
