// The tunnel flight of the copy ship: the endless random-walk path, the
// speed from "ShipSpeedProp", the rolls at random intervals, the roll of
// the ship's frame, the shader rows ahead of the ship, the transform texture
// on the recording device, and the path queries.
#include "game/transition/hyperspace_effects.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <string>
#include <vector>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/generic_params_component.h"
#include "engine/startup_resources/rendering_service.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/systems/ship_physics_interface.h"
#include "game/interfaces/hyperspace_transition.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_system.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/serialisation/random.h"
#include "tests/core/o3d/o3d_fixture.h"
#include "tests/game/gameflow/location_world.h"
#include "tests/game/transition/scene_model_fakes.h"

namespace {

using location_test::LocationWorld;

// The fakes below write what the tunnel tells them into this one record, and the tests read it
// back. The flow also runs the other way: rollState is what the fake roll machine reports, so a
// test changes it to play the part of the animation. SetUp assigns a fresh value, so nothing
// recorded by one test is seen by the next.
struct Flown {
  std::vector<oMatrix44> transforms;
  std::vector<oVector4> velocities;
  std::vector<float> speeds;
  std::vector<std::string> rollRequests;
  std::string rollState = "Idle";
};
Flown gFlown;
// TunnelHost hands this handle to the tunnel as the ship to fly. It is a global because the host
// is built by the object system and gets no pointer to the fixture. An empty handle stands for a
// transition without a ship.
GameObjectHandle gTunnelShip;

// The ship as the tunnel sees it: one component that answers both the link (transform) and the
// physics interface (velocity and speed figure). The setters append to gFlown, so a test can look
// at the newest entry with back() or prove with empty() that no call came.
class FlownShip final : public ComponentBase, public IHyperspaceShipLink, public IShipPhysics {
 public:
  static constexpr const char* kClassName = "TunnelTestShip";
  FlownShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IHyperspaceShipLink>(registry, this, clearing);
    RegisterInterface<IShipPhysics>(registry, this, clearing);
  }
  void SetOwner(const GameObjectHandle&) override {}
  void SetTransform(const oMatrix44& m) override { gFlown.transforms.push_back(m); }
  void SetPreviousTransform(const oMatrix44&) override {}
  float GetMass() const override { return 1.0f; }
  void GetLinearVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  oPhysics::RigidBody* GetActiveBody() const override { return nullptr; }
  void SetLinearVelocity(oVector4 v) override { gFlown.velocities.push_back(v); }
  // The speed arrives as a vector, and the x lane is the one kept for the comparisons.
  void SetSpeedValue(oVector4 s) override { gFlown.speeds.push_back(s.x()); }
};

// The transition and the roll machine of the tunnel's object.
class TunnelHost final : public ComponentBase,
                         public IHyperspaceTransition,
                         public IStateMachineHost,
                         public IBoundImplementation {
 public:
  static constexpr const char* kClassName = "TunnelTestHost";
  TunnelHost(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IHyperspaceTransition>(registry, this, clearing);
    RegisterInterface<IStateMachineHost>(registry, this, clearing);
  }
  GameObjectHandle GetHyperspaceShip() const override { return gTunnelShip; }
  uint32_t GetTransitionKind() const override { return 0; }
  bool HasEntry(const char*) const override { return false; }
  // For the roll machine's name the host binds itself as the implementation, so requests on that
  // binding arrive at InvokeBound below. Another name is refused and leaves the output untouched.
  bool GetMachine(BoundInterface& out, const char* name) override {
    if (std::string(name) != HyperspaceEffects::kRollMachine) return false;
    out.implementation = this;
    out.key = 0;
    return true;
  }
  bool DefineFromNames(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }
  bool StartMachine(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool ConfigureMachine(const char*, const char*, const char*, const char*, const char*) override { return false; }
  bool BindVariable(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool RunSequence(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool RecordTexts(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }
  // The request is recorded and accepted, but rollState does not move by itself. A test that wants
  // the roll to progress has to set the state after the frame.
  bool InvokeBound(int32_t, const char* text) override {
    gFlown.rollRequests.push_back(text);
    return true;
  }
  // The pointer goes into gFlown.rollState, so it holds good until a test assigns that string
  // again. The tests do this between frames, not during one.
  const char* GetBoundName(int32_t) const override { return gFlown.rollState.c_str(); }
  const char* GetBoundTargetName(int32_t) const override { return nullptr; }
  bool IsBoundRunning(int32_t) const override { return true; }
};

// Figures chosen so that results can be worked out by hand. Steps are 90 to 110 long in z and at
// most 5 sideways, so a segment is about 100 long. Eight rows over a span of 2 lie 0.25 apart.
// Tests that need other data change a copy of this.
HyperspaceEffectsData TunnelData() {
  HyperspaceEffectsData data;
  data.pointCount = 16;
  data.pathCapacity = 16;
  const float low[4] = {-5.0f, -5.0f, 90.0f, 0.0f};
  const float high[4] = {5.0f, 5.0f, 110.0f, 0.0f};
  std::memcpy(data.stepLow, low, sizeof low);
  std::memcpy(data.stepHigh, high, sizeof high);
  data.speed = 400.0f;
  // Equal bounds leave a random interval with one possible value, 2 seconds, which lets the roll
  // test name exact frames.
  data.rollMin = 2.0f;
  data.rollMax = 2.0f;
  data.zOffset = 3.0f;
  data.zScale = 2.0f;
  data.firstRow = -0.5f;
  data.span = 2.0f;
  std::strcpy(data.modelItem, "TunnelShipModel");
  data.rowCount = 8;
  return data;
}

// Tells whether a step between two path points keeps to the data's limits. The bounds themselves
// count as inside: (4, -5, 100) passes, while (4, -5, 111) fails on z. The fourth lane is left out
// because it carries no direction.
bool InBox(const oVector4& step, const HyperspaceEffectsData& data) {
  for (int k = 0; k < 3; ++k) {
    if (step.Lane(k) < data.stepLow[k] || step.Lane(k) > data.stepHigh[k]) return false;
  }
  return true;
}

class HyperspaceEffectsTest : public LocationWorld {
 protected:
  // The order matters: the random generator is seeded before a path is drawn from it, the record
  // is emptied before the ship can write to it, and the ship is live before a test makes the
  // tunnel that asks for it.
  void SetUp() override {
    LocationWorld::SetUp();
    // A fixed seed gives the same walk on each run, so a failure can be repeated.
    SeedGlobalRandom(7);
    gFlown = Flown();
    Prototype("TunnelShip", {FlownShip::kClassName});
    gTunnelShip = Make("TunnelShip", true);
    GameObject::FromHandle(gTunnelShip)->GoLive();
    PassesUntil([&] { return gTunnelShip.IsLive(); });
  }
  void TearDown() override {
    // The handle is global and would otherwise outlast the world that its object belongs to.
    gTunnelShip = GameObjectHandle();
    LocationWorld::TearDown();
  }
  // Builds the tunnel object from three components: the host, the parameter table and the effects
  // under test. It then runs passes until the object is live. The outcome of that wait is not
  // checked here, so data that keeps the object from going live still gives back the component for
  // inspection.
  HyperspaceEffects* MakeTunnel(const HyperspaceEffectsData& data) {
    // The prototype is given the address of the data. Callers pass a temporary that dies with
    // their statement, so the copy in the fixture is what stays valid for later passes.
    data_ = data;
    auto& tunnel = Prototype("Tunnel", {TunnelHost::kClassName});
    // EXPECT rather than ASSERT, because a fatal gtest assertion can be used only in a function
    // that returns void.
    EXPECT_TRUE(tunnel.AddComponent(oStringA(GenericParamsComponent::kClassName), params_, sizeof params_));
    EXPECT_TRUE(tunnel.AddComponentByKey(HyperspaceEffects::kClassKey, &data_, sizeof data_));
    tunnel_ = Make("Tunnel", true);
    GameObject::FromHandle(tunnel_)->GoLive();
    PassesUntil([&] { return tunnel_.IsLive(); });
    return ComponentOf<HyperspaceEffects>(tunnel_);
  }
  float* Param(const char* name) {
    // The -1 is what a missing parameter would be inserted with. A check for 1 or 0 therefore also
    // proves that the tunnel had set the parameter itself.
    return ComponentOf<GenericParamsComponent>(tunnel_)->Table().GetOrInsertFloat(name, -1.0f);
  }
  // One game frame: first the object pass, then the subscribers of the frame update hub, both with
  // the same time step. The hub takes the address of dt, which is valid for the length of the
  // call.
  void Frame(float dt) {
    objects_->RunPass(dt);
    gFrameUpdateHub.Run(&dt);
  }

  // The component types are fixture members, so they are registered before SetUp names them in
  // prototypes and are still there while TearDown takes the world down.
  ComponentType<HyperspaceEffects> effectsType_{HyperspaceEffects::kClassName, 4, FixedPool::kUnlimitedBlocks,
                                                HyperspaceEffects::kClassKey};
  ComponentType<FlownShip> shipType_{FlownShip::kClassName, 2};
  ComponentType<TunnelHost> hostType_{TunnelHost::kClassName, 2};
  ComponentType<GenericParamsComponent> paramsType_{GenericParamsComponent::kClassName, 4};
  uint8_t params_[4] = {0, 0, 0, 0};
  HyperspaceEffectsData data_;
  GameObjectHandle tunnel_;
};

TEST_F(HyperspaceEffectsTest, ThePathIsARandomWalkInsideTheBoxThatNeverEnds) {
  HyperspaceEffects* tunnel = MakeTunnel(TunnelData());
  ASSERT_NE(tunnel, nullptr);
  ASSERT_NE(tunnel->Path(), nullptr);
  const TunnelSpline& path = *tunnel->Path();
  // Compares neighbours in storage order, starting at 1 because point 0 has no predecessor. This
  // demands that the points lie in walk order also after old ones were dropped and new ones added.
  // The trace text tells which of the two calls failed.
  auto checkWalk = [&](const char* when) {
    SCOPED_TRACE(when);
    for (uint32_t i = 1; i < path.Capacity(); ++i) {
      const oVector4 step = path.Points()[i] - path.Points()[i - 1];
      EXPECT_TRUE(InBox(step, data_)) << i;
    }
  };
  checkWalk("made");
  // The tunnel starts at full speed and without roll. Param would give -1 if either value had not
  // been set.
  EXPECT_EQ(*Param("ShipSpeedProp"), 1.0f);
  EXPECT_EQ(*Param("ShipRoll"), 0.0f);

  // 400 m/s over steps of about 100 m: four points a second; ten seconds
  // pass about forty, and the ship stays the same way into the window.
  const uint32_t ahead = tunnel->PathSegment() - path.firstIndex;
  for (int i = 0; i < 100; ++i) Frame(0.1f);
  // Ten seconds at 400 m/s are 4000 m. The longest step the box allows, (5, 5, 110), is about
  // 110.2 m, which makes some 36 segments at the least, so 30 leaves room. It is also more than
  // the 16 points the path holds, so the second walk check looks at points added during the
  // flight.
  EXPECT_GT(path.firstIndex, 30u);
  // Both numbers have grown, but their difference has not: the path drops an old segment for each
  // one the ship enters, which keeps the same stretch ahead of it.
  EXPECT_EQ(tunnel->PathSegment() - path.firstIndex, ahead);
  checkWalk("flown");
  ASSERT_FALSE(gFlown.transforms.empty());
  const oMatrix44& last = gFlown.transforms.back();
  EXPECT_TRUE(std::isfinite(last.translation.z()));
  // The path runs mostly along z, since a step goes at least 90 forward and at most 5 to either
  // side. Of the 4000 m flown, well over 3000 must show up in z.
  EXPECT_GT(last.translation.z(), 3000.0f) << "flown on along the path";
  // The velocity is along the path at the data speed.
  EXPECT_NEAR(Length3f(gFlown.velocities.back()), 400.0f, 0.5f);
  EXPECT_EQ(gFlown.speeds.back(), 400.0f);
}

TEST_F(HyperspaceEffectsTest, SpeedPropZeroStopsTheShipNotThePath) {
  HyperspaceEffects* tunnel = MakeTunnel(TunnelData());
  ASSERT_NE(tunnel, nullptr);
  // One frame at full speed first, so that the ship is already moving when the parameter is
  // cleared.
  Frame(0.1f);
  *Param("ShipSpeedProp") = 0.0f;
  // Taken after the parameter is cleared but before the next frame. Exact equality is right
  // further down, because a stopped ship must not advance by even a rounding error.
  const float t = tunnel->PathT();
  const uint32_t segment = tunnel->PathSegment();
  for (int i = 0; i < 10; ++i) Frame(0.1f);
  EXPECT_EQ(tunnel->PathT(), t);
  EXPECT_EQ(tunnel->PathSegment(), segment);
  // The parameter acts on the velocity, 400 long at 1 and 0 long at 0, while the separate speed
  // figure checked next does not follow it.
  EXPECT_EQ(Length3f(gFlown.velocities.back()), 0.0f);
  EXPECT_EQ(gFlown.speeds.back(), 400.0f) << "the copy ship's speed figure stays the data speed";
  EXPECT_NE(tunnel->SamplePath(0.5f, nullptr, false, 1).translation.z(), 0.0f) << "the path is still there";
}

TEST_F(HyperspaceEffectsTest, EqualRollBoundsRollAtAFixedPeriodAfterEachStop) {
  HyperspaceEffects* tunnel = MakeTunnel(TunnelData());
  ASSERT_NE(tunnel, nullptr);
  // Frame numbers at which a roll was requested, counted from 1.
  std::vector<int> starts;
  for (int frame = 1; frame <= 30; ++frame) {
    // The last request stays in the list on frames without a new one. Comparing sizes is what
    // tells a fresh "StartRoll" from one already counted.
    const size_t before = gFlown.rollRequests.size();
    // The timer goes 1.5, 1, 0.5, 0, -0.5. Half seconds are exact in binary, so the fourth frame
    // ends on exactly 0, which does not start a roll yet; the fifth does.
    Frame(0.5f);
    if (gFlown.rollRequests.size() > before && gFlown.rollRequests.back() == "StartRoll") {
      starts.push_back(frame);
      gFlown.rollState = "Rolling";
    }
    // The roll animation ends two frames after it starts.
    if (!starts.empty() && frame == starts.back() + 2) gFlown.rollState = "RollStopped";
    // The machine obeys a request to go idle. This may run on many frames in a row without harm,
    // and it stops applying once "StartRoll" is the newest request.
    if (!gFlown.rollRequests.empty() && gFlown.rollRequests.back() == "Idle") gFlown.rollState = "Idle";
  }
  // 2 s at 0.5 s a frame: below 0 on the fifth frame; the stop is seen on
  // the third frame after the start, and the timer runs again from 2 s
  // there: a start every eight frames.
  EXPECT_EQ(starts, (std::vector<int>{5, 13, 21, 29}));
}

TEST_F(HyperspaceEffectsTest, TheRollTurnsTheShipAboutItsForwardAxis) {
  HyperspaceEffects* tunnel = MakeTunnel(TunnelData());
  ASSERT_NE(tunnel, nullptr);
  *Param("ShipRoll") = 0.25f;
  // The parameter is written before the frame, because the roll is applied while the frame hands
  // the transform to the ship.
  Frame(0.1f);
  // ShipFrame stays unrolled, so it serves as the reference for the transform that the ship was
  // given.
  const oMatrix44& frame = tunnel->ShipFrame();
  const oMatrix44& rolled = gFlown.transforms.back();
  // The roll is measured in whole turns: 0.25 is 90 degrees, with cosine 0 and sine 1. The first
  // row then becomes the old second row, the second becomes the negated first, and the forward row
  // stays.
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(rolled.rows[0].Lane(k), frame.rows[1].Lane(k), 1e-5f);
    EXPECT_NEAR(rolled.rows[1].Lane(k), -frame.rows[0].Lane(k), 1e-5f);
    EXPECT_NEAR(rolled.rows[2].Lane(k), frame.rows[2].Lane(k), 1e-6f);
  }
}

TEST_F(HyperspaceEffectsTest, TheShaderRowsStartOnAnEarlierSegmentForANegativeFirstRow) {
  HyperspaceEffects* tunnel = MakeTunnel(TunnelData());
  ASSERT_NE(tunnel, nullptr);
  // A step of zero time fills the rows without moving the ship, so its t is still 0 and the
  // expected places can be worked out.
  Frame(0.0f);
  const auto& rows = tunnel->Rows();
  // Eight rows of three vectors, the basis of the path frame at that row.
  ASSERT_EQ(rows.size(), 24u);
  // t 0 and first row -0.5: the rows begin half way along the segment
  // before the ship's, and go on by 2/8 a row.
  const TunnelSpline& path = *tunnel->Path();
  const uint32_t segment = tunnel->PathSegment();
  // Each pair is t and the segment relative to the ship's. Row r lies at -0.5 + 0.25 r: row 0 at
  // -0.5 is t 0.5 one segment back, and row 3 at 0.25 is in the ship's own segment. Row 2 falls on
  // the joint at 0 and is still taken as the end (t 1) of the earlier segment, not as the start of
  // the next.
  const float expected[][2] = {{0.5f, -1.0f}, {0.75f, -1.0f}, {1.0f, -1.0f}, {0.25f, 0.0f}};
  for (uint32_t row = 0; row < 4; ++row) {
    // The offset -1 is added to an unsigned number and wraps around to segment - 1, which is the
    // segment wanted.
    const oMatrix44 frame =
        path.EvaluateFrame(oVector4::FromScalar(expected[row][0]), segment + static_cast<int>(expected[row][1]));
    for (uint32_t k = 0; k < 3; ++k) {
      EXPECT_NEAR(rows[row * 3 + k].x(), frame.rows[k].x(), 1e-4f) << row << " " << k;
      EXPECT_NEAR(rows[row * 3 + k].z(), frame.rows[k].z(), 1e-4f) << row << " " << k;
      EXPECT_EQ(rows[row * 3 + k].w(), 1.0f);
    }
  }
  // The shader gets the reciprocal of the scale, 1 / 2 = 0.5, and the offset divided by the scale,
  // 3 / 2 = 1.5.
  EXPECT_EQ(tunnel->ZScaleOffset().x(), 0.5f);
  EXPECT_EQ(tunnel->ZScaleOffset().y(), 1.5f);
  EXPECT_EQ(tunnel->ModelWorld().translation.w(), 1.0f);
}

TEST_F(HyperspaceEffectsTest, SamplesAreLimitedToTheLastSegmentAndDistancesUseTheShipsPosition) {
  HyperspaceEffects* tunnel = MakeTunnel(TunnelData());
  ASSERT_NE(tunnel, nullptr);
  const TunnelSpline& path = *tunnel->Path();
  // Segment numbers count on from firstIndex as old ones are dropped, so the newest one is the
  // first plus the count minus 1.
  const uint32_t last = path.firstIndex + path.SegmentCount() - 1;
  const oMatrix44 limit = path.EvaluateFrame(oVector4::FromScalar(0.5f), last);
  oMatrix44 out;
  // 1000 is far beyond a path of 16 points and is pulled back to the last segment. The result is
  // compared exactly, because both sides evaluate the same segment at the same t.
  EXPECT_EQ(tunnel->SamplePath(0.5f, &out, true, 1000).translation.z(), limit.translation.z());
  // The frame is both returned and written to the output when one is given; the calls with nullptr
  // rely on the return value alone.
  EXPECT_EQ(out.translation.z(), limit.translation.z());
  const oMatrix44 oldest = path.EvaluateFrame(oVector4::FromScalar(0.5f), path.firstIndex + 1);
  // With the flag set, the number counts from the oldest segment of the path: 1 means firstIndex +
  // 1, wherever the ship is.
  EXPECT_EQ(tunnel->SamplePath(0.5f, nullptr, true, 1).translation.z(), oldest.translation.z());

  oMatrix44 other = tunnel->ShipFrame();
  other.translation = other.translation + oVector4(3.0f, 4.0f, 0.0f, 0.0f);
  // A null first frame means the ship's own. The offset (3, 4, 0) gives its length 5 in x, the
  // square of the 4 in y, and 0 in z.
  const oVector4 d = tunnel->Distance(nullptr, other);
  EXPECT_NEAR(d.x(), 5.0f, 1e-3f);
  EXPECT_NEAR(d.y(), 16.0f, 1e-3f);
  EXPECT_NEAR(d.z(), 0.0f, 1e-3f);
}

TEST_F(HyperspaceEffectsTest, TheSceneryGetsFollowersOnTheShipsPathAndItsDistanceToTheShip) {
  HyperspaceEffects* tunnel = MakeTunnel(TunnelData());
  ASSERT_NE(tunnel, nullptr);
  // Called through the interface, as the scenery would reach the tunnel.
  IHyperspaceTunnel& scenery = *tunnel;
  const TunnelSpline& path = *tunnel->Path();
  const uint32_t last = path.firstIndex + path.SegmentCount() - 1;

  const TunnelFollower first = scenery.CreateFollower(-3.0f, true, 7);
  EXPECT_EQ(first.Spline(), &path);
  // With the flag set, the follower begins on the oldest segment; the 7 passed here does not shift
  // it.
  EXPECT_EQ(first.Index(), path.firstIndex);
  EXPECT_GE(first.T(), 0.0f);
  EXPECT_LT(first.T(), 1.0f);
  // Without the flag the number counts from the ship's segment, so 1 is the segment after it.
  // std::min covers a ship that is already on the last one, where the result may not run off the
  // path.
  EXPECT_EQ(scenery.CreateFollower(3.0f, false, 1).Index(), std::min(tunnel->PathSegment() + 1, last));
  EXPECT_EQ(scenery.CreateFollower(3.0f, false, 100000).Index(), last);

  // A follower placed where the ship is lies at distance 0.
  const TunnelFollower atShip(1.0f, tunnel->PathT(), &path, true, tunnel->PathSegment());
  EXPECT_NEAR(scenery.GetDistanceToShip(atShip), 0.0f, 1e-3f);
  // The reference is the straight distance between the two positions, not the way along the path.
  const float expected = Length3f(first.Frame().translation - tunnel->ShipFrame().translation);
  EXPECT_NEAR(scenery.GetDistanceToShip(first), expected, 1e-3f);
}

// Data that cannot be flown makes no path and keeps the tunnel not ready,
// with the reason.
TEST_F(HyperspaceEffectsTest, UnusableDataIsRefusedWithAReadinessReason) {
  // Each case spoils one figure of otherwise good data, so the reason can come from that figure
  // alone. The lambdas capture nothing, which lets them be stored as plain function pointers. The
  // last reason spells out 4097 and 4096, so it has to be changed together with kMaxPathCapacity.
  const struct {
    const char* name;
    void (*spoil)(HyperspaceEffectsData&);
    const char* reason;
  } cases[] = {
      {"speed not a number", [](HyperspaceEffectsData& d) { d.speed = std::nanf(""); },
       "HyperspaceEffects data: a figure is not a number"},
      {"path capacity 0", [](HyperspaceEffectsData& d) { d.pathCapacity = 0; },
       "HyperspaceEffects data: path capacity 0"},
      {"path too long", [](HyperspaceEffectsData& d) { d.pathCapacity = HyperspaceEffects::kMaxPathCapacity + 1; },
       "HyperspaceEffects data: path capacity 4097 above 4096"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HyperspaceEffectsData data = TunnelData();
    c.spoil(data);
    // The prototype made in the previous round holds the previous data. Removing it lets
    // MakeTunnel define the same name again.
    prototypes_.erase("Tunnel");
    HyperspaceEffects* tunnel = MakeTunnel(data);
    ASSERT_NE(tunnel, nullptr);
    EXPECT_EQ(tunnel->Path(), nullptr);
    EXPECT_FALSE(tunnel_.IsLive());
    const std::string text = GameObject::FromHandle(tunnel_)->ReadinessText().Text();
    // A substring search, because the text may hold more than this one reason.
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    // A tunnel without a path still gets its frame update. It must come through that and keep a
    // finite ship frame.
    Frame(0.1f);
    EXPECT_TRUE(std::isfinite(tunnel->ShipFrame().translation.x()));
    // The object has to be gone before the next round, which overwrites data_ and makes a new
    // object from the same prototype name.
    tunnel_.KillObject(0);
    PassesUntil([&] { return !GameObject::FromHandle(tunnel_); });
  }
}

TEST_F(HyperspaceEffectsTest, AShipWithoutALinkEndsTheMotion) {
  // Cleared before the tunnel is made, so the host answers with an empty handle from the start.
  gTunnelShip = GameObjectHandle();
  gFlown.transforms.clear();
  HyperspaceEffects* tunnel = MakeTunnel(TunnelData());
  ASSERT_NE(tunnel, nullptr);
  // A missing ship does not hold up readiness. Without this check the test could pass merely
  // because the tunnel never began to run.
  ASSERT_TRUE(tunnel_.IsLive());
  const float t = tunnel->PathT();
  for (int i = 0; i < 3; ++i) Frame(0.1f);
  EXPECT_TRUE(gFlown.transforms.empty()) << "no ship, no motion";
  EXPECT_EQ(tunnel->PathT(), t);
}

// The owner's renderer: the recording device.
struct Rendering final : IRenderingService {
  bool IsReady() const override { return true; }
  bool LetsResourcesGo() const override { return true; }
  o3dDevice* GetDevice() const override { return device; }
  // Borrowed: the test that creates the device also releases it.
  o3dDevice* device = nullptr;
};

TEST_F(HyperspaceEffectsTest, TheRowsAreWrittenIntoAFloatTextureOfThreeTexelsARowAndReleasedWithTheObject) {
  sd3d::Recorder recorder;
  o3d_test::FakeWindows windows;
  // A made-up number in place of a window handle. It serves as the key under which the fake window
  // host finds the size.
  void* window = reinterpret_cast<void*>(uintptr_t{0x2000});
  windows.sizes[window] = {64, 64};
  // The recorder, the window host and an adapter must all be in place before the system and device
  // are created, since creation asks them for the display.
  sd3d::Install(&recorder);
  recorder.SetWindowHost(&windows);
  o3dDevice::SetWindowHost(&windows);
  recorder.AddAdapter(sd3d::MakeAdapter("Stand-in adapter", {sd3d::MakeOutput("\\\\.\\DISPLAY1", 0, {{640, 480}})}));
  o3dSystem* system = o3dSystem::Create();
  o3dDisplayDesc desc{};
  desc.window = window;
  desc.windowed = 1;
  desc.format = o3dFormat_B8G8R8A8un_In8;
  desc.width = 64;
  desc.height = 64;
  Rendering rendering;
  rendering.device = o3dDevice::Create(system, 0, window, desc);
  ASSERT_NE(rendering.device, nullptr);
  // Registered before the tunnel is made, so that the tunnel finds a device to create its texture
  // on.
  global_.Register(InterfaceIdFor<IRenderingService>(), static_cast<IRenderingService*>(&rendering));
  // Counted after the device exists and before the tunnel does, so the comparison at the end
  // concerns what was made in between.
  const size_t before = recorder.LiveObjects();

  HyperspaceEffects* tunnel = MakeTunnel(TunnelData());
  ASSERT_NE(tunnel, nullptr);
  o3dTexture* texture = tunnel->TransformTexture();
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->Width(), 3u);
  EXPECT_EQ(texture->Height(), 8u);
  EXPECT_EQ(texture->Levels(), 1u);
  // A texel is four 32-bit floats, 16 bytes, so 3 x 8 texels are charged as 384 bytes.
  EXPECT_EQ(tunnel->ChargedBytes(), 3u * 8u * 16u);
  for (int i = 0; i < 3; ++i) Frame(0.1f);

  // The texels are the rows, read back through a copy the CPU may read.
  const std::vector<oVector4> rows = tunnel->Rows();
  ASSERT_EQ(rows.size(), 24u);
  o3dTexture* copy =
      rendering.device->CreateTexture(o3dFormat_R32G32B32A32f_In32, 3, 8, 1, kO3dTextureCpuRead, "ReadBack");
  ASSERT_NE(copy, nullptr);
  // Both surfaces come with a reference that the test has to release, or the count of live objects
  // at the end would not match.
  o3dSurface* source = texture->GetSurface(0, 0);
  o3dSurface* surface = copy->GetSurface(0, 0);
  ASSERT_NE(source, nullptr);
  ASSERT_NE(surface, nullptr);
  rendering.device->GetImmediateContext()->CopySurface(source, nullptr, surface, nullptr);
  source->Release();
  const o3dLockedRect locked = surface->Lock(nullptr, 0);
  ASSERT_NE(locked.bits, nullptr);
  for (uint32_t row = 0; row < 8; ++row) {
    // The pitch is in bytes and may be larger than the 48 bytes of three texels, so the row
    // address is worked out on a byte pointer before the cast to float.
    const auto* texels = reinterpret_cast<const float*>(static_cast<const uint8_t*>(locked.bits) + row * locked.pitch);
    for (uint32_t k = 0; k < 3; ++k) {
      SCOPED_TRACE(testing::Message() << "row " << row << " texel " << k);
      const oVector4& expected = rows[row * 3 + k];
      EXPECT_EQ(texels[k * 4 + 0], expected.x());
      EXPECT_EQ(texels[k * 4 + 1], expected.y());
      EXPECT_EQ(texels[k * 4 + 2], expected.z());
      EXPECT_EQ(texels[k * 4 + 3], 1.0f);
    }
  }
  surface->Unlock();
  surface->Release();
  copy->Release();
  EXPECT_NE(rows[0].x(), 0.0f) << "a frame row, not an empty texel";
  EXPECT_EQ(tunnel->ShaderParameters().texture.value, texture) << "the effect reads the texture written";

  // The object's teardown releases the texture and its charge.
  tunnel_.KillObject(0);
  PassesUntil([&] { return GameObject::FromHandle(tunnel_) == nullptr; });
  // The tunnel's objects are gone, and so are the test's own copy and surfaces. One forgotten
  // release on either side would show here.
  EXPECT_EQ(recorder.LiveObjects(), before);
  // The device goes before the system it was created from. The global hooks are cleared last,
  // because the window host and the recorder are locals of this test.
  rendering.device->Release();
  system->Release();
  o3dDevice::SetWindowHost(nullptr);
  sd3d::Install(nullptr);
}

TEST_F(HyperspaceEffectsTest, TheBentModelIsMadeFromItsItemRidesTheShipsFrameAndIsDrawnInEveryView) {
  transition_test::NamedItems items;
  items.Add("TunnelShipModel");
  transition_test::RecordingModels models;
  // Any scale other than 1 would do; it makes a missing scaling visible in the world matrix.
  models.scale = 2.0f;
  SubscriberHub renderHub;
  global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(&items));
  global_.Register(InterfaceIdFor<IModelService>(), static_cast<IModelService*>(&models));
  global_.Register(InterfaceIdFor<SceneRenderSubmissionHub>(), &renderHub);

  HyperspaceEffects* tunnel = MakeTunnel(TunnelData());
  ASSERT_NE(tunnel, nullptr);
  ASSERT_TRUE(PassesUntil([&] { return tunnel_.IsLive(); }));
  // Exactly one request, naming the item from the data.
  ASSERT_EQ(models.names, std::vector<std::string>{"TunnelShipModel:mdl2"});
  EXPECT_TRUE(models.loaded[0]);
  transition_test::RecordedModel* model = models.models[0].get();
  ASSERT_EQ(tunnel->Model(), model);
  ASSERT_EQ(model->sources.size(), 1u);
  // Compared by address: the model must read the tunnel's own parameter block, since later frames
  // change the values in place.
  EXPECT_EQ(model->sources[0], static_cast<const MaterialParameterSource*>(&tunnel->ShaderParameters()));

  for (int i = 0; i < 3; ++i) Frame(0.1f);
  // The world is the ship's frame with the basis scaled by the model's own
  // scale and w = 1 in the position row.
  const oMatrix44& frame = tunnel->ShipFrame();
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_FLOAT_EQ(model->world.rows[k].x(), frame.rows[k].x() * 2.0f);
    EXPECT_FLOAT_EQ(model->world.rows[k].y(), frame.rows[k].y() * 2.0f);
    EXPECT_FLOAT_EQ(model->world.rows[k].z(), frame.rows[k].z() * 2.0f);
  }
  EXPECT_EQ(model->world.translation.x(), frame.translation.x());
  EXPECT_EQ(model->world.translation.z(), frame.translation.z());
  EXPECT_EQ(model->world.translation.w(), 1.0f);
  // Z scale 2 and offset 3 give (0.5, 1.5); every row update moves the
  // value's version so that the effect sees it.
  const VectorParamValueA& zScaleOffset = tunnel->ShaderParameters().zScaleOffset;
  EXPECT_EQ(zScaleOffset.value.v[0], 0.5f);
  EXPECT_EQ(zScaleOffset.value.v[1], 1.5f);
  const uint32_t version = zScaleOffset.header.version;
  Frame(0.1f);
  EXPECT_GT(zScaleOffset.header.version, version);

  // Each view the scene draws gets the model.
  int leftEye = 0, rightEye = 0;
  // The hub is handed the address of the view pointer, not the pointer itself. The two ints are
  // never read; their addresses merely tell one view from the other.
  for (const void* view : {static_cast<const void*>(&leftEye), static_cast<const void*>(&rightEye)}) {
    renderHub.Run(&view);
  }
  EXPECT_EQ(model->views, (std::vector<void*>{&leftEye, &rightEye}));

  // The object's teardown destroys the model after taking its source back.
  tunnel_.KillObject(0);
  PassesUntil([&] { return GameObject::FromHandle(tunnel_) == nullptr; });
  // The fake keeps its record of a destroyed model, which is why the list of sources can still be
  // read on the next line.
  EXPECT_TRUE(models.Destroyed(model));
  EXPECT_TRUE(model->sources.empty());
}

}  // namespace
