/*
 * Makes munitions from item text in a simulated world and follows them from creation through
 * readiness, flight, fuse and damage to the end event and the blast. The fixture loads a handful
 * of items, its base class creates, launches or fires them, and Step runs the component's update
 * while system passes only advance object states. What a munition did is read from its
 * surroundings: requested states in the state machine, lines in the ships' logs, placements in the
 * location, exceptions in the physics service. Launching writes into these records too, so tests
 * clear them just before the action they check. SteppedMunitions adds a world that really
 * advances, for blasts that depend on overlaps found by physics. The last tests check the wire
 * form of the end transform and the refusal of numbers that are not finite.
 */
#include "game/weapons/munitions/munition_component.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/objects/message_dispatcher.h"
#include "engine/physics/pair_cache.h"
#include "engine/physics/primitive_shapes.h"
#include "src/core/app/factory_registry.h"
#include "src/core/jobs/job_system.h"
#include "tests/game/weapons/munitions/munition_component_world.h"

namespace munition_component_test {
namespace {

constexpr float kPi = 3.14159265f;

// Arming at once, five seconds armed; cruise 200 m/s; a turn rate of
// 180 degrees per second; wobble amplitude 2 and frequency scale 1.
Fields Flight() {
  return {{0, F32(0.0f)}, {4, F32(5.0f)}, {20, F32(200.0f)}, {28, F32(180.0f)}, {40, F32(2.0f)}, {44, F32(1.0f)}};
}

// Proximity radius 50 m, blast radius 20 m, 10 hit points, 100 kinetic
// damage with the five further values 1 to 5, signatures 3, 1 and 2, a
// rig name.
Fields Values(float hitPoints = 10.0f) {
  // The kinetic amount is 100 and its scale 1, so a receiver in the blast tests sees exactly 100.
  // The five further values differ from one another, so that a wrong offset shows up as a wrong
  // number.
  return {{MunitionLayout::kRigName, "<Text>MissileRig</Text>"},
          {MunitionLayout::kProximityRadius, F32(50.0f)},
          {MunitionLayout::kBlastRadius, F32(20.0f)},
          {MunitionLayout::kDamageParams, F32(100.0f)},
          {MunitionLayout::kDamageParams + 28, F32(1.0f)},  // the dose's scale
          {MunitionLayout::kDamageEffects, F32(1.0f)},
          {MunitionLayout::kDamageEffects + 4, F32(2.0f)},
          {MunitionLayout::kDamageEffects + 8, F32(3.0f)},
          {MunitionLayout::kDamageEffects + 12, F32(4.0f)},
          {MunitionLayout::kDamageEffects + 16, F32(5.0f)},
          {MunitionLayout::kHitPoints, F32(hitPoints)},
          {MunitionLayout::kSignatures, F32(3.0f)},
          {MunitionLayout::kSignatures + 4, F32(1.0f)},
          {MunitionLayout::kSignatures + 8, F32(2.0f)}};
}

// The items differ in what the tests tell apart. Seeker is guided and has no contact fuse, Rocket
// is unguided with one, Dumb has neither and no flight values, and Glass is a Seeker with 0 hit
// points, so that any dose ends it.
std::string Items() {
  return MunitionItem("Seeker", Flight(), {}, 1, 0, {}, {}, Values()) +
         MunitionItem("Rocket", Flight(), {}, 0, 1, {}, {}, Values()) +
         MunitionItem("Dumb", {}, {}, 0, 0, {}, {}, Values()) +
         MunitionItem("Glass", Flight(), {}, 1, 0, {}, {}, Values(0.0f));
}

class Munitions : public MunitionComponentWorld {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartWith(Items())); }
  static oMatrix44 At(float x, float y, float z) {
    oMatrix44 m = oMatrix44::Identity();
    m.translation = oVector4(x, y, z, 1.0f);
    return m;
  }
  // Both vectors must have unit length. Rounding can push their dot product slightly past 1 or -1,
  // where acos gives NaN, so it is clamped first.
  static float Angle(oVector4 a, oVector4 b) { return std::acos(std::fmin(1.0f, std::fmax(-1.0f, Dot3f(a, b)))); }
  // Only the first amount is set and no sources are named, so hit points drop by exactly this
  // number.
  static DamageInfo Dose(float kinetic) {
    DamageInfo d;
    d.amounts[0] = kinetic;
    return d;
  }
};

// A receiver of the blast: the doses it takes.
class BlastReceiver final : public IImpactReceiver, public PhysicsBodyOwner {
 public:
  void ToLocal(oVector4 p, oVector4 d, oVector4* lp, oVector4* ld) const override {
    *lp = p;
    *ld = d;
  }
  void ApplyDamage(oVector4, oVector4, oVector4, const DamageInfo& damage, const DamageAmounts& effects,
                   const oStringA& item, uint32_t) override {
    // A struck ship may push or wake its bodies, which takes the world
    // for itself: the blast must not hold it then.
    if (world != nullptr) readersAtDose.push_back(world->WorldLock().ReaderTotal());
    doses.push_back(damage);
    lastEffects = effects;
    lastItem = item.Text();
  }
  void ApplyContinuousDamage(oVector4, oVector4, oVector4, const DamageInfo&, const DamageAmounts&) override {}
  bool IsLocalPlayers() const override { return false; }
  // The blast gets from a struck body to its owner and asks here for the damage interface. The
  // pointer is handed out untyped, so IImpactReceiver has to stay the first base class.
  void* LookupBodyInterface(InterfaceId id) const override {
    return id == InterfaceIdFor<IImpactReceiver>() ? const_cast<BlastReceiver*>(this) : nullptr;
  }
  oStringA OwnerName() const override { return oStringA("BlastReceiver"); }
  std::vector<DamageInfo> doses;
  // Left null, no reader counts are taken. When set, each dose appends how many readers held the
  // world's lock at that moment.
  oPhysics::World* world = nullptr;
  std::vector<int32_t> readersAtDose;
  DamageAmounts lastEffects;
  std::string lastItem;
};

TEST_F(Munitions, TheModuleRegistersEveryClassUnderTheKeyOfItsDataName) {
  // The data name gives the key (the heat sink's and the spatial index
  // entry's names are not part of the data: prototypes use their keys).
  const struct {
    // Null where the name is not part of the data; for those rows only the presence of the key is
    // checked.
    const char* name;
    uint32_t key;
    FactoryRegistryCell* registry;
  } rows[] = {
      {nullptr, 0x96819050u, &gComponentFactoryRegistry},
      {"NavBeacon", 0xEBD2E072u, &gComponentFactoryRegistry},
      {nullptr, 0x4637E5D4u, &gComponentFactoryRegistry},
      {"Submunition", 0x13311E02u, &gComponentFactoryRegistry},
      {"SMDetonate", 0x5E875519u, &gActivityFactoryRegistry},
      {"SMGuidance", 0xD879E785u, &gActivityFactoryRegistry},
      {"SMLight", 0x9E48E2DDu, &gActivityFactoryRegistry},
      {"SMMineMovement", 0xC528D6B9u, &gActivityFactoryRegistry},
      {"SMMineTargeting", 0x7E49DED3u, &gActivityFactoryRegistry},
      {"SMMovement", 0xB29310B0u, &gActivityFactoryRegistry},
      {"SMReleaseOfSubmunitions", 0x1FE326CBu, &gActivityFactoryRegistry},
      {"SMSelfDestruct", 0xEBCD9B7Du, &gActivityFactoryRegistry},
      {"SMSmokeTrail", 0x19593500u, &gActivityFactoryRegistry},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.key);
    if (row.name != nullptr) {
      EXPECT_EQ(ClassKeyOf(row.name), row.key);
    }
    EXPECT_NE(FactoryRegistry::Find(*row.registry, row.key), nullptr);
  }
  // A second start-up counts; the last shut-down removes every key.
  RegisterMunitionsModule();
  // Registration is counted. With the fixture's own start-up the count goes 1, 2, 1, 0, so the
  // keys survive this call and disappear with the next one.
  UnregisterMunitionsModule();
  EXPECT_NE(FactoryRegistry::Find(gComponentFactoryRegistry, MunitionComponent::kClassKey), nullptr);
  UnregisterMunitionsModule();
  for (const auto& row : rows) EXPECT_EQ(FactoryRegistry::Find(*row.registry, row.key), nullptr) << row.key;
  RegisterMunitionsModule();  // for the tear-down's shut-down
}

TEST_F(Munitions, TheTwentyFirstMunitionFindsThePoolEmpty) {
  std::vector<GameObjectHandle> made;
  for (int i = 0; i < 20; ++i) {
    made.push_back(Made("Seeker"));
    // The first 20 must all get a component, which shows that the refusal of the next one comes
    // from the limit.
    ASSERT_NE(Of(made.back()), nullptr) << i;
  }
  const GameObjectHandle extra = factory_->CreateFromPrototype(*prototype_, true, GameObjectHandle());
  // With the pool empty, creation may yield no object or an object without the munition component;
  // both count as refused.
  EXPECT_EQ(extra.IsSet() ? Of(extra) : nullptr, nullptr);
  if (extra.IsSet()) extra.KillObject(0);
}

TEST_F(Munitions, ReadinessWaitsForTheRigAndForABody) {
  const struct {
    const char* what;
    bool ready, body;
  } cases[] = {{"rig not ready", false, true}, {"no body", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // These flags are static and shared by every rig, so both are set in each case and put back to
    // true below, before the next case or test makes a rig.
    MunitionRig::ready = c.ready;
    MunitionRig::hasBody = c.body;
    const GameObjectHandle m = Made("Seeker");
    GameObject::FromHandle(m)->GoLive();
    for (int i = 0; i < 10; ++i) system_->RunPass(0.016f);
    EXPECT_FALSE(m.IsLive());
    MunitionRig::ready = true;
    MunitionRig::hasBody = true;
    // No second GoLive is needed: the munition tries its readiness again on later passes and goes
    // live once the rig and the body are there.
    for (int i = 0; i < 20 && !m.IsLive(); ++i) system_->RunPass(0.016f);
    EXPECT_TRUE(m.IsLive());
  }
}

TEST_F(Munitions, GoingLiveBindsTheStateMachineCountsTheShotAndMakesTheBodyCollide) {
  const GameObjectHandle launcher = Ship();
  const GameObjectHandle pilot = Ship();
  const struct {
    const char* item;
    const char* defined;
    const char* requested;
  } cases[] = {{"Seeker", "Submunition Submunition Unguided Guided", "Guided"},
               {"Rocket", "Submunition Submunition Unguided Unguided", "Unguided"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    // Both items are fired from the same two ships, so their logs are emptied to hold the lines of
    // this shot only.
    ShipOf(launcher)->log.clear();
    ShipOf(pilot)->log.clear();
    const GameObjectHandle m = Fired(c.item, launcher, pilot);
    MunitionComponent* munition = Of(m);
    // The last word of the definition and the first state requested both follow the item's guided
    // flag: Guided for the Seeker, Unguided for the Rocket.
    EXPECT_EQ(MachinesOf(m)->defined, std::vector<std::string>{c.defined});
    EXPECT_EQ(MachinesOf(m)->requested, std::vector<std::string>{c.requested});
    // The shot is counted for the pilot, while the launcher is only told to leave the munition out
    // of its collisions. Two separate ships keep these roles apart.
    EXPECT_EQ(ShipOf(pilot)->log, std::vector<std::string>{std::string("shot ") + c.item});
    EXPECT_EQ(ShipOf(launcher)->log, std::vector<std::string>{"exclude"});
    EXPECT_EQ(RigOf(m)->rigName, "MissileRig");
    EXPECT_EQ(index_.lastKind, MunitionComponent::kSpatialItemKind);
    EXPECT_FLOAT_EQ(index_.lastSize, 5000.0f);
    ASSERT_NE(munition->OwnBody(), nullptr);
    ASSERT_NE(munition->BlastBody(), nullptr);
    EXPECT_EQ(munition->OwnBody()->objectFlags & oPhysics::kObjectNoPairs, 0u) << "live bodies make contacts";
    // The blast sphere surrounds the munition's own body. The exception keeps that body from
    // pairing with the sphere. It is looked for at the end of the list because other pairs may
    // come before it.
    EXPECT_EQ(physics_.exceptions.back().first, static_cast<oPhysics::Body*>(munition->BlastBody()));
    EXPECT_EQ(physics_.exceptions.back().second, static_cast<oPhysics::Body*>(munition->OwnBody()));
    EXPECT_FLOAT_EQ(munition->HitPoints(), 10.0f);
    EXPECT_FLOAT_EQ(munition->Steering().cruiseSpeed, 200.0f);
  }
}

TEST_F(Munitions, TheWobblePhaseIsTheAuthoritysDrawAndAMunitionWithoutFlightKeepsItsSteering) {
  const GameObjectHandle a = Launched("Seeker");
  const GameObjectHandle b = Launched("Seeker");
  const oVector4 pa = Of(a)->WobblePhase();
  const oVector4 pb = Of(b)->WobblePhase();
  // The draw lies from 0 up to, but not including, 10000.
  EXPECT_GE(pa.x(), 0.0f);
  EXPECT_LT(pa.x(), 10000.0f);
  // One equal lane could be chance. All three equal would mean that both munitions got the same
  // draw.
  EXPECT_FALSE(pa.x() == pb.x() && pa.Lane(1) == pb.Lane(1) && pa.Lane(2) == pb.Lane(2));
  // The phase becomes the starting time of the wobble, so machines that share the phase compute
  // the same path.
  EXPECT_FLOAT_EQ(Of(a)->Steering().wobble.Time().x(), pa.x());
  EXPECT_EQ(Of(a)->Steering().wobble.WaveCount(), 5u);

  // A copy takes the replicated phase (as it stands: the constructed one).
  const GameObjectHandle copy = Launched("Seeker", true);
  // Nothing is replicated to this copy during the test, so it still has the -1 it was constructed
  // with. That also shows that a copy makes no draw of its own.
  EXPECT_FLOAT_EQ(Of(copy)->WobblePhase().x(), -1.0f);
  EXPECT_FLOAT_EQ(Of(copy)->Steering().wobble.Time().x(), -1.0f);

  const GameObjectHandle dumb = Launched("Dumb");
  // Dumb has no flight values, so the steering stays as constructed: no speed, no amplitude and no
  // waves.
  EXPECT_FLOAT_EQ(Of(dumb)->Steering().cruiseSpeed, 0.0f);
  EXPECT_FLOAT_EQ(Of(dumb)->Steering().wobbleAmplitude, 0.0f);
  EXPECT_EQ(Of(dumb)->Steering().wobble.WaveCount(), 0u);
}

TEST_F(Munitions, AMissileFromAFiringPointStartsTwoMetresAheadAlongItsZ) {
  // The node's parent faces +X (its Z row) from (10, 0, 0); the location
  // says the origin.
  oMatrix44 parent = oMatrix44::Identity();
  // Rows 0 and 2 are changed together, which keeps the frame a pure quarter turn about Y.
  parent.rows[0] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  parent.rows[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  parent.translation = oVector4(10.0f, 0.0f, 0.0f, 1.0f);
  KinematicOutput node;
  node.partWorld = &parent;
  const GameObjectHandle m = Made("Seeker");
  // Has to come before GoLive, which works out the start place. The node and its parent are locals
  // here and must exist at least until then.
  Of(m)->SetLaunchNode(&node);
  GoLive(m);
  const oVector4 p = Of(m)->OwnBody()->transform.translation;
  // 10 from the parent plus 2 along its Z row, which is +X, makes 12. Taking the world's Z instead
  // would leave x at 10 and put z at 2.
  EXPECT_FLOAT_EQ(p.x(), 12.0f);
  EXPECT_FLOAT_EQ(p.Lane(1), 0.0f);
  EXPECT_FLOAT_EQ(p.Lane(2), 0.0f);
  // The place and the rig start there with the body, before any frame: a
  // rig that puts its body at its root as it goes live keeps it there.
  EXPECT_FLOAT_EQ(PlaceOf(m)->transform.translation.x(), 12.0f);
  EXPECT_FLOAT_EQ(RigOf(m)->root.translation.x(), 12.0f);
  EXPECT_FLOAT_EQ(RigOf(m)->root.translation.Lane(2), 0.0f);
}

TEST_F(Munitions, AReleasedSubmunitionHoldsItsParentInReadinessUntilItsBodyExists) {
  const GameObjectHandle child = Made("Rocket");
  const GameObjectHandle parent = Made("Seeker");
  // The child has been made but is not live, so it has no body yet that the parent could except
  // from its blast.
  Of(parent)->IgnoreSubmunition(Of(child));
  GameObject::FromHandle(parent)->GoLive();
  for (int i = 0; i < 10; ++i) system_->RunPass(0.016f);
  EXPECT_FALSE(parent.IsLive());
  EXPECT_EQ(Of(parent)->IgnoredSubmunitions(), 1u);
  GoLive(child);
  for (int i = 0; i < 20 && !parent.IsLive(); ++i) system_->RunPass(0.016f);
  EXPECT_TRUE(parent.IsLive());
  // The entry is dropped once the exception exists, and that is what lets the parent become ready.
  EXPECT_EQ(Of(parent)->IgnoredSubmunitions(), 0u);
  bool excepted = false;
  // The whole list is searched, since the parent's and the child's own exceptions are in it as
  // well. The pair is the parent's blast body first, the child's body second.
  for (const auto& pair : physics_.exceptions) {
    excepted = excepted || (pair.first == Of(parent)->BlastBody() && pair.second == Of(child)->OwnBody());
  }
  EXPECT_TRUE(excepted);
}

TEST_F(Munitions, TheLauncherGetsItsCollisionsBackOnceAfterASecondAndOnlyWhileLive) {
  for (bool launcherLives : {true, false}) {
    SCOPED_TRACE(launcherLives);
    const GameObjectHandle launcher = Ship();
    const GameObjectHandle m = Fired("Seeker", launcher, GameObjectHandle());
    MunitionShip* ship = ShipOf(launcher);
    // Removes the "exclude" line from firing, so that "restore" can be expected alone.
    ship->log.clear();
    if (!launcherLives) {
      launcher.KillObject(0);
      // These passes complete the removal, so the munition's timer runs out with a launcher handle
      // that no longer leads to a ship.
      for (int i = 0; i < 4; ++i) system_->RunPass(0.016f);
    }
    // Three seconds in all, well past the one second. A timer that fired again after running out
    // would log more than one "restore".
    for (int i = 0; i < 30; ++i) Step(0.1f);
    EXPECT_LE(Of(m)->LauncherCollisionTimer(), 0.0f);
    // The ship pointer was taken before the kill and is not valid once the launcher has gone, so
    // its log is read only in the living case.
    if (launcherLives) {
      EXPECT_EQ(ship->log, std::vector<std::string>{"restore"});
    }
  }
}

TEST_F(Munitions, TheProximityFuseFiresOnHostilesForUnguidedAndOnTheTargetForGuidedMunitions) {
  // The radius itself is outside: 49 m fires and 50 m does not. A guided munition looks at its
  // target alone, so a hostile at 1 m leaves it quiet when no target is set.
  const struct {
    const char* what;
    const char* item;
    float distance;  // of the hostile object (and the target)
    bool hostile;
    bool launcherHasFaction;
    bool targetSet;
    bool fires;
  } cases[] = {
      {"unguided, a hostile inside", "Rocket", 49.0f, true, true, false, true},
      {"unguided, a hostile at the radius", "Rocket", 50.0f, true, true, false, false},
      {"unguided, a friend inside", "Rocket", 10.0f, false, true, false, false},
      {"unguided, a launcher without standings", "Rocket", 10.0f, true, false, false, false},
      {"guided, the target inside", "Seeker", 49.0f, true, true, true, true},
      {"guided, no target however close a hostile", "Seeker", 1.0f, true, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The index is shared by all cases. Ships of an earlier case would still lie within the radius
    // and could set off the fuse.
    index_.items.clear();
    // The plain launcher has a body but no standings towards others, so no object can count as
    // hostile to it.
    const GameObjectHandle launcher =
        c.launcherHasFaction ? Ship() : Live("Plain", {munition_test::TargetBody::kClassName});
    const GameObjectHandle other = Ship(oVector4(c.distance, 0.0f, 0.0f, 1.0f));
    // A launcher without standings has no list to put the hostile in, hence the second condition.
    if (c.hostile && c.launcherHasFaction) ShipOf(launcher)->hostile.push_back(other);
    index_.Add(launcher, oVector4(0.0f, 0.0f, 0.0f, 1.0f));
    index_.Add(other, oVector4(c.distance, 0.0f, 0.0f, 1.0f));
    const GameObjectHandle m = Fired(c.item, launcher, GameObjectHandle());
    if (c.targetSet) Of(m)->SetTarget(other);
    MachinesOf(m)->requested.clear();
    // The first step runs with everything in place except arming, so a request after the second
    // one can only be due to the armed fuse.
    Step(0.016f);
    EXPECT_TRUE(MachinesOf(m)->requested.empty()) << "not armed";
    Of(m)->Fuse().armed = true;
    Step(0.016f);
    EXPECT_EQ(MachinesOf(m)->requested, c.fires ? std::vector<std::string>{"Explode"} : std::vector<std::string>{});
  }
}

TEST_F(Munitions, AChangedGuidedFlagRequestsItsStateOnlyOnTheAuthority) {
  for (bool remote : {false, true}) {
    SCOPED_TRACE(remote);
    const GameObjectHandle m = Launched("Seeker", remote);
    MachinesOf(m)->requested.clear();
    // A seeker that loses its lock clears the flag on any machine.
    Of(m)->Steering().guided = false;
    Step(0.016f);
    // The remembered flag is brought up to date on a copy as well, although the copy requests
    // nothing. On the authority this is what keeps the next step from asking for the state again.
    EXPECT_FALSE(Of(m)->Steering().previousGuided);
    EXPECT_EQ(MachinesOf(m)->requested, remote ? std::vector<std::string>{} : std::vector<std::string>{"Unguided"});
    Step(0.016f);  // no change: no request
    EXPECT_EQ(MachinesOf(m)->requested.size(), remote ? 0u : 1u);
  }
}

TEST_F(Munitions, MakeUnguidedClearsTheFlagWhereTheAuthorityIs) {
  for (bool remote : {false, true}) {
    SCOPED_TRACE(remote);
    const GameObjectHandle m = Launched("Seeker", remote);
    Of(m)->MakeUnguided();
    // The remote flag doubles as the expected value: the authority clears guided at once and reads
    // false, a copy still reads true.
    EXPECT_EQ(Of(m)->Steering().guided, remote) << "a copy sends it to the authority";
  }
}

// The sensors see a munition as a missile: its target and launcher through
// IMissile, and a countermeasure's BreakLock reaches the seekers once.
TEST_F(Munitions, TheSensorsReadTheTargetAndLauncherAndACountermeasureBreaksTheLockOnce) {
  const GameObjectHandle launcher = Ship();
  const GameObjectHandle pilot = Ship();
  // 900 m away, so the target lies far outside the 50 m proximity radius.
  const GameObjectHandle target = Ship(oVector4(0.0f, 0.0f, 900.0f, 1.0f));
  const GameObjectHandle m = Fired("Seeker", launcher, pilot);
  Of(m)->SetTarget(target);
  auto* missile = m.GetInterfacePlain<IMissile>();
  ASSERT_NE(missile, nullptr) << "a munition is listed as a missile";
  EXPECT_EQ(index_.lastKind, MunitionComponent::kSpatialItemKind);
  EXPECT_EQ(missile->GetTarget(), target);
  EXPECT_EQ(missile->GetLauncher(), launcher);
  EXPECT_FALSE(Of(m)->TakeDisrupted());
  missile->BreakLock();
  // TakeDisrupted clears the mark as it reads it, so one BreakLock is seen by exactly one call.
  EXPECT_TRUE(Of(m)->TakeDisrupted()) << "the seeker takes the broken lock";
  EXPECT_FALSE(Of(m)->TakeDisrupted()) << "once";
  EXPECT_EQ(missile->GetTarget(), target) << "the target stays known to the sensors";
}

TEST_F(Munitions, TheVisualOrientationTurnsAtTheFlightTurnRateOrAQuarterTurnPerSecondWithout) {
  // The location turns a quarter turn about Y at once; the visual follows
  // by sqrt(angle) x rate x dt.
  const struct {
    const char* item;
    float rate;  // radians per second
  } cases[] = {{"Seeker", kPi}, {"Dumb", kPi / 2.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    const GameObjectHandle m = Launched(c.item);
    // The body and the visual orientation start level at the origin, so the angle to the turned
    // location is exactly a quarter turn.
    Of(m)->OwnBody()->transform = oMatrix44::Identity();
    oMatrix44 turned = oMatrix44::Identity();
    turned.rows[0] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
    turned.rows[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
    turned.translation = oVector4(5.0f, 0.0f, 0.0f, 1.0f);
    // The location no longer takes over the body's transform, so the turned one set here is still
    // there when the update reads it.
    PlaceOf(m)->follows = false;
    PlaceOf(m)->transform = turned;
    Step(0.1f);
    const oMatrix44& visual = Of(m)->GetVisualOrientation();
    // The square root of pi / 2 is about 1.253. At pi radians per second over 0.1 s that makes a
    // turn of about 0.394 for the Seeker and half of it, 0.197, for Dumb.
    const float expected = std::sqrt(kPi / 2.0f) * c.rate * 0.1f;
    EXPECT_NEAR(Angle(visual.rows[2], oVector4(0.0f, 0.0f, 1.0f, 0.0f)), expected, 1e-4f);
    // Only the rotation lags behind; the position is taken over at once.
    EXPECT_FLOAT_EQ(visual.translation.x(), 5.0f);
    EXPECT_NEAR(Dot3f(visual.rows[0], visual.rows[2]), 0.0f, 1e-5f);
    EXPECT_NEAR(visual.rows[1].Lane(1), 1.0f, 1e-5f) << "turned about Y alone";
    // The remaining angle is never overshot.
    for (int i = 0; i < 40; ++i) Step(0.1f);
    // Once the angle is below the square of rate x dt, about 0.099 for the Seeker, a full step
    // would be larger than what is left. It has to be cut to the remainder, or the visual would
    // swing about the goal.
    EXPECT_NEAR(Angle(Of(m)->GetVisualOrientation().rows[2], turned.rows[2]), 0.0f, 1e-3f);
  }
}

TEST_F(Munitions, AFrameShiftCarriesTheVisualOrientation) {
  const GameObjectHandle m = Launched("Seeker");
  const oMatrix44 shift = At(100.0f, 0.0f, 0.0f);
  // No update runs between the shift and the check, so the new position can only come from the
  // shift itself.
  shiftHub_.Run(&shift);
  EXPECT_FLOAT_EQ(Of(m)->GetVisualOrientation().translation.x(), 100.0f);
}

TEST_F(Munitions, AccumulatedDamageIsFlushedEveryFifthOfASecondOnceAnAmountReachesAThousandth) {
  const GameObjectHandle m = Launched("Seeker");
  MunitionComponent* munition = Of(m);
  const oVector4 at = oVector4::Zero();
  // Continuous damage is gathered here first and leaves the hit points alone until a flush.
  munition->ApplyContinuousDamage(at, at, at, Dose(0.0004f), DamageAmounts());
  Step(0.25f);  // a flush: below a thousandth, kept
  EXPECT_FLOAT_EQ(munition->HitPoints(), 10.0f);
  EXPECT_FLOAT_EQ(munition->AccumulatedDamage().amounts[0], 0.0004f);
  munition->ApplyContinuousDamage(at, at, at, Dose(0.0006f), DamageAmounts());
  Step(0.1f);  // 0.15 s since the last flush
  EXPECT_FLOAT_EQ(munition->HitPoints(), 10.0f);
  // Completes the next fifth of a second. The two doses add up to 0.0004 + 0.0006 = 0.001, which
  // reaches the limit, so they come off together, leave 9.999 and empty the accumulator.
  Step(0.1f);
  EXPECT_NEAR(munition->HitPoints(), 10.0f - 0.001f, 1e-6f);
  EXPECT_FLOAT_EQ(munition->AccumulatedDamage().amounts[0], 0.0f);
}

TEST_F(Munitions, TheAuthorityHandsTheBodyToTheLocationAndACopysBodyFollowsTheLocation) {
  const GameObjectHandle own = Launched("Seeker");
  Of(own)->OwnBody()->linearVelocity = oVector4(0.0f, 0.0f, 30.0f, 0.0f);
  // Going live has placed the munition already, so the list is emptied and its first entry becomes
  // the one of the next update.
  PlaceOf(own)->placed.clear();
  Step(0.05f);
  ASSERT_FALSE(PlaceOf(own)->placed.empty());
  EXPECT_FLOAT_EQ(PlaceOf(own)->placed[0].velocity.Lane(2), 30.0f);
  // An update hands over the real frame time together with smoothing, in contrast to an end event,
  // which places with a frame time of -1.
  EXPECT_FLOAT_EQ(PlaceOf(own)->placed[0].frameTime, 0.05f);
  EXPECT_EQ(PlaceOf(own)->placed[0].smoothing, 1);

  const GameObjectHandle copy = Launched("Seeker", true);
  // The direction is reversed for a copy: the location keeps the values set here, and the update
  // has to bring them to the body.
  PlaceOf(copy)->follows = false;
  PlaceOf(copy)->transform = At(7.0f, 8.0f, 9.0f);
  PlaceOf(copy)->velocity = oVector4(1.0f, 2.0f, 3.0f, 0.0f);
  Step(0.05f);
  EXPECT_FLOAT_EQ(Of(copy)->OwnBody()->transform.translation.Lane(1), 8.0f);
  EXPECT_FLOAT_EQ(Of(copy)->OwnBody()->linearVelocity.Lane(2), 3.0f);
  // The blast body is moved along with the munition's own body on a copy too.
  EXPECT_FLOAT_EQ(Of(copy)->BlastBody()->transform.translation.x(), 7.0f);
}

TEST_F(Munitions, AContactExplodesAnArmedContactFusedMunitionAndOtherwiseSelfDestructsIt) {
  // Only arming and the contact flag together lead to Explode. If either is missing, the contact
  // still ends the munition, but by self-destruction and without a blast request.
  const struct {
    const char* what;
    const char* item;
    bool armed;
    const char* state;
  } cases[] = {
      {"armed and contact fused", "Rocket", true, "Explode"},
      {"contact fused before arming", "Rocket", false, "SelfDestruct"},
      {"armed without the contact flag", "Seeker", true, "SelfDestruct"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const GameObjectHandle m = Launched(c.item);
    MunitionComponent* munition = Of(m);
    munition->Fuse().armed = c.armed;
    munition->OwnBody()->linearVelocity = oVector4(0.0f, 40.0f, 0.0f, 0.0f);
    MachinesOf(m)->requested.clear();
    oPhysics::SphereShape rock(1.0f);
    rock.material = 77;
    // Value-initialised, so the fields that are not set below are zero or null instead of leftover
    // memory.
    oPhysics::Contact contact{};
    contact.bodyA = munition->OwnBody();
    contact.shapeB = &rock;
    contact.pointA = oVector4(0.0f, 0.0f, 3.0f, 1.0f);
    uint8_t ignore = 0;
    // The callback only notes the contact. The state is requested by the next update, and the
    // empty list after this call checks exactly that.
    EXPECT_FALSE(munition->OnContact(nullptr, &contact, 1, &ignore));
    EXPECT_TRUE(MachinesOf(m)->requested.empty()) << "handled in the update";
    Step(0.016f);
    EXPECT_EQ(MachinesOf(m)->requested, std::vector<std::string>{c.state});
    // Only the contact that explodes the munition sets impacted; the two self-destructing cases
    // leave it clear.
    EXPECT_EQ(munition->Fuse().impacted, std::string(c.state) == "Explode");
  }
}

TEST_F(Munitions, OnlyTheFirstEndEventChangesAnything) {
  const GameObjectHandle m = Launched("Seeker");
  MachinesOf(m)->requested.clear();
  // The first event decides both the state and the place. The two later ones use another position,
  // so a late placement would show as x = 4 instead of 1.
  Of(m)->Explode(At(1.0f, 2.0f, 3.0f), GameObjectHandle());
  Of(m)->SelfDestruct(At(4.0f, 5.0f, 6.0f), GameObjectHandle());
  Of(m)->Explode(At(4.0f, 5.0f, 6.0f), GameObjectHandle());
  EXPECT_EQ(MachinesOf(m)->requested, std::vector<std::string>{"Explode"});
  EXPECT_FLOAT_EQ(PlaceOf(m)->placed.back().transform.translation.x(), 1.0f);
  // An end event places with a frame time of -1 and not with a step's length.
  EXPECT_FLOAT_EQ(PlaceOf(m)->placed.back().frameTime, -1.0f);
}

TEST_F(Munitions, AnExplosionRelativeToAShipLandsOnTheShipAsThisMachineSeesIt) {
  // An offset of NaN in every lane is the sign for "no offset". Zero could not serve, since it is
  // a real place on the ship.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    oVector4 offset;
    float x;  // where it lands
  } cases[] = {
      {"on the ship", oVector4(1.0f, 0.0f, 0.0f, 0.0f), 101.0f},
      {"no offset: the transform's own position", oVector4(nan, nan, nan, nan), 3.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const GameObjectHandle ship = Ship(oVector4(100.0f, 0.0f, 0.0f, 1.0f));
    const GameObjectHandle m = Launched("Seeker");
    // Calls the receiving side directly. With an offset the place is the ship's position plus the
    // offset, 100 + 1 = 101; with NaN it is the transform's own 3, although a ship is given.
    Of(m)->EndEvent(true, At(3.0f, 0.0f, 0.0f), c.offset, ship);
    EXPECT_FLOAT_EQ(PlaceOf(m)->transform.translation.x(), c.x);
  }
  // The sender's offset is taken from the ship's position there.
  const GameObjectHandle ship = Ship(oVector4(100.0f, 0.0f, 0.0f, 1.0f));
  const GameObjectHandle m = Launched("Seeker");
  // The full round on one machine: 104 less the ship's 100 is an offset of 4, and adding it to the
  // same ship gives 104 again.
  Of(m)->Explode(At(104.0f, 0.0f, 0.0f), ship);
  EXPECT_FLOAT_EQ(PlaceOf(m)->transform.translation.x(), 104.0f);
}

TEST_F(Munitions, DamageTakesHitPointsOnTheAuthorityAndALethalDoseSelfDestructs) {
  // Ending needs no negative value: 10 from 10 leaves 0 and already self-destructs. Hit points are
  // not held at 0 either, as Glass shows with -0.01.
  const struct {
    const char* what;
    const char* item;
    bool remote;
    float dose;
    float hitPoints;
    bool ends;
  } cases[] = {
      {"a light dose", "Seeker", false, 4.0f, 6.0f, false},
      {"a lethal dose", "Seeker", false, 10.0f, 0.0f, true},
      {"no hit points: any dose", "Glass", false, 0.01f, -0.01f, true},
      {"a copy sends it on", "Seeker", true, 10.0f, 10.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const GameObjectHandle m = Launched(c.item, c.remote);
    MachinesOf(m)->requested.clear();
    const oVector4 at = oVector4::Zero();
    Of(m)->ApplyDamage(at, at, at, Dose(c.dose), DamageAmounts(), oStringA("Cannon"), 0);
    // A copy leaves its own hit points as they are and requests no state, since the authority
    // decides both.
    EXPECT_NEAR(Of(m)->HitPoints(), c.hitPoints, 1e-6f);
    EXPECT_EQ(MachinesOf(m)->requested, c.ends ? std::vector<std::string>{"SelfDestruct"} : std::vector<std::string>{});
  }
}

TEST_F(Munitions, TheBlastDamagesEachReceiverOnceAndNeverAMunitionOfTheSameLauncher) {
  const GameObjectHandle launcher = Ship();
  const GameObjectHandle pilot = Ship();
  const GameObjectHandle stranger = Ship();
  const GameObjectHandle m = Fired("Seeker", launcher, pilot);
  // Same launcher as the exploding munition, so it must be spared; the next one comes from another
  // ship and must not be.
  const GameObjectHandle sibling = Fired("Seeker", launcher, pilot);
  const GameObjectHandle foreign = Fired("Seeker", stranger, GameObjectHandle());
  ShipOf(pilot)->log.clear();

  // One receiver with two bodies in the blast.
  BlastReceiver receiver;
  receiver.world = world_.get();
  oPhysics::BodyKind1 parts[2] = {oPhysics::BodyKind1(At(5.0f, 0.0f, 0.0f)), oPhysics::BodyKind1(At(0.0f, 5.0f, 0.0f))};
  std::vector<oPhysics::Body*> inWorld;
  for (oPhysics::BodyKind1& part : parts) {
    auto* sphere = new oPhysics::SphereShape(1.0f);
    part.SetShape(sphere, oMatrix44::Identity());
    // The body holds its own reference to the shape after SetShape, so the one that came from new
    // is given up here.
    sphere->Release();
    PhysicsBodies::SetOwner(&part, &receiver);
    inWorld.push_back(&part);
  }
  inWorld.push_back(Of(sibling)->OwnBody());
  inWorld.push_back(Of(foreign)->OwnBody());
  world_->AddBodies(inWorld.data(), static_cast<uint32_t>(inWorld.size()));
  // This world is not advanced, so the overlaps that a physics step would find are entered by
  // hand.
  for (oPhysics::Body* body : inWorld) oPhysics::UpdateSensorOverlap(Of(m)->BlastBody(), body, true);
  MachinesOf(foreign)->requested.clear();
  const GameObjectHandle hardpoint = Live("Hardpoint", {MunitionHardpoint::kClassName});
  Of(m)->SetHardpoint(hardpoint);

  Of(m)->Blast();
  // Both bodies lead to the same owner, and the blast counts owners: one dose, not two.
  ASSERT_EQ(receiver.doses.size(), 1u);
  EXPECT_EQ(receiver.readersAtDose, std::vector<int32_t>{0}) << "the dose is dealt with the world let go";
  EXPECT_FLOAT_EQ(receiver.doses[0].amounts[0], 100.0f);
  // The launcher comes first and the pilot second, so whoever is struck can tell both from the
  // dose.
  ASSERT_EQ(receiver.doses[0].sources.Count(), 2u);
  EXPECT_EQ(receiver.doses[0].sources[0], launcher);
  EXPECT_EQ(receiver.doses[0].sources[1], pilot);
  // The last of the five further values, written at kDamageEffects + 16. If it arrives, the whole
  // row was read.
  EXPECT_FLOAT_EQ(receiver.lastEffects.values[4], 5.0f);
  EXPECT_EQ(receiver.lastItem, "Seeker");
  EXPECT_FLOAT_EQ(Of(sibling)->HitPoints(), 10.0f) << "never a sibling";
  EXPECT_LE(Of(foreign)->HitPoints(), 0.0f);
  // 100 against 10 hit points is lethal, so the struck munition goes down the same path as with
  // any other damage.
  EXPECT_EQ(MachinesOf(foreign)->requested, std::vector<std::string>{"SelfDestruct"});
  // A single line, although the blast struck two objects: the hit is counted once for the whole
  // blast.
  EXPECT_EQ(ShipOf(pilot)->log, std::vector<std::string>{"hit Seeker"});
  // The hardpoint hears of each struck object (the receiver has none).
  auto* reports = static_cast<MunitionHardpoint*>(hardpoint.GetInterfacePlain<IHardpoint>());
  ASSERT_EQ(reports->struck.size(), 2u);
  EXPECT_EQ(std::count(reports->struck.begin(), reports->struck.end(), foreign), 1);
  // Exploded: later end events change nothing.
  EXPECT_TRUE(Of(m)->Exploded());
  MachinesOf(m)->requested.clear();
  Of(m)->SelfDestruct(At(0.0f, 0.0f, 0.0f), GameObjectHandle());
  EXPECT_TRUE(MachinesOf(m)->requested.empty());
  // The bodies are locals of this test, so they have to leave the world before they are destroyed
  // at its end.
  world_->RemoveBodies(inWorld.data(), static_cast<uint32_t>(inWorld.size()));
}

// The blast sphere follows the munition onto a body at rest (a ship's body
// asleep): the world's next step lists that body in the sphere's overlaps,
// so the blast reaches it. A sphere moved without being marked moved is
// never tested against a body that neither moves nor is awake.
// Munitions in a world that steps: its collision phase runs on the job
// system's queues.
class SteppedMunitions : public Munitions {
 protected:
  static void SetUpTestSuite() {
    // Jobs are started before the world because its collision phase runs on their queues, and the
    // tear-down goes in the reverse order. Both are shared by the tests of the suite.
    ASSERT_TRUE(JobSystem::Acquire(2));
    ASSERT_TRUE(oPhysics::World::Initialise());
  }
  static void TearDownTestSuite() {
    oPhysics::World::Shutdown();
    JobSystem::Release();
  }
};

TEST_F(SteppedMunitions, TheBlastSphereFollowsTheMunitionOntoABodyAtRestAndTheBlastReachesIt) {
  const GameObjectHandle launcher = Ship();
  const GameObjectHandle pilot = Ship();
  const GameObjectHandle m = Fired("Seeker", launcher, pilot);
  BlastReceiver receiver;
  const oVector4 size(16.0f, 16.0f, 16.0f, 0.0f);
  oPhysics::MassProperties mass;
  // A real mass makes the hull a body that can move and sleep, as a ship's does, and not a fixed
  // one.
  oPhysics::MassProperties::FromBox(&mass, 60000.0f, oMatrix44::Identity(), size);
  oPhysics::RigidBody hull(At(0.0f, 0.0f, 300.0f), mass);
  auto* box = new oPhysics::BoxShape(size);
  hull.SetShape(box, oMatrix44::Identity());
  box->Release();
  PhysicsBodies::SetOwner(&hull, &receiver);
  // What the munition leaves from: the sphere's first step pairs it with
  // that, as with its launcher.
  oPhysics::BodyKind1 pad(At(0.0f, 0.0f, 0.0f));
  auto* plate = new oPhysics::BoxShape(oVector4(4.0f, 4.0f, 1.0f, 0.0f));
  pad.SetShape(plate, oMatrix44::Identity());
  plate->Release();
  oPhysics::Body* bodies[] = {&hull, &pad};
  // The overlaps hold base pointers, so the hull is compared as one.
  oPhysics::Body* body = &hull;
  world_->AddBodies(bodies, 2);
  // Done after the hull is in the world. From here on only the movement of the sphere can bring
  // the two together.
  hull.SetAwake(false);
  const float dt = 1.0f / 60.0f;
  const auto listed = [&] {
    bool found = false;
    for (const oPhysics::SensorOverlap& o : Of(m)->BlastBody()->overlaps) found = found || o.partner == body;
    return found;
  };
  // The world settles with the munition far away.
  world_->Advance(dt, dt, 1);
  EXPECT_FALSE(listed());
  // The munition flies to 10 m short of the hull's face (its 20 m blast
  // radius reaches 10 m into the hull).
  PlaceOf(m)->follows = false;
  // The hull is 16 m deep and centred on 300, so its face is at 292 and a 20 m sphere at 282
  // reaches 10 m into it. Step moves the sphere to the location and Advance then looks for
  // overlaps; in the other order the world would still test the previous place.
  for (float z : {100.0f, 200.0f, 282.0f}) {
    PlaceOf(m)->transform = At(0.0f, 0.0f, z);
    Step(dt);
    world_->Advance(dt, dt, 1);
  }
  // Separates the two possible failures: the sphere not being moved, and the sphere being moved
  // but not tested against the hull.
  EXPECT_FLOAT_EQ(Of(m)->BlastBody()->transform.translation.Lane(2), 282.0f);
  EXPECT_TRUE(listed()) << "the resting hull is in the blast sphere's overlaps";
  Of(m)->Blast();
  EXPECT_EQ(receiver.doses.size(), 1u);
  if (!receiver.doses.empty()) {
    EXPECT_FLOAT_EQ(receiver.doses[0].amounts[0], 100.0f);
  }
  world_->RemoveBodies(bodies, 2);
}

// The blast goes off where the end event put the munition, not where the
// last physics step found the sphere a step's flight back: the hull it
// reaches only at the burst place takes the dose, and the marker it left
// behind in that step takes none.
TEST_F(SteppedMunitions, TheBlastReachesWhatLiesAroundTheBurstPlaceNotTheLastStepsPlace) {
  const GameObjectHandle launcher = Ship();
  const GameObjectHandle pilot = Ship();
  const GameObjectHandle m = Fired("Seeker", launcher, pilot);
  // Separate receivers, so that the doses of the hull and of the marker can be told apart.
  BlastReceiver hullReceiver;
  BlastReceiver markerReceiver;
  const oVector4 size(16.0f, 16.0f, 16.0f, 0.0f);
  oPhysics::MassProperties mass;
  oPhysics::MassProperties::FromBox(&mass, 60000.0f, oMatrix44::Identity(), size);
  // The hull (16 m across) has its face at z = 292; the marker lies 18 m
  // behind the last step's place.
  oPhysics::RigidBody hull(At(0.0f, 0.0f, 300.0f), mass);
  auto* box = new oPhysics::BoxShape(size);
  hull.SetShape(box, oMatrix44::Identity());
  box->Release();
  PhysicsBodies::SetOwner(&hull, &hullReceiver);
  oPhysics::BodyKind1 marker(At(0.0f, 0.0f, 232.0f));
  auto* ball = new oPhysics::SphereShape(1.0f);
  marker.SetShape(ball, oMatrix44::Identity());
  ball->Release();
  PhysicsBodies::SetOwner(&marker, &markerReceiver);
  oPhysics::Body* bodies[] = {&hull, &marker};
  world_->AddBodies(bodies, 2);
  const float dt = 1.0f / 60.0f;
  const auto listed = [&](const oPhysics::Body* body) {
    bool found = false;
    for (const oPhysics::SensorOverlap& o : Of(m)->BlastBody()->overlaps) found = found || o.partner == body;
    return found;
  };
  world_->Advance(dt, dt, 1);
  // The last step finds the sphere (20 m) at z = 250: 42 m short of the
  // hull's face, over the marker.
  PlaceOf(m)->follows = false;
  // From 250 the 20 m sphere reaches from 230 to 270. That covers the marker at 232 and stops
  // short of the hull's face at 292.
  for (float z : {150.0f, 250.0f}) {
    PlaceOf(m)->transform = At(0.0f, 0.0f, z);
    Step(dt);
    world_->Advance(dt, dt, 1);
  }
  // Fatal on purpose: the test means something only if the overlap list still holds the marker and
  // lacks the hull when the munition bursts.
  ASSERT_FALSE(listed(&hull));
  ASSERT_TRUE(listed(&marker));
  // The munition bursts at z = 280, 12 m from the hull's face.
  PlaceOf(m)->follows = true;
  MachinesOf(m)->requested.clear();
  // The world is not advanced between this and Blast, so the list stays that of z = 250. Blast has
  // to look again around 280, where the hull's face is 12 m away and inside the radius.
  Of(m)->Explode(At(0.0f, 0.0f, 280.0f), GameObjectHandle());
  ASSERT_EQ(MachinesOf(m)->requested, std::vector<std::string>{"Explode"});
  ShipOf(pilot)->log.clear();
  Of(m)->Blast();
  EXPECT_FLOAT_EQ(Of(m)->BlastBody()->transform.translation.Lane(2), 280.0f);
  ASSERT_EQ(hullReceiver.doses.size(), 1u) << "the hull beside the burst place takes the dose";
  EXPECT_FLOAT_EQ(hullReceiver.doses[0].amounts[0], 100.0f);
  EXPECT_TRUE(markerReceiver.doses.empty()) << "the marker 48 m behind the burst place is spared";
  // The hit on the hull is reported to the pilot once, and the spared marker adds nothing.
  EXPECT_EQ(ShipOf(pilot)->log, std::vector<std::string>{"hit Seeker"});
  world_->RemoveBodies(bodies, 2);
}

// A munition whose object has no location is where its own body flies:
// its blast body follows the body (else it would stay at the world's
// origin and blast whatever lies there), and so does its velocity.
TEST_F(Munitions, WithoutALocationTheBlastGoesWhereTheMunitionsBodyIs) {
  ObjectPrototype placeless("TestPlacelessMunition");
  // The prototype has a rig, a state machine and the munition but no location component, so the
  // body is the only thing that says where the munition is.
  ASSERT_TRUE(placeless.AddComponent(MunitionRig::kClassName, "", 1));
  ASSERT_TRUE(placeless.AddComponent(MunitionMachines::kClassName, "", 1));
  ASSERT_TRUE(placeless.AddComponent(MunitionComponent::kClassName, kInstanceWords, sizeof kInstanceWords));
  GameObjectHandle m = factory_->CreateFromPrototype(placeless, true, GameObjectHandle());
  munitions_.push_back(m);
  m.GetInterfacePlain<IMunitionLaunch>()->SetAmmunition(database_->FindItem("Seeker"));
  GoLive(m);
  // Checks the condition the test rests on; with a location the blast body would follow that
  // instead.
  ASSERT_EQ(m.GetInterfacePlain<ILocation>(), nullptr);
  oPhysics::RigidBody* body = Of(m)->OwnBody();
  ASSERT_NE(body, nullptr);
  body->transform.translation = oVector4(0.0f, 0.0f, 500.0f, 1.0f);
  // The transform was written directly, so the body is told that it has changed.
  body->NotifyChanged();
  Step(0.016f);
  ASSERT_NE(Of(m)->BlastBody(), nullptr);
  // A blast body left at the origin would read 0 here.
  EXPECT_FLOAT_EQ(Of(m)->BlastBody()->transform.translation.Lane(2), 500.0f);
}

TEST_F(Munitions, OffTheAuthorityTheBlastDealsNothing) {
  const GameObjectHandle copy = Launched("Seeker", true);
  BlastReceiver receiver;
  oPhysics::BodyKind1 part(At(5.0f, 0.0f, 0.0f));
  auto* sphere = new oPhysics::SphereShape(1.0f);
  part.SetShape(sphere, oMatrix44::Identity());
  sphere->Release();
  PhysicsBodies::SetOwner(&part, &receiver);
  oPhysics::Body* body = &part;
  world_->AddBodies(&body, 1);
  // The receiver is put into the overlaps, so that the missing dose is due to the copy having no
  // authority and not to an empty list.
  oPhysics::UpdateSensorOverlap(Of(copy)->BlastBody(), body, true);
  Of(copy)->Blast();
  EXPECT_TRUE(receiver.doses.empty());
  // The blast does not mark the copy as exploded either, unlike on the authority.
  EXPECT_FALSE(Of(copy)->Exploded());
  world_->RemoveBodies(&body, 1);
}

TEST_F(Munitions, TheSignatureProviderAndHullAnswerFromTheItem) {
  const GameObjectHandle m = Launched("Seeker");
  MunitionComponent* munition = Of(m);
  const oVector4 at = oVector4::Zero();
  munition->ApplyDamage(at, at, at, Dose(2.5f), DamageAmounts(), oStringA(), 0);
  // 2.5 of 10 hit points are lost, so 7.5 / 10 = 0.75 remains. Both answers are measured against
  // the hit points of the item.
  EXPECT_FLOAT_EQ(munition->GetIntegrity(), 0.75f);
  EXPECT_FLOAT_EQ(munition->GetDamageTaken(), 2.5f);
}

TEST_F(Munitions, TheMunitionReplicatesItsStateAndRegistersThreeMethods) {
  const GameObjectHandle m = Launched("Seeker");
  const MessageDispatcher* dispatcher = Of(m)->GetNetObjectService();
  ASSERT_NE(dispatcher, nullptr);
  std::vector<std::string> kinds;
  for (const MessageDispatcher::Variable& v : dispatcher->Variables()) kinds.push_back(v.kind.Text());
  // The comparison covers order as well as content, so a variable that is added, dropped or moved
  // fails here. Both ends of a connection have to agree on this list.
  const std::vector<std::string> expected = {"ItemHandle",
                                             "GameObjectHandle",
                                             "GameObjectHandle",
                                             "GameObjectHandle",
                                             "float",
                                             "oVector3Data",
                                             "float",
                                             "oVector3Data",
                                             "float",
                                             "oVector3Data",
                                             "oVector3Data",
                                             "float",
                                             "float",
                                             "float",
                                             "bool",
                                             "fTransform"};
  EXPECT_EQ(kinds, expected);
  EXPECT_EQ(dispatcher->MethodCount(), 3u);
}

// The end transform's wire form.
TEST(MunitionEndTransformWire, ARotationVectorAndATranslationComeBackAsTheTransform) {
  oMatrix44 quarter = oMatrix44::Identity();  // a quarter turn about Z
  quarter.rows[0] = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  quarter.rows[1] = oVector4(-1.0f, 0.0f, 0.0f, 0.0f);
  // The identity is the edge case of a rotation vector: its length is 0, so there is no axis to
  // divide out, and the reader has to give back the identity and not NaN.
  const struct {
    const char* what;
    oMatrix44 rotation;
  } cases[] = {{"angle 0: the identity", oMatrix44::Identity()}, {"a quarter turn", quarter}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    oMatrix44 sent = c.rotation;
    sent.translation = oVector4(1.0f, -2.0f, 3.5f, 1.0f);
    uint32_t words[8] = {};
    oBitStream out(words, 256);
    WriteFTransform(out, sent);
    // Six floats of 32 bits: three for the rotation vector and three for the translation.
    EXPECT_EQ(out.Position(), 192u);
    oBitStream in(words, 192);
    oMatrix44 got = oMatrix44::Identity();
    // Filled with values that no rotation has, so a lane the reader leaves out is noticed. The 7
    // marks the w lanes, which have to stay untouched.
    for (int r = 0; r < 3; ++r) got.rows[r] = oVector4(9.0f, 9.0f, 9.0f, 7.0f);
    ASSERT_TRUE(ReadFTransform(in, &got));
    for (int r = 0; r < 3; ++r) {
      // A small tolerance, because the rotation goes through an axis and angle and back. The
      // translation is sent as it is and compared more strictly.
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(got.rows[r].Lane(k), sent.rows[r].Lane(k), 1e-6f) << r << k;
      EXPECT_FLOAT_EQ(got.rows[r].Lane(3), 7.0f) << "the w lanes stay";
    }
    EXPECT_FLOAT_EQ(got.translation.Lane(1), -2.0f);
  }
}

TEST(MunitionEndTransformWire, NumbersThatAreNotFiniteAreRefused) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int lane = 0; lane < 6; ++lane) {
    SCOPED_TRACE(lane);
    uint32_t words[8] = {};
    oBitStream out(words, 256);
    // One bad number at a time, infinity in the even places and NaN in the odd ones, with 0.5
    // elsewhere. Each of the six places must therefore be checked by itself.
    for (int i = 0; i < 6; ++i) out.WriteFloat(i == lane ? (lane % 2 == 0 ? inf : nan) : 0.5f);
    oBitStream in(words, 192);
    oMatrix44 kept = oMatrix44::Identity();
    EXPECT_FALSE(ReadFTransform(in, &kept));
    // A refused transform leaves the target as it was. Had even the good numbers been written, the
    // translation would read 0.5 for a bad number in another place.
    EXPECT_FLOAT_EQ(kept.rows[0].x(), 1.0f);
    EXPECT_FLOAT_EQ(kept.translation.x(), 0.0f);
  }
  // A float variable keeps its value.
  float member = 4.0f;
  ReplRef<ReplicatedVariable> variable = MakeFiniteFloatVariable(&member);
  uint32_t words[2] = {};
  oBitStream out(words, 64);
  out.WriteFloat(inf);
  oBitStream in(words, 32);
  // Null means that no pending value was made from the stream, so there is nothing that could
  // later be applied to the member.
  EXPECT_EQ(variable->ReadPending(in).Get(), nullptr);
  EXPECT_FLOAT_EQ(member, 4.0f);
}

}  // namespace
}  // namespace munition_component_test
