// Star systems: making them in steps with a stand-in generator, the body
// tree and its breadth-first table, ids and addresses, lookups, counted
// references, reset order and the refused 513th body.
#include "galaxy/systems/star_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/sector_stars.h"
#include "galaxy/sectors/system_names.h"
#include "galaxy/sectors/system_request_cache.h"
#include "galaxy/systems/body_kinds.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/serialisation/service_registry.h"
#include "src/core/serialisation/type_id.h"
#include "tools/standin_galaxy/standin_world.h"

namespace {

// The address stays below 2^55, so the bits that carry a body id are clear and body 0 of this
// system has the same value as the system itself.
const SystemAddress kSol(10477373803ull);

// A test clears the flag to hold a system at kUnmade, then sets it again to let the same system go
// on.
struct LoadedGalaxy : IGalaxy {
  bool loaded = true;
  bool IsLoaded() const override { return loaded; }
};

// Hands its first argument back.
struct FactionStub : IFactionService {
  // Echoing only the first argument lets a caller check that it arrives first:
  // FactionsForStation(11, 22, 33) must give 11.
  uint64_t ForStation(uint64_t faction, uint64_t, uint64_t) override { return faction; }
};

// A system has overrides here only when its address equals `system`, which a test sets before
// making the system. The planets handed over are kept in call order.
struct RecordingPlanetOverrides : IPlanetOverrides {
  SystemAddress system;
  std::vector<uint64_t> applied;
  bool HasOverridesInSystem(SystemAddress s) const override { return s == system; }
  bool HasOverride(BodyAddress body) const override { return body.System() == system; }
  // Marks the record it was handed, so the test sees it was the planet's.
  void ApplyOverride(BodyAddress body, PlanetVisualParams& params) override {
    // The write goes through the reference, so it shows up in the planet's own render record only
    // if that record was passed and not a copy.
    params.unwrittenByte = 1;
    applied.push_back(body.Value());
  }
};

// A generator that takes `steps` steps and builds the bodies with `build`
// in its last; the stand-in one-star generator builds one star from the
// request's sector star.
class ScriptedGenerator : public StarSystemGenerator {
 public:
  // `steps` must be at least 1, since GenerateStaged decrements the unsigned count before testing
  // it. The build function is moved in, so the generator keeps its own.
  ScriptedGenerator(StarSystem* system, uint32_t steps, std::function<void(StarSystem*)> build)
      : system_(system), steps_(steps), build_(std::move(build)) {}
  void SetAuthoredData(const void*) override {}
  // The time argument is ignored, so progress depends on the number of calls alone. With 3 steps
  // the count goes 2, 1, 0: two calls return false and the third builds.
  bool GenerateStaged(float) override {
    if (--steps_ > 0) return false;
    build_(system_);
    // The made level is taken from what the system wants at this moment, so a system that asked
    // for level 2 reports MadeLevel 2.
    system_->SetGenerated(system_->WantedLevel());
    return true;
  }

 private:
  StarSystem* system_;
  uint32_t steps_;
  std::function<void(StarSystem*)> build_;
};

// Tests script generation through this: `steps` sets how many calls it takes, and `build`, when
// set, replaces the one-star default.
struct GeneratorFactory : IStarSystemGeneratorFactory {
  uint32_t steps = 1;
  std::function<void(StarSystem*)> build;
  // The result is a bare new object handed to the caller; the factory keeps no pointer to it.
  StarSystemGenerator* Create(StarSystem* system, SystemRequest* request, uint32_t, const uint32_t[2]) override {
    if (build) return new ScriptedGenerator(system, steps, build);
    // Only the star's pointer is captured below, so the request's star has to outlive the
    // generator's last step. With no request the pointer is null and the star body is left as
    // made.
    SectorStar* star = request != nullptr ? request->Star() : nullptr;
    return new ScriptedGenerator(system, steps, [star](StarSystem* s) {
      StarBody* body = body_factory::MakeStar(nullptr, nullptr, s);
      if (body != nullptr && star != nullptr) body->SetFromSectorStar(*star);
    });
  }
};

// Each event is a sign and a body id, such as "+40" or "-40", in call order, so the order of
// removal can be checked after the bodies themselves are gone.
struct RecordingListener : IBodyListener {
  std::vector<std::string> events;
  void BodyAdded(SystemBody* body) override { events.push_back("+" + std::to_string(body->BodyId())); }
  void BodyRemoved(SystemBody* body) override { events.push_back("-" + std::to_string(body->BodyId())); }
};

// The log sink is a plain function with no context argument, so the running test leaves its line
// buffer here. While this is null, lines are dropped.
std::vector<std::string>* gLogLines = nullptr;
void CaptureLog(const char* line) {
  if (gLogLines != nullptr) gLogLines->push_back(line);
}

class StarSystemTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The arena is started before the world is made and stopped only after it is deleted; keep the
    // two functions mirrored.
    ASSERT_EQ(ResourceArena::Start(256), ResourceArena::StartResult::kStarted);
    world_ = new standin::StandInWorld;
    std::string error;
    ASSERT_TRUE(world_->Build(STANDIN_GALAXY_SOURCE, {}, &error)) << error;
  }
  static void TearDownTestSuite() {
    delete world_;
    world_ = nullptr;
    ResourceArena::Stop();
  }
  void SetUp() override {
    // If the arena did not start, the suite set-up returned before making the world. This fatal
    // check then ends SetUp before the null pointer is read, and the test body does not run.
    ASSERT_NE(world_, nullptr);
    GalaxyCellSources sources;
    sources.density = world_->density;
    sources.stars = world_->stars;
    sources.overrides = &world_->overrides;
    cells_ = std::make_unique<SectorCellCache>(64);
    cells_->Bind(sources);
    // The region index is passed only when region data was loaded; otherwise the names work from
    // the stars alone.
    names_ = std::make_unique<SystemNames>(world_->regions ? &world_->regionIndex : nullptr, world_->stars);
    requests_ = std::make_unique<SystemRequestCache>(*cells_, names_.get(), nullptr);
    // The registry is given addresses of fixture members, so a test can alter a stub after
    // registration and the system sees the change.
    registry_.Register(InterfaceIdOf<SystemOverrideIndex>(), &world_->overrides);
    registry_.Register(InterfaceIdOf<IGalaxy>(), &galaxy_);
    registry_.Register(InterfaceIdOf<IFactionService>(), &factions_);
    registry_.Register(InterfaceIdOf<IPlanetOverrides>(), &planets_);
    registry_.Register(InterfaceIdOf<IStarSystemGeneratorFactory>(), &generators_);
  }
  void TearDown() override {
    // The request cache was built on the cells and the names, so it goes first. Systems made in a
    // test body are already gone by now and hold no requests.
    requests_.reset();
    names_.reset();
    cells_.reset();
  }

  // Gives a resolved request for Sol. The check is an EXPECT because a fatal ASSERT cannot be used
  // in a function that returns a value.
  SystemRequestRef Sol() {
    SystemRequestRef sol = requests_->GetSystem(kSol);
    EXPECT_TRUE(sol.Resolve());
    return sol;
  }

  static standin::StandInWorld* world_;
  std::unique_ptr<SectorCellCache> cells_;
  std::unique_ptr<SystemNames> names_;
  std::unique_ptr<SystemRequestCache> requests_;
  ServiceRegistry registry_;
  LoadedGalaxy galaxy_;
  FactionStub factions_;
  RecordingPlanetOverrides planets_;
  GeneratorFactory generators_;
};

standin::StandInWorld* StarSystemTest::world_ = nullptr;

TEST_F(StarSystemTest, SolIsMadeWithItsStarInOneStep) {
  {
    StarSystem system(&registry_, Sol(), 0);
    // Nothing happens without a wanted level or before the galaxy is loaded.
    EXPECT_FALSE(system.MakeReadyStep(1.0f));
    // A refused step leaves the state untouched, so the same object can be tried again once its
    // conditions are met.
    EXPECT_EQ(system.GetState(), StarSystem::kUnmade);
    system.SetWantedLevel(1);
    galaxy_.loaded = false;
    EXPECT_FALSE(system.MakeReadyStep(1.0f));
    EXPECT_EQ(system.GetState(), StarSystem::kUnmade);
    galaxy_.loaded = true;

    // One call is enough because the factory's default is a single step: the generator is created,
    // run and finished within it.
    ASSERT_TRUE(system.MakeReadyStep(1.0f));
    EXPECT_EQ(system.GetState(), StarSystem::kReady);
    // The generator is let go once the system is ready.
    EXPECT_FALSE(system.HasGenerator());
    EXPECT_EQ(system.MadeLevel(), 1u);
    EXPECT_STREQ(system.Name().Text(), "Sol");
    EXPECT_STREQ(system.DisplayName().Text(), "Sol");

    SystemBodyRef primary = system.GetPrimaryBody();
    ASSERT_TRUE(primary);
    ASSERT_EQ(primary->Kind(), kBodyStar);
    EXPECT_EQ(primary->Address().Value(), BodyAddress::Make(kSol, 0).Value());
    EXPECT_EQ(primary->Address().System().Value(), kSol.Value());
    const StarBody* sun = static_cast<const StarBody*>(primary.Get());
    SectorStar& star = *system.Request()->Star();
    // The sector star stores mass in units of 1/4096, so a stored 4096 becomes 1.0. The division
    // is done in double and narrowed afterwards.
    EXPECT_FLOAT_EQ(sun->mass, static_cast<float>(sector_star::GetMass(star) / 4096.0));
    // Luminosity is relative to the Sun, hence close to 1; 4.83 is the Sun's absolute visual
    // magnitude.
    EXPECT_NEAR(sun->luminosity, 1.0f, 0.05f);
    EXPECT_NEAR(sun->absoluteMagnitude, 4.83f, 0.01f);
    EXPECT_EQ(static_cast<uint32_t>(sun->starKind), star.Kind());
    EXPECT_EQ(static_cast<uint32_t>(sun->luminosityClass), star.LuminosityIndex());
    EXPECT_STREQ(sun->classText.Text(), sector_star::GetClassText(star).Text());
    EXPECT_TRUE(system.FindLeadingStar().Get() == primary.Get());

    ASSERT_EQ(system.BodyTable().Count(), 1u);
    EXPECT_EQ(system.BodyTable()[0].body, primary.Get());
    // A childless entry still gets a firstChild: the slot where its children would have begun,
    // here 1, just past the end of the table.
    EXPECT_EQ(system.BodyTable()[0].firstChild, 1u);
    ASSERT_EQ(system.FrameRecords().Count(), 1u);
    const oMatrix44d identity = oMatrix44d::Identity();
    // The comparison is of raw bytes, so even a negative zero in a frame would fail it.
    for (const oMatrix44d& frame : system.FrameRecords()[0].frames) {
      EXPECT_EQ(std::memcmp(&frame, &identity, sizeof frame), 0);
    }
    const std::string delay = StarSystem::DescribeDelay(&system).Text();
    EXPECT_EQ(delay,
              "Delayed by simulation unit not starting up. Simulation unit name: Sol. System name: Sol. System "
              "address: 10477373803.");
  }
  // A null system gets placeholder names and address 0, unlike a system with an empty request,
  // whose names come out blank.
  EXPECT_STREQ(StarSystem::DescribeDelay(nullptr).Text(),
               "Delayed by simulation unit not starting up. Simulation unit name: <INVALID SIMULATION UNIT>. System "
               "name: <INVALID SIMULATION UNIT>. System address: 0.");
}

TEST_F(StarSystemTest, GenerationRunsInStepsAndNeedsARequestToStart) {
  generators_.steps = 3;
  StarSystem system(&registry_, Sol(), 0);
  system.SetWantedLevel(2);
  // The first call both creates the generator and runs its first step. With 3 steps, that is why
  // the third call, not the fourth, returns true.
  EXPECT_FALSE(system.MakeReadyStep(0.001f));
  EXPECT_EQ(system.GetState(), StarSystem::kGenerating);
  EXPECT_TRUE(system.HasGenerator());
  EXPECT_FALSE(system.MakeReadyStep(0.001f));
  EXPECT_TRUE(system.MakeReadyStep(0.001f));
  EXPECT_EQ(system.MadeLevel(), 2u);

  // A wanted level and a loaded galaxy are not enough: with an empty request the system never
  // leaves kUnmade.
  StarSystem none(&registry_, SystemRequestRef(), 0);
  none.SetWantedLevel(1);
  EXPECT_FALSE(none.MakeReadyStep(1.0f));
  EXPECT_EQ(none.GetState(), StarSystem::kUnmade);
  EXPECT_STREQ(StarSystem::DescribeDelay(&none).Text(),
               "Delayed by simulation unit not starting up. Simulation unit name: . System name: . System address: 0.");

  // Without a generator to be had the system stays unmade.
  ServiceRegistry bare;
  // Only the galaxy is registered, so the loaded check passes and the lack of a generator factory
  // is what stops the step.
  bare.Register(InterfaceIdOf<IGalaxy>(), &galaxy_);
  StarSystem orphan(&bare, Sol(), 0);
  orphan.SetWantedLevel(1);
  EXPECT_FALSE(orphan.MakeReadyStep(1.0f));
  EXPECT_EQ(orphan.GetState(), StarSystem::kUnmade);
}

// Star A with planets P1 and P2; P1 has a pair centre (id 40) holding moons
// M1 and M2, P2 a station (id 7) and a ring; A also holds star B.
struct Tree {
  StarBody* a;
  PlanetBody *p1, *p2;
  PairCentreBody* pair;
  PlanetBody *m1, *m2;
  StationBody* station;
  RingBody* ring;
  StarBody* b;
};

// The order of these calls fixes the ids and the order of siblings that the tests expect. A's
// children come out as P1, P2, B because B is made third under it.
Tree BuildTree(StarSystem* s) {
  Tree t{};
  t.a = body_factory::MakeStar(nullptr, nullptr, s);
  t.p1 = body_factory::MakePlanet(nullptr, t.a, s);
  t.p2 = body_factory::MakePlanet(nullptr, t.a, s);
  t.b = body_factory::MakeStar(nullptr, t.a, s);
  // The explicit id 40 does not use up a number from the running count, so M1, made next, gets 4.
  t.pair = body_factory::MakePairCentre(40, t.p1, s);
  t.m1 = body_factory::MakePlanet(nullptr, t.pair, s);
  t.m2 = body_factory::MakePlanet(nullptr, t.pair, s);
  t.station = body_factory::MakeStation(nullptr, t.p2, s);
  // The station id 7 is also the ring's body id, so a lookup by station id that compared body ids
  // would find the wrong body or none.
  t.station->stationId = 7;
  t.ring = body_factory::MakeRing(kBodyRing, nullptr, t.p2, s, 1e7, 2e7, 1e3, Orbit());
  // Equal masses set up a tie for the leading star; the test breaks it later by raising B to 3.
  t.a->mass = 2.0f;
  t.b->mass = 2.0f;
  return t;
}

TEST_F(StarSystemTest, TheBodyTreeIsTabledBreadthFirstAndFoundByAddressAndStationId) {
  Tree t{};
  // The tree is captured by reference and filled during the making step, so its pointers are null
  // until MakeReadyStep has succeeded.
  generators_.build = [&t](StarSystem* s) { t = BuildTree(s); };
  planets_.system = kSol;
  StarSystem system(&registry_, Sol(), 0);
  RecordingListener listener;
  // Added before the making step so that all nine additions are heard.
  system.AddListener(&listener);
  system.SetWantedLevel(1);
  ASSERT_TRUE(system.MakeReadyStep(1.0f));

  // Ids in creation order, the pair centre keeping its own.
  const struct {
    SystemBody* body;
    uint32_t id;
    int32_t table;
  } expected[] = {{t.a, 0, 0},  {t.p1, 1, 1}, {t.p2, 2, 2},      {t.b, 3, 3},   {t.pair, 40, 4},
                  {t.m1, 4, 7}, {t.m2, 5, 8}, {t.station, 6, 5}, {t.ring, 7, 6}};
  for (const auto& e : expected) {
    EXPECT_EQ(e.body->BodyId(), e.id);
    // The body id sits above bit 55 of the address. XOR with the system's address removes the
    // rest, leaving 40 << 55 for the pair centre.
    EXPECT_EQ(e.body->Address().Value() ^ kSol.Value(), uint64_t{e.id} << 55);
    EXPECT_EQ(e.body->TableIndex(), e.table) << e.id;
    EXPECT_EQ(system.BodyTable()[static_cast<uint32_t>(e.table)].body, e.body);
    EXPECT_EQ(system.FindBody(e.body->Address()).Get(), e.body);
  }
  // Eight ids, 0 to 7, were handed out in turn; the pair centre's 40 did not push the counter on.
  EXPECT_EQ(system.NextBodyId(), 8u);
  // Table order is A, P1, P2, B, pair, station, ring, M1, M2. A's three children start at 1, P1's
  // one at 4, P2's two at 5 and the pair's two at 7. B also has firstChild 7 but no children, so
  // childCount must be read before firstChild is followed.
  const uint32_t firsts[] = {1, 4, 5, 7, 7, 9, 9, 9, 9}, counts[] = {3, 1, 2, 0, 2, 0, 0, 0, 0};
  ASSERT_EQ(system.BodyTable().Count(), 9u);
  ASSERT_EQ(system.FrameRecords().Count(), 9u);
  for (uint32_t i = 0; i < 9; ++i) {
    EXPECT_EQ(system.BodyTable()[i].firstChild, firsts[i]) << i;
    EXPECT_EQ(system.BodyTable()[i].childCount, counts[i]) << i;
  }
  EXPECT_EQ(listener.events.size(), 9u);
  EXPECT_FALSE(system.FindBody(BodyAddress::Make(kSol, 100)));

  // Planet overrides go to every planet.
  std::vector<uint64_t> planets = {t.p1->Address().Value(), t.p2->Address().Value(), t.m1->Address().Value(),
                                   t.m2->Address().Value()};
  // The stars, pair centre, station and ring are absent: only planets, moons included, are handed
  // to the override service.
  EXPECT_EQ(planets_.applied, planets);
  EXPECT_EQ(t.p1->render.unwrittenByte, 1u);

  EXPECT_EQ(system.FindStationById(7).Get(), t.station);
  EXPECT_FALSE(system.FindStationById(40));  // the pair centre's id is no station id
  EXPECT_FALSE(system.FindStationById(6));   // nor is the station's body id
  // Equal masses: the first star in map order leads.
  SystemBody* first = nullptr;
  // The expected star is found by walking the map itself, so the test does not depend on how the
  // map orders its keys.
  for (auto* n = system.Bodies().First(); n != nullptr && first == nullptr; n = system.Bodies().Next(n)) {
    if (n->value->Kind() == kBodyStar) first = n->value;
  }
  EXPECT_EQ(system.FindLeadingStar().Get(), first);
  // The mass is changed with no new link, and the next call already picks B, so the leader is
  // worked out from current masses.
  t.b->mass = 3.0f;
  EXPECT_EQ(system.FindLeadingStar().Get(), t.b);

  EXPECT_TRUE(t.m1->OrbitsPlanet());  // through the pair centre
  EXPECT_FALSE(t.p1->OrbitsPlanet());
  EXPECT_TRUE(t.station->OrbitsPlanet());
  EXPECT_FALSE(t.a->OrbitsPlanet());
  EXPECT_EQ(SystemBody::AsRingOrBelt(t.ring), t.ring);
  EXPECT_EQ(SystemBody::AsRingOrBelt(t.p1), nullptr);
  EXPECT_EQ(system.FactionsForStation(11, 22, 33), 11u);

  // The first-child chain from A: A, P1, the pair centre, M1: one star.
  oArray<SystemBodyRef> stars;
  // Only first children are followed, so B, the third child of A, is not collected although it is
  // a star.
  EXPECT_TRUE(system.CollectStars(&stars, t.a));
  ASSERT_EQ(stars.Count(), 1u);
  EXPECT_EQ(stars[0].Get(), t.a);
  stars.Clear();
  // The chain from P2 leads to the station and ends without a star, which gives false.
  EXPECT_FALSE(system.CollectStars(&stars, t.p2));

  // Reset: leaves before their parents, an empty map and table.
  listener.events.clear();
  system.Reset();
  EXPECT_EQ(system.GetState(), StarSystem::kReset);
  EXPECT_TRUE(system.Bodies().IsEmpty());
  EXPECT_EQ(system.BodyTable().Count(), 0u);
  EXPECT_EQ(system.NextBodyId(), 0u);
  EXPECT_FALSE(system.GetPrimaryBody());
  ASSERT_EQ(listener.events.size(), 9u);
  // An id that was never removed gives the list's length, 9, which is later than any real position
  // and so fails as a child.
  auto position = [&listener](uint32_t id) {
    return std::find(listener.events.begin(), listener.events.end(), "-" + std::to_string(id)) -
           listener.events.begin();
  };
  // Pairs are child, then parent, by body id. They chain: moons 4 and 5 go before pair 40, 40
  // before P1, and P1 before A. Order among siblings is left open.
  const std::pair<uint32_t, uint32_t> childBeforeParent[] = {{4, 40}, {5, 40}, {40, 1}, {6, 2},
                                                             {7, 2},  {1, 0},  {2, 0},  {3, 0}};
  for (const auto& [child, parent] : childBeforeParent) EXPECT_LT(position(child), position(parent));
}

// The limit matches the address layout: nine bits lie above bit 55, so ids run from 0 to 511.
TEST_F(StarSystemTest, TheFiveHundredThirteenthBodyIsRefusedWithOneLogLine) {
  std::vector<std::string> log;
  gLogLines = &log;
  SetStarSystemLogSink(CaptureLog);
  StarSystem system(&registry_, Sol(), 0);
  // Bodies can be made straight into a system that has no wanted level and was never generated.
  StarBody* root = body_factory::MakeStar(nullptr, nullptr, &system);
  ASSERT_NE(root, nullptr);
  // Counting starts at 1 because the root is already the first body; 511 planets bring the total
  // to exactly 512.
  for (uint32_t i = 1; i < 512; ++i) ASSERT_NE(body_factory::MakePlanet(nullptr, root, &system), nullptr) << i;
  EXPECT_EQ(system.Bodies().Count(), 512u);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(body_factory::MakePlanet(nullptr, root, &system), nullptr);
  EXPECT_EQ(system.Bodies().Count(), 512u);
  EXPECT_EQ(root->Children().Count(), 511u);  // the refused body left its parent
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("body refused"), std::string::npos) << log[0];
  // A pending body refused at registration can be destroyed by its maker.
  PlanetBody* pending = body_factory::MakePlanet(nullptr, root, &system, true);
  ASSERT_NE(pending, nullptr);
  EXPECT_FALSE(pending->Register());
  delete pending;
  // Each refusal logs one line of its own: one from the factory call, one from Register.
  EXPECT_EQ(log.size(), 2u);
  // The sink and the pointer are cleared while `log` still exists, so nothing logged later can
  // reach a destroyed vector.
  SetStarSystemLogSink(nullptr);
  gLogLines = nullptr;
  system.Reset();
  EXPECT_TRUE(system.Bodies().IsEmpty());
}

// Live counts belong to the pools, not to a system, so everything is measured against counts taken
// at the start.
TEST_F(StarSystemTest, BodiesComeFromTheirKindsPoolsAndGoBackWhenDestroyed) {
  int64_t before[8];
  for (uint32_t k = 0; k < 8; ++k) before[k] = body_pools::Live(k);
  StarSystem system(&registry_, Sol(), 0);
  StarBody* star = body_factory::MakeStar(nullptr, nullptr, &system);
  ASSERT_NE(star, nullptr);
  PlanetBody* planet = body_factory::MakePlanet(nullptr, star, &system);
  const struct {
    SystemBody* body;
    uint32_t kind;
  } made[] = {
      {star, kBodyStar},
      {planet, kBodyPlanet},
      {body_factory::MakePairCentre(40, planet, &system), kBodyPairCentre},
      {body_factory::MakeRing(kBodyRing, nullptr, planet, &system, 1e7, 2e7, 1e3, Orbit()), kBodyRing},
      {body_factory::MakeRing(kBodyBelt, nullptr, star, &system, 1e10, 2e10, 1e6, Orbit()), kBodyBelt},
      {body_factory::MakeKind5(nullptr, star, &system), kBodyKind5},
      {body_factory::MakeStation(nullptr, planet, &system), kBodyStation},
      {body_factory::MakeCluster(nullptr, star, &system), kBodyCluster},
  };
  for (const auto& m : made) {
    ASSERT_NE(m.body, nullptr) << m.kind;
    EXPECT_EQ(m.body->Kind(), m.kind);
    // Rings and belts live on the heap; every other kind in its own pool.
    for (uint32_t k = 0; k < 8; ++k) {
      // Pool numbers equal kind numbers. For a ring or belt this is false for all eight pools, so
      // the check also proves that no pool claims a heap body.
      const bool expected = k == m.kind && k != kBodyRing && k != kBodyBelt;
      EXPECT_EQ(body_pools::Holds(k, m.body), expected) << "body of kind " << m.kind << ", pool " << k;
    }
  }
  for (uint32_t k : {kBodyPairCentre, kBodyStar, kBodyPlanet, kBodyKind5, kBodyStation, kBodyCluster}) {
    EXPECT_EQ(body_pools::Live(k), before[k] + 1) << k;
  }
  // A body its system refuses goes back too.
  PlanetBody* pending = body_factory::MakePlanet(nullptr, star, &system, true);
  ASSERT_NE(pending, nullptr);
  // A pending body takes its pool slot when made, before registration, so two planets are live
  // although the system holds one.
  EXPECT_EQ(body_pools::Live(kBodyPlanet), before[kBodyPlanet] + 2);
  delete pending;
  system.Reset();
  // Reset destroys the registered bodies and the delete returned the pending one, so every pool is
  // back at its starting count.
  for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(body_pools::Live(k), before[k]) << k;
}

// A body that is still pending is not in the system's map; Register adds it and makes it findable
// by address.
TEST_F(StarSystemTest, ReferencesCountTheBodyAndOwnedOnesTheSystem) {
  StarSystem system(&registry_, Sol(), 0);
  StarBody* star = body_factory::MakeStar(nullptr, nullptr, &system);
  PlanetBody* pending = body_factory::MakePlanet(nullptr, star, &system, true);
  EXPECT_EQ(system.Bodies().Count(), 1u);
  ASSERT_TRUE(pending->Register());
  EXPECT_EQ(pending->BodyId(), 1u);
  EXPECT_EQ(system.FindBody(pending->Address()).Get(), pending);
  {
    // Both references count the star, but only the one made with true also counts the system: 2 on
    // the star, 1 on the system.
    SystemBodyRef owned(star, true), plain(star, false);
    EXPECT_EQ(star->References(), 2u);
    EXPECT_EQ(system.References(), 1u);
    // A copy takes over the owning kind, so it adds one to each count: 3 and 2.
    SystemBodyRef copy = owned;
    copy = copy;  // NOLINT: self-assignment keeps the counts
    EXPECT_EQ(star->References(), 3u);
    EXPECT_EQ(system.References(), 2u);
    EXPECT_FALSE(copy.IsSystemReady());
    // An empty reference has no system to wait for and reports ready.
    EXPECT_TRUE(SystemBodyRef().IsSystemReady());
    StarSystemRef a(&system), b;
    b = a;
    b = b;  // NOLINT
    // Two from the owning body references plus one each from `a` and `b`.
    EXPECT_EQ(system.References(), 4u);
    EXPECT_TRUE(system.Marked());
    system.ClearMark();
    EXPECT_FALSE(system.Marked());
  }
  // Leaving the scope releases everything. Neither the star nor the system is destroyed at zero;
  // both are still read here.
  EXPECT_EQ(star->References(), 0u);
  EXPECT_EQ(system.References(), 0u);
}

// What is kept from the orbits' shapes and the table stands while the body
// stamp holds: every change of them must stamp anew, the motion must not,
// and no two systems share a stamp.
TEST_F(StarSystemTest, EveryChangeOfTheBodiesStampsThemAnewAndTheirMotionDoesNot) {
  StarSystem system(&registry_, Sol(), 0);
  // Both systems use the same request and start with no bodies, so their stamps can differ only by
  // being unique per system.
  StarSystem other(&registry_, Sol(), 0);
  EXPECT_NE(system.BodyChanges(), other.BodyChanges());
  StarBody* star = body_factory::MakeStar(nullptr, nullptr, &system);
  PlanetBody* planet = body_factory::MakePlanet(nullptr, star, &system);
  planet->SetOrbit(Orbit(0.1, 0.2, 0.3, 1.5e11, 3.0e7, 0.1, 0, 0, 0));
  // Linking directly makes the system ready without a generator or a wanted level.
  system.Link();
  ASSERT_EQ(system.GetState(), StarSystem::kReady);
  // The frames' stamp moves with each pass that writes the frames (every
  // Advance, a link's too) and with nothing else.
  struct Case {
    const char* name;
    std::function<void()> change;
    // Whether the body stamp must move; the next field says the same of the frame stamp. Adding a
    // body moves only the first, since no frames are written until the link.
    bool stamped;
    bool framesStamped;
  };
  // Shared between two cases: one stores the new planet here and a later one deletes it.
  PlanetBody* added = nullptr;
  const Case cases[] = {
      {"an orbit set", [&] { planet->SetOrbit(Orbit(0.1, 0.2, 0.3, 2.0e11, 3.0e7, 0.1, 0, 0, 0)); }, true, false},
      {"the same orbit set again", [&] { planet->SetOrbit(planet->GetOrbit()); }, true, false},
      {"a day of motion", [&] { system.Advance(86400.0); }, false, true},
      {"no time at all", [&] { system.Advance(0.0); }, false, true},
      {"a reference set", [&] { system.SetReference(BodyReference(planet->Address(), oMatrix44d::Identity())); }, false,
       true},
      {"a body added", [&] { added = body_factory::MakePlanet(nullptr, star, &system); }, true, false},
      {"a link", [&] { system.Link(); }, true, true},
      {"a body removed", [&] { delete added; }, true, false},
      {"a reset", [&] { system.Reset(); }, true, false},
  };
  // The cases run in order on one system, so they cannot be shuffled. The reset comes last because
  // it destroys `planet`, which is read at the start of every round.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t before = system.BodyChanges();
    const uint64_t framesBefore = system.FrameChanges();
    const double meanAnomaly = planet != nullptr ? planet->GetOrbit().meanAnomaly : 0.0;
    c.change();
    // Only the fact of a change is checked, not its size, so one operation may stamp more than
    // once.
    EXPECT_EQ(system.BodyChanges() != before, c.stamped);
    EXPECT_EQ(system.FrameChanges() != framesBefore, c.framesStamped);
    EXPECT_NE(system.FrameChanges(), other.FrameChanges());
    if (std::string(c.name) == "a day of motion") {
      EXPECT_NE(planet->GetOrbit().meanAnomaly, meanAnomaly) << "the orbit moved on";
    }
    EXPECT_NE(system.BodyChanges(), other.BodyChanges());
  }
}

// What is kept from the radii and a station's cluster flag stands while the
// field count holds: every write of one counts (an equal value and a
// compound write too); reads and motion do not.
TEST_F(StarSystemTest, EveryWriteOfAStampedBodyFieldCountsAndReadsDoNot) {
  StarSystem system(&registry_, Sol(), 0);
  StarBody* star = body_factory::MakeStar(nullptr, nullptr, &system);
  PlanetBody* planet = body_factory::MakePlanet(nullptr, star, &system);
  StationBody* station = body_factory::MakeStation(nullptr, planet, &system);
  ClusterBody* cluster = body_factory::MakeCluster(nullptr, star, &system);
  system.Link();
  ASSERT_EQ(system.GetState(), StarSystem::kReady);
  struct Case {
    const char* name;
    std::function<void()> change;
    bool counted;
  };
  double read = 0.0;
  const Case cases[] = {
      {"a star's radius", [&] { star->radius = 7.0e8f; }, true},
      {"a planet's radius", [&] { planet->radius = 6.0e6; }, true},
      {"the same radius again", [&] { planet->radius = 6.0e6; }, true},
      {"a radius doubled in place", [&] { planet->radius *= 2.0; }, true},
      {"a station's radius", [&] { station->radius = 900.0; }, true},
      {"a station's cluster flag", [&] { station->inCluster = 1; }, true},
      {"a cluster's size", [&] { cluster->size = 3.0e6; }, true},
      {"a radius copied from another body", [&] { station->radius = planet->radius; }, true},
      {"radii read", [&] { read = planet->radius + star->GetRadius() + cluster->size; }, false},
      {"a day of motion", [&] { system.Advance(86400.0); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The count is global, not per system, so it is read right around the change to keep other
    // writes out.
    const uint64_t before = BodyFieldChanges();
    c.change();
    EXPECT_EQ(BodyFieldChanges() != before, c.counted);
  }
  // The planet's radius was 6.0e6 and then doubled, the star's is 7.0e8 and the cluster's size
  // 3.0e6, giving 7.15e8. All of them fit a float exactly, so plain equality holds.
  EXPECT_EQ(read, 1.2e7 + 7.0e8 + 3.0e6);
  // The copy took the planet's doubled value, replacing the 900 written earlier.
  EXPECT_EQ(station->radius.Get(), 1.2e7);
  EXPECT_EQ(planet->GetRadius(), 1.2e7f);
}

}  // namespace
