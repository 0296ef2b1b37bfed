/*
 * Drives SystemMapBodies, which builds, attaches, starts and tears down the map objects of a star
 * system, through fakes for the world, the factories and the objects. The fakes expose plain flags
 * that a test flips between passes, and each fake object writes what happened to it into an
 * ObjectLog kept by the test side, so the outcome can still be read after the object is gone.
 * Build and Attach are polled repeatedly: Attach notes that the system is ready, a later Build
 * makes the objects, and an Attach after that attaches them. Shutdown is polled in the same way
 * until it reports done, and Finish follows.
 */
#include "game/maps/system/system_map_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "galaxy/sectors/system_request.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"
#include "galaxy/systems/system_body.h"

namespace system_map {
namespace {

// What the view did to one body object, in order.
struct ObjectLog {
  // Holds what the object's Start, Activate, Stop, AttachToSystem and EndTeardown append, so
  // comparing the whole vector also proves that none of the others ran.
  std::vector<std::string> calls;
  double scale = 0.0;
  oMatrix44 transform = oMatrix44::Identity();
  std::string viewName;
  bool destroyed = false;
};

// Answers from its flags, which a test changes through the raw pointer in FakeFactories::objects
// to hold a step back and then let it go on.
struct FakeObject final : IMapBodyObject {
  explicit FakeObject(ObjectLog& into) : log(into) {}
  // Writes through the reference, so the log has to outlive the object.
  ~FakeObject() override { log.destroyed = true; }

  // Gives back the scale the factory was asked for, which lets the tests predict MaxBodyScale from
  // the scales alone.
  float Radius() const override { return static_cast<float>(log.scale); }
  bool IsReady() override { return true; }
  void AfterLayout() override {}
  void OnShow() override {}
  void SetTransform(const oMatrix44& t) override { log.transform = t; }
  void SetVisible(bool) override {}
  void SetViewName(const char* name) override { log.viewName = name; }
  bool IsLoadedAndReady() override { return loaded; }
  void Start() override { log.calls.push_back("start"); }
  void Activate() override { log.calls.push_back("activate"); }
  void Stop() override { log.calls.push_back("stop"); }
  bool AttachToSystem(StarSystem*) override {
    log.calls.push_back("attach");
    return attachable;
  }
  bool BeginTeardown() override { return !busy; }
  void RequestDestroy() override { destroyRequested = true; }
  // Deletable once destruction was requested and `lingering` is off. With `lingering` set, a
  // requested object stays alive for as many polls as the test wants.
  uint32_t LifeState() override { return destroyRequested && !lingering ? kReadyToDelete : 0; }
  void EndTeardown() override { log.calls.push_back("end"); }

  ObjectLog& log;
  bool loaded = true;
  bool attachable = true;
  bool busy = false;
  bool lingering = false;
  bool destroyRequested = false;
};

// Factories for stars, planets and rings; an entry of `refuse` makes
// nothing for that body.
struct FakeFactories final : IMapBodyFactories, IMapBodyFactory {
  // Other kinds, such as a station, get a null factory and therefore no object.
  IMapBodyFactory* For(uint32_t kind) override {
    return kind == kBodyStar || kind == kBodyPlanet || kind == kBodyRing ? this : nullptr;
  }
  std::unique_ptr<IMapBodyObject> Create(SystemBody& body, ISystemMapBodyHost&, double scale) override {
    // Presence of the key decides; the bool stored with it is not read.
    if (refuse.count(&body) != 0) return nullptr;
    // A std::map does not move its entries when it grows, so the reference handed to the object
    // stays valid while further bodies are added.
    ObjectLog& log = logs[&body];
    log.scale = scale;
    auto object = std::make_unique<FakeObject>(log);
    // The flags are copied at creation. Changing the factory's flags later affects new objects,
    // while existing ones have to be changed through `objects`.
    object->loaded = loaded;
    object->attachable = attachable;
    // A non-owning pointer that dangles once the host deletes the object. After a teardown the
    // tests therefore look at `logs`, not here.
    objects[&body] = object.get();
    return object;
  }
  bool loaded = true;
  bool attachable = true;
  std::map<const SystemBody*, ObjectLog> logs;
  std::map<const SystemBody*, FakeObject*> objects;
  std::map<const SystemBody*, bool> refuse;
};

// A system of bodies registered with ids (so each has its own address)
// that the test declares ready when it likes.
struct FakeWorld final : ISystemMapViewWorld {
  FakeWorld() : system(nullptr, SystemRequestRef(), 0) {}
  bool MapPrepared(ReadinessReporter& reporter) override {
    // The reason is added while the map is unprepared; once `prepared` is set, the || skips the
    // call and the reporter stays untouched.
    return prepared || reporter.AddReasonText("Waiting for interface ISystemMap on game object SystemMap");
  }
  bool ShownSystemReady() override { return ready; }
  StarSystem* ShownSystem() override { return &system; }
  std::vector<SystemBody*> ShownBodies() override { return bodies; }
  bool SystemShared() override { return shared; }
  bool RenderBusy() override { return renderBusy; }

  // Arguments are taken by value, so a nullptr passed here keeps the type nullptr_t and still
  // converts to the pointer parameter of the body's constructor.
  template <class Body, class... Args>
  Body* Add(Args... args) {
    auto* body = new Body(args...);
    EXPECT_TRUE(body->Register());
    bodies.push_back(body);
    return body;
  }
  StarBody* Star(float radius) {
    StarBody* star = Add<StarBody>(nullptr, nullptr, &system);
    star->radius = radius;
    return star;
  }
  PlanetBody* Planet(SystemBody* parent, float radius) {
    PlanetBody* planet = Add<PlanetBody>(nullptr, parent, &system);
    planet->radius = radius;
    return planet;
  }

  StarSystem system;
  std::vector<SystemBody*> bodies;
  // Two separate gates: `prepared` is for the map itself, `ready` for the system shown in it. Both
  // start closed, while `shared` starts open, so a test has to clear it to hold back the deletion
  // of removed objects.
  bool prepared = false;
  bool ready = false;
  bool shared = true;
  bool renderBusy = false;
};

class SystemMapBodiesTest : public ::testing::Test {
 protected:
  // Polls the first two steps the way the framework does, both each pass.
  bool Poll() {
    // A new reporter for each pass, so reasons from an earlier poll cannot mix with the current
    // ones.
    ReadinessReporter reporter(true);
    // Both results are stored first because `Build(...) && Attach(...)` would skip Attach when
    // Build fails. Attach is the step that notices the ready system, so Build would then wait
    // forever.
    const bool built = bodies_.Build(reporter);
    const bool attached = bodies_.Attach(reporter);
    return built && attached;
  }
  // The text of the shutdown step's reason (empty once done).
  std::string ShutdownReason(bool* done) {
    ReadinessReporter reporter(true);
    *done = bodies_.Shutdown(reporter);
    // The text is copied into the returned string before the reporter goes out of scope.
    return reporter.Text().Text();
  }

  FakeWorld world_;
  FakeFactories factories_;
  // Declared last because members are destroyed in reverse order: objects made by the factories
  // and still owned here write to factories_.logs when they die, and the constructor needs both
  // references.
  SystemMapBodies bodies_{factories_, world_};
};

TEST_F(SystemMapBodiesTest, BodiesWaitForTheSystemAndTheSystemForTheBodies) {
  StarBody* star = world_.Star(5e7f);
  world_.Planet(star, 252100.0f);

  ReadinessReporter reporter(true);
  EXPECT_FALSE(bodies_.Build(reporter));
  EXPECT_TRUE(reporter.Text().IsEmpty());  // the body step waits without a reason
  EXPECT_FALSE(bodies_.Attach(reporter));
  EXPECT_STREQ(reporter.Text().Text(), "Waiting for interface ISystemMap on game object SystemMap");
  // A value no scale can have, so the later 0.3 must have been written by the successful call.
  float scale = -1.0f;
  EXPECT_FALSE(bodies_.MaxBodyScale(&scale));

  world_.prepared = true;
  EXPECT_FALSE(Poll());  // the system is not generated yet
  EXPECT_EQ(bodies_.LiveCount(), 0u);

  world_.ready = true;
  // The attach step of this pass ran after the build step: one more pass.
  EXPECT_FALSE(Poll());
  EXPECT_TRUE(bodies_.SystemReady());
  EXPECT_FALSE(bodies_.BodiesBuilt());
  EXPECT_TRUE(Poll());
  EXPECT_TRUE(bodies_.Attached());
  EXPECT_EQ(bodies_.LiveCount(), 2u);
  EXPECT_TRUE(bodies_.MaxBodyScale(&scale));
  // The star of radius 5e7 gets 0.3 and the planet of radius 252100 gets 0.05, so the maximum is
  // the star's.
  EXPECT_FLOAT_EQ(scale, 0.3f);
  for (auto& [body, log] : factories_.logs) {
    EXPECT_EQ(log.viewName, "SystemMapView");
    EXPECT_FLOAT_EQ(log.transform.translation.x(), 100.0f);
    EXPECT_FLOAT_EQ(log.transform.translation.y(), 0.0f);
    EXPECT_FLOAT_EQ(log.transform.rows[0].x(), 1.0f);
    // Attached exactly once and not started: starting is left to StartAll.
    EXPECT_EQ(log.calls, std::vector<std::string>{"attach"});
  }
}

TEST_F(SystemMapBodiesTest, EachKindTakesItsScaleAndOthersAreLeftOut) {
  struct Case {
    const char* what;
    float starRadius;
    std::vector<float> planetRadii;
    size_t planet;  // the planet whose scale is checked
    double scale;
  };
  // Star scales run from 0.3 at radius 5e7 to 2.0 at 4e9 along the square root of the position
  // between them. Halfway that gives 0.3 + 0.7071 * 1.7, about 1.502, where a straight line would
  // give 1.15.
  const double starHalfway = 0.3 + std::sqrt(0.5) * 1.7;
  // Planet scales run linearly from 0.05 at radius 252100 to 0.45 at the top radius, which is
  // 71492000 or the system's largest planet if that is larger. With a planet of 1.5e8 present, the
  // one of 71492000 lies at 71239900 / 149747900, about 0.476 of the range, and gets about 0.240
  // instead of 0.45.
  const Case cases[] = {
      {"the smallest planet", 5e7f, {252100.0f}, 0, 0.05},
      {"a Jupiter", 5e7f, {71492000.0f}, 0, 0.45},
      {"a larger planet takes the top", 5e7f, {71492000.0f, 1.5e8f}, 1, 0.45},
      {"and the Jupiter shrinks",
       5e7f,
       {71492000.0f, 1.5e8f},
       0,
       0.05 + 0.4 * (71492000.0 - 252100.0) / (1.5e8 - 252100.0)},
  };
  for (const Case& c : cases) {
    // A fresh world for each case, since the largest planet of one case would otherwise set the
    // range for the next.
    FakeWorld world;
    FakeFactories factories;
    SystemMapBodies bodies(factories, world);
    StarBody* star = world.Star(c.starRadius);
    std::vector<PlanetBody*> planets;
    for (float r : c.planetRadii) planets.push_back(world.Planet(star, r));
    world.prepared = world.ready = true;
    ReadinessReporter reporter;
    // Attach runs first here, so the system is already known to be ready when Build is called and
    // a single pass creates the objects.
    bodies.Attach(reporter);
    ASSERT_TRUE(bodies.Build(reporter)) << c.what;
    // If no object had been made, the lookup would insert an empty log with scale 0, which misses
    // the expected values too.
    EXPECT_NEAR(factories.logs[planets[c.planet]].scale, c.scale, 1e-6) << c.what;
  }

  // Stars along the square root; a ring takes its planet's radius; a
  // station has no scale and a body without an object is left out.
  StarBody* small = world_.Star(5e7f);
  StarBody* large = world_.Star(4e9f);
  StarBody* middle = world_.Star((5e7f + 4e9f) / 2.0f);
  PlanetBody* planet = world_.Planet(small, 71492000.0f);
  PlanetBody* lost = world_.Planet(small, 252100.0f);
  RingBody* ring = world_.Add<RingBody>(kBodyRing, nullptr, planet, &world_.system, 1e8, 2e8, 10.0);
  StationBody* station = world_.Add<StationBody>(nullptr, planet, &world_.system);
  // The factory now returns null for this planet. The second Poll must still succeed, so a body
  // without an object does not hold up the steps.
  factories_.refuse[lost] = true;
  world_.prepared = world_.ready = true;
  EXPECT_FALSE(Poll());
  EXPECT_TRUE(Poll());
  EXPECT_NEAR(factories_.logs[small].scale, 0.3, 1e-6);
  EXPECT_NEAR(factories_.logs[large].scale, 2.0, 1e-6);
  EXPECT_NEAR(factories_.logs[middle].scale, starHalfway, 1e-6);
  // The ring follows its planet's 0.45; the 1e8 and 2e8 given to its constructor play no part in
  // its scale.
  EXPECT_NEAR(factories_.logs[ring].scale, factories_.logs[planet].scale, 1e-9);
  // Uses count because operator[] would insert the very entry whose absence is checked.
  EXPECT_EQ(factories_.logs.count(station), 0u);
  EXPECT_EQ(bodies_.FindBodyObjectOf(*lost), nullptr);
  EXPECT_EQ(bodies_.FindBodyObject(0x7777), nullptr);
  EXPECT_EQ(bodies_.FindBodyObjectOf(*ring), factories_.objects[ring]);
  // Three stars, one planet and the ring; the refused planet and the station are not counted.
  EXPECT_EQ(bodies_.LiveCount(), 5u);
  float largest = 0.0f;
  EXPECT_TRUE(bodies_.MaxBodyScale(&largest));
  EXPECT_FLOAT_EQ(largest, 2.0f);
}

TEST_F(SystemMapBodiesTest, TheStepsWaitForEveryObject) {
  StarBody* star = world_.Star(6.9e8f);
  PlanetBody* planet = world_.Planet(star, 6.4e6f);
  world_.prepared = world_.ready = true;
  // Set before the objects exist, so both the star and the planet are created refusing to attach.
  factories_.attachable = false;
  EXPECT_FALSE(Poll());
  // This pass creates the objects, and the refusal to attach is now what keeps it from succeeding.
  EXPECT_FALSE(Poll());
  FakeObject* object = factories_.objects[planet];
  ASSERT_NE(object, nullptr);
  // From here on the planet alone holds the step: first because it is not loaded, then because it
  // still refuses to attach.
  factories_.objects[star]->attachable = true;
  object->loaded = false;
  EXPECT_FALSE(Poll());
  object->loaded = true;
  EXPECT_FALSE(Poll());
  EXPECT_FALSE(bodies_.Attached());
  object->attachable = true;
  EXPECT_TRUE(Poll());
  EXPECT_TRUE(bodies_.Attached());
  // A pending entry counts for nothing until its object is there.
  bodies_.ReserveBody(0x123);
  EXPECT_TRUE(Poll());
  EXPECT_EQ(bodies_.FindBodyObject(0x123), nullptr);
}

TEST_F(SystemMapBodiesTest, ClosingWaitsForTheLiveObjectsWithTheirCount) {
  StarBody* star = world_.Star(6.9e8f);
  std::vector<PlanetBody*> planets;
  for (float r : {2.4e6f, 6.0e6f, 6.4e6f}) planets.push_back(world_.Planet(star, r));
  world_.prepared = world_.ready = true;
  Poll();
  ASSERT_TRUE(Poll());
  bodies_.StartAll();

  // The first teardown step of a busy object holds everything back.
  for (PlanetBody* p : planets) factories_.objects[p]->lingering = true;
  factories_.objects[planets[0]]->busy = true;
  // Starts as true so that the false expected below must come from Shutdown itself.
  bool done = true;
  EXPECT_EQ(ShutdownReason(&done), "");
  EXPECT_FALSE(done);
  // No destroy request reaches an idle planet while another object still refuses BeginTeardown, so
  // the teardown does not run ahead object by object.
  EXPECT_FALSE(factories_.objects[planets[1]]->destroyRequested);
  factories_.objects[planets[0]]->busy = false;

  world_.renderBusy = true;
  // A busy renderer also holds the shutdown, again without giving a reason.
  EXPECT_EQ(ShutdownReason(&done), "");
  EXPECT_FALSE(done);
  world_.renderBusy = false;

  // With both obstacles gone, destruction is requested. The star is deleted in this same call, so
  // three of the four objects remain and are counted.
  EXPECT_EQ(ShutdownReason(&done), "Waiting for container 'm_liveObjects' with 3 elements.");
  EXPECT_FALSE(done);
  EXPECT_TRUE(factories_.logs[star].destroyed);
  factories_.objects[planets[0]]->lingering = false;
  factories_.objects[planets[1]]->lingering = false;
  // Two planets are released between the polls, which takes the count from 3 to 1 and the text to
  // the singular form.
  EXPECT_EQ(ShutdownReason(&done), "Waiting for container 'm_liveObjects' with 1 element.");
  factories_.objects[planets[2]]->lingering = false;
  EXPECT_EQ(ShutdownReason(&done), "");
  EXPECT_TRUE(done);
  EXPECT_EQ(bodies_.LiveCount(), 0u);
  for (PlanetBody* p : planets) EXPECT_TRUE(factories_.logs[p].destroyed);
  bodies_.Finish();
  EXPECT_FALSE(bodies_.Attached());
}

TEST_F(SystemMapBodiesTest, ObjectsMoveBetweenHostsAndDieOnlyInASharedSystem) {
  StarBody* star = world_.Star(6.9e8f);
  PlanetBody* planet = world_.Planet(star, 6.4e6f);
  world_.prepared = world_.ready = true;
  Poll();
  ASSERT_TRUE(Poll());

  // Handed to another host, the object lives on there.
  FakeWorld otherWorld;
  FakeFactories otherFactories;
  SystemMapBodies other(otherFactories, otherWorld);
  // Hosts look up bodies by address value, so the same number finds the object in either of them.
  const uint64_t planetAddress = planet->Address().Value();
  // Ownership passes to `other` without a teardown; the object's log stays in the first factory's
  // map.
  bodies_.RemoveBody(planetAddress, &other);
  EXPECT_EQ(bodies_.FindBodyObject(planetAddress), nullptr);
  EXPECT_EQ(other.FindBodyObject(planetAddress), factories_.objects[planet]);
  EXPECT_FALSE(factories_.logs[planet].destroyed);

  // Removed without a new host, it dies in the frame once the system is
  // shared and the object may be deleted.
  const uint64_t starAddress = star->Address().Value();
  // Set before the removal so that the first Update finds an object that may not be deleted yet.
  factories_.objects[star]->lingering = true;
  bodies_.RemoveBody(starAddress, nullptr);
  EXPECT_EQ(bodies_.DyingCount(), 1u);
  EXPECT_TRUE(factories_.objects[star]->destroyRequested);
  bodies_.Update();
  EXPECT_EQ(bodies_.DyingCount(), 1u);
  factories_.objects[star]->lingering = false;
  // Now the object could be deleted but the system is not shared. Each condition is held back once
  // on its own, and the object goes when both are met.
  world_.shared = false;
  bodies_.Update();
  EXPECT_EQ(bodies_.DyingCount(), 1u);
  world_.shared = true;
  bodies_.Update();
  EXPECT_EQ(bodies_.DyingCount(), 0u);
  EXPECT_TRUE(factories_.logs[star].destroyed);

  // A reserved entry is filled by the object added under it.
  bodies_.ReserveBody(planetAddress);
  ObjectLog log;
  auto object = std::make_unique<FakeObject>(log);
  // Taken before the move, which leaves `object` empty.
  FakeObject* raw = object.get();
  bodies_.AddBodyOf(*planet, std::move(object));
  EXPECT_EQ(bodies_.FindBodyObjectOf(*planet), raw);
  bodies_.StartAll();
  // No "attach" precedes the start: adding an object under a reserved entry does not attach it by
  // itself.
  EXPECT_EQ(log.calls, std::vector<std::string>{"start"});
}

TEST_F(SystemMapBodiesTest, TheFrameIsTheSystemsOnceReady) {
  world_.Star(6.9e8f);
  EXPECT_DOUBLE_EQ(bodies_.FrameTransform().rows[0][0], 1.0);
  world_.system.SetOrientationFrame(StarSystem::BuildOrientationFrame(0.3, 0.2, 0.1));
  EXPECT_DOUBLE_EQ(bodies_.FrameTransform().rows[0][0], 1.0);  // not ready yet
  world_.prepared = world_.ready = true;
  // One pass is enough, as Attach marks the system ready in it. The result is ignored because the
  // bodies are not built until a later pass.
  Poll();
  const oMatrix44d frame = bodies_.FrameTransform();
  const oMatrix44d expected = StarSystem::BuildOrientationFrame(0.3, 0.2, 0.1);
  // Compares the rotation part alone; the translation is not looked at.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(frame.rows[r][c], expected.rows[r][c]);
  }
}

}  // namespace
}  // namespace system_map
