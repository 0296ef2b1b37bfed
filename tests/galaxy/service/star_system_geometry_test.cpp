// The manager's geometry over Sol as the real generator makes it at level 2
// (three stars under two pair centres): distant planets, render
// transforms, transforms between references and rebasing to the body whose
// influence holds a place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "galaxy/service/generator_data_components.h"
#include "galaxy/service/star_system_generator_component.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/service/system_overrides_component.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/frame_maths.h"
#include "galaxy_world.h"
#include "src/core/app/main_loop.h"

namespace galaxy_test {
namespace geometry {

namespace fm = frame_maths;

// Componentwise a - b, so the result points from b towards a. The planet test relies on that order
// to get the direction from a viewpoint to a body.
oVector3d Sub(const oVector3d& a, const oVector3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Distance(const oVector3d& a, const oVector3d& b) { return fm::Length(Sub(a, b)); }
// Reads one of the first three lanes for the column loops below. Any index other than 0 or 1 gives
// z, so w is never reached and has to be checked by itself.
float Lane(oVector4 v, int i) { return i == 0 ? v.x() : i == 1 ? v.y() : v.z(); }

// A rigid transform for row vectors: a yaw about the y axis in the upper rows and the origin in
// row 3. A point p becomes p x R + origin. With a yaw of a quarter turn, c is 0 and s is 1, so (1,
// 0, 0) turns to (0, 0, -1) before the origin is added. Lengths are kept, since the rows stay
// orthonormal.
oMatrix44d Frame(double yaw, const oVector3d& origin) {
  oMatrix44d m = oMatrix44d::Identity();
  const double c = std::cos(yaw);
  const double s = std::sin(yaw);
  m.rows[0][0] = c;
  m.rows[0][2] = -s;
  m.rows[2][0] = s;
  m.rows[2][2] = c;
  m.rows[3][0] = origin.x;
  m.rows[3][1] = origin.y;
  m.rows[3][2] = origin.z;
  return m;
}

// Builds one game object holding the star system manager and the components placed beside it, and
// waits until the object is active. Each test then asks MakeSol for the system at a level and
// compares the manager's answers with positions worked out from the bodies' own frames.
class StarSystemGeometryTest : public GalaxyWorld {
 protected:
  void SetUp() override {
    // The base has to be set up first, and the settings filled in before NewObject receives their
    // address. Fields not assigned here keep their value from settings_{}.
    GalaxyWorld::SetUp();
    settings_.frameTimeMin = 0.01f;
    settings_.frameTimeMax = 0.1f;
    settings_.radiusFactors[0] = 1.0f;
    settings_.radiusFactors[2] = 1.0f;
    StartSystems();
    // The clock goes into the registry before the object exists, so it can already be looked up
    // when the first pass runs on the components.
    global_.Register(InterfaceIdOf<ApplicationClock>(), &clock_);
    object_ = NewObject({FactionRegistryPart(),
                         {SystemOverridesComponent::kClassKey},
                         {GalaxySystem::kClassKey, Params("StandInGalaxy"), sizeof(GalaxySystemParams)},
                         {PeriodicTableComponent::kClassKey},
                         {CompoundTableComponent::kClassKey},
                         {ReactionTableComponent::kClassKey},
                         {StationQuantityComponent::kClassKey},
                         {StationNamesComponent::kClassKey},
                         {SystemMetaDataComponent::kClassKey},
                         {PlanetColoursComponent::kClassKey},
                         {AtmosphereColoursComponent::kClassKey},
                         {KeyOf(StarSystemGeneratorComponent::kClassName)},
                         {StarSystemManager::kClassKey, &settings_, sizeof(settings_)}});
    ASSERT_NE(object_, nullptr);
    // A new object is live but not ready. On a timeout the readiness text names what the
    // components are still waiting for.
    ASSERT_TRUE(RunUntil([&] { return object_->IsActive(); })) << object_->ReadinessText().Text();
    manager_ = Find<StarSystemManager>(object_);
    ASSERT_NE(manager_, nullptr);
  }
  void TearDown() override {
    // Fixture members are destroyed only after TearDown has returned. Without this reset the
    // reference would still hold the system while the base takes the world down.
    system_ref_ = StarSystemRef();
    GalaxyWorld::TearDown();
  }
  // Sol made ready at the level (frames of the manager; a hang guard only).
  StarSystem* MakeSol(uint32_t level) {
    // The seed argument is the address cut to its low 32 bits: 10477373803 becomes 1887439211. The
    // member keeps the reference, so the raw pointer returned below stays usable until the next
    // MakeSol call or TearDown.
    system_ref_ = manager_->GetStarSystem(kSol, level, static_cast<uint32_t>(kSol.Value()), 0);
    if (!system_ref_) return nullptr;
    for (int frame = 0; frame < 100000 && system_ref_->GetState() != StarSystem::kReady; ++frame) {
      // The clock and the manager are stepped by the same 1/60 s, about 0.0167, which lies between
      // the frameTimeMin of 0.01 and the frameTimeMax of 0.1 set in SetUp.
      clock_.BeginFrame(1.0f / 60.0f);
      manager_->Update(1.0f / 60.0f);
    }
    // The loop also ends when the frame cap is reached, so the state is read again. Callers get
    // null in that case and must check it before using the system.
    return system_ref_->GetState() == StarSystem::kReady ? system_ref_.Get() : nullptr;
  }
  std::vector<const SystemBody*> BodiesOfKind(const StarSystem& system, uint32_t kind) const {
    std::vector<const SystemBody*> found;
    for (const StarSystem::TableEntry& entry : system.BodyTable()) {
      if (entry.body->Kind() == kind) found.push_back(entry.body);
    }
    return found;
  }
  // Where a reference's frame origin is in system space.
  oVector3d Place(const StarSystem& system, const BodyReference& reference) const {
    // A missing body is reported without stopping the test, because a function returning a value
    // cannot use ASSERT. The NaN place returned then makes every "distance less than" check on it
    // fail as well, so the error cannot pass as a match.
    SystemBodyRef body = system.FindBody(BodyAddress(reference.address));
    EXPECT_TRUE(body);
    return body ? fm::Origin(fm::Multiply(reference.frame, body->GetFrame())) : oVector3d{NAN, NAN, NAN};
  }

  // NewObject is given the address and size of this struct. As a member it stays valid for the
  // whole test, which a local of SetUp would not.
  StarSystemManagerSettings settings_{};
  ApplicationClock clock_;
  GameObject* object_ = nullptr;
  StarSystemManager* manager_ = nullptr;
  StarSystemRef system_ref_;
};

// Sol of the stand-in galaxy is authored: the Sun (body 0) holds the planets;
// the Earth (3) holds the Moon (4), Mars (5) holds Phobos (6), Jupiter (10)
// holds Io (11) and Europa (12); the station takes its id after every other
// body (19). The tests name the bodies by id and check that layout first.
constexpr uint32_t kRoot = 0, kEarth = 3, kMoon = 4, kMars = 5, kPhobos = 6, kJupiter = 10, kIo = 11, kEuropa = 12;

// Does not check that the body exists. Tests pass ids such as 77, 98 and 99 on purpose to get
// references that cannot be resolved.
BodyReference Ref(uint32_t body, const oMatrix44d& frame) {
  return BodyReference(BodyAddress::Make(kSol, body), frame);
}

// Guards the ids that the other tests use by name. If the authored data changes its numbering,
// this test tells which body moved, while the others would only show wrong distances.
TEST_F(StarSystemGeometryTest, SolIsTheAuthoredHierarchyOfTheRealGenerator) {
  StarSystem* sol = MakeSol(2);
  ASSERT_NE(sol, nullptr);
  const struct {
    uint32_t body, kind;
    // The parent's body id, or -1 for a body without one. It is signed for that reason, and the id
    // read from the body is cast to int to match.
    int parent;
  } layout[] = {{kRoot, kBodyStar, -1},
                {kEarth, kBodyPlanet, kRoot},
                {kMoon, kBodyPlanet, kEarth},
                {kMars, kBodyPlanet, kRoot},
                {kPhobos, kBodyPlanet, kMars},
                {7, kBodyBelt, kRoot},
                {8, kBodyCluster, 7},
                {9, kBodyCluster, 7},
                {19, kBodyStation, 7},
                {kJupiter, kBodyPlanet, kRoot},
                {kIo, kBodyPlanet, kJupiter},
                {kEuropa, kBodyPlanet, kJupiter},
                {15, kBodyRing, 14}};
  for (const auto& c : layout) {
    SystemBodyRef body = sol->FindBody(BodyAddress::Make(kSol, c.body));
    ASSERT_TRUE(body) << c.body;
    EXPECT_EQ(body->Kind(), c.kind) << c.body;
    EXPECT_EQ(body->Parent() != nullptr ? static_cast<int>(body->Parent()->BodyId()) : -1, c.parent) << c.body;
  }
}

TEST_F(StarSystemGeometryTest, RenderTransformComposesTheReferenceWithItsBody) {
  StarSystem* sol = MakeSol(2);
  ASSERT_NE(sol, nullptr);
  // All three offsets and the yaw are nonzero, so a swapped axis, a lost rotation or a wrong order
  // of multiplication changes the expected numbers.
  const oMatrix44d local = Frame(0.7, {1.0e9, -2.0e8, 3.0e8});
  const struct {
    const char* what;
    uint64_t address;
    bool bodyFound;
  } cases[] = {
      {"nested moon", BodyAddress::Make(kSol, kMoon).Value(), true},
      {"primary", BodyAddress::Make(kSol, kRoot).Value(), true},
      {"body id not in the system", BodyAddress::Make(kSol, 77).Value(), false},
      {"system not loaded", BodyAddress::Make(SystemAddress(kSol.Value() | (uint64_t{5} << 35)), 1).Value(), false}};
  // The unloaded system's address sets bits 35 and 37 on top of Sol's. Sol's value is below 2^35
  // (34359738368), so those bits are clear in it and the result is certain to differ from Sol.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BodyReference reference(BodyAddress(c.address), local);
    const RenderTransform out = manager_->GetRenderTransform(reference);
    // The expected place and rotation, written out by rows: the local frame
    // is applied first (p x R_local + t_local), then the body's.
    oMatrix44d body = oMatrix44d::Identity();
    // When the body cannot be found the identity stays in place, so the expected result is the
    // local frame itself, with its position at (1e9, -2e8, 3e8).
    if (c.bodyFound) body = sol->FindBody(BodyAddress(c.address))->GetFrame();
    for (int col = 0; col < 3; ++col) {
      double position = body.rows[3][col];
      for (int k = 0; k < 3; ++k) position += local.rows[3][k] * body.rows[k][col];
      // The tolerance grows with the distance: a coordinate of 1e9 may be off by 1001, one near
      // zero by 1. The rotation entries below are at most 1 in size and get a fixed limit.
      EXPECT_NEAR(out.position[col], position, std::fabs(position) * 1e-6 + 1.0) << col;
      for (int row = 0; row < 3; ++row) {
        double r = 0.0;
        for (int k = 0; k < 3; ++k) r += local.rows[row][k] * body.rows[k][col];
        EXPECT_NEAR(out.rows[row][col], r, 1e-6) << row << "," << col;
      }
    }
  }
}

// Places relative to bodies seen from the location's origin: the origin
// itself is the scene's identity, a body's place comes out as the transform
// between it and the origin, and after a shift to another origin the same
// place comes out from there; a body that cannot be found or a frame that
// is not finite gives nothing.
TEST_F(StarSystemGeometryTest, SceneTransformOfPlaceIsThePlaceSeenFromTheOrigin) {
  StarSystem* sol = MakeSol(2);
  ASSERT_NE(sol, nullptr);
  const BodyReference earthOrigin = Ref(kEarth, Frame(0.4, {2e7, 0, 1e7}));
  oMatrix44d shift = oMatrix44d::Identity();
  // The reference must be set before the first SceneTransformOfPlace, since places are measured
  // from it. The shift written by this call is not checked; the test reads it after the second
  // call.
  manager_->SetReference(earthOrigin, &shift);
  const BodyReference nearMoon = Ref(kMoon, Frame(-1.2, {3e6, 1e5, -2e6}));

  const double nan = std::nan("");
  const struct {
    const char* what;
    BodyReference place;
    bool found;
  } cases[] = {
      {"the origin", earthOrigin, true},
      {"100 m ahead of the origin", Ref(kEarth, fm::Multiply(fm::Translation({0, 0, 100}), earthOrigin.frame)), true},
      {"a place by the moon", nearMoon, true},
      {"a place on another branch", Ref(kPhobos, Frame(0.3, {1e6, 0, 0})), true},
      {"body id not in the system", Ref(77, Frame(0.0, {0, 0, 0})), false},
      {"system not loaded",
       BodyReference(BodyAddress::Make(SystemAddress(kSol.Value() | (uint64_t{5} << 35)), 1), Frame(0.0, {0, 0, 0})),
       false},
      {"frame not finite", Ref(kMoon, Frame(0.0, {nan, 0, 0})), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    oMatrix44 out = oMatrix44::Identity();
    // A marker that no case is expected to produce. When the call returns false, finding -7 still
    // there shows that the output was not written.
    out.translation = oVector4(-7.0f, -7.0f, -7.0f, 1.0f);
    ASSERT_EQ(SceneTransformOfPlace(*manager_, c.place, &out), c.found);
    if (!c.found) {
      EXPECT_EQ(out.translation.x(), -7.0f) << "left as it was";
      continue;
    }
    // The same relation taken in double precision from TransformBetween. The float result may
    // differ by a millionth of the coordinate plus a millimetre: at 100 m that is 0.0011 m.
    const oMatrix44d expected = manager_->TransformBetween(c.place, earthOrigin);
    for (int col = 0; col < 3; ++col) {
      const double position = expected.rows[3][col];
      EXPECT_NEAR(Lane(out.translation, col), position, std::fabs(position) * 1e-6 + 1e-3) << col;
      for (int row = 0; row < 3; ++row) EXPECT_NEAR(Lane(out.rows[row], col), expected.rows[row][col], 1e-6);
    }
    // Lane never returns w, so the fourth column is checked here: 1 for the translation and 0 for
    // a rotation row, as an affine transform needs.
    EXPECT_EQ(out.translation.w(), 1.0f);
    EXPECT_EQ(out.rows[2].w(), 0.0f);
  }
  // These two checks use fixed numbers and so do not depend on TransformBetween. The translation
  // stands on the left and is applied first, in the origin's own axes, so the yaw of 0.4 cancels
  // out and 100 m ahead is plain z = 100.
  oMatrix44 origin;
  ASSERT_TRUE(SceneTransformOfPlace(*manager_, earthOrigin, &origin));
  EXPECT_NEAR(Length3f(origin.translation), 0.0f, 1e-3f);
  oMatrix44 ahead;
  ASSERT_TRUE(SceneTransformOfPlace(
      *manager_, Ref(kEarth, fm::Multiply(fm::Translation({0, 0, 100}), earthOrigin.frame)), &ahead));
  EXPECT_NEAR(ahead.translation.z(), 100.0f, 1e-3f);

  // The origin moves to the moon: the place by the moon is now near the
  // scene's centre, exactly where the shift takes its earlier transform.
  oMatrix44 before;
  // Has to be taken before the next SetReference, because afterwards the same call measures from
  // the moon.
  ASSERT_TRUE(SceneTransformOfPlace(*manager_, nearMoon, &before));
  const BodyReference moonOrigin = Ref(kMoon, Frame(0.5, {2e6, 0, -1e6}));
  manager_->SetReference(moonOrigin, &shift);
  oMatrix44 after;
  ASSERT_TRUE(SceneTransformOfPlace(*manager_, nearMoon, &after));
  const oMatrix44d fromMoon = manager_->TransformBetween(nearMoon, moonOrigin);
  for (int col = 0; col < 3; ++col) {
    EXPECT_NEAR(Lane(after.translation, col), fromMoon.rows[3][col], std::fabs(fromMoon.rows[3][col]) * 1e-6 + 1e-3)
        << col;
    // The earlier position as a row vector times the shift: rotated by the upper three rows, then
    // moved by row 3.
    const double moved = Lane(before.translation, 0) * shift.rows[0][col] +
                         Lane(before.translation, 1) * shift.rows[1][col] +
                         Lane(before.translation, 2) * shift.rows[2][col] + shift.rows[3][col];
    // The limit is wide because the earlier position is a float far from the origin. Near 1e8
    // neighbouring floats are 8 apart, and the shift subtracts numbers of that size to leave a
    // small one.
    EXPECT_NEAR(Lane(after.translation, col), moved, 100.0) << "the shift of the earlier transform, " << col;
  }
  // Both frames sit on the moon, so the distance follows from their origins: (3e6, 1e5, -2e6) less
  // (2e6, 0, -1e6) is (1e6, 1e5, -1e6), about 1.42e6 long. Seen from the earlier origin by the
  // Earth it was over 1e8.
  EXPECT_LT(Length3f(after.translation), 5e6f);
  EXPECT_GT(Length3f(before.translation), 1e8f);
}

// Checks the transform by what it does to points: p in the source frame and its image q in the
// target frame must be one and the same place in system space.
TEST_F(StarSystemGeometryTest, TransformBetweenKeepsAPlaceWhereItIs) {
  StarSystem* sol = MakeSol(2);
  ASSERT_NE(sol, nullptr);
  const struct {
    const char* what;
    uint32_t from, to;
    oMatrix44d fromFrame, toFrame;
  } cases[] = {
      {"sibling moons", kIo, kEuropa, Frame(0.3, {1e9, 0, 0}), Frame(-1.1, {0, 5e8, 0})},
      {"across branches", kMars, kMoon, Frame(2.0, {0, 0, 7e9}), Frame(0.0, {0, 0, 0})},
      {"primary to a nested moon", kRoot, kPhobos, Frame(0.0, {1e11, 2e11, 3e11}), Frame(0.5, {-4e8, 0, 1e8})},
      {"one body, two frames", kMoon, kMoon, Frame(0.9, {3e9, 0, 0}), Frame(-0.4, {0, 0, -2e9})},
  };
  // The zero probe shows only the translation. The second has three different components, so an
  // error in the rotation moves it too.
  const oVector3d probes[] = {{0, 0, 0}, {1e9, -3e9, 2e8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const BodyReference from = Ref(c.from, c.fromFrame);
    const BodyReference to = Ref(c.to, c.toFrame);
    const oMatrix44d t = manager_->TransformBetween(from, to);
    ASSERT_TRUE(fm::IsFinite(t));
    // Taken separately with the ends exchanged, to show that the two directions undo each other.
    const oMatrix44d back = manager_->TransformBetween(to, from);
    for (const oVector3d& p : probes) {
      // Placing p and q through Translation on the left makes them points within each reference's
      // frame. Both are then carried to system space by Place, without using the transform under
      // test. At 3e11 a double still resolves far less than a metre, so the limit of 1 leaves room
      // for rounding only.
      const oVector3d q = fm::TransformPoint(t, p);
      const oVector3d whereFrom =
          Place(*sol, BodyReference(BodyAddress(from.address), fm::Multiply(fm::Translation(p), from.frame)));
      const oVector3d whereTo =
          Place(*sol, BodyReference(BodyAddress(to.address), fm::Multiply(fm::Translation(q), to.frame)));
      EXPECT_LT(Distance(whereFrom, whereTo), 1.0) << "the place moved";
      EXPECT_LT(Distance(fm::TransformPoint(back, q), p), 1.0) << "the way back is not the inverse";
    }
  }
  // The same body and frame: the identity.
  const oMatrix44d same =
      manager_->TransformBetween(Ref(kMoon, Frame(0.2, {1, 2, 3})), Ref(kMoon, Frame(0.2, {1, 2, 3})));
  // Entries [0][0] and [2][2] hold the cosine of the yaw, so 1 in both means that no turn is left
  // between the two equal frames.
  EXPECT_LT(Distance(fm::Origin(same), {0, 0, 0}), 1e-6);
  EXPECT_NEAR(same.rows[0][0], 1.0, 1e-12);
  EXPECT_NEAR(same.rows[2][2], 1.0, 1e-12);
}

// One unresolved end is enough for the identity, whichever side it is on. The references carry
// turned frames, some of them moved by 1e9, so a result that used either frame would not pass.
TEST_F(StarSystemGeometryTest, TransformBetweenIsTheIdentityWhenItCannotBeKnown) {
  StarSystem* sol = MakeSol(2);
  ASSERT_NE(sol, nullptr);
  const struct {
    const char* what;
    BodyReference from, to;
  } cases[] = {
      {"target body missing", Ref(kMoon, Frame(0.3, {1e9, 0, 0})), Ref(99, Frame(0.1, {0, 0, 0}))},
      {"source body missing", Ref(98, Frame(0.3, {1e9, 0, 0})), Ref(kPhobos, Frame(0.1, {0, 0, 0}))},
      {"system never asked for",
       BodyReference(BodyAddress::Make(SystemAddress(kSol.Value() | (uint64_t{5} << 35)), 1), Frame(0.3, {1e9, 0, 0})),
       Ref(kPhobos, Frame(0.1, {0, 0, 0}))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const oMatrix44d t = manager_->TransformBetween(c.from, c.to);
    for (int r = 0; r < 4; ++r) {
      // Compared exactly, as the fallback has to be a true identity and not a product that comes
      // close to it.
      for (int k = 0; k < 4; ++k) EXPECT_EQ(t.rows[r][k], r == k ? 1.0 : 0.0) << r << "," << k;
    }
  }
}

TEST_F(StarSystemGeometryTest, RebaseToInfluenceFindsTheBodyHoldingThePlace) {
  StarSystem* sol = MakeSol(2);
  ASSERT_NE(sol, nullptr);
  // Uses the found body without a check, so it may be called only with ids that exist in Sol at
  // level 2.
  auto origin = [&](uint32_t body) { return fm::Origin(sol->FindBody(BodyAddress::Make(kSol, body))->GetFrame()); };
  auto offset = [](oVector3d p, double dx) { return oVector3d{p.x + dx, p.y, p.z}; };
  const struct {
    const char* what;
    uint32_t from;
    oVector3d place;  // in system space
    // The answer depends on the starting body as well as the place. The centre of Mars gives Mars
    // when the reference starts at the primary, but the primary when it starts at the moon: the
    // way up passes the Earth, which does not hold the place, and does not go down again into
    // another branch.
    uint32_t expected;
  } cases[] = {
      {"down two levels from the primary", kRoot, origin(kMoon), kMoon},
      {"down to a moon beside its planet", kRoot, offset(origin(kPhobos), 1e3), kPhobos},
      {"down one level from the primary", kRoot, origin(kMars), kMars},
      {"inside its own body with nothing deeper", kMoon, offset(origin(kMoon), 1e6), kMoon},
      {"up to the planet holding its moon", kMoon, origin(kEarth), kEarth},
      {"up past an ancestor that does not hold it", kMoon, origin(kMars), kRoot},
      {"far outside every influence: the primary", kMoon, {1e22, 0, 0}, kRoot},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A rotated frame on the source body that puts the place where the case
    // wants it.
    SystemBodyRef own = sol->FindBody(BodyAddress::Make(kSol, c.from));
    ASSERT_TRUE(own);
    const oMatrix44d inSystem = Frame(0.6, c.place);
    // RelativeTo expresses the wanted system-space frame in the source body's frame, so Place on
    // this reference gives c.place back, apart from rounding.
    const BodyReference reference(BodyAddress::Make(kSol, c.from), fm::RelativeTo(inSystem, own->GetFrame()));
    // Only the body and the frame relative to it may change; the place must stay. The limit below
    // grows with distance for the 1e22 case: doubles there are about 2.1e6 apart, and 1e-15 of the
    // length allows 1e7.
    const BodyReference rebased = manager_->RebaseToInfluence(reference);
    EXPECT_EQ(BodyAddress(rebased.address).BodyId(), c.expected);
    EXPECT_EQ(BodyAddress(rebased.address).System(), kSol);
    // Within a metre, or rounding for places far out.
    EXPECT_LT(Distance(Place(*sol, rebased), Place(*sol, reference)), 1.0 + 1e-15 * fm::Length(c.place))
        << "the place moved";
    if (c.expected == c.from) {
      // Compared byte by byte: when the body is kept, the frame must be handed back as it came.
      // Taking it through system space and back could change the last bits.
      EXPECT_EQ(std::memcmp(&rebased.frame, &reference.frame, sizeof(oMatrix44d)), 0) << "unchanged when kept";
    }
  }
}

// Two references with nowhere to go: one on the primary, which has no parent to move up to, at a
// place far outside, and one on a body id that Sol lacks. Address and frame must both come back
// unchanged.
TEST_F(StarSystemGeometryTest, RebaseToInfluenceLeavesReferencesItCannotPlace) {
  StarSystem* sol = MakeSol(1);
  ASSERT_NE(sol, nullptr);
  // Makes sure the system stopped at the level asked for, so the cases below really run on a level
  // 1 system.
  ASSERT_EQ(sol->MadeLevel(), 1u);
  const BodyReference cases[] = {Ref(kRoot, Frame(0.1, {1e22, 0, 0})), Ref(77, Frame(0.0, {0, 0, 0}))};
  for (const BodyReference& reference : cases) {
    const BodyReference same = manager_->RebaseToInfluence(reference);
    EXPECT_EQ(same.address, reference.address);
    EXPECT_EQ(std::memcmp(&same.frame, &reference.frame, sizeof(oMatrix44d)), 0);
  }
}

// The planets of a system, in the walk's reach: kinds 3 and 4 end a branch.
void CollectPlanets(SystemBody* body, std::vector<SystemBody*>* planets) {
  // Covers a system without a primary body as well as an empty child entry.
  if (body == nullptr) return;
  // A planet is added before its children are visited and does not end the branch, so bodies of
  // kind 2 below it are collected too.
  if (body->Kind() == 2) planets->push_back(body);
  if (body->Kind() == 3 || body->Kind() == 4) return;
  const oArray<SystemBody*>& children = body->Children();
  for (uint32_t i = 0; i < children.Count(); ++i) CollectPlanets(children[i], planets);
}

TEST_F(StarSystemGeometryTest, DistantPlanetsAreOnlyTheSmallPlanetsInView) {
  StarSystem* sol = MakeSol(2);
  ASSERT_NE(sol, nullptr);
  std::vector<SystemBody*> planets;
  CollectPlanets(sol->GetPrimaryBody().Get(), &planets);
  ASSERT_FALSE(planets.empty()) << "level 2 places planets";
  // Put in the list before each collection. Its kind 7 differs from the 2 expected of every
  // collected entry, so a call that cleared or overwrote the list would be noticed.
  const DistantPlanet sentinel{0.5f, 0.5f, 0.5f, 0.0f, 7};
  // Each appended entry is a planet's direction from the viewpoint; what
  // the list held stays first.
  const auto collect = [&](const oVector3d& viewpoint, float fieldOfView) {
    std::vector<DistantPlanet> out = {sentinel};
    manager_->CollectDistantPlanets(kSol, &out, viewpoint, fieldOfView);
    EXPECT_EQ(out[0].kind, 7u);
    EXPECT_EQ(out[0].x, 0.5f);
    for (size_t i = 1; i < out.size(); ++i) {
      EXPECT_EQ(out[i].kind, 2u);
      bool matches = false;
      for (SystemBody* planet : planets) {
        const oVector3d to = Sub(fm::Origin(planet->GetFrame()), viewpoint);
        const double d = fm::Length(to);
        // From a planet's own centre there is no direction to it, and dividing by d would give
        // NaN.
        if (d == 0.0) continue;
        const double dot = (to.x * out[i].x + to.y * out[i].y + to.z * out[i].z) / d;
        // For a unit direction this accepts an angle of up to about 0.0014 radians, since 1 -
        // cos(a) is close to a * a / 2.
        if (dot > 1.0 - 1e-6) matches = true;
      }
      EXPECT_TRUE(matches) << "entry " << i << " points at no planet";
    }
    return out.size() - 1;
  };
  // From far outside with a wide view every planet is a point.
  EXPECT_EQ(collect({1e16, 0, 0}, 3.0f), planets.size());
  // With a view a few nanoradians wide no planet is small enough.
  EXPECT_EQ(collect({0, 0, 0}, 1e-9f), 0u);
  // A viewpoint at a planet's centre never collects that planet.
  const oVector3d atPlanet = fm::Origin(planets[0]->GetFrame());
  // Starts empty, without the sentinel, so its size is directly the number of planets collected.
  std::vector<DistantPlanet> out;
  manager_->CollectDistantPlanets(kSol, &out, atPlanet, 3.0f);
  EXPECT_LT(out.size(), planets.size());
  // A system that is not loaded and a null list are ignored.
  out.clear();
  // The list was emptied just before, so any entry found in it now would have come from the system
  // that is not loaded.
  manager_->CollectDistantPlanets(SystemAddress(kSol.Value() | (uint64_t{5} << 35)), &out, atPlanet, 1.0f);
  EXPECT_TRUE(out.empty());
  // There is no result to compare: the check is that the call returns with a null list, here for a
  // system that is loaded and has planets.
  manager_->CollectDistantPlanets(kSol, nullptr, atPlanet, 1.0f);
}

}  // namespace geometry
}  // namespace galaxy_test
