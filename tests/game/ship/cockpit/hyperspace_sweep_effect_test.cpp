// The hyperspace sweep over a recording rig, location, jump effect and
// flare renderer: readiness and its reasons, the values the sweep writes
// (plane, fade, drifting noise, change counters), the apply, update and
// remove passes, and a walk over a real object tree.
#include "game/ship/cockpit/hyperspace_sweep_effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/jump_effect_state.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/lighting/lens_flare_records.h"
#include "src/core/text/symbol.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace hyperspace_sweep_test {
namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

// A rig that binds what it is given into its own material parameters.
class SweepRig : public IKinematicRig {
 public:
  virtual ~SweepRig() = default;
  bool ReportState() const override { return ready; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  // The second technique set exists before Contribute is called, so the source writes into both
  // sets, and the use counts of the rig's values come to 2.
  bool AddMaterialSource(MaterialParameterSource* source) override {
    ++adds;
    bindings.ForMaterial(oSymbol(oStringA("Hull")));  // one technique set besides the default
    source->Contribute(bindings);
    return true;
  }
  // Dropping the bindings is what brings the use counts in the activity's parameter headers back
  // to 0, which the stop test checks.
  void RemoveMaterialSource(MaterialParameterSource*) override {
    ++removes;
    bindings.ClearAll();
  }
  // The render-state entries of a set, as "name=value" in order.
  static std::vector<std::string> RenderState(const MaterialParamSet& set) {
    std::vector<std::string> out;
    // Only integer entries are listed. The sweep's render state is made of such entries, so an
    // empty result means that a set received values but no render state.
    for (const auto& e : set.StaticValues().List<MaterialParamKind::kInt>()) {
      out.push_back(std::string(e.name.Text()) + "=" + std::to_string(e.value));
    }
    return out;
  }
  bool ready = true;
  int adds = 0, removes = 0;
  MaterialParamBindings bindings;
};

class Location final : public ILocation {
 public:
  bool IsValid() const override { return valid; }
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  bool valid = true;
};

// The jump starts inactive with an identity frame. A test edits the fields between frames, and the
// next Frame has to pick them up, since nothing announces the change.
class Jump final : public IJumpEffectState {
 public:
  bool IsJumpEffectActive() const override { return active; }
  float GetJumpEffectProgress() const override { return progress; }
  oMatrix44 GetJumpEffectTransform() const override { return frame; }
  bool active = false;
  float progress = 0.0f;
  oMatrix44 frame = oMatrix44::Identity();
};

// Only IsInitialised and the two listener calls matter here. Unlike SweepRig this class adds no
// technique set of its own, so a value bound through it is counted once.
class Flares final : public ILensFlareRenderer {
 public:
  LensFlareRecord* CreateFlare(const float*, const float*, const char*) override { return nullptr; }
  void SetEnabled(uint8_t) override {}
  void SetToggleEnabled(uint8_t) override {}
  uint8_t IsEnabled() const override { return 1; }
  uint8_t IsToggleEnabled() const override { return 1; }
  void SetMapProperty(uint8_t) override {}
  void SetQuality(uint32_t) override {}
  void SetElementLevel(int32_t) override {}
  bool IsInitialised() const override { return initialised; }
  void AddMaterialListener(MaterialParameterSource* listener) override {
    listener->Contribute(bindings);
    ++adds;
  }
  void RemoveMaterialListener(MaterialParameterSource*) override {
    bindings.ClearAll();
    ++removes;
  }
  bool initialised = true;
  int adds = 0, removes = 0;
  MaterialParamBindings bindings;
};

// GetGameObject returns null, so there is no object tree to walk and the sweep works with the one
// rig that the owner itself hands out.
class Ship final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  // The result travels as void*, so it must be the address of the interface. That holds here
  // because each class returned has the interface as its sole base; a class with several bases
  // would need a cast to the interface first. The objects are members of the ship, so they are
  // gone once the ship is replaced.
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IKinematicRig>()) return withRig ? const_cast<SweepRig*>(&rig) : nullptr;
    if (id == InterfaceIdFor<ILocation>()) return withLocation ? const_cast<Location*>(&location) : nullptr;
    if (id == InterfaceIdFor<IJumpEffectState>()) return const_cast<Jump*>(&jump);
    if (id == InterfaceIdFor<ILensFlareRenderer>()) return withFlares ? const_cast<Flares*>(&flares) : nullptr;
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  SweepRig rig;
  Location location;
  Jump jump;
  Flares flares;
  bool withRig = true, withLocation = true, withFlares = true;
};

void Frame(float dt) { gFrameUpdateHub.Run(&dt); }

// Noise lengths (1, 2, 3), scales (4, 5, 6), offset speeds (0.5, 2 pi,
// -1), glow colour (0.2, 0.4, 0.8), falloffs 0.25, 2, 0.05, start 0.2.
std::vector<uint32_t> Record() {
  // Together with the class key in word 0 the sixteen figures make 17 words, or 68 bytes. A figure
  // at index n lands in word n + 1.
  const float figures[16] = {1, 2, 3, 4, 5, 6, 0.5f, kTwoPi, -1, 0.2f, 0.4f, 0.8f, 0.25f, 2.0f, 0.05f, 0.2f};
  std::vector<uint32_t> words = {HyperspaceSweepEffectActivity::kClassKey};
  for (float f : figures) {
    uint32_t w;
    // The words carry the float's bit pattern, hence the byte copy; assigning the float to the
    // integer would convert it and turn 0.25 into 0.
    std::memcpy(&w, &f, 4);
    words.push_back(w);
  }
  return words;
}

class HyperspaceSweepTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(oSymbolTable::Acquire(), nullptr); }
  // The activity goes first because it works on the ship, then the ship, whose bindings are named
  // by symbols, and the symbol table last.
  void TearDown() override {
    activity_.reset();
    ship_.reset();
    oSymbolTable::ReleaseGlobal();
  }
  // The block is a member so that the pointer given to the activity stays good after this returns.
  // The word count can be smaller than the block: 16 announces 64 bytes, which plays a short
  // record while the memory behind it is whole.
  HyperspaceSweepEffectActivity& Make(uint32_t words = 17) {
    block_ = Record();
    activity_ = std::make_unique<HyperspaceSweepEffectActivity>(ship_.get(), block_.data(), words);
    return *activity_;
  }
  // The reporter is built with true because its text is read afterwards. Both outcomes come back
  // as a string, so one search covers ready and refused cases alike.
  static std::string Reason(HyperspaceSweepEffectActivity& a) {
    ReadinessReporter reporter(true);
    return a.IsReadyToStart(reporter) ? "ready" : reporter.Text().Text();
  }
  static bool Destroyable(HyperspaceSweepEffectActivity& a) {
    ReadinessReporter reporter;
    return a.IsReadyToDestroy(reporter);
  }
  std::unique_ptr<Ship> ship_ = std::make_unique<Ship>();
  std::vector<uint32_t> block_;
  std::unique_ptr<HyperspaceSweepEffectActivity> activity_;
};

TEST(HyperspaceSweepMaths, TheProgressFadesPastTheStartFractionAndOffsetsWrapIntoOneTurn) {
  struct Progress {
    float progress, start, expected;
  };
  const Progress progress[] = {
      {0.1f, 0.2f, 0.0f},  {0.2f, 0.2f, 0.0f},
      {0.6f, 0.2f, 0.5f},  {1.0f, 0.2f, 1.0f},
      {1.5f, 0.2f, 1.0f},  {0.5f, 1.0f, 0.0f},  // a start of 1: a step past it
      {1.01f, 1.0f, 1.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.2f, 0.0f},
  };
  // Past the start the result is (progress - start) / (1 - start), held between 0 and 1: (0.6 -
  // 0.2) / 0.8 = 0.5. A start of 1 would divide by zero, so it acts as a switch instead, and a
  // progress that is not a number counts as 0.
  for (const Progress& p : progress) {
    EXPECT_FLOAT_EQ(HyperspaceSweepEffectActivity::SweepProgress(p.progress, p.start), p.expected)
        << p.progress << " " << p.start;
  }
  struct Wrap {
    float x, expected;
  };
  const Wrap wraps[] = {
      {0.5f, 0.5f},
      {kTwoPi + 0.5f, 0.5f},
      {-0.5f, kTwoPi - 0.5f},
      {kTwoPi * 9000000.0f, 0.0f},  // beyond 2^23 turns
      {std::numeric_limits<float>::infinity(), 0.0f},
      {std::numeric_limits<float>::quiet_NaN(), 0.0f},
  };
  // Results lie from 0 up to 2 pi, so -0.5 becomes about 5.783. Past 2^23 a float has no bits left
  // for a fraction, so the remainder of nine million turns would be noise, and 0 is given for it
  // as for infinity and NaN.
  for (const Wrap& w : wraps) {
    EXPECT_NEAR(HyperspaceSweepEffectActivity::WrapAngle(w.x), w.expected, 1e-5f) << w.x;
  }
}

TEST_F(HyperspaceSweepTest, StartWaitsForTheRecordTheLocationTheRigAndTheFlares) {
  struct Case {
    const char* what;
    uint32_t words;
    bool withLocation, locationValid, withRig, rigReady, withFlares, flaresReady;
    const char* reason;
  };
  const Case cases[] = {
      {"all there", 17, true, true, true, true, true, true, "ready"},
      {"no flare renderer", 17, true, true, true, true, false, false, "ready"},
      {"short record", 16, true, true, true, true, true, true, "shorter than its 68 bytes"},
      {"no location", 17, false, true, true, true, true, true, "ILocation"},
      {"location not valid", 17, true, false, true, true, true, true, "ILocation"},
      {"no rig", 17, true, true, false, true, true, true, "Kinematic rigs are not ready"},
      {"rig not ready", 17, true, true, true, false, true, true, "Kinematic rigs are not ready"},
      {"flares not initialised", 17, true, true, true, true, true, false, "ILensFlareRenderer"},
  };
  // Each refusing row switches off one thing on a fresh ship, so the reason found has a single
  // cause. A missing flare renderer is accepted, but one that is present and not yet initialised
  // holds the start back.
  for (const Case& c : cases) {
    ship_ = std::make_unique<Ship>();
    ship_->withLocation = c.withLocation;
    ship_->location.valid = c.locationValid;
    ship_->withRig = c.withRig;
    ship_->rig.ready = c.rigReady;
    ship_->withFlares = c.withFlares;
    ship_->flares.initialised = c.flaresReady;
    const std::string reason = Reason(Make(c.words));
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
  }
  // A figure that is not a number refuses too.
  ship_ = std::make_unique<Ship>();
  block_ = Record();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Word 8 is the second offset speed: the key is word 0, the lengths are 1 to 3, the scales 4 to
  // 6 and the speeds 7 to 9. The word count is right, so only the check of the figures can refuse.
  std::memcpy(&block_[8], &nan, 4);
  HyperspaceSweepEffectActivity bad(ship_.get(), block_.data(), 17);
  EXPECT_NE(Reason(bad).find("not finite"), std::string::npos);
}

TEST_F(HyperspaceSweepTest, TheSweepIsAppliedOnceFollowsTheJumpAndIsRemovedBeforeItMayGo) {
  HyperspaceSweepEffectActivity& a = Make();
  ASSERT_EQ(Reason(a), "ready");
  a.Start();
  // No frame has run since the start, so nothing is on the materials yet and there is nothing to
  // take off first.
  EXPECT_TRUE(Destroyable(a));
  Frame(0.5f);
  Frame(0.5f);
  ASSERT_EQ(ship_->rig.adds, 1);  // once, not every frame
  EXPECT_EQ(ship_->flares.adds, 1);
  EXPECT_TRUE(a.Applied());
  // The render state, then the nine values, in the default set and the
  // technique set alike.
  const std::vector<std::string> state = {"pRenderLayer=21", "pCullMode=0", "pSwitchableWriteMask4=7"};
  EXPECT_EQ(SweepRig::RenderState(ship_->rig.bindings.Default()), state);
  EXPECT_EQ(SweepRig::RenderState(*ship_->rig.bindings.Find(oSymbol(oStringA("Hull")))), state);
  const HyperspaceSweepParams& m = a.ModelParams();
  const HyperspaceSweepParams& f = a.FlareParams();
  EXPECT_EQ(m.plane.header.useCount, 2u);  // default and technique set
  EXPECT_EQ(m.edgesFalloff.header.useCount, 2u);
  EXPECT_EQ(f.plane.header.useCount, 1u);  // the flares' default set
  // Both blocks have the same type, but the flares are not given all of it: the noise lengths stay
  // unbound there, and so does the render state.
  EXPECT_EQ(f.noiseLengths.header.useCount, 0u);
  EXPECT_TRUE(SweepRig::RenderState(ship_->flares.bindings.Default()).empty());

  // Inactive: full glow; offsets drifted over the two half-second frames
  // (a speed of 2 pi comes back to where it was after one second).
  EXPECT_EQ(m.active.value, 0u);
  EXPECT_FLOAT_EQ(m.glowColour.value.v[2], 0.8f);
  EXPECT_FLOAT_EQ(m.noiseLengths.value.v[1], 2.0f);
  EXPECT_FLOAT_EQ(m.noiseScales.value.v[2], 6.0f);
  EXPECT_NEAR(m.noiseOffsets.value.v[0], 0.5f, 1e-5f);
  EXPECT_NEAR(m.noiseOffsets.value.v[1], 0.0f, 1e-4f);
  // A speed of -1 for one second gives -1, which is wrapped to 2 pi - 1, about 5.283, so negative
  // speeds stay in the same range of one turn.
  EXPECT_NEAR(m.noiseOffsets.value.v[2], kTwoPi - 1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(m.horizonFalloff.value, 0.25f);
  EXPECT_FLOAT_EQ(m.edgesScale.value, 2.0f);
  EXPECT_FLOAT_EQ(m.edgesFalloff.value, 0.05f);

  // Active, 0.6 of the way with a start of 0.2: half faded; the plane is
  // the frame's forward row and its distance along it.
  Jump& jump = ship_->jump;
  jump.active = true;
  jump.progress = 0.6f;
  jump.frame.rows[2] = oVector4(0.0f, 0.6f, 0.8f, 0.0f);
  jump.frame.translation = oVector4(1.0f, 2.0f, 3.0f, 1.0f);
  const uint32_t lengthsVersion = m.noiseLengths.header.version;
  // A step of zero keeps the noise where it is, so whatever changes in this frame comes from the
  // jump.
  Frame(0.0f);
  for (const HyperspaceSweepParams* block : {&m, &f}) {
    EXPECT_EQ(block->active.value, 1u);
    EXPECT_FLOAT_EQ(block->plane.value.v[1], 0.6f);
    EXPECT_FLOAT_EQ(block->plane.value.v[2], 0.8f);
    // The fourth component is the dot product of the forward row and the translation: 0 * 1 + 0.6
    // * 2 + 0.8 * 3 = 3.6.
    EXPECT_FLOAT_EQ(block->plane.value.v[3], 0.6f * 2.0f + 0.8f * 3.0f);
  }
  // The fade is (0.6 - 0.2) / 0.8 = 0.5, which leaves half of the blue glow of 0.8.
  EXPECT_FLOAT_EQ(m.glowColour.value.v[2], 0.4f);
  EXPECT_EQ(m.noiseLengths.header.version, lengthsVersion);  // unchanged values keep their counter
  const uint32_t planeVersion = m.plane.header.version;
  Frame(0.0f);
  EXPECT_EQ(m.plane.header.version, planeVersion);
  jump.progress = 1.0f;
  Frame(0.0f);
  EXPECT_FLOAT_EQ(m.glowColour.value.v[0], 0.0f);  // at the end no glow

  // Stop: the sweep stays on the materials until the remove pass has run.
  a.Stop();
  EXPECT_FALSE(Destroyable(a));
  const uint32_t frozen = m.glowColour.header.version;
  // A progress of 0 would bring the full glow back if this frame still updated the values, so an
  // unmoved counter shows that it only removes.
  jump.progress = 0.0f;
  Frame(0.1f);
  EXPECT_EQ(m.glowColour.header.version, frozen);  // no update after the stop
  EXPECT_EQ(ship_->rig.removes, 1);
  EXPECT_EQ(ship_->flares.removes, 1);
  // No set uses the activity's values any more, which has to be so before it reports that it may
  // be destroyed.
  EXPECT_EQ(m.plane.header.useCount, 0u);
  EXPECT_EQ(f.plane.header.useCount, 0u);
  EXPECT_TRUE(Destroyable(a));
  Frame(0.1f);
  EXPECT_EQ(ship_->rig.removes, 1);
}

TEST_F(HyperspaceSweepTest, AStopBeforeTheFirstFrameAppliesAndRemovesNothing) {
  HyperspaceSweepEffectActivity& a = Make();
  a.Start();
  // The start has only been asked for at this point. The stop must cancel that request, or the
  // next frame would apply a sweep that nobody takes off.
  a.Stop();
  EXPECT_TRUE(Destroyable(a));
  Frame(0.1f);
  EXPECT_EQ(ship_->rig.adds, 0);
  EXPECT_EQ(ship_->rig.removes, 0);
  EXPECT_EQ(ship_->flares.adds, 0);
}

// A rig component for the object tree.
class TreeRig final : public ComponentBase, public SweepRig {
 public:
  static constexpr const char* kClassName = "SweepTreeRig";
  // The constructor reads this, so it has to be set before the object is made; afterwards a single
  // rig is changed through its own `ready`.
  static bool startsReady;
  TreeRig(GameObject* owner, const void* data) : ComponentBase(owner, data) { ready = startsReady; }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, this, clearing);
  }
};
bool TreeRig::startsReady = true;

// This owner returns a real object, from which the activity can reach the children. The location
// is answered here because the test's prototypes have no component for it; other interfaces come
// from the object's own registry, which holds no flare renderer.
class TreeOwner final : public IActivityOwner {
 public:
  explicit TreeOwner(GameObject* object) : object_(object) {}
  GameObject* GetGameObject() const override { return object_; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<ILocation>()) return const_cast<Location*>(&location);
    return object_->OwnRegistry()->FindNewest(id);
  }
  using IActivityOwner::LookupInterface;
  Location location;

 private:
  GameObject* object_;
};

class HyperspaceSweepTreeTest : public ship_test::ShipWorld {
 protected:
  // The symbol table is acquired before the world is built and released after it is torn down, so
  // objects made in between can use symbols for their whole life.
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ShipWorld::SetUp();
  }
  void TearDown() override {
    ShipWorld::TearDown();
    oSymbolTable::ReleaseGlobal();
  }
  ComponentType<TreeRig> rigType_{TreeRig::kClassName, 8};
};

TEST_F(HyperspaceSweepTreeTest, EveryReadyRigOfTheShipsTreeTakesTheSweepAndGivesItBack) {
  ObjectPrototype& withRig = NewPrototype("SweepRigged");
  ASSERT_TRUE(withRig.AddComponent(oStringA(TreeRig::kClassName)));
  ObjectPrototype& bare = NewPrototype("SweepBare");
  TreeRig::startsReady = true;
  GameObjectHandle ship = MakeLive(withRig);
  GameObjectHandle module = MakeLive(bare);
  GameObjectHandle part = MakeLive(withRig);  // below the bare module
  GameObjectHandle hatch = MakeLive(withRig);
  GameObjectHandle late = MakeLive(withRig);  // not ready when the pass runs
  // The ship holds the module, the hatch and the late one, and the part hangs below the module. As
  // the module has no rig, the part is reached only if the walk goes on beneath objects without
  // one.
  ASSERT_TRUE(GameObject::FromHandle(module)->SetParent(GameObject::FromHandle(ship)));
  ASSERT_TRUE(GameObject::FromHandle(part)->SetParent(GameObject::FromHandle(module)));
  ASSERT_TRUE(GameObject::FromHandle(hatch)->SetParent(GameObject::FromHandle(ship)));
  ASSERT_TRUE(GameObject::FromHandle(late)->SetParent(GameObject::FromHandle(ship)));
  // The activity still reports ready below: the start does not wait for this child's rig, and the
  // apply pass just leaves it out.
  ComponentOf<TreeRig>(late)->ready = false;

  TreeOwner owner(GameObject::FromHandle(ship));
  std::vector<uint32_t> block = Record();
  auto a = std::make_unique<HyperspaceSweepEffectActivity>(&owner, block.data(), 17);
  ReadinessReporter ready(true);
  ASSERT_TRUE(a->IsReadyToStart(ready)) << ready.Text().Text();
  a->Start();
  Frame(0.1f);
  EXPECT_EQ(a->RigsHolding(), 3u);
  for (const GameObjectHandle& h : {ship, part, hatch}) EXPECT_EQ(ComponentOf<TreeRig>(h)->adds, 1);
  ComponentOf<TreeRig>(late)->ready = true;
  Frame(0.1f);
  EXPECT_EQ(ComponentOf<TreeRig>(late)->adds, 0);  // not retried

  // A holder that has gone is skipped by the remove pass.
  hatch.KillObject(0);
  // Killing takes effect over later passes. Waiting until the handle no longer resolves makes sure
  // that the remove pass really meets a holder that is gone.
  PassUntil([&] { return GameObject::FromHandle(hatch) == nullptr; });
  a->Stop();
  Frame(0.1f);
  for (const GameObjectHandle& h : {ship, part}) EXPECT_EQ(ComponentOf<TreeRig>(h)->removes, 1);
  EXPECT_EQ(ComponentOf<TreeRig>(late)->removes, 0);
  ReadinessReporter reporter;
  EXPECT_TRUE(a->IsReadyToDestroy(reporter));
  a.reset();
}

}  // namespace
}  // namespace hyperspace_sweep_test
