// The survey client's scan targets with real objects: targets are made once
// the current system is ready at level 2 with complete records; body target
// objects appear for bodies that lack the scan bit under a location that
// stands in a system, and are placed at their body; recorded bits disable
// targets, tell the location of discoveries and clear point groups; picking
// prefers what is in view and not hidden by another body; scanned points
// cover their neighbours and record the group's bit above the threshold;
// leaving a location or switching the system takes the objects away.
#include "game/galaxyserver/survey_scan_targets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "game/galaxyserver/survey_cache.h"
#include "game/galaxyserver/survey_client_component.h"
#include "game/galaxyserver/survey_target_components.h"
#include "game/interfaces/space_location_admin.h"
#include "game/interfaces/spawn_context.h"
#include "game/interfaces/survey_event_listener.h"
#include "tests/galaxy/kilnstar_stub.h"
#include "tests/game/galaxyserver/standin_galaxy_cells.h"

namespace survey_scan_targets_test {
namespace {

constexpr uint64_t kSystem = 1000;
constexpr uint64_t kOtherSystem = 2000;
uint64_t Body(uint64_t system, uint32_t id) { return BodyAddress::Make(SystemAddress(system), id).Value(); }

// Where each body stands in the scene (translation only).
std::map<uint64_t, SurveyVector> gBodyPlaces;

class PlacedKilnstar final : public KilnstarStub {
 public:
  StarSystemRef FindStarSystem(SystemAddress address) override {
    const auto found = systems.find(address.Value());
    return found != systems.end() ? StarSystemRef(found->second) : StarSystemRef();
  }
  SystemBodyRef FindBody(BodyAddress address) override {
    StarSystemRef system = FindStarSystem(address.System());
    return system ? system->FindBody(address) : SystemBodyRef();
  }
  RenderTransform GetRenderTransform(const BodyReference& reference) override {
    RenderTransform out{};
    for (int i = 0; i < 3; ++i) out.rows[i][i] = 1.0f;
    const SurveyVector at = gBodyPlaces[reference.address];
    out.position[0] = at.x + static_cast<float>(reference.frame.rows[3][0]);
    out.position[1] = at.y + static_cast<float>(reference.frame.rows[3][1]);
    out.position[2] = at.z + static_cast<float>(reference.frame.rows[3][2]);
    return out;
  }
  std::map<uint64_t, StarSystem*> systems;
};

// A spawned object's place: where it was put in its body's frame, and its
// scene transform once placed.
class ScanPlaced final : public ComponentBase, public ILocation, public ILocationControl, public IObjectPlacement {
 public:
  ScanPlaced(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<ILocationControl>(registry, this, clearing);
    RegisterInterface<IObjectPlacement>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  BodyFrameLocation GetLocation() const override { return location; }
  void MakeFORAnchor() override {}
  void SetLocationFrom(const GameObjectHandle&, const BodyFrameLocation&) override {}
  void SetTransformInScene(const GameObjectHandle&, const oMatrix44&) override {}
  void SetMotion(const oVector4&, const oVector4&, const oMatrix44&, float, bool) override {}
  void SetPendingTransform(const oVector4&, const oVector4&, const oMatrix44&) override {}
  void SetTransformAndSmooth(const oMatrix44&, float, bool) override {}
  void SetVelocity(const oVector4&) override {}
  void SetAngularVelocity(const oVector4&) override {}
  void SetRenderTransform(const oMatrix44&) override {}
  void SetLocation(const BodyFrameLocation& at) override { location = at; }
  void SetCallerFlag(bool) override {}
  bool GetCallerFlag() const override { return false; }
  void SetInitialTransform(const GameObjectHandle&, const oMatrix44& at) override { transform = at; }
  void Move(const oMatrix44& at, float time, bool notify) override {
    transform = at;
    moveTime = time;
    moveNotified = notify;
  }

  BodyFrameLocation location;
  oMatrix44 transform = oMatrix44::Identity();
  float moveTime = 0.0f;
  bool moveNotified = false;
};

// The location object: its container (standing in a system or not, fixed
// or not) and the ambience's survey event listener.
struct LocationState {
  SystemRequestRef request;
  bool fixed = false;
  std::vector<uint64_t> discovered;
};
LocationState gLocation;

class ScanLocation final : public ComponentBase, public ISpaceLocationAdmin, public ISurveyEventListener {
 public:
  ScanLocation(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceLocationAdmin>(registry, this, clearing);
    RegisterInterface<ISurveyEventListener>(registry, this, clearing);
  }
  BodyFrameLocation GetLocation() const override {
    BodyFrameLocation at;
    at.bodyAddress = Body(kSystem, 0);
    return at;
  }
  const SystemRequestRef* GetSystemRequest() const override { return &gLocation.request; }
  int32_t GetState() const override { return 4; }
  bool IsFixed() const override { return gLocation.fixed; }
  void OnBodyDiscovered(uint64_t body) override { gLocation.discovered.push_back(body); }
};

class OfflineCharacter final : public IPlayerCharacter {};

class SurveyScanTargetsTest : public ::testing::Test, public SurveyClientHost, public IPrototypeSource {
 protected:
  static void SetUpTestSuite() { galaxyserver_test::StandInGalaxyCells::StartWorld(); }
  static void TearDownTestSuite() { galaxyserver_test::StandInGalaxyCells::StopWorld(); }

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(galaxy_.Make());
    gBodyPlaces.clear();
    gLocation = LocationState();
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    registry_.Register(InterfaceIdFor<IKilnstar>(), static_cast<IKilnstar*>(&kilnstar_));
    system_->SetGlobalFinder(&registry_);
    factory_ = std::make_unique<ObjectFactory>(*system_, this);
    AddPrototype("BodyTarget", {"ScanPlaced", SurveyBodyTargetComponent::kClassName});
    AddPrototype("SurfacePoint", {"ScanPlaced", SurveyPointComponent::kClassName});
    AddPrototype("Location", {"ScanLocation"});
    location_ = factory_->CreateFromPrototype(*prototypes_.at("Location"), true, GameObjectHandle());
    GameObject::FromHandle(location_)->GoLive();
    Passes();
    cache_ = std::make_unique<SurveyCache>(this);
    cache_->SetTemplates(oStringA("BodyTarget"), oStringA("SurfacePoint"));
  }
  void TearDown() override {
    cache_.reset();
    location_ = GameObjectHandle();
    gLocation = LocationState();
    factory_.reset();
    system_.reset();
    context_.reset();
    prototypes_.clear();
    owned_.clear();
    galaxy_.Reset();
  }

  // SurveyClientHost.
  IKilnstar* Kilnstar() override { return &kilnstar_; }
  const IPlayerCharacter* PlayerCharacter() override { return &character_; }
  const SystemMetaData* FindMetaData(uint64_t) override { return nullptr; }
  WebRequestContext RequestContext() override { return WebRequestContext(); }
  void PostCockpitMessage(int32_t, const oStringA&) override {}
  bool OnRunLoopThread() override { return true; }
  void GetLocationObject(GameObjectHandle* out) override { *out = location_; }
  IPrototypeSpawner* Spawner() override { return factory_.get(); }
  // IPrototypeSource.
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    const auto found = prototypes_.find(name.Text());
    return found != prototypes_.end() ? found->second.get() : nullptr;
  }

  void AddPrototype(const char* name, const std::vector<const char*>& components) {
    auto prototype = std::make_unique<ObjectPrototype>(name);
    const char byte = 0;
    for (const char* type : components) EXPECT_TRUE(prototype->AddComponent(type, &byte, 1));
    prototypes_[name] = std::move(prototype);
  }
  void Passes(int count = 3) {
    for (int i = 0; i < count; ++i) system_->RunPass(0.016f);
  }

  // A system of a star, a planet, a station and a cluster (ids 0 to 3),
  // made at the level given, with the bodies' radii and places.
  StarSystem* MakeSystem(uint64_t address, uint32_t level) {
    owned_.push_back(std::make_unique<StarSystem>(nullptr, galaxy_.requests->GetSystem(SystemAddress(address)), 0));
    StarSystem* system = owned_.back().get();
    StarBody* star = body_factory::MakeStar(nullptr, nullptr, system);
    star->radius = 300.0f;
    PlanetBody* planet = body_factory::MakePlanet(nullptr, star, system);
    planet->radius = 100.0;
    body_factory::MakeStation(nullptr, star, system);
    body_factory::MakeCluster(nullptr, star, system);
    system->SetGenerated(level);
    system->Link();
    kilnstar_.systems[address] = system;
    gBodyPlaces[Body(address, 0)] = SurveyVector{0.0f, 0.0f, 3000.0f};
    gBodyPlaces[Body(address, 1)] = SurveyVector{0.0f, 0.0f, 1000.0f};
    gBodyPlaces[Body(address, 3)] = SurveyVector{5000.0f, 0.0f, 0.0f};
    return system;
  }
  // Offline records for the current system (every body known and empty),
  // then the targets.
  void EnterWithRecords(uint64_t address) {
    cache_->SwitchSystem(Body(address, 0));
    for (int i = 0; i < 3; ++i) cache_->Update();
  }
  const SurveyBodyRecord& Record(uint64_t body) { return *cache_->PeekBodyRecord(body); }
  ScanPlaced* PlaceOf(const GameObjectHandle& object) {
    return static_cast<ScanPlaced*>(object.GetInterfacePlain<ILocation>());
  }
  SurveyScanTarget* Target(uint64_t body) { return cache_->FindScanTarget(body); }

  galaxyserver_test::StandInGalaxyCells galaxy_;
  std::vector<std::unique_ptr<StarSystem>> owned_;
  PlacedKilnstar kilnstar_;
  OfflineCharacter character_;
  ServiceRegistry registry_;
  LocalIdBlockSource blocks_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::map<std::string, std::unique_ptr<ObjectPrototype>> prototypes_;
  GameObjectHandle location_;
  std::unique_ptr<SurveyCache> cache_;
  ComponentType<ScanPlaced> placedType_{"ScanPlaced", 64};
  ComponentType<ScanLocation> locationType_{"ScanLocation", 1};
  ComponentType<SurveyBodyTargetComponent> bodyTargetType_{SurveyBodyTargetComponent::kClassName, 4};
  ComponentType<SurveyPointComponent> pointType_{SurveyPointComponent::kClassName, 64};
};

TEST_F(SurveyScanTargetsTest, TargetsComeWithACompleteLevelTwoSystemAndGoAtASwitch) {
  MakeSystem(kSystem, 1);
  MakeSystem(kOtherSystem, 2);
  gLocation.request = galaxy_.requests->GetSystem(SystemAddress(kSystem));
  EnterWithRecords(kSystem);
  EXPECT_EQ(cache_->Targets().Count(), 0u) << "made at level 1 only";

  EnterWithRecords(kOtherSystem);
  ASSERT_EQ(cache_->Targets().Count(), 3u) << "star, planet and cluster; not the station";
  EXPECT_EQ(Target(Body(kOtherSystem, 2)), nullptr);
  for (const uint32_t id : {0u, 1u, 3u}) {
    SurveyScanTarget* target = Target(Body(kOtherSystem, id));
    ASSERT_NE(target, nullptr) << id;
    ASSERT_EQ(target->Groups().size(), 2u);
    for (const int32_t group : {2, 3}) {
      const SurveyPointGroup* points = target->Group(group);
      ASSERT_NE(points, nullptr);
      ASSERT_EQ(points->points.size(), 22u);
      const float sphere = 1.01f * target->BodyRecord()->GetRadius();
      for (const auto& point : points->points) {
        const SurveyVector& p = point->object;
        EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), sphere, sphere * 1e-4f) << "on the sphere";
        EXPECT_EQ(point->group, group);
        EXPECT_FALSE(point->covered);
      }
    }
    EXPECT_FALSE(target->BodyTargetObject().IsSet()) << "empty records need no body target";
  }

  // The switch back takes the targets away.
  EnterWithRecords(kSystem);
  EXPECT_EQ(cache_->Targets().Count(), 0u);
}

TEST_F(SurveyScanTargetsTest, BodyTargetObjectsStandAtBodiesThatLackTheScanBit) {
  MakeSystem(kSystem, 2);
  EnterWithRecords(kSystem);
  ASSERT_EQ(cache_->Targets().Count(), 3u);
  const uint64_t planet = Body(kSystem, 1);
  const uint64_t star = Body(kSystem, 0);

  // Discovered (bit 0): the location is told; offline the bit is set here.
  cache_->RecordBit(planet, 0);
  EXPECT_EQ(gLocation.discovered, std::vector<uint64_t>{planet});
  EXPECT_EQ(Record(planet).mask, 1);
  // The location stands in no system: no body target object yet.
  cache_->Update();
  EXPECT_FALSE(Target(planet)->BodyTargetObject().IsSet());

  gLocation.request = galaxy_.requests->GetSystem(SystemAddress(kSystem));
  cache_->Update();
  const GameObjectHandle object = Target(planet)->BodyTargetObject();
  ASSERT_TRUE(object.IsSet());
  EXPECT_FALSE(Target(star)->BodyTargetObject().IsSet()) << "nothing known of the star";
  Passes();
  ASSERT_TRUE(object.IsLive());
  ScanPlaced* place = PlaceOf(object);
  EXPECT_EQ(place->location.bodyAddress, planet);
  EXPECT_EQ(place->transform.translation.z(), 1000.0f) << "moved to the body's frame when ready";
  EXPECT_EQ(place->moveTime, -1.0f);
  EXPECT_TRUE(place->moveNotified);
  auto* target = object.GetInterface<ISurveyBodyTarget>();
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->GetBodyAddress(), planet);
  EXPECT_TRUE(target->IsScannable()) << "a fresh body target can be scanned";

  // Scanned (bit 1): the target is disabled, and no new one is made.
  cache_->MarkTargetActive(planet);
  EXPECT_EQ(cache_->TargetState(planet), 1);
  cache_->RecordBit(planet, 1);
  EXPECT_NE(cache_->TargetState(planet), 1) << "no longer being scanned";
  EXPECT_FALSE(target->IsScannable());
  EXPECT_EQ(Record(planet).mask, 3);
  // A failed scan makes the target scannable again; a scan the server took
  // removes its object.
  cache_->Targets().ApplyScanOutcome(planet, false);
  EXPECT_TRUE(target->IsScannable());
  cache_->Targets().ApplyScanOutcome(planet, true);
  EXPECT_FALSE(Target(planet)->BodyTargetObject().IsSet());
  Passes();
  EXPECT_FALSE(object.IsLive());

  // Leaving the location kills the object but keeps the target; the next
  // update brings a body target back only where a bit is still missing.
  cache_->RecordBit(star, 0);
  cache_->Update();
  const GameObjectHandle starObject = Target(star)->BodyTargetObject();
  ASSERT_TRUE(starObject.IsSet());
  gLocation.fixed = true;
  cache_->OnLocationLeft(location_);
  EXPECT_TRUE(starObject == Target(star)->BodyTargetObject()) << "a fixed container is left alone";
  gLocation.fixed = false;
  // As the location's relay hears it: the location arrived from is left.
  SurveyLocationRelayComponent relay(nullptr, nullptr);
  relay.AddListener(cache_.get());
  relay.ArrivedFrom(location_);
  EXPECT_NE(Target(star), nullptr);
  EXPECT_FALSE(Target(star)->BodyTargetObject().IsSet());
  Passes();
  EXPECT_FALSE(starObject.IsLive());
  cache_->Update();
  EXPECT_TRUE(Target(star)->BodyTargetObject().IsSet());
}

TEST_F(SurveyScanTargetsTest, BodyTargetStates) {
  struct Step {
    const char* what;
    void (*apply)(ISurveyBodyTarget&);
    int32_t state;
    bool scannable;
  };
  const Step steps[] = {
      {"begin", [](ISurveyBodyTarget& t) { t.BeginScan(); }, 1, true},
      {"stop", [](ISurveyBodyTarget& t) { t.StopScan(); }, 0, true},
      {"complete", [](ISurveyBodyTarget& t) { t.CompleteScan(); }, 2, false},
      {"stop after completing", [](ISurveyBodyTarget& t) { t.StopScan(); }, 2, false},
      {"disable", [](ISurveyBodyTarget& t) { t.SetEnabled(false); }, 0, false},
      {"begin while disabled", [](ISurveyBodyTarget& t) { t.BeginScan(); }, 1, false},
      {"complete", [](ISurveyBodyTarget& t) { t.CompleteScan(); }, 2, false},
      {"enable again", [](ISurveyBodyTarget& t) { t.SetEnabled(true); }, 0, true},
  };
  SurveyBodyTargetComponent target(nullptr, nullptr);
  EXPECT_TRUE(target.IsScannable());
  for (const Step& step : steps) {
    step.apply(target);
    EXPECT_EQ(target.GetState(), step.state) << step.what;
    EXPECT_EQ(target.IsScannable(), step.scannable) << step.what;
  }
}

TEST_F(SurveyScanTargetsTest, PickingPrefersWhatIsInViewAndNotHidden) {
  MakeSystem(kSystem, 2);
  gLocation.request = galaxy_.requests->GetSystem(SystemAddress(kSystem));
  EnterWithRecords(kSystem);
  for (const uint32_t id : {0u, 1u, 3u}) cache_->RecordBit(Body(kSystem, id), 0);
  cache_->Update();
  Passes();

  // From the origin along +z: the planet (1000 m) hides the star behind it
  // (3000 m); the cluster lies 90 degrees off.
  oMatrix44 view = oMatrix44::Identity();
  GameObjectHandle picked;
  float score = -1.0f;
  ASSERT_TRUE(cache_->PickBodyTarget(view, 10000.0f, 30.0f, &picked, &score));
  EXPECT_TRUE(picked == Target(Body(kSystem, 1))->BodyTargetObject());
  EXPECT_FLOAT_EQ(score, 1.0f);

  // Off to the side of the planet: the star, 15 degrees off a 30 degree
  // cone, scores 0.5 and is not hidden.
  gBodyPlaces[Body(kSystem, 0)] = SurveyVector{3000.0f * std::tan(15.0f * 3.14159265f / 180.0f), 0.0f, 3000.0f};
  PlaceOf(Target(Body(kSystem, 0))->BodyTargetObject())->transform.translation =
      oVector4(gBodyPlaces[Body(kSystem, 0)].x, 0.0f, 3000.0f, 1.0f);
  PlaceOf(Target(Body(kSystem, 1))->BodyTargetObject())->transform.translation = oVector4(0.0f, 0.0f, -1000.0f, 1.0f);
  gBodyPlaces[Body(kSystem, 1)] = SurveyVector{0.0f, 0.0f, -1000.0f};
  ASSERT_TRUE(cache_->PickBodyTarget(view, 10000.0f, 30.0f, &picked, &score));
  EXPECT_TRUE(picked == Target(Body(kSystem, 0))->BodyTargetObject());
  EXPECT_NEAR(score, 0.5f, 1e-4f);

  // Out of range: nothing, and the score is left.
  score = -1.0f;
  EXPECT_FALSE(cache_->PickBodyTarget(view, 500.0f, 30.0f, &picked, &score));
  EXPECT_EQ(score, -1.0f);
}

TEST_F(SurveyScanTargetsTest, ScannedPointsCoverTheirGroupUntilItsBitIsRecorded) {
  MakeSystem(kSystem, 2);
  EnterWithRecords(kSystem);
  const uint64_t planet = Body(kSystem, 1);
  EXPECT_FALSE(cache_->HasActiveGroup(planet, 2));
  cache_->SpawnGroup(planet, 2);
  SurveyPointGroup* group = Target(planet)->Group(2);
  ASSERT_EQ(group->spawned.size(), 22u);
  EXPECT_TRUE(cache_->HasActiveGroup(planet, 2));
  EXPECT_FALSE(cache_->HasActiveGroup(planet, 3));
  cache_->SpawnGroup(planet, 2);
  EXPECT_EQ(group->spawned.size(), 22u) << "spawned once";
  Passes();

  // Each point object stands at its point, on the planet.
  const GameObjectHandle first = group->spawned[0];
  ASSERT_TRUE(first.IsLive());
  const SurveyVector& at = group->points[0]->object;
  EXPECT_NEAR(PlaceOf(first)->transform.translation.z(), 1000.0f + at.z, 1e-2f);

  // Begin and stop: the target is active while a point is being scanned,
  // and a stopped scan loses its progress.
  auto* point = first.GetInterface<ISurveyPoint>();
  ASSERT_NE(point, nullptr);
  cache_->OnPointScanStarted(first);
  EXPECT_EQ(cache_->TargetState(planet), 1);
  EXPECT_EQ(group->points[0]->state, SurveyPoint::kScanning);
  point->SetProgress(0.5f);
  cache_->OnPointScanStopped(first);
  EXPECT_NE(cache_->TargetState(planet), 1);
  EXPECT_EQ(point->GetProgress(), 0.0f);
  EXPECT_EQ(point->GetScanTarget().get(), Target(planet));
  EXPECT_EQ(point->GetPatch()[0], group->points[0]->patch[0]);

  // Completing scans one by one: the bit is recorded exactly when more
  // than half the group is covered, and that takes the point objects away.
  std::vector<GameObjectHandle> objects = group->spawned;
  bool recorded = false;
  for (size_t i = 0; i < objects.size(); ++i) {
    const GameObjectHandle& object = objects[i];
    ASSERT_TRUE(object.IsLive());
    cache_->OnPointScanned(object, 2, 0.5f);
    EXPECT_TRUE(group->points[i]->covered) << "a scanned point covers at least itself";
    EXPECT_EQ(group->points[i]->state, SurveyPoint::kScanned);
    recorded = Record(planet).HasBit(2);
    EXPECT_EQ(recorded, group->CoveredFraction() > 0.5f);
    if (recorded) break;
  }
  ASSERT_TRUE(recorded);
  EXPECT_TRUE(group->spawned.empty());
  EXPECT_FALSE(cache_->HasActiveGroup(planet, 2));
  Passes();
  EXPECT_FALSE(objects[0].IsLive());
}

}  // namespace
}  // namespace survey_scan_targets_test
