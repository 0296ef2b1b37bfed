/*
 * Runs the node placement helper and the one-shot and continuous particle activities against the
 * fixture's fakes. The activity tests write a record into the data block by byte offset, build an
 * activity from it and, where it should run, start and update it. They then read the particle
 * handle, the logged audio events or the composite effect's instance. The record has to be written
 * before the activity is made, because the constructor already picks the variant from it. Refusals
 * go through the activity type's Create, which returns null and logs its reason.
 */
#include <cmath>

#include "engine/objects/readiness_reporter.h"
#include "game/effects/particle_target_link.h"
#include "game/particles/activities/continuous_particle_activity.h"
#include "game/particles/activities/one_shot_particle.h"
#include "src/core/serialisation/random.h"
#include "tests/game/particles/particle_activity_fixture.h"

namespace particle_activity_test {
namespace {

// A node's world transform: its local matrix on its part, and the part on
// its rig's root where the rig keeps its parts relative to a root (a real
// rig placed away from the origin).
TEST(ParticleNodeWorld, ANodeIsPlacedByItsPartAndItsRigsRoot) {
  // Part and root move along different axes, so the result shows which of them was applied: x is 1
  // + 10 = 11 once there is a part, and z becomes 500 with the root.
  const oMatrix44 part = At(10, 0, 0);
  const oMatrix44 root = At(0, 0, 500);
  const struct {
    const char* name;
    const oMatrix44* part;
    const oMatrix44* root;
    float x, z;
  } cases[] = {
      {"no part: the local matrix", nullptr, nullptr, 1.0f, 0.0f},
      {"a part in world space", &part, nullptr, 11.0f, 0.0f},
      {"a part on a placed root", &part, &root, 11.0f, 500.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KinematicOutput node;
    node.local = At(1, 0, 0);
    node.partWorld = c.part;
    node.rigRoot = c.root;
    const oMatrix44 world = ParticleActivity::NodeWorld(node);
    EXPECT_FLOAT_EQ(world.translation.x(), c.x);
    EXPECT_FLOAT_EQ(world.translation.z(), c.z);
  }
}

// ---- one-shot

class OneShotParticleTest : public ParticleActivityTest {
 protected:
  // Attach name (null: none), "Flash", sound "flash_play", first scale 2,
  // one binding with on value 0.25.
  void Record(const char* attach, const char* sound = "flash_play") {
    Word(4, attach != nullptr ? Text(attach) : 0);
    Word(8, Text("Flash"));
    Word(12, sound != nullptr ? Text(sound) : 0);
    Float(16, 2.0f);
    Word(20, Table(std::vector<ParticleParameterDesc>{OnValueBinding(0.25f)}));
    Word(24, 1);
  }
};

// The muzzle sits at 1 on a part at 10, so an activity that finds it plays at x = 11. The other
// three attach names find no node and fall back to the rig's world at x = -5.
TEST_F(OneShotParticleTest, PlaysAtTheNodeElseAtTheRigAndLetsTheHandleGo) {
  const oMatrix44 part = At(10, 0, 0);
  rig_.AddNode("Muzzle", oVector4(1, 2, 0, 1), &part);
  rig_.world = At(-5, 0, 0);
  struct Case {
    const char* attach;
    float x;
  };
  const Case cases[] = {{"Muzzle", 11.0f}, {nullptr, -5.0f}, {"", -5.0f}, {"Unknown", -5.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attach != nullptr ? c.attach : "null");
    Record(c.attach, nullptr);
    auto a = Make<OneShotParticle>();
    ASSERT_TRUE(a->IsRecordValid()) << a->RefusedReason();
    a->StartAll();
    LocationParticle* h = particles_.Handles().back();
    EXPECT_STREQ(h->effectName.Text(), "Flash");
    EXPECT_FLOAT_EQ(h->transform.translation.Lane(0), c.x);
    EXPECT_FLOAT_EQ(h->firstScale, 2.0f);
    EXPECT_TRUE(h->emitting);
    EXPECT_FLOAT_EQ(h->spawnRateScale, 0.25f);  // the binding ran once
    EXPECT_EQ(h->Holders(), 0);                 // the location keeps it
    EXPECT_EQ(h->PendingBits(),
              uint32_t{LocationParticle::kPosition | LocationParticle::kOrientation | LocationParticle::kScale |
                       LocationParticle::kSpawnRate | LocationParticle::kEmitting | LocationParticle::kResetPosition});
  }
}

TEST_F(OneShotParticleTest, TwoStartsPlayTwiceAndTheSecondSoundReplacesTheFirst) {
  Record(nullptr);
  for (const bool self : {false, true}) {
    SCOPED_TRACE(self);
    ship_.self = self;
    // Both rounds write to the same audio log; uncleared, the second round would also count the
    // first round's posts.
    ssnd::log::Clear();
    const size_t before = particles_.Handles().size();
    auto a = Make<OneShotParticle>();
    a->StartAll();
    AudioObject* first = a->Sound();
    ASSERT_NE(first, nullptr);
    // The id is copied out now because the first audio object may be gone after the restart, and
    // its pointer with it.
    const uint64_t firstId = first->EngineId();
    const auto switches = [self](uint64_t id) {
      return ssnd::log::CountOf(
          audio_test::Line("SetSwitch", {audio_test::H("owner"), audio_test::H(self ? "self" : "other"), id}));
    };
    EXPECT_EQ(switches(firstId), 1u);
    a->StopAll();
    a->StartAll();
    ASSERT_NE(a->Sound(), nullptr);
    EXPECT_EQ(particles_.Handles().size(), before + 2);
    EXPECT_EQ(Posted("flash_play"), 2u);
    // An audio object's id is its address, which the second may reuse once
    // the first has gone: each object sets its switch once.
    const uint64_t secondId = a->Sound()->EngineId();
    // With a reused id both SetSwitch lines match the same search, so the count is 2; with a fresh
    // id only the second object's line matches.
    EXPECT_EQ(switches(secondId), secondId == firstId ? 2u : 1u);
  }
}

TEST_F(OneShotParticleTest, WaitsForTheRigAndRefusesABrokenRecord) {
  Record(nullptr);
  auto a = Make<OneShotParticle>();
  ReadinessReporter reporter(true);
  rig_.ready = false;
  EXPECT_FALSE(a->IsReadyToStart(reporter));
  rig_.ready = true;
  EXPECT_TRUE(a->IsReadyToStart(reporter));
  // A null entry takes the rig's place for activities built from here on. The last Create below
  // still succeeds in this state, so a missing rig delays the start but does not refuse the
  // record.
  owner_.registry.Register(InterfaceIdFor<IKinematicRig>(), nullptr);
  auto unbound = Make<OneShotParticle>();
  EXPECT_FALSE(unbound->IsReadyToStart(reporter));
  EXPECT_STREQ(reporter.Text().Text(), "Waiting for interface IKinematicRig that isn't bound");

  ParticleActivityType<OneShotParticle> type(OneShotParticle::kPoolElements, 0x1234567u);
  struct Case {
    uint32_t effect;
    const char* reason;
  };
  // The first slot is null, the second lies in the arena but past the owner's data; both give the
  // same reason. The name in the message is blank because no effect name could be read.
  const Case cases[] = {{0, "the effect name is missing or not whole inside the data"},
                        {OutsideSlot(), "the effect name is missing or not whole inside the data"}};
  for (const Case& c : cases) {
    Word(8, c.effect);
    logged_.clear();
    EXPECT_EQ(type.Create(&owner_, Block(), kBlockWords), nullptr);
    ASSERT_EQ(logged_.size(), 1u);
    EXPECT_EQ(logged_[0], std::string("OneShotParticle '': ") + c.reason);
  }
  // A binding table that runs out of the data.
  Record(nullptr);
  // The table's slot stays good and just its count is too large, so the refusal comes from
  // checking where the table ends.
  Word(24, 1000);
  EXPECT_EQ(type.Create(&owner_, Block(), kBlockWords), nullptr);
  EXPECT_EQ(logged_.back(), "OneShotParticle 'Flash': the binding table leaves the data");
  Word(24, 1);
  Activity* made = type.Create(&owner_, Block(), kBlockWords);
  ASSERT_NE(made, nullptr);
  made->Destroy();
}

// ---- continuous

class ContinuousParticleTest : public ParticleActivityTest {
 protected:
  // Writes one variant per name; a null name gives a variant without an effect. Words not set
  // here, such as the distance, on/off and placement settings, keep what was written earlier in
  // the same test.
  void Record(std::vector<const char*> names, float first = 1.0f, float second = 1.0f) {
    std::vector<ContinuousParticleVariant> variants;
    for (const char* n : names) {
      ContinuousParticleVariant v{};
      v.effectName = Ptr32<const char>::FromOffset(n != nullptr ? Text(n) : 0);
      v.soundBase = Ptr32<const char>::FromOffset(Text("smoke"));
      variants.push_back(v);
    }
    // Unless a test adds a node called Beacon, the rig does not find this name and the activity
    // follows the rig's own world, which is what the distance and placement tests move.
    Word(4, Text("Beacon"));
    Word(8, variants.empty() ? 0 : Table(variants));
    Word(12, static_cast<uint32_t>(variants.size()));
    Float(16, first);
    Float(20, second);
    Word(44, 1);  // culling kept
  }
  void Intermittent(float on, float off) {
    Word(48, 1);
    Float(52, on);
    Float(56, on);
    Float(60, off);
    Float(64, off);
  }
};

TEST_F(ContinuousParticleTest, ARecordWithoutVariantsIsRefused) {
  Record({});
  ParticleActivityType<ContinuousParticleActivity> type(20, 0x2345678u);
  EXPECT_EQ(type.Create(&owner_, Block(), kBlockWords), nullptr);
  EXPECT_EQ(logged_.back(), "ContinuousParticleActivity '': the record has no variants");
}

TEST_F(ContinuousParticleTest, EachActivityPicksOneVariant) {
  // The fixed seed makes the picks repeat from run to run. With even chances, 40 draws would miss
  // one of three names about 3 times in 10 million.
  SeedGlobalRandom(11);
  Record({"A", "B", "C"});
  std::set<std::string> picked;
  for (int k = 0; k < 40; ++k) picked.insert(Make<ContinuousParticleActivity>()->EffectName());
  EXPECT_EQ(picked, (std::set<std::string>{"A", "B", "C"}));
  Record({"Only"});
  for (int k = 0; k < 5; ++k) EXPECT_STREQ(Make<ContinuousParticleActivity>()->EffectName(), "Only");
}

TEST_F(ContinuousParticleTest, ScalesOfExactlyOneAreNotWritten) {
  struct Case {
    float first, second;
    bool scaleBit;
  };
  // Both scales share one dirty bit, so a change to either raises it. The bit stays down when both
  // are exactly 1.
  const Case cases[] = {{1.0f, 1.0f, false}, {0.99f, 1.0f, true}, {1.0f, 0.99f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first * 100 + c.second);
    Record({"Smoke"}, c.first, c.second);
    auto a = Make<ContinuousParticleActivity>();
    a->StartAll();
    EXPECT_FALSE(a->Update(0.1f));
    LocationParticle* h = a->Handle();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ((h->PendingBits() & LocationParticle::kScale) != 0, c.scaleBit);
    EXPECT_FLOAT_EQ(h->firstScale, c.first);
    EXPECT_FLOAT_EQ(h->secondScale, c.second);
    a->StopAll();
  }
}

TEST_F(ContinuousParticleTest, IntermittentEffectsRunTwoSecondsOnAndOneOff) {
  Record({"Smoke"});
  Intermittent(2.0f, 1.0f);
  auto a = Make<ContinuousParticleActivity>();
  a->StartAll();
  std::string states;
  for (int k = 0; k < 14; ++k) {
    a->Update(0.5f);
    states += a->Handle()->emitting ? '1' : '0';
  }
  // 0.5 s frames: on until the frame at 2 s, off until the frame at 3 s,
  // then on for 2 s again.
  EXPECT_EQ(states, "11100111100111");
  // A stop while off keeps emission off and the handle until destruction.
  auto b = Make<ContinuousParticleActivity>();
  b->StartAll();
  for (int k = 0; k < 4; ++k) b->Update(0.5f);
  ASSERT_FALSE(b->IsOn());
  b->StopAll();
  // A stop during an on phase drops the handle at once, as StopWhileOnEndsEmissionAndLetsGo
  // checks; here the activity remains its one holder.
  ASSERT_NE(b->Handle(), nullptr);
  EXPECT_FALSE(b->Handle()->emitting);
  EXPECT_EQ(b->Handle()->Holders(), 1);
}

TEST_F(ContinuousParticleTest, DistanceModeBlendsTheSecondScale) {
  // The second scale of 2 is multiplied by a factor that falls from 1 at distance 10 to 0.5 at
  // distance 20. At 15 the factor is 0.75 and the scale 1.5. Outside that range the end values
  // hold, giving 2 when nearer and 1 when farther.
  Record({"Smoke"}, 1.0f, 2.0f);
  Word(24, 1);
  Float(28, 10.0f);
  Float(32, 20.0f);
  Float(36, 1.0f);
  Float(40, 0.5f);
  // Without a graphics manager the camera is at the origin; the rig moves.
  const struct { float x, scale; } cases[] = {{5, 2.0f}, {10, 2.0f}, {15, 1.5f}, {20, 1.0f}, {300, 1.0f}};
  auto a = Make<ContinuousParticleActivity>();
  a->StartAll();
  for (const auto& c : cases) {
    rig_.world = At(c.x, 0, 0);
    a->Update(0.1f);
    EXPECT_FLOAT_EQ(a->Handle()->secondScale, c.scale) << c.x;
  }
}

TEST_F(ContinuousParticleTest, StaticPlacementKeepsTheFirstTransform) {
  for (const bool fixed : {true, false}) {
    Record({"Smoke"});
    Word(76, fixed ? 1 : 0);
    rig_.world = At(1, 0, 0);
    auto a = Make<ContinuousParticleActivity>();
    a->StartAll();
    a->Update(0.1f);
    rig_.world = At(7, 0, 0);
    a->Update(0.1f);
    EXPECT_FLOAT_EQ(a->Handle()->transform.translation.Lane(0), fixed ? 1.0f : 7.0f);
  }
}

TEST_F(ContinuousParticleTest, AVariantWithoutEffectLeavesTheListAndTheSoundStillPlays) {
  Record({nullptr});
  auto a = Make<ContinuousParticleActivity>();
  a->StartAll();
  EXPECT_EQ(Posted("smoke_begin"), 1u);
  // Update returns true with no effect to run, against false while one is emitting. The sound
  // carries on regardless and ends with StopAll.
  EXPECT_TRUE(a->Update(0.1f));
  EXPECT_EQ(a->Handle(), nullptr);
  a->StopAll();
  EXPECT_EQ(Posted("smoke_end"), 1u);
}

TEST_F(ContinuousParticleTest, StopWhileOnEndsEmissionAndLetsGo) {
  Record({"Smoke"});
  auto a = Make<ContinuousParticleActivity>();
  a->StartAll();
  a->Update(0.1f);
  // The pointer is kept because the activity forgets the handle on StopAll. No release pass of the
  // service runs before the last checks, so the handle can still be read with no holders left.
  LocationParticle* h = a->Handle();
  EXPECT_EQ(h->Holders(), 1);
  a->StopAll();
  EXPECT_EQ(a->Handle(), nullptr);
  EXPECT_EQ(h->Holders(), 0);
  EXPECT_FALSE(h->emitting);
}

// A composite effect beside the particle effect.
class ContinuousEffectTest : public ContinuousParticleTest {
 protected:
  // The base SetUp comes first because it starts the arena and the symbol table. The base TearDown
  // already drops the factory and the hub's lists, so no matching override is needed.
  void SetUp() override {
    ContinuousParticleTest::SetUp();
    OfferEffectFactory();
  }
  // The variant "Smoke" with the description at slot.
  void WithDescription(uint32_t slot) {
    // Call this after Record: it replaces words 8 and 12 with a table of its own, and a later
    // Record would put the plain variants back.
    ContinuousParticleVariant v{};
    v.effectName = Ptr32<const char>::FromOffset(Text("Smoke"));
    v.effectDescription = slot;
    Word(8, Table(std::vector<ContinuousParticleVariant>{v}));
    Word(12, 1);
  }
};

TEST_F(ContinuousEffectTest, TheEffectLaunchesAtSetUpAndFollowsTheNode) {
  oMatrix44 part = At(10, 0, 0);
  // The rig keeps the address of part, so assigning to part later moves the node without another
  // AddNode.
  rig_.AddNode("Beacon", oVector4(1, 2, 0, 1), &part);
  for (bool withTarget : {true, false}) {
    SCOPED_TRACE(withTarget);
    Record({"Smoke"});
    WithDescription(EffectDescriptionSlot(withTarget));
    auto a = Make<ContinuousParticleActivity>();
    ASSERT_NE(a->Effect(), nullptr);
    // Taken before the start, because once this instance is launched the activity prepares another
    // and Instance returns that one.
    EffectInstance* launched = a->Effect()->Instance();
    ASSERT_NE(launched, nullptr);
    ReadinessReporter ready(true);
    EXPECT_TRUE(a->IsReadyToStart(ready));
    a->StartAll();
    a->Update(0.1f);
    EXPECT_EQ(launched->Container().GetState(), UpdateListActivityContainer::kRunning);
    auto* link = dynamic_cast<ParticleElementLink*>(launched->Link());
    // An effect launched with a target is linked to the same handle the activity drives. Otherwise
    // the comparison must be false, be the link null or of another type.
    EXPECT_EQ(link != nullptr && link->Handle() == a->Handle(), withTarget);
    ASSERT_NE(a->Anchor(), nullptr);  // launched at a node: kept
    EXPECT_FLOAT_EQ(a->Anchor()->matrix.translation.Lane(0), 11.0f);
    part = At(20, 0, 0);
    a->Update(0.1f);
    EXPECT_FLOAT_EQ(a->Anchor()->matrix.translation.Lane(0), 21.0f);
    part = At(10, 0, 0);
    EXPECT_NE(a->Effect()->Instance(), launched);  // the next one is ready
    a->StopAll();
    EXPECT_EQ(a->Effect()->Instance(), nullptr);
    ReadinessReporter gone(true);
    EXPECT_TRUE(a->IsReadyToDestroy(gone));
    launched->Stop();
  }
}

TEST_F(ContinuousEffectTest, WithoutAnAttachNodeTheEffectStaysWhereItWasLaunched) {
  Record({"Smoke"});
  Word(4, Text("Missing"));
  WithDescription(EffectDescriptionSlot(false));
  auto a = Make<ContinuousParticleActivity>();
  EffectInstance* launched = a->Effect()->Instance();
  a->StartAll();
  a->Update(0.1f);
  EXPECT_EQ(a->Anchor(), nullptr);
  EXPECT_EQ(launched->Container().GetState(), UpdateListActivityContainer::kRunning);
  launched->Stop();
}

TEST_F(ContinuousEffectTest, ADescriptionOutsideTheDataIsRefused) {
  struct Case {
    const char* what;
    bool tableOutside;
    const char* reason;
  };
  const Case cases[] = {
      {"record", false, "an effect description leaves the data"},
      {"table", true, "an effect description's definitions leave the data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Record({"Smoke"});
    // This slot is 64 bytes past the owner's data yet inside the arena, so a check against the
    // arena alone would let it through.
    uint32_t slot = OutsideSlot();
    if (c.tableOutside) {
      // The words are the target flag, the definition table's slot and the count. The record
      // itself lies inside the data, so the refusal has to come from following the table slot.
      const uint32_t record[3] = {0, OutsideSlot(), 2};
      slot = Bytes(record, sizeof(record));
    }
    WithDescription(slot);
    ParticleActivityType<ContinuousParticleActivity> type(20, 0x2345679u);
    EXPECT_EQ(type.Create(&owner_, Block(), kBlockWords), nullptr);
    EXPECT_EQ(logged_.back(), std::string("ContinuousParticleActivity 'Smoke': ") + c.reason);
  }
}

}  // namespace
}  // namespace particle_activity_test
