// The orrery's instance records (spheres of stars and planets, orbit line
// billboards), the reference position the offset follows, and the orrery
// and its owner on objects: the interfaces they offer, the spawned orrery
// object, its frame step and its kill.
#include "game/galaxymap/star_system_orrery.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/objects/component_type.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/sectors/system_request.h"
#include "galaxy/systems/body_kinds.h"
#include "game/galaxymap/map_render_items.h"
#include "tests/engine/objects/object_fixture.h"

namespace star_system_orrery_test {
namespace {

TEST(OrreryInstancesTest, SpheresAndOrbitLinesCarryTheirDrawingValues) {
  orrery::OrrerySphere sphere;
  sphere.position[0] = 1.0f;
  sphere.position[1] = 2.0f;
  sphere.position[2] = 3.0f;
  sphere.size = 0.5f;
  for (int r = 0; r < 3; ++r) sphere.axes[r][r] = 1.0f;
  sphere.axes[0][1] = 0.25f;
  orrery::OrreryMotion motion;
  motion.phase1 = 0.4f;
  motion.phase2 = 0.32f;

  const SphereInstance star = orrery::StarInstance(sphere, motion);
  const float starValues[] = {star.position3[0], star.position3[1], star.position3[2], star.position3[3],
                              star.texcoord4[0], star.texcoord4[1], star.texcoord4[2], star.texcoord4[3],
                              star.position5[0], star.position5[1], star.position5[2]};
  const float starExpected[] = {1.0f, 2.0f, 3.0f, 0.5f, 0.0f, 0.0f, 2.0f, 1.0f, 0.4f, 0.32f, -0.6f};
  for (size_t i = 0; i < std::size(starExpected); ++i) EXPECT_FLOAT_EQ(starValues[i], starExpected[i]) << i;

  const SphereInstance planet = orrery::PlanetInstance(sphere);
  EXPECT_FLOAT_EQ(planet.position3[3], 0.5f);
  EXPECT_FLOAT_EQ(planet.texcoord4[2], 2.0f);
  EXPECT_FLOAT_EQ(planet.texcoord4[3], 1.0f);
  EXPECT_FLOAT_EQ(planet.position5[0], 1.0f);
  EXPECT_FLOAT_EQ(planet.position5[1], 0.25f);
  EXPECT_FLOAT_EQ(planet.position6[1], 1.0f);
  EXPECT_FLOAT_EQ(planet.position7[2], 1.0f);
  EXPECT_FLOAT_EQ(planet.texcoord9[0], 0.5f);
  EXPECT_FLOAT_EQ(planet.texcoord9[1], 0.54f);

  orrery::OrreryLine line;
  line.a[0] = 1.0f;
  line.b[2] = -1.0f;
  const BillboardInstance orbit = orrery::OrbitInstance(line, orrery::OrbitSecondWidth(1.0f));
  EXPECT_FLOAT_EQ(orbit.position0[0], 1.0f);
  EXPECT_FLOAT_EQ(orbit.position1[2], -1.0f);
  EXPECT_FLOAT_EQ(orbit.position2[0], 0.23f);
  EXPECT_FLOAT_EQ(orbit.position2[1], 0.035f);
  const float colour[] = {orbit.position4[0], orbit.position4[1], orbit.position4[2], orbit.position4[3]};
  const float colourExpected[] = {0.0f, 0.5f, 0.5f, 1.0f};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(colour[i], colourExpected[i]) << i;
  EXPECT_FLOAT_EQ(orbit.texcoord6[0], 1.0f);
  EXPECT_FLOAT_EQ(orbit.texcoord6[1], 1.0f);
}

TEST(OrreryInstancesTest, TheOffsetFollowsTheReferenceAtTheFramesScale) {
  oMatrix44d frame = oMatrix44d::Identity();
  frame.rows[3][0] = 1.496e11;
  struct Case {
    float blend;
    float x;
  };
  // Near the orrery 1.496e11 m are 1.7204 units; from 25 units away they
  // shrink to 1.496e-6.
  for (const Case& c : {Case{0.0f, 1.7204f}, Case{1.0f, 1.496e-6f}}) {
    float reference[3];
    orrery::ReferencePosition(frame, c.blend, reference);
    EXPECT_FLOAT_EQ(reference[0], c.x) << c.blend;
    EXPECT_FLOAT_EQ(reference[1], 0.0f);
    orrery::OrreryMotion motion;
    motion.Step(reference, 0.1f);
    EXPECT_FLOAT_EQ(motion.offset[0], 0.35f * c.x);
  }
}

// --- On objects ------------------------------------------------------------------------

class OrreryWorld : public object_test::ObjectWorld, public IPrototypeSpawner {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    global_.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(this));
    const char byte = 0;
    prototypes_.push_back(std::make_unique<ObjectPrototype>("StarSystemMap"));
    ASSERT_TRUE(prototypes_.back()->AddComponent(StarSystemOrrery::kClassName, &byte, 1));
    orreryPrototype_ = prototypes_.back().get();
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Parent"));
    ASSERT_TRUE(prototypes_.back()->AddComponent(StarSystemMap::kClassName, &byte, 1));
    parent_ = Create(*prototypes_.back());
    GameObject::FromHandle(parent_)->GoLive();
    PassUntil([&] { return parent_.IsLive(); });
    map_ = static_cast<StarSystemMap*>(static_cast<IStarSystemMap*>(
        GameObject::FromHandle(parent_)->QueryInterface(InterfaceIdFor<IStarSystemMap>())));
    ASSERT_NE(map_, nullptr);
  }
  void TearDown() override {
    if (map_ != nullptr) map_->Deactivate();
    system_->RunPass(0.016f);
    ObjectWorld::TearDown();
  }
  GameObjectHandle Spawn(const oStringA& name, bool localOnly, const GameObjectHandle& parent) override {
    return CreateObject(name.Text(), localOnly, parent);
  }
  GameObjectHandle CreateObject(const char* name, bool localOnly, const GameObjectHandle& parent) override {
    spawned_.push_back(name != nullptr ? name : "");
    if (spawned_.back() != "StarSystemMap") return GameObjectHandle();
    return factory_->CreateFromPrototype(*orreryPrototype_, localOnly, parent);
  }
  GameObjectHandle CreateObjectWithId(const char*, ObjectId, const GameObjectHandle&) override {
    return GameObjectHandle();
  }

  ComponentType<StarSystemOrrery> orreryType_{StarSystemOrrery::kClassName, 4};
  ComponentType<StarSystemMap> mapType_{StarSystemMap::kClassName, 4};
  const ObjectPrototype* orreryPrototype_ = nullptr;
  std::vector<std::string> spawned_;
  GameObjectHandle parent_;
  StarSystemMap* map_ = nullptr;
};

TEST_F(OrreryWorld, ActivatingSpawnsTheOrreryObjectAndDeactivatingKillsIt) {
  map_->Activate();
  EXPECT_EQ(spawned_, (std::vector<std::string>{"StarSystemMap"}));
  ASSERT_TRUE(map_->OrreryObject().IsSet());
  auto* orrery = static_cast<StarSystemOrrery*>(map_->Orrery());
  ASSERT_NE(orrery, nullptr);
  // Without the galaxy's region and access services no system is held, and
  // nothing is drawn.
  EXPECT_FALSE(map_->HoldsRequest());
  EXPECT_FALSE(orrery->HoldsSystem());
  const float eye[3] = {0.0f, 0.0f, 5.0f};
  EXPECT_FALSE(orrery->DrawSystem(eye, orrery::OrreryItems{}));
  map_->FocusEarth();
  EXPECT_EQ(orrery->Reference(), nullptr);

  // A held request that names no star: nothing drawn either.
  orrery->SetSystem(SystemRequestRef());
  EXPECT_TRUE(orrery->HoldsSystem());
  EXPECT_FALSE(orrery->DrawSystem(eye, orrery::OrreryItems{}));

  const GameObjectHandle object = map_->OrreryObject();
  map_->Deactivate();
  EXPECT_FALSE(map_->OrreryObject().IsSet());
  EXPECT_EQ(map_->Orrery(), nullptr);
  PassUntil([&] { return !object.IsGoingLiveOrLater(); });
  EXPECT_FALSE(object.IsGoingLiveOrLater());
}

// A block that does not hold the seven resource names is said once and
// leaves them empty; the orrery still waits for its movie (no UI here).
TEST_F(OrreryWorld, ABlockWithoutItsResourceNamesIsLoggedAndLeavesThemEmpty) {
  struct Case {
    uint32_t bytes;
    const char* line;
  };
  const Case cases[] = {{1, "StarSystemOrrery: the parameter block holds 1 bytes, not the 36 of its resource names"},
                        {35, "StarSystemOrrery: the parameter block holds 35 bytes, not the 36 of its resource names"},
                        {36, "StarSystemOrrery: resource name 0 (byte 8) is missing or unreadable"}};
  const uint8_t zeros[36] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    object_test::LogLines log;
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Orrery"));
    ASSERT_TRUE(prototypes_.back()->AddComponent(StarSystemOrrery::kClassName, zeros, c.bytes));
    GameObjectHandle handle = Create(*prototypes_.back());
    GameObject* object = GameObject::FromHandle(handle);
    ASSERT_NE(object, nullptr);
    object->GoLive();
    PassUntil([] { return false; }, 3);
    EXPECT_EQ(log.CountContaining(c.line), 1u) << ::testing::PrintToString(log.Lines());
    auto* orrery = static_cast<StarSystemOrrery*>(handle.GetInterface<IStarSystemOrrery>());
    ASSERT_NE(orrery, nullptr);
    for (uint32_t i = 0; i < StarSystemOrrery::kResourceCount; ++i) EXPECT_TRUE(orrery->ResourceName(i).IsEmpty());
    EXPECT_FALSE(handle.IsLive());
    ReadinessReporter waiting(true);
    EXPECT_FALSE(orrery->ReadinessPhase1(waiting));
    EXPECT_STREQ(waiting.Text().Text(), "Delayed by UI movie 'GalaxyMapUI' (Loading)");
    handle.KillObject(0);
    PassUntil([&] { return !handle.IsGoingLiveOrLater(); });
  }
}

}  // namespace
}  // namespace star_system_orrery_test
