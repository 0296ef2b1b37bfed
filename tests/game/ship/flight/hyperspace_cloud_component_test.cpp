// The hyperspace cloud: the fading line trail of each departure (alphas at
// 2 and 20 segments, none at 0), the cloud's name from its template alone,
// its source's wake, the refusal of more than 4096 segments, and its
// lifetime.
#include "game/ship/flight/hyperspace_cloud_component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/physics/loose_octree_interface.h"
#include "game/ship/flight/hyperspace_wake_component.h"
#include "src/core/memory/resource_arena.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace hyperspace_cloud_test {

// The cloud's place: moved 100 m along x.
class CloudPlace final : public ComponentBase, public ILocation {
 public:
  static constexpr const char* kClassName = "CloudTestPlace";
  CloudPlace(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  // The rotation stays identity, so the place shifts a departure without turning it: one at x 0
  // ends up at x 100. The w of 1 marks the translation as a point.
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->translation = oVector4(100.0f, 0.0f, 0.0f, 1.0f);
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
};

// The scene's index: what it was asked to hold.
class SceneIndex final : public ILooseOctree {
 public:
  int32_t GetInterfaceId() const override { return InterfaceIdFor<ILooseOctree>(); }
  // Copies the handle into both the new item and the record before releasing the caller's, so the
  // tests can still compare it afterwards. The index keeps no pointer to the item it returns and
  // does not free it.
  OctreeSceneItem* CreateItem(oVector4 position, oVector4 radius, OctreeItemArgs& args) override {
    auto* item = new OctreeSceneItem();
    item->handles[0] = args.handle;
    made.push_back({position, radius.x(), args.userWord, args.handle});
    args.handle.Release();
    return item;
  }
  // The visitor is not called, so a query against this index finds nothing.
  void QuerySphere(oVector4, oVector4, IOctreeSceneVisitor*) override {}
  struct Made {
    oVector4 position;
    float radius;
    uint32_t kind;
    GameObjectHandle handle;
  };
  std::vector<Made> made;
};

class HyperspaceCloud : public ship_test::ShipWorld {
 protected:
  // The hub and the index are registered before a test makes its first cloud, so they are there to
  // be found while the cloud goes live. Both are members registered by address and last as long as
  // the fixture.
  void SetUp() override {
    ShipWorld::SetUp();
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &hubC_);
    global_.Register(InterfaceIdFor<ILooseOctree>(), static_cast<ILooseOctree*>(&index_));
  }
  // The name has to go back while the arena still runs. Tests that allocate none leave the pointer
  // null and nothing is freed.
  void BeforeArenaStops() override {
    if (itemName_ != nullptr) ResourceArena::Get()->Free(itemName_);
  }
  static HyperspaceCloudData Settings(uint32_t segments, uint16_t highEnergy = 0, float lifetime = 60.0f,
                                      uint16_t sensorVisible = 0) {
    // The empty braces zero the fields not set below, cloudItem among them, so a cloud names no
    // item unless the test fills it in.
    HyperspaceCloudData data{};
    data.highEnergy = highEnergy;
    data.sensorVisible = sensorVisible;
    data.lifetime = lifetime;
    data.trailLength = 1000.0f;
    data.trailSegments = segments;
    data.trailVisualLifetime = 2.0f;
    return data;
  }
  // A cloud object; departures are added before it goes live.
  GameObjectHandle MakeCloud(const HyperspaceCloudData& settings, const std::vector<oMatrix44>& departures = {},
                             int passes = 20) {
    // The prototype is given this address. Holding the settings through a unique_ptr keeps them in
    // place when the vector grows, so a test can make several clouds.
    settings_.push_back(std::make_unique<HyperspaceCloudData>(settings));
    ObjectPrototype& prototype = NewPrototype("FSDCloud_NormalToHyper");
    EXPECT_TRUE(prototype.AddComponent(oStringA(CloudPlace::kClassName)));
    EXPECT_TRUE(prototype.AddComponentByKey(HyperspaceCloudComponent::kClassKey, settings_.back().get(),
                                            sizeof(HyperspaceCloudData)));
    GameObjectHandle cloud = Create(prototype);
    objects_.push_back(cloud);
    auto* component = ComponentOf<HyperspaceCloudComponent>(cloud);
    // Departures must go in before GoLive: the trail lines are there once the cloud is live, and a
    // departure added later keeps an empty line.
    for (const oMatrix44& departure : departures) component->AddDeparture(departure);
    GameObject::FromHandle(cloud)->GoLive();
    // The wait ends when the cloud is live or the passes run out, and the handle is returned
    // either way. Callers therefore check IsLive themselves, and one test relies on the cloud not
    // getting there.
    PassUntil([&] { return cloud.IsLive(); }, passes);
    return cloud;
  }
  // Drives the cloud's lifetime by running the hub by hand with the address of dt. PassUntil alone
  // does not run this hub from here, so a test chooses exactly how much lifetime passes.
  void RunLifetime(float dt) { hubC_.Run(&dt); }

  SubscriberHub hubC_;
  SceneIndex index_;
  ComponentType<CloudPlace> placeType_{CloudPlace::kClassName, 4};
  std::vector<std::unique_ptr<HyperspaceCloudData>> settings_;
  char* itemName_ = nullptr;
};

std::vector<float> Alphas(const std::vector<flight::CloudTrailVertex>& line) {
  std::vector<float> alphas;
  for (const flight::CloudTrailVertex& v : line) alphas.push_back(v.colour.w());
  return alphas;
}

TEST(HyperspaceCloudTrail, TheEndsOfTheLineFadeInStepsOfATenth) {
  struct Case {
    uint32_t segments;
    std::vector<float> alphas;
  };
  // Vertex j of n segments has alpha min(j, n - j, 5) / 10, and a line has n + 1 vertices. With 9
  // segments, vertices 4 and 5 both give 0.4, so the 0.5 plateau is not reached; with 20, vertices
  // 5 to 15 hold it. One segment has two end vertices and so is wholly transparent.
  const Case cases[] = {
      {2, {0.0f, 0.1f, 0.0f}},
      {1, {0.0f, 0.0f}},
      {20, {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
            0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f, 0.0f}},
      {9, {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.4f, 0.3f, 0.2f, 0.1f, 0.0f}},
      {0, {}},  // the positions would divide by 0: no line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.segments);
    const std::vector<flight::CloudTrailVertex> line = HyperspaceCloudComponent::BuildTrailLine(
        oVector4(1.0f, 2.0f, 3.0f, 1.0f), oVector4(0.0f, 0.0f, 1.0f, 0.0f), 100.0f, c.segments);
    // The vectors are compared exactly, without a float tolerance.
    EXPECT_EQ(Alphas(line), c.alphas);
  }
}

TEST(HyperspaceCloudTrail, TheLineStreamsForwardAlongTheSquareOfItsFraction) {
  const oVector4 p(10.0f, 20.0f, 30.0f, 1.0f);
  // A unit vector (0.36 + 0.64 = 1), so the distances below are true lengths along the line. Its x
  // of 0 keeps every vertex at x 10.
  const oVector4 f(0.0f, 0.6f, 0.8f, 0.0f);
  const std::vector<flight::CloudTrailVertex> line = HyperspaceCloudComponent::BuildTrailLine(p, f, 400.0f, 4);
  ASSERT_EQ(line.size(), 5u);
  // Distance is length * (j / segments)^2: for j = 1, 400 * 1/16 = 25, and for j = 3, 400 * 9/16 =
  // 225. Vertices sit closer together near the start.
  const float along[] = {0.0f, 25.0f, 100.0f, 225.0f, 400.0f};
  for (size_t j = 0; j < line.size(); ++j) {
    SCOPED_TRACE(j);
    EXPECT_FLOAT_EQ(line[j].position.x(), 10.0f);
    EXPECT_FLOAT_EQ(line[j].position.y(), 20.0f + 0.6f * along[j]);
    EXPECT_FLOAT_EQ(line[j].position.z(), 30.0f + 0.8f * along[j]);
    // The offset is the vertex's displacement from the line's start, without the start position
    // added.
    EXPECT_FLOAT_EQ(line[j].offset.y(), 0.6f * along[j]);
    EXPECT_FLOAT_EQ(line[j].offset.z(), 0.8f * along[j]);
    EXPECT_EQ(line[j].colour.x(), 1.0f);
    EXPECT_EQ(line[j].colour.y(), 1.0f);
    EXPECT_EQ(line[j].colour.z(), 1.0f);
  }
}

TEST_F(HyperspaceCloud, EachDepartureGetsItsTrailAtItsPlaceInTheWorld) {
  oMatrix44 ahead = oMatrix44::Identity();
  ahead.translation = oVector4(0.0f, 0.0f, 5.0f, 1.0f);
  oMatrix44 turned = oMatrix44::Identity();  // forward along x
  // Row 2 is the forward axis. Row 0 is turned along with it, so the matrix remains a proper
  // rotation.
  turned.rows[0] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  turned.rows[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  // With 2 segments over the 1000 m trail, the vertices lie 0, 250 and 1000 m along each
  // departure's forward axis.
  const GameObjectHandle cloud = MakeCloud(Settings(2), {ahead, turned});
  ASSERT_TRUE(cloud.IsLive());
  const auto* component = ComponentOf<HyperspaceCloudComponent>(cloud);
  ASSERT_EQ(component->Departures().size(), 2u);
  const std::vector<flight::CloudTrailVertex>& first = component->Departures()[0].line;
  const std::vector<flight::CloudTrailVertex>& second = component->Departures()[1].line;
  ASSERT_EQ(first.size(), 3u);
  ASSERT_EQ(second.size(), 3u);
  // The cloud stands 100 m along x: the departure's place follows it.
  EXPECT_FLOAT_EQ(first[0].position.x(), 100.0f);
  EXPECT_FLOAT_EQ(first[0].position.z(), 5.0f);
  EXPECT_FLOAT_EQ(first[2].position.z(), 1005.0f);
  // 100 from the cloud's place plus 250 along the turned forward axis; the last vertex is 100 +
  // 1000.
  EXPECT_FLOAT_EQ(second[1].position.x(), 350.0f);
  EXPECT_FLOAT_EQ(second[2].position.x(), 1100.0f);
  // A departure added once the cloud is live gets no trail.
  ComponentOf<HyperspaceCloudComponent>(cloud)->AddDeparture(ahead);
  // The late departure is still listed, as the third entry, but its line stays empty.
  EXPECT_TRUE(component->Departures()[2].line.empty());
}

TEST_F(HyperspaceCloud, NoSegmentsMeansNoLineTrailAndMoreThan4096AreRefused) {
  const GameObjectHandle none = MakeCloud(Settings(0), {oMatrix44::Identity()});
  ASSERT_TRUE(none.IsLive());
  EXPECT_TRUE(ComponentOf<HyperspaceCloudComponent>(none)->Departures()[0].line.empty());

  // The limit is inclusive: 4096 segments still go live and give 4097 vertices.
  const GameObjectHandle most = MakeCloud(Settings(4096), {oMatrix44::Identity()});
  ASSERT_TRUE(most.IsLive());
  EXPECT_EQ(ComponentOf<HyperspaceCloudComponent>(most)->Departures()[0].line.size(), 4097u);

  // This cloud is not expected to go live, so a few passes are enough.
  const GameObjectHandle refused = MakeCloud(Settings(4097), {oMatrix44::Identity()}, 5);
  EXPECT_FALSE(refused.IsLive());
  ReadinessReporter reporter(true);
  // The readiness phase is called directly to read its reason; it reports the refusal again when
  // asked again.
  EXPECT_FALSE(ComponentOf<HyperspaceCloudComponent>(refused)->ReadinessPhase1(reporter));
  EXPECT_STREQ(reporter.Text().Text(), "HyperspaceCloudComponent: TrailSegments 4097 is more than 4096");
}

TEST_F(HyperspaceCloud, TheNameComesFromTheTemplateAlone) {
  struct Case {
    uint16_t highEnergy;
    oVector4 tint;
    int departures;
    const char* name;
  };
  // 0x8000 has a zero low byte, so it shows that any nonzero value counts as high energy, not just
  // 1. The tints and departure counts vary to show that they leave the name alone.
  const Case cases[] = {
      {0, oVector4(1.0f, 1.0f, 1.0f, 1.0f), 0, "$HyperspaceDepartCloudLowEnergy_name;"},
      {0, oVector4(5.0f, 0.0f, 0.0f, 0.0f), 3, "$HyperspaceDepartCloudLowEnergy_name;"},
      {1, oVector4(0.0f, 0.0f, 0.0f, 0.0f), 0, "$HyperspaceDepartCloudHighEnergy_name;"},
      {0x8000, oVector4(1.0f, 1.0f, 1.0f, 1.0f), 2, "$HyperspaceDepartCloudHighEnergy_name;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GameObjectHandle cloud =
        MakeCloud(Settings(2, c.highEnergy), std::vector<oMatrix44>(c.departures, oMatrix44::Identity()));
    IHyperspaceCloud* face = cloud.GetInterface<IHyperspaceCloud>();
    ASSERT_NE(face, nullptr);
    // The tints are set before the name is read, so an influence on it would show.
    face->SetCloudTint(c.tint);
    face->SetTrailTint(c.tint);
    EXPECT_STREQ(face->GetDisplayName().Text(), c.name);
    EXPECT_EQ(face->IsHighEnergy(), c.highEnergy != 0);
    EXPECT_FALSE(face->IsHidden());
  }
}

TEST_F(HyperspaceCloud, TheSourcesWakeIsReachedThroughTheCloud) {
  const GameObjectHandle cloud = MakeCloud(Settings(2, 1));
  IHyperspaceCloud* face = cloud.GetInterface<IHyperspaceCloud>();
  EXPECT_EQ(face->GetWake(), nullptr);

  // Static because the prototype is given its address, and the objects made from it outlive the
  // test body.
  static const float kLifetime = 30.0f;
  ObjectPrototype& wakePrototype = NewPrototype("HyperspaceWake");
  EXPECT_TRUE(wakePrototype.AddComponentByKey(HyperspaceWakeComponent::kClassKey, &kLifetime, sizeof kLifetime));
  const GameObjectHandle wake = MakeLive(wakePrototype);
  face->SetLinkedHandle(wake);
  EXPECT_TRUE(face->GetLinkedHandle() == wake);
  EXPECT_EQ(face->GetWake(), wake.GetInterface<IHyperspaceWake>());

  // The source that is not a wake gives none.
  const GameObjectHandle other = MakeCloud(Settings(2));
  // Replaces the wake's handle with that of another cloud, so the null result comes from the kind
  // of object linked and not from an empty link.
  face->SetLinkedHandle(other);
  EXPECT_EQ(face->GetWake(), nullptr);
}

TEST_F(HyperspaceCloud, TheCloudIsKilledOnceItsLifetimeHasRunOut) {
  struct Case {
    const char* name;
    float lifetime;
    float dt;
    int passesAlive;  // lifetime passes the cloud survives
  };
  // Four passes of 0.25 s add up to exactly 1 s, and the cloud survives them; the fifth ends it. A
  // lifetime of 0 ends on the first pass.
  const Case cases[] = {
      {"lifetime 0: the first pass", 0.0f, 0.016f, 0},
      {"1 s in passes of 0.25 s", 1.0f, 0.25f, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GameObjectHandle cloud = MakeCloud(Settings(2, 0, c.lifetime));
    ASSERT_TRUE(cloud.IsLive());
    for (int i = 0; i < c.passesAlive; ++i) {
      RunLifetime(c.dt);
      // One world pass gives a kill requested too early the chance to take effect before the
      // check.
      PassUntil([] { return false; }, 1);
      EXPECT_TRUE(cloud.IsLive()) << i;
    }
    RunLifetime(c.dt);
    // The kill is not expected to show at once, so the world is run until the handle is no longer
    // live.
    PassUntil([&] { return !cloud.IsLive(); });
    EXPECT_FALSE(cloud.IsLive());
  }
}

TEST_F(HyperspaceCloud, OnlyASensorVisibleCloudEntersTheScenesIndex) {
  const GameObjectHandle hidden = MakeCloud(Settings(2));
  ASSERT_TRUE(hidden.IsLive());
  EXPECT_TRUE(index_.made.empty());
  EXPECT_EQ(ComponentOf<HyperspaceCloudComponent>(hidden)->OctreeItem(), nullptr);

  const GameObjectHandle seen = MakeCloud(Settings(2, 0, 60.0f, 1));
  ASSERT_TRUE(seen.IsLive());
  // A count of 1 also confirms that the hidden cloud added nothing in the meantime.
  ASSERT_EQ(index_.made.size(), 1u);
  EXPECT_EQ(index_.made[0].kind, 3u);
  EXPECT_TRUE(index_.made[0].handle == seen);
  // The entry's position comes from the cloud's place, 100 m along x.
  EXPECT_EQ(index_.made[0].position.x(), 100.0f);
  const OctreeSceneItem* item = ComponentOf<HyperspaceCloudComponent>(seen)->OctreeItem();
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->Handle() == seen);
  // Leaving, the cloud takes its entry out.
  GameObject::FromHandle(seen)->Deactivate();
  EXPECT_EQ(ComponentOf<HyperspaceCloudComponent>(seen)->OctreeItem(), nullptr);
}

TEST_F(HyperspaceCloud, AnItemThatIsNotFoundShowsNothingAndTheLifetimeStillRuns) {
  const char name[] = "NoSuchCloudItem";
  // The settings hold the name as a Ptr32, so it is copied into arena memory instead of pointing
  // at the local array. The sizeof includes the terminating zero, and the fixture frees the copy
  // before the arena stops.
  itemName_ = static_cast<char*>(ResourceArena::Get()->Allocate(sizeof name));
  std::memcpy(itemName_, name, sizeof name);
  HyperspaceCloudData settings = Settings(2, 0, 0.0f);
  settings.cloudItem = Ptr32<const char>(itemName_);
  const GameObjectHandle cloud = MakeCloud(settings);
  // A missing item does not hold the cloud back from going live. With a lifetime of 0, the single
  // pass below is enough to end it.
  ASSERT_TRUE(cloud.IsLive());
  RunLifetime(0.016f);
  PassUntil([&] { return !cloud.IsLive(); });
  EXPECT_FALSE(cloud.IsLive());
}

}  // namespace hyperspace_cloud_test
