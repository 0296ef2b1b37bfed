// The star-system manager over the stand-in galaxy and the stand-in
// one-star generator: making Sol at level 2 over frames, the smoothed frame
// time, the sweep, level changes, the insertion race, distances, placement,
// simulation time and the shutdown reports.
#include "galaxy/service/star_system_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "galaxy/service/standin_star_system_generator.h"
#include "galaxy/service/system_overrides_component.h"
#include "galaxy/service/time_lapse_component.h"
#include "galaxy/stargen/authored_records.h"
#include "galaxy/systems/frame_maths.h"
#include "galaxy_world.h"
#include "src/core/app/main_loop.h"
#include "tools/standin_generator_data/pack_writer.h"

namespace galaxy_test {
namespace {

class StarSystemManagerTest : public GalaxyWorld {
 protected:
  void SetUp() override {
    GalaxyWorld::SetUp();
    settings_.timeOffset = 100.0f;
    settings_.frameTimeMin = 0.01f;
    settings_.frameTimeMax = 0.1f;
    settings_.radiusFactors[0] = 2.0f;
    settings_.radiusFactors[1] = 0.0f;
    settings_.radiusFactors[2] = 1.5f;
    settings_.radiusFactors[3] = 10.0f;
  }
  // The galaxy object with the manager; ready when made ready.
  void Build(bool withTimeLapse = true) {
    StartSystems();
    global_.Register(InterfaceIdOf<ApplicationClock>(), &clock_);
    std::vector<Part> parts = {{SystemOverridesComponent::kClassKey},
                               {GalaxySystem::kClassKey, Params("StandInGalaxy"), sizeof(GalaxySystemParams)},
                               {KeyOf(StandInStarSystemGenerator::kClassName)},
                               {StarSystemManager::kClassKey, &settings_, sizeof(settings_)}};
    if (withTimeLapse) parts.push_back({KeyOf(TimeLapseComponent::kClassName)});
    object_ = NewObject(parts);
    ASSERT_NE(object_, nullptr);
    manager_ = Find<StarSystemManager>(object_);
    ASSERT_NE(manager_, nullptr);
    ASSERT_TRUE(RunUntil([&] { return object_->IsActive(); })) << object_->ReadinessText().Text();
  }
  // Frames of the manager until the system is Ready (or limit); the frame
  // count.
  int MakeReady(StarSystem* system, int limit = 100) {
    int frames = 0;
    while (system->GetState() != StarSystem::kReady && frames < limit) {
      clock_.BeginFrame(1.0f / 60.0f);
      manager_->Update(1.0f / 60.0f);
      ++frames;
    }
    return frames;
  }
  void Frame() {
    clock_.BeginFrame(1.0f / 60.0f);
    manager_->Update(1.0f / 60.0f);
  }

  StarSystemManagerSettings settings_{};
  ApplicationClock clock_;
  GameObject* object_ = nullptr;
  StarSystemManager* manager_ = nullptr;
};

// An object below the manager subscribes its per-type update through the
// subscriber-hub interface, as a location's physics system does.
struct HubMember {
  UpdateSlot slot;
  int runs = 0;
  bool Update(float) {
    ++runs;
    return false;
  }
};

TEST_F(StarSystemManagerTest, ObjectsBelowRunTheirUpdatesInTheManagersHub) {
  Build();
  HubMember member;
  member.slot.hub = ServiceRef(InterfaceIdOf<SubscriberHub>());
  object_->ResolveInHierarchy(member.slot.hub);
  ASSERT_EQ(member.slot.Hub(), &manager_->Hub());
  static const UpdatePass<HubMember, &HubMember::slot, float, &HubMember::Update> pass;
  ASSERT_NE(SubscriberSlot::SubscribeLocal(member.slot, pass), nullptr);
  Frame();
  Frame();
  EXPECT_EQ(member.runs, 2);
  SubscriberSlot::UnsubscribeLocal(member.slot, pass);
  Frame();
  EXPECT_EQ(member.runs, 2);
}

TEST_F(StarSystemManagerTest, SolIsMadeReadyAtLevelTwoOverFrames) {
  Build();
  EXPECT_EQ(object_->ProvideInterface<IKilnstar>(), static_cast<IKilnstar*>(manager_));
  StarSystemRef sol = manager_->GetStarSystem(kSol, 2, static_cast<uint32_t>(kSol.Value()), 0);
  ASSERT_TRUE(sol);
  EXPECT_EQ(sol->WantedLevel(), 2u);
  const int frames = MakeReady(sol.Get());
  ASSERT_EQ(sol->GetState(), StarSystem::kReady);
  EXPECT_GE(frames, 2);
  EXPECT_EQ(sol->MadeLevel(), 2u);
  EXPECT_STREQ(sol->Name().Text(), "Sol");
  // The job is retired in the first update after Ready.
  Frame();
  EXPECT_EQ(manager_->PendingJobCount(), 0u);
  // The same system is handed out again.
  EXPECT_EQ(manager_->FindStarSystem(kSol).Get(), sol.Get());
}

TEST_F(StarSystemManagerTest, AnAddressWithoutAStarGivesNothing) {
  Build();
  EXPECT_FALSE(manager_->GetStarSystem(SystemAddress::FromGalacticUnits(0, 0, 0, 7), 1, 0, 0));
  EXPECT_EQ(manager_->SystemCount(), 0u);
}

TEST_F(StarSystemManagerTest, SmoothedFrameTimeOverTheFirstFrames) {
  Build();
  // The ring starts with 100 zeros: the mean is the sum seen / 100.
  const struct {
    int frames;  // frames of 0.5 s fed so far
    float smoothed;
  } cases[] = {{1, 0.01f}, {2, 0.01f}, {10, 0.05f}, {19, 0.095f}, {20, 0.1f}, {99, 0.1f}};
  int fed = 0;
  for (const auto& c : cases) {
    while (fed < c.frames) {
      manager_->Update(0.5f);
      ++fed;
    }
    EXPECT_NEAR(manager_->SmoothedFrameTime(), c.smoothed, 1e-6f) << c.frames;
  }
}

TEST_F(StarSystemManagerTest, LevelZeroPostsNothingAndIsSwept) {
  Build();
  {
    StarSystemRef sol = manager_->FindStarSystem(kSol);
    ASSERT_TRUE(sol);
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(manager_->PendingJobCount(), 0u);
    EXPECT_EQ(sol->GetState(), StarSystem::kUnmade);
  }
  Frame();
  Frame();
  EXPECT_EQ(manager_->SystemCount(), 0u);
}

TEST_F(StarSystemManagerTest, AReleasedSystemSurvivesOneUpdate) {
  Build();
  StarSystemRef sol = manager_->GetStarSystem(kSol, 1, 0, 0);
  MakeReady(sol.Get());
  Frame();  // retires the job
  ASSERT_EQ(manager_->PendingJobCount(), 0u);
  sol = StarSystemRef();
  Frame();
  EXPECT_EQ(manager_->SystemCount(), 1u) << "survives the first update after its release";
  // A reference taken in between saves it.
  StarSystem* kept = manager_->FindStarSystem(kSol).Get();
  Frame();
  EXPECT_EQ(manager_->SystemCount(), 1u);
  EXPECT_EQ(manager_->FindStarSystem(kSol).Get(), kept);
  Frame();
  Frame();
  EXPECT_EQ(manager_->SystemCount(), 0u);
}

TEST_F(StarSystemManagerTest, LevelOneToTwoMakesTheSystemAgain) {
  Build();
  StarSystemRef sol = manager_->GetStarSystem(kSol, 1, 0, 0);
  MakeReady(sol.Get());
  ASSERT_EQ(sol->MadeLevel(), 1u);
  const uint32_t bodiesAtOne = sol->Bodies().Count();
  // Mode 1 on a system wanted at 1 changes nothing; mode 2 raises it.
  manager_->GetStarSystem(kSol, 1, 0, 0);
  EXPECT_EQ(sol->WantedLevel(), 1u);
  manager_->GetStarSystem(kSol, 2, 7, 9);
  EXPECT_EQ(sol->WantedLevel(), 2u);
  Frame();
  EXPECT_NE(sol->GetState(), StarSystem::kReady) << "reset and made again";
  MakeReady(sol.Get());
  EXPECT_EQ(sol->MadeLevel(), 2u);
  EXPECT_EQ(sol->Bodies().Count(), bodiesAtOne);
  // A level-2 system keeps its first parameters.
  manager_->GetStarSystem(kSol, 2, 1, 1);
  Frame();
  EXPECT_EQ(sol->GetState(), StarSystem::kReady);
}

TEST_F(StarSystemManagerTest, TwoThreadsAskingForOneNewSystemGetTheSameOne) {
  Build();
  for (int round = 0; round < 20; ++round) {
    StarSystemRef a;
    StarSystemRef b;
    std::thread first([&] { a = manager_->GetStarSystem(kSol, 0, 0, 0); });
    std::thread second([&] { b = manager_->GetStarSystem(kSol, 0, 0, 0); });
    first.join();
    second.join();
    ASSERT_TRUE(a);
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_EQ(manager_->SystemCount(), 1u);
    a = StarSystemRef();
    b = StarSystemRef();
    Frame();
    Frame();
    ASSERT_EQ(manager_->SystemCount(), 0u);
  }
}

TEST_F(StarSystemManagerTest, DistancesAndPlacement) {
  Build();
  GalaxySystem* galaxy = Find<GalaxySystem>(object_);
  SystemRequestRef sol = galaxy->Access().GetSystem(kSol);
  EXPECT_EQ(manager_->LightYearsBetween(sol, sol), 0.0f);
  const oVector4 p = sol.GetPosition();
  const float fromOrigin = std::sqrt(p.x() * p.x() + p.y() * p.y() + p.z() * p.z());
  EXPECT_FLOAT_EQ(manager_->LightYearsBetween(SystemRequestRef(), sol), fromOrigin);

  StarSystemRef system = manager_->GetStarSystem(kSol, 1, 0, 0);
  SystemBodyRef star;
  const BodyAddress starAddress = BodyAddress::Make(kSol, 0);
  const BodyReference atCentre(starAddress, oMatrix44d::Identity());
  oMatrix44d centre = oMatrix44d::Identity();
  centre.rows[3][0] = centre.rows[3][1] = centre.rows[3][2] = 0.0;
  // While the system is being made: NaN.
  EXPECT_TRUE(std::isnan(manager_->DistanceBetween(atCentre, atCentre, nullptr)));
  MakeReady(system.Get());
  star = manager_->FindBody(starAddress);
  ASSERT_TRUE(star);
  EXPECT_EQ(manager_->DistanceBetween(atCentre, atCentre, nullptr), 0.0);
  // Kind 1 (a star): ((r k1 + k2) k3) + k4.
  const float r = star->GetRadius();
  EXPECT_FLOAT_EQ(static_cast<float>(manager_->ApproachRadius(*star.Get())), ((r * 2.0f + 0.0f) * 1.5f) + 10.0f);
  // At the exact centre a random outward direction is taken: the new origin
  // lies at the approach radius plus the extra tenth of an AU.
  BodyReference at(starAddress, centre);
  const BodyReference placed = manager_->PlaceOutsideBody(at, 1.0f, 0.0f);
  const double expected = manager_->ApproachRadius(*star.Get()) + 0.1 * 149598000000.0;
  EXPECT_NEAR(frame_maths::Length(frame_maths::Origin(placed.frame)), expected,
              expected * 1e-6);  // a float unit vector
  // Outside the approach sphere the reference is returned unchanged.
  BodyReference far = placed;
  far.frame.rows[3][0] *= 10.0;
  const BodyReference same = manager_->PlaceOutsideBody(far, 1.0f, 0.0f);
  EXPECT_EQ(same.frame.rows[3][0], far.frame.rows[3][0]);
}

TEST_F(StarSystemManagerTest, SimulationTimeFollowsTheClock) {
  const struct {
    const char* name;
    bool timeLapse;
  } cases[] = {{"no time-lapse service", false}, {"time lapse at level 1", true}};
  for (const auto& c : cases) {
    Build(c.timeLapse);
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_NEAR(manager_->GetSimulationTime(), clock_.GameNow() + 100.0, 1e-6) << c.name;
    manager_->SetSimulationTime(5000.0);
    EXPECT_EQ(manager_->GetSimulationTime(), 5000.0);
    Frame();
    EXPECT_NEAR(manager_->GetSimulationTime(), 5000.0 + 1.0 / 60.0, 1e-6) << c.name;
    manager_->ResetSimulationTime();
    EXPECT_NEAR(manager_->GetSimulationTime(), clock_.GameNow() + 100.0, 1e-9) << c.name;
    TearDown();
  }
}

TEST_F(StarSystemManagerTest, ShutdownWithALeakedReferenceRepeatsItsReport) {
  Build();
  StarSystemRef leaked = manager_->GetStarSystem(kSol, 1, 0, 0);
  MakeReady(leaked.Get());
  Frame();
  const std::string expected =
      "Star system still has a reference on shutdown\nAll references should have been cleared by now\nSystem name: " +
      std::string(leaked->DisplayName().Text()) + "\nSystem address: " + std::to_string(kSol.Value()) +
      "\nCallstacks of unreleased references:\nCallstack tracking of star system references is not enabled";
  for (int poll = 0; poll < 2; ++poll) {
    ReadinessReporter reporter(true);
    EXPECT_FALSE(manager_->CheckShutdown(reporter));
    EXPECT_EQ(std::string(reporter.Text().Text()), expected) << poll;
  }
  leaked = StarSystemRef();
  ReadinessReporter reporter(true);
  EXPECT_TRUE(manager_->CheckShutdown(reporter));
  EXPECT_EQ(manager_->SystemCount(), 0u);
}

// A system nobody swept (asked for after the shutdown check had passed, or
// still there when the world ends with the object alive) goes with the
// manager, which its object destroys before the galaxy: the galaxy's request
// cache is empty when it goes (it asserts so).
TEST_F(StarSystemManagerTest, ASystemNobodySweptGoesWithTheManagerBeforeTheGalaxysRequests) {
  Build();
  auto* galaxy = Find<GalaxySystem>(object_);
  ASSERT_NE(galaxy, nullptr);
  ASSERT_TRUE(manager_->GetStarSystem(kSol, 0, 0, 0));
  ASSERT_EQ(manager_->SystemCount(), 1u);
  EXPECT_EQ(galaxy->Requests().Count(), 1u);
  // The world ends without a pass: the object goes without its phases.
  objects_.clear();
  factory_.reset();
  system_.reset();
}

TEST_F(StarSystemManagerTest, ParameterSetsAndSimulationUsers) {
  Build();
  EXPECT_EQ(manager_->GetParameter(0, 0), 100.0f);
  EXPECT_EQ(manager_->GetParameter(1, 2), 0.18f);
  EXPECT_EQ(manager_->GetParameter(1, 4), 5.0f);
  EXPECT_FALSE(manager_->ParametersChanged(0));
  manager_->SetParameterSecondPair(0, 1.0f, 2.0f);
  EXPECT_TRUE(manager_->ParametersChanged(0));
  EXPECT_FALSE(manager_->ParametersChanged(1));
  EXPECT_EQ(manager_->GetParameter(0, 3), 1.0f);
  manager_->ClearParametersChanged(0);
  EXPECT_FALSE(manager_->ParametersChanged(0));
  // A simulation user makes the manager advance a Ready system's bodies.
  StarSystemRef sol = manager_->GetStarSystem(kSol, 1, 0, 0);
  MakeReady(sol.Get());
  {
    StarSystemSimulationRef user(manager_, kSol);
    Frame();
    EXPECT_NEAR(sol->LastAdvanceTime(), manager_->GetSimulationTime(), 1e-9);
  }
  const double advanced = sol->LastAdvanceTime();
  Frame();
  EXPECT_EQ(sol->LastAdvanceTime(), advanced) << "no user: not advanced";
}

}  // namespace
}  // namespace galaxy_test

namespace galaxy_test {
namespace {

// A generator factory that records what its generators were handed.
class RecordingGenerators final : public ComponentBase, public IStarSystemGeneratorFactory {
 public:
  static constexpr const char* kClassName = "RecordingGenerators";
  RecordingGenerators(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IStarSystemGeneratorFactory>(registry, static_cast<IStarSystemGeneratorFactory*>(this), clearing);
  }
  StarSystemGenerator* Create(StarSystem* system, SystemRequest*, uint32_t, const uint32_t[2]) override {
    return new Generator(system, this);
  }
  // The authored data last handed to a generator.
  std::atomic<const void*> authored{nullptr};

 private:
  class Generator final : public StarSystemGenerator {
   public:
    Generator(StarSystem* system, RecordingGenerators* owner) : system_(system), owner_(owner) {}
    void SetAuthoredData(const void* data) override { owner_->authored.store(data); }
    bool GenerateStaged(float) override {
      system_->SetGenerated(system_->WantedLevel());
      return true;
    }

   private:
    StarSystem* system_;
    RecordingGenerators* owner_;
  };
};

// The first `count` generated star systems of Sol's cell (index 1 on).
std::vector<SystemAddress> GeneratedSystems(GalaxySystem& galaxy, size_t count) {
  std::vector<SystemAddress> found;
  for (uint32_t index = 1; index < 64 && found.size() < count; ++index) {
    const SystemAddress address(kSol.Value() | (uint64_t{index} << (44u - 3u * kSol.CellLevel())));
    SystemRequestRef request = galaxy.Access().GetSystem(address);
    if (request && request->State() == SystemRequest::kResolved && request->Star()->source == 5 &&
        request->Star()->ownId == -1) {
      found.push_back(address);
    }
  }
  return found;
}

TEST_F(StarSystemManagerTest, AnOverriddenStarsAuthoredDataReachesTheGeneratorOnlyChecked) {
  // The stand-in set in a folder of its own; two generated systems of Sol's
  // cell found on the stand-in galaxy.
  std::filesystem::copy(STANDIN_GALAXY_DATA, temp_.Path(), std::filesystem::copy_options::recursive);
  StartSystems(temp_.Path());
  std::vector<SystemAddress> targets;
  {
    GameObject* probe = NewObject({{GalaxySystem::kClassKey, Params("StandInGalaxy"), sizeof(GalaxySystemParams)}});
    GalaxySystem* galaxy = Find<GalaxySystem>(probe);
    ASSERT_TRUE(RunUntil([&] { return galaxy->IsLoaded(); }));
    targets = GeneratedSystems(*galaxy, 2);
    ASSERT_EQ(targets.size(), 2u);
  }
  ASSERT_TRUE(KillAll());
  objects_.clear();
  // The galaxy "Overridden": the same files, with override records for
  // both systems (their ages). The first record's authored system (from
  // byte 60) names itself with a text after the records; the second's root
  // node slot addresses nothing in the file.
  const std::string galaxies = temp_.Path() + "/Win32/Shared/Kilnstar/Galaxies/";
  std::filesystem::create_directories(galaxies + "Overridden/Overrides");
  std::filesystem::copy_file(galaxies + "StandInGalaxy/StandInGalaxy.ovl", galaxies + "Overridden/Overridden.ovl");
  // Root {cells, 1}, one cell entry {cell, records, 2}, two 104-byte
  // records {address, fields}, then the text.
  constexpr uint32_t kRecords = 32;
  constexpr uint32_t kText = kRecords + 2 * 104;
  BlockBuilder overrides;
  overrides.Reserve(kText + 16);
  auto put = [&](uint32_t at, const void* value, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(value);
    for (uint32_t k = 0; k < size; ++k) overrides.PutU8(at + k, bytes[k]);
  };
  const uint32_t one = 1;
  const uint32_t two = 2;
  const uint64_t cell = targets[0].CellPart().Value();
  const uint32_t mask = 0x10u;
  const uint16_t age = 1234;
  put(4, &one, 4);
  put(16, &cell, 8);
  put(28, &two, 4);
  for (uint32_t i = 0; i < 2; ++i) {
    const uint32_t record = kRecords + 104 * i;
    const uint64_t address = targets[i].Value();
    put(record, &address, 8);
    put(record + 56, &mask, 4);
    put(record + 28, &age, 2);
  }
  put(kText, "Overdrawn", 10);
  const uint32_t nowhere = 0xFFFFFF00u;
  put(kRecords + 104 + 60 + 28, &nowhere, 4);
  overrides.PointAt(0, 16);
  overrides.PointAt(24, kRecords);
  overrides.PointAt(kRecords + 60 + 32, kText);
  RecordPackWriter pack;
  pack.AddItemBlock("Overrides", "Project:OverrideData:overridex", overrides);
  ASSERT_TRUE(pack.WriteFile(galaxies + "Overridden/Overrides/Overrides.ovl"));

  // Outlives the objects (the fixture's tear-down kills them first).
  static ComponentType<RecordingGenerators> type(RecordingGenerators::kClassName, 1);
  global_.Register(InterfaceIdOf<ApplicationClock>(), &clock_);
  object_ = NewObject({{SystemOverridesComponent::kClassKey},
                       {GalaxySystem::kClassKey, Params("Overridden"), sizeof(GalaxySystemParams)},
                       {KeyOf(RecordingGenerators::kClassName)},
                       {StarSystemManager::kClassKey, &settings_, sizeof(settings_)}});
  manager_ = Find<StarSystemManager>(object_);
  ASSERT_TRUE(RunUntil([&] { return object_->IsActive(); })) << object_->ReadinessText().Text();
  RecordingGenerators* generators = Find<RecordingGenerators>(object_);
  const void* const untouched = &type;
  for (uint32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    generators->authored.store(untouched);
    StarSystemRef system = manager_->GetStarSystem(targets[i], 1, 0, 0);
    ASSERT_TRUE(system);
    EXPECT_EQ(system->Request()->Star()->overridden, 1);
    EXPECT_EQ(system->Request()->Star()->age, 1234);
    MakeReady(system.Get());
    ASSERT_EQ(system->GetState(), StarSystem::kReady);
    const OverrideRecord* record = Find<SystemOverridesComponent>(object_)->GetOverride(targets[i]);
    ASSERT_NE(record, nullptr);
    const void* handed = generators->authored.load();
    ASSERT_NE(handed, untouched);
    // The stored bytes are never handed over as records (they would be
    // followed as pointers).
    EXPECT_NE(handed, reinterpret_cast<const uint8_t*>(record) + 60);
    if (i == 0) {
      // A checked copy whose text was read through the file's slot.
      ASSERT_NE(handed, nullptr);
      const AuthoredSystem* authored = static_cast<const AuthoredSystem*>(handed);
      EXPECT_EQ(authored->fullyAuthored, 0u);
      EXPECT_EQ(authored->root, nullptr);
      ASSERT_NE(authored->name, nullptr);
      EXPECT_STREQ(authored->name, "Overdrawn");
    } else {
      // A slot outside the file refuses the authored data: none is given.
      EXPECT_EQ(handed, nullptr);
    }
    system = StarSystemRef();
    for (int frame = 0; frame < 3; ++frame) Frame();
  }
}

TEST_F(StarSystemManagerTest, TheAuthoredResourceNamesTheSystem) {
  Build();
  GalaxySystem* galaxy = Find<GalaxySystem>(object_);
  EXPECT_STREQ(galaxy->AuthoredSystemName("Sol").Text(), "Sol");
  EXPECT_STREQ(galaxy->AuthoredSystemName("sol").Text(), "Sol");
  EXPECT_STREQ(galaxy->AuthoredSystemName("Anhinga").Text(), "");
  StarSystemRef sol = manager_->GetStarSystem(kSol, 1, 0, 0);
  MakeReady(sol.Get());
  EXPECT_STREQ(sol->DisplayName().Text(), "Sol");
}

}  // namespace
}  // namespace galaxy_test
