// The fire, conditional, collision and damage particle activities.
#include <cfloat>
#include <cmath>
#include <deque>

#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/location_interface.h"
#include "game/effects/particle_target_link.h"
#include "game/interfaces/defence_system.h"
#include "game/particles/activities/conditional_particle_activity.h"
#include "game/particles/activities/fire_particle_activity.h"
#include "game/particles/activities/impact_particle_activities.h"
#include "src/core/serialisation/random.h"
#include "tests/game/particles/particle_activity_fixture.h"

namespace particle_activity_test {
namespace {

// ---- fire

class FireParticleTest : public ParticleActivityTest {
 protected:
  // n spawn entries named "Puff0".. (null where names[i] is null), spread
  // and mode, interval [interval, interval], most waves, repeat.
  void Record(std::vector<const char*> names, float spread, int32_t mode, float interval, uint16_t most,
              uint16_t repeat = 0, const char* trigger = nullptr) {
    std::vector<FireSpawnEntry> spawns;
    for (const char* n : names) {
      FireSpawnEntry e{};
      // Offset 0 stands for a null name, which makes an entry that never gets a particle handle.
      e.effectName = Ptr32<const char>::FromOffset(n != nullptr ? Text(n) : 0);
      spawns.push_back(e);
    }
    Word(4, Text("Muzzle"));
    Word(8, spawns.empty() ? 0 : Table(spawns));
    Word(12, static_cast<uint32_t>(spawns.size()));
    Float(16, spread);
    Word(20, static_cast<uint32_t>(mode));
    Word(24, trigger != nullptr ? Text(trigger) : 0);
    Float(28, 1.5f);
    Float(32, interval);
    Float(36, interval);
    // Two 16 bit fields share this word, the wave count in the low half: most 3 with repeat 1 is
    // stored as 3 + 65536 = 65539.
    Word(40, uint32_t{most} | (uint32_t{repeat} << 16));
  }
  // The update number (from 1) at which each of the first n handles was
  // made, over updates of dt.
  std::vector<int> FiringUpdates(FireParticleActivity& a, size_t n, float dt, int updates) {
    std::vector<int> at;
    for (int k = 1; k <= updates; ++k) {
      a.Update(dt);
      while (at.size() < particles_.Handles().size() && at.size() < n) at.push_back(k);
    }
    return at;
  }
};

TEST_F(FireParticleTest, AFiredEntryLaunchesItsCompositeEffectWhereTheAttachPointIs) {
  OfferEffectFactory();
  const oMatrix44 part = At(10, 0, 0);
  rig_.AddNode("Muzzle", oVector4(1, 0, 0, 1), &part);
  Record({"Puff0", "Puff1"}, 0.0f, 0, 5.0f, 1);
  // Record wrote entries without effect descriptions. This second table replaces it at offset 8,
  // with a description on the first entry alone; the count of 2 at offset 12 still holds.
  std::vector<FireSpawnEntry> spawns(2);
  spawns[0].effectName = Ptr32<const char>::FromOffset(Text("Puff0"));
  spawns[0].effectDescription = EffectDescriptionSlot(true);
  spawns[1].effectName = Ptr32<const char>::FromOffset(Text("Puff1"));
  Word(8, Table(spawns));
  auto a = Make<FireParticleActivity>();
  // The instance exists before the activity starts. It is remembered here because firing moves the
  // activity on to another one, as checked below.
  EffectInstance* launched = a->Effect(0).Instance();
  ASSERT_NE(launched, nullptr);
  EXPECT_EQ(a->Effect(1).Instance(), nullptr);  // no description: inert
  a->StartAll();
  a->Update(0.1f);  // the wave's first entry fires
  ASSERT_EQ(particles_.Handles().size(), 1u);
  EXPECT_EQ(launched->Container().GetState(), UpdateListActivityContainer::kRunning);
  auto* link = dynamic_cast<ParticleElementLink*>(launched->Link());
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->Handle(), particles_.Handles()[0]);
  // The anchor was let go: the effect stays at the attach point it was
  // launched at.
  EXPECT_FLOAT_EQ(launched->Driver()->GetTransform()->translation.Lane(0), 11.0f);
  EXPECT_NE(a->Effect(0).Instance(), launched);
  // The launched effect is no longer the activity's own, so StopAll is not relied on to end it;
  // the test stops it before asking whether the activity may be destroyed.
  launched->Stop();
  a->StopAll();
  EXPECT_EQ(a->Effect(0).Instance(), nullptr);
  ReadinessReporter gone(true);
  EXPECT_TRUE(a->IsReadyToDestroy(gone));
}

TEST_F(FireParticleTest, EntriesFireOnePerUpdateAsTheWaveClockPassesTheirDelays) {
  struct Case {
    float spread;
    int32_t mode;
    float dt;
    std::vector<float> delays;
    std::vector<int> updates;
  };
  // Mode 0 spaces the entries evenly: 0.3 over three entries is 0.1 apart. The clock reads 0 on
  // the update that starts the wave, so with steps of 0.05 the delay of 0.1 is reached on update 3
  // and 0.2 on update 5.
  const Case cases[] = {
      {0.3f, 0, 0.1f, {0.0f, 0.1f, 0.2f}, {1, 2, 3}},
      {0.3f, 0, 0.05f, {0.0f, 0.1f, 0.2f}, {1, 3, 5}},
      {0.0f, 1, 0.1f, {0.0f, 0.0f, 0.0f}, {1, 2, 3}},  // all due at once: one per update
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dt + c.mode);
    // Pending handles are committed before the sweep, so that none from an earlier case is left to
    // be counted as a new firing.
    particles_.GetHandleLists()->CommitPending();
    particles_.GetHandleLists()->DestroyWhere([](LocationParticle*) { return true; });
    Record({"Puff", "Puff", "Puff"}, c.spread, c.mode, 100.0f, 1);
    auto a = Make<FireParticleActivity>();
    a->StartAll();
    // A step of zero length starts the wave and fills in the delays without moving its clock.
    a->Update(0.0f);  // the first wave
    ASSERT_EQ(a->Entries().size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(a->Entries()[i].delay, c.delays[i], 1e-6f) << i;
    // The activity goes before its handles do, since its entries refer to them. The timing check
    // then uses a fresh activity, because this one has already spent an update on its wave.
    a.reset();
    particles_.GetHandleLists()->CommitPending();
    particles_.GetHandleLists()->DestroyWhere([](LocationParticle*) { return true; });
    auto b = Make<FireParticleActivity>();
    b->StartAll();
    EXPECT_EQ(FiringUpdates(*b, 3, c.dt, 10), c.updates);
    LocationParticle* h = particles_.Handles().front();
    EXPECT_FLOAT_EQ(h->firstScale, 1.5f);
    EXPECT_TRUE(h->emitting);
  }
}

// Mode 1 draws the delays at random, yet the first stays 0 and the others come in ascending order
// below the spread. The fixed seed makes the run repeatable.
TEST_F(FireParticleTest, RandomSpreadFiresTheFirstAtOnceAndTheRestInsideTheSpread) {
  SeedGlobalRandom(5);
  Record({"Puff", "Puff", "Puff", "Puff"}, 0.4f, 1, 100.0f, 1);
  auto a = Make<FireParticleActivity>();
  a->StartAll();
  a->Update(0.0f);
  ASSERT_EQ(a->Entries().size(), 4u);
  EXPECT_EQ(a->Entries()[0].delay, 0.0f);
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_GE(a->Entries()[i].delay, a->Entries()[i - 1].delay);
    EXPECT_LT(a->Entries()[i].delay, 0.4f);
  }
}

TEST_F(FireParticleTest, WavesRepeatOnTheirIntervalUpToTheMost) {
  struct Case {
    uint16_t most, repeat;
    int waves;
  };
  // The number of waves is most times (repeat + 1): 3 and 0 give 3, 3 and 1 give 6. A most of 0
  // still gives one wave.
  const Case cases[] = {{3, 0, 3}, {3, 1, 6}, {0, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.most * 10 + c.repeat);
    Record({"Puff"}, 0.0f, 0, 1.0f, c.most, c.repeat);
    auto a = Make<FireParticleActivity>();
    a->StartAll();
    std::vector<int> waveUpdates;
    // Steps of 0.25 s put a wave on each fourth update after the first, so the sixth falls on 1 +
    // 4 * 5 = 21, the last update run here.
    for (int k = 1; k <= 21; ++k) {
      const int before = a->WaveCount();
      a->Update(0.25f);
      if (a->WaveCount() != before) waveUpdates.push_back(k);
    }
    EXPECT_EQ(a->WaveCount(), c.waves);
    // The first on the first update, each next once 1 s of frames passed.
    for (size_t i = 0; i < waveUpdates.size(); ++i) EXPECT_EQ(waveUpdates[i], 1 + 4 * static_cast<int>(i));
  }
}

// With a trigger the activity starts armed and makes no wave until the value turns true. While it
// holds, waves go on past the most of 1, with an idle update between two of them.
TEST_F(FireParticleTest, ATriggerArmsTheWavesAndFiresEverySecondUpdateWhileItHolds) {
  Record({"Puff"}, 0.0f, 0, 0.0f, 1, 0, "fire");
  auto a = Make<FireParticleActivity>();
  a->StartAll();
  EXPECT_TRUE(a->IsArmed());
  bool* fire = params_->GetOrInsertBool("fire");
  for (int k = 0; k < 3; ++k) a->Update(0.1f);
  EXPECT_EQ(a->WaveCount(), 0);
  *fire = true;
  std::string fired;
  for (int k = 0; k < 6; ++k) {
    const int before = a->WaveCount();
    a->Update(0.1f);
    fired += a->WaveCount() != before ? 'w' : '.';
  }
  EXPECT_EQ(fired, "w.w.w.");
}

TEST_F(FireParticleTest, EntriesGoWhenTheirEffectsEndAndNamelessOnesStay) {
  Record({"Puff", nullptr}, 0.0f, 0, 100.0f, 1);
  auto a = Make<FireParticleActivity>();
  a->StartAll();
  a->Update(0.1f);
  // Two updates are needed because one entry is handled per update; the nameless one takes its
  // turn but makes no handle.
  a->Update(0.1f);
  ASSERT_EQ(a->Entries().size(), 2u);
  EXPECT_EQ(particles_.Handles().size(), 1u);
  // The effect is not loaded: its one creation attempt fails.
  particles_.ApplyPass();
  // The entry is not dropped by the failed creation itself but by the activity's next update,
  // which finds its effect ended.
  a->Update(0.1f);
  ASSERT_EQ(a->Entries().size(), 1u);
  EXPECT_FALSE(a->Entries()[0].handle);
  EXPECT_GT(a->WaveClock(), 0.0f);  // the nameless entry keeps the clock running
}

// ---- conditional

class ConditionalParticleTest : public ParticleActivityTest {
 protected:
  // Lays out two attach points, the driving value "throttle" and two thresholds: above 0.5
  // switches on, below 0.2 switches off. A null effect is stored as 0, and a binding table is
  // written just when bindings are given.
  void Record(const char* effect, std::vector<ParticleParameterDesc> bindings = {}) {
    Word(4, effect != nullptr ? Text(effect) : 0);
    Word(8, Text("exhaust"));
    std::vector<Ptr32<const char>> names = {Ptr32<const char>::FromOffset(Text("Left")),
                                            Ptr32<const char>::FromOffset(Text("Right"))};
    Word(16, Table(names));
    Word(20, 2);
    Float(24, 1.0f);
    Word(28, Text("throttle"));
    Float(32, 0.5f);
    Float(36, 0.2f);
    if (!bindings.empty()) {
      Word(40, Table(bindings));
      Word(44, static_cast<uint32_t>(bindings.size()));
    }
    // Both nodes take their parent by pointer, so a test moves the two attach points together by
    // assigning rig_.world.
    rig_.AddNode("Left", oVector4(-1, 0, 0, 1), &rig_.world);
    rig_.AddNode("Right", oVector4(1, 0, 0, 1), &rig_.world);
  }
};

TEST_F(ConditionalParticleTest, TwoThresholdsSwitchTheEffectWithoutFlicker) {
  Record("Exhaust");
  auto a = Make<ConditionalParticleActivity>();
  a->StartAll();
  float* v = params_->GetOrInsertFloat("throttle");
  struct Step {
    float value;
    bool on;
  };
  // Both comparisons are strict: 0.5 does not switch on and 0.2 does not switch off. Between the
  // two the last state holds, as 0.3 shows. NAN fails either comparison and so keeps the state,
  // off the first time and on the second.
  const Step steps[] = {{0.0f, false}, {0.5f, false}, {0.6f, true}, {0.3f, true}, {0.2f, true},
                        {0.1f, false}, {NAN, false},  {0.7f, true}, {NAN, true}};
  for (const Step& s : steps) {
    *v = s.value;
    a->Update(0.1f);
    EXPECT_EQ(a->IsOn(), s.on) << s.value;
    for (const auto& e : a->Entries()) EXPECT_EQ(e.handle->emitting, s.on) << s.value;
  }
  EXPECT_EQ(Posted("exhaust_begin"), 4u);  // two switch-ons, two attach points
  // The effect was switched off once, at 0.1, for two attach points. It ends the steps still on,
  // so the second pair of begin events has no matching end.
  EXPECT_EQ(Posted("exhaust_end"), 2u);
  EXPECT_FLOAT_EQ(a->Entries()[1].handle->transform.translation.Lane(0), 1.0f);
}

TEST_F(ConditionalParticleTest, BindingsRunOnlyWhileOnAndNeedAnEffect) {
  ParticleParameterDesc d{};
  d.value = Ptr32<const char>::FromOffset(Text("throttle"));
  d.kind = ParticleParameterDesc::kFloat;
  d.outputAtMinimum = 0.0f;
  d.outputAtMaximum = 1.0f;
  d.inputMaximum = 1.0f;
  d.channels = ParticleParameterDesc::kSpeed;
  Record("Exhaust", {d});
  auto a = Make<ConditionalParticleActivity>();
  a->StartAll();
  float* v = params_->GetOrInsertFloat("throttle");
  *v = 0.8f;
  a->Update(0.1f);
  // One descriptor is bound once per attach point, which makes two bindings.
  EXPECT_EQ(a->BindingCount(), 2u);
  EXPECT_FLOAT_EQ(a->Entries()[0].handle->speedScale, 0.8f);
  *v = 0.1f;  // off: the handles keep the last on frame's values
  a->Update(0.1f);
  EXPECT_FLOAT_EQ(a->Entries()[0].handle->speedScale, 0.8f);
  a->StopAll();

  // Without an effect name there are no handles to drive, so no bindings are made, while both
  // attach points keep their entries.
  Record(nullptr, {d});
  auto none = Make<ConditionalParticleActivity>();
  none->StartAll();
  none->Update(0.1f);
  EXPECT_EQ(none->BindingCount(), 0u);
  EXPECT_EQ(none->Entries().size(), 2u);
}

TEST_F(ConditionalParticleTest, StopEndsEmissionBeforeLettingGo) {
  Record("Exhaust");
  auto a = Make<ConditionalParticleActivity>();
  a->StartAll();
  *params_->GetOrInsertFloat("throttle") = 1.0f;
  a->Update(0.1f);
  // The list is copied before the stop, because the activity gives up its own references there.
  // The handles themselves can still be read afterwards with no holder left.
  std::vector<LocationParticle*> handles = particles_.Handles();
  ASSERT_EQ(handles.size(), 2u);
  a->StopAll();
  for (LocationParticle* h : handles) {
    // Letting go alone would leave a handle emitting with nobody to stop it, so emission has to be
    // switched off as well.
    EXPECT_FALSE(h->emitting);
    EXPECT_EQ(h->Holders(), 0);
  }
}

// Runs the switch twice to show that an instance is ready for each new launch. An anchor exists
// just while the effect is on: null before the first switch-on and null again after each
// switch-off.
TEST_F(ConditionalParticleTest, ASwitchOnLaunchesTheEffectAtEveryAttachPointAndASwitchOffLetsGo) {
  OfferEffectFactory();
  Record("Exhaust");
  Word(12, EffectDescriptionSlot(true));
  auto a = Make<ConditionalParticleActivity>();
  ASSERT_NE(a->Effect(), nullptr);
  a->StartAll();
  float* v = params_->GetOrInsertFloat("throttle");
  a->Update(0.1f);  // off: nothing launched
  for (const auto& e : a->Entries()) EXPECT_EQ(e.anchor, nullptr);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    *v = 1.0f;
    a->Update(0.1f);
    // Every trigger makes the next instance, ready at once here, so both
    // attach points get an effect of their own, placed at their nodes.
    const auto& entries = a->Entries();
    ASSERT_EQ(entries.size(), 2u);
    ASSERT_NE(entries[0].anchor, nullptr);
    ASSERT_NE(entries[1].anchor, nullptr);
    EXPECT_NE(entries[0].anchor.get(), entries[1].anchor.get());
    EXPECT_FLOAT_EQ(entries[0].anchor->matrix.translation.Lane(0), -1.0f);
    EXPECT_FLOAT_EQ(entries[1].anchor->matrix.translation.Lane(0), 1.0f);
    // The move happens with the effect already on, so the new height can reach the anchor just
    // through a later update. The world is put back afterwards so that the next round starts from
    // the same place.
    rig_.world = At(0, 5, 0);
    a->Update(0.1f);  // while on, the anchors follow the nodes
    EXPECT_FLOAT_EQ(entries[0].anchor->matrix.translation.Lane(1), 5.0f);
    rig_.world = At(0, 0, 0);
    *v = 0.0f;
    a->Update(0.1f);
    for (const auto& e : a->Entries()) EXPECT_EQ(e.anchor, nullptr);
  }
  // Effects that were let go run on without the activity, so they are stopped here before the
  // check that it can be destroyed.
  for (EffectInstance* i : factory_->Unreferenced()) i->Stop();
  a->StopAll();
  EXPECT_EQ(a->Effect()->Instance(), nullptr);
  ReadinessReporter gone(true);
  EXPECT_TRUE(a->IsReadyToDestroy(gone));
}

// ---- collision and damage

class FakeDefence final : public IDefenceSystem {
 public:
  GameObjectHandle GetShieldObject() const override { return GameObjectHandle(); }
  bool TakeImpact(DefenceImpact* out) override {
    if (impacts.empty()) return false;
    *out = impacts.front();
    impacts.pop_front();
    return true;
  }
  bool TakeDamageEvent(DefenceDamageEvent* out) override {
    if (damage.empty()) return false;
    *out = damage.front();
    damage.pop_front();
    return true;
  }
  std::deque<DefenceImpact> impacts;
  std::deque<DefenceDamageEvent> damage;
};

// Gives the owner's transform and velocity from public fields, so a test moves the owner by
// assigning world between updates.
class FakeLocation final : public ILocation {
 public:
  void GetTransform(oMatrix44* out) const override { *out = world; }
  void GetVelocity(oVector4* out) const override { *out = velocity; }
  oMatrix44 world = oMatrix44::Identity();
  oVector4 velocity = oVector4::Zero();
};

class ImpactParticleTest : public ParticleActivityTest {
 protected:
  void SetUp() override {
    ParticleActivityTest::SetUp();
    // The services are offered as addresses of fixture members, so later changes to them are seen
    // by activities that already exist. The base set-up runs first, since it prepares what Offer
    // works with.
    Offer<IDefenceSystem>(&defence_);
    Offer<ILocation>(&location_);
  }
  // A limit of 0 means no limit. The speed is the least at which an impact plays an effect, and an
  // impact exactly at it still counts.
  void CollisionRecord(uint32_t limit, float minimumSpeed) {
    Word(4, limit);
    Word(8, Text("Sparks"));
    Float(12, 0.5f);
    Float(20, minimumSpeed);
  }
  // The whole speed lies along x, so the length of the velocity equals the number given. The
  // position is local to the owner.
  static DefenceImpact Impact(const char* surface, float speed, float x = 0.0f) {
    DefenceImpact i;
    i.surface = oStringA(surface);
    i.velocity = oVector4(speed, 0, 0, 0);
    i.local = At(x, 0, 0);
    return i;
  }
  // An empty choice list is stored as offset 0 with a count of 0. The full amount is what damage
  // is measured against when a choice is picked.
  void DamageRecord(float full, uint32_t limit, std::vector<DamageEffectRecord> records) {
    Float(4, full);
    Word(8, limit);
    Word(12, records.empty() ? 0 : Table(records));
    Word(16, static_cast<uint32_t>(records.size()));
  }
  // A minimum speed of 0 leaves the choice open at any speed the tests use.
  DamageEffectRecord Choice(const char* name, float weight, float minimumSpeed = 0.0f) {
    DamageEffectRecord r{};
    r.effectName = Ptr32<const char>::FromOffset(Text(name));
    r.firstScale = 1.0f;
    r.weight = weight;
    r.minimumSpeed = minimumSpeed;
    return r;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (LocationParticle* h : particles_.Handles()) names.push_back(h->effectName.Text());
    return names;
  }

  FakeDefence defence_;
  FakeLocation location_;
};

TEST_F(ImpactParticleTest, CollisionsHonourTheLimitAndTheMinimumSpeed) {
  particles_.available = {"Sparks"};
  struct Case {
    uint32_t limit;
    std::vector<float> speeds;
    size_t effects;
  };
  const Case cases[] = {
      {0, {5, 5, 5}, 3}, {2, {5, 5, 5}, 2}, {0, {2.0f, 1.999f, 9}, 2},  // exactly the minimum is used
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit * 100 + c.speeds[1]);
    particles_.GetHandleLists()->CommitPending();
    particles_.GetHandleLists()->DestroyWhere([](LocationParticle*) { return true; });
    CollisionRecord(c.limit, 2.0f);
    auto a = Make<CollisionParticleActivity>();
    a->StartAll();
    for (float s : c.speeds) defence_.impacts.push_back(Impact("Hull", s));
    a->Update(0.0f);
    // Impacts that are too slow or over the limit are taken from the queue too, so they cannot
    // show up late in a following frame.
    EXPECT_TRUE(defence_.impacts.empty());  // all consumed
    EXPECT_EQ(a->Active().size(), c.effects);
    // Pending creation still counts against the limit next frame.
    defence_.impacts.push_back(Impact("Hull", 5));
    a->Update(0.0f);
    // With the limit of 2 already reached the extra impact adds nothing; without a limit it adds
    // one entry.
    EXPECT_EQ(a->Active().size(), c.limit == 2 ? 2u : c.effects + 1);
  }
}

TEST_F(ImpactParticleTest, EveryImpactThatPlaysLaunchesTheCompositeEffectThere) {
  particles_.available = {"Sparks"};
  OfferEffectFactory();
  CollisionRecord(2, 2.0f);
  Word(24, EffectDescriptionSlot(true));
  location_.world = At(50, 0, 0);
  auto a = Make<CollisionParticleActivity>();
  ASSERT_NE(a->Effect(), nullptr);
  a->StartAll();
  // The slow impact plays nothing; the third is over the limit.
  for (float x : {1.0f, 2.0f, 3.0f}) defence_.impacts.push_back(Impact("Hull", 5, x));
  // The queue now reads x = 1, the slow one at 9, then 2 and 3. If the slow impact used up a
  // place, the second entry would stand at 59 instead of 52.
  defence_.impacts.insert(defence_.impacts.begin() + 1, Impact("Hull", 0.5f, 9));
  a->Update(0.0f);
  ASSERT_EQ(a->Active().size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    const CollisionParticleActivity::Entry& e = a->Active()[k];
    ASSERT_NE(e.anchor, nullptr) << k;
    EXPECT_FLOAT_EQ(e.anchor->matrix.translation.Lane(0), 51.0f + static_cast<float>(k)) << k;
  }
  EXPECT_NE(a->Active()[0].anchor.get(), a->Active()[1].anchor.get());
  std::vector<LocationParticle*> linked;
  for (EffectInstance* i : factory_->Unreferenced()) {
    if (auto* link = dynamic_cast<ParticleElementLink*>(i->Link())) linked.push_back(link->Handle());
  }
  // Each launched effect is linked to the particle handle of its own impact, in the same order as
  // the entries.
  EXPECT_EQ(linked, (std::vector<LocationParticle*>{a->Active()[0].handle.Get(), a->Active()[1].handle.Get()}));
  for (EffectInstance* i : factory_->Unreferenced()) i->Stop();
  a->StopAll();
  EXPECT_EQ(a->Effect()->Instance(), nullptr);
  ReadinessReporter gone(true);
  EXPECT_TRUE(a->IsReadyToDestroy(gone));
}

// The surface is joined to the base name with an underscore, as in "Sparks_Metal", and that effect
// is preferred. If it is not available the plain "Sparks" is used, and if neither is, no handle is
// made.
TEST_F(ImpactParticleTest, SurfaceEffectsFallBackToTheBaseName) {
  CollisionRecord(0, 0.0f);
  location_.world = At(100, 0, 0);
  struct Case {
    std::set<std::string> available;
    std::vector<std::string> names;
  };
  const Case cases[] = {{{"Sparks", "Sparks_Metal"}, {"Sparks_Metal"}}, {{"Sparks"}, {"Sparks"}}, {{}, {}}};
  for (const Case& c : cases) {
    particles_.GetHandleLists()->CommitPending();
    particles_.GetHandleLists()->DestroyWhere([](LocationParticle*) { return true; });
    particles_.available = c.available;
    auto a = Make<CollisionParticleActivity>();
    a->StartAll();
    defence_.impacts.push_back(Impact("Metal", 1, 3));
    a->Update(0.0f);
    EXPECT_EQ(Names(), c.names);
    if (!c.names.empty()) {
      LocationParticle* h = particles_.Handles().front();
      // The impact's local x of 3 is carried into the world by the owner's transform at 100.
      EXPECT_FLOAT_EQ(h->transform.translation.Lane(0), 103.0f);  // in the owner's world
      EXPECT_FLOAT_EQ(h->firstScale, 0.5f);
      EXPECT_EQ(h->Holders(), 1);  // the entry's
    }
  }
}

TEST_F(ImpactParticleTest, DamagePicksByAmountOverTheChoicesTheSpeedAllows) {
  DamageRecord(100.0f, 0, {Choice("Small", 1), Choice("Large", 1)});
  auto a = Make<DamageParticleActivity>();
  struct Case {
    float amount;
    int32_t choice;
  };
  // The share of the full amount is laid over the summed weights: 25 of 100 over a total of 2 is
  // 0.5, inside the first choice, and 60 is 1.2, inside the second. Amounts at or above the full
  // one pick nothing, nor do zero and a vanishing 1e-6.
  const Case cases[] = {{25, 0}, {60, 1}, {100, -1}, {0, -1}, {1e-6f, -1}, {150, -1}};
  for (const Case& c : cases) EXPECT_EQ(a->Pick(c.amount, 0.0f), c.choice) << c.amount;

  DamageRecord(100.0f, 0, {Choice("Fast", 1, 50.0f), Choice("Slow", 1)});
  auto b = Make<DamageParticleActivity>();
  // At speed 10 just "Slow" counts, so the total weight is 1 and any share lands on it. The result
  // is still its index in the record table, 1, not its place among the choices left.
  EXPECT_EQ(b->Pick(25, 10.0f), 1);  // the fast one is out of reach and adds nothing
  EXPECT_EQ(b->Pick(90, 10.0f), 1);
  EXPECT_EQ(b->Pick(25, 60.0f), 0);
  // At speed 60 both choices count again: 75 of 100 over a total of 2 is 1.5, past the first
  // weight.
  EXPECT_EQ(b->Pick(75, 60.0f), 1);
}

TEST_F(ImpactParticleTest, AFullDamageAmountOfZeroOrLessShowsNothing) {
  // There is no usable share of such an amount, NAN included, so nothing is picked. The event is
  // still taken from the queue.
  for (const float full : {0.0f, -5.0f, NAN}) {
    DamageRecord(full, 0, {Choice("Small", 1), Choice("Large", 1)});
    auto a = Make<DamageParticleActivity>();
    a->StartAll();
    defence_.damage.push_back({25.0f, At(0, 0, 0)});
    a->Update(0.0f);
    EXPECT_TRUE(a->Active().empty()) << full;
    EXPECT_TRUE(defence_.damage.empty());
  }
}

TEST_F(ImpactParticleTest, DamageEffectsFollowTheOwnerUpToTheLimit) {
  DamageRecord(100.0f, 1, {Choice("Small", 1), Choice("Large", 1)});
  auto a = Make<DamageParticleActivity>();
  a->StartAll();
  defence_.damage.push_back({25.0f, At(1, 0, 0)});
  defence_.damage.push_back({60.0f, At(2, 0, 0)});
  // The first event takes the one place, so the second, which would have picked "Large", is used
  // up without effect.
  a->Update(0.0f);
  ASSERT_EQ(a->Active().size(), 1u);
  EXPECT_EQ(Names(), std::vector<std::string>{"Small"});
  location_.world = At(50, 0, 0);
  a->Update(0.0f);
  // Even an update of zero length places the effect anew: the local x of 1 under the owner at 50
  // gives 51.
  EXPECT_FLOAT_EQ(a->Active()[0].handle->transform.translation.Lane(0), 51.0f);
}

TEST_F(ImpactParticleTest, OnlyAChoiceWithADescriptionLaunchesItsEffectWhichFollowsTheOwner) {
  OfferEffectFactory();
  DamageEffectRecord small = Choice("Small", 1);
  small.effectDescription = EffectDescriptionSlot(false);
  DamageRecord(100.0f, 0, {small, Choice("Large", 1)});
  auto a = Make<DamageParticleActivity>();
  ASSERT_NE(a->Effect(0), nullptr);
  // A choice without a description has no effect object at all, so a caller must test the pointer
  // before using it. Its particles still play, as the second active entry shows, but that entry
  // has no anchor.
  EXPECT_EQ(a->Effect(1), nullptr);
  a->StartAll();
  defence_.damage.push_back({25.0f, At(1, 0, 0)});  // Small
  defence_.damage.push_back({60.0f, At(2, 0, 0)});  // Large
  a->Update(0.0f);
  ASSERT_EQ(a->Active().size(), 2u);
  ASSERT_NE(a->Active()[0].anchor, nullptr);
  EXPECT_EQ(a->Active()[1].anchor, nullptr);
  location_.world = At(50, 0, 0);
  a->Update(0.0f);
  // The anchor is placed from the owner's current transform, 50 + 1, and not left where the damage
  // first struck.
  EXPECT_FLOAT_EQ(a->Active()[0].anchor->matrix.translation.Lane(0), 51.0f);
  for (EffectInstance* i : factory_->Unreferenced()) i->Stop();
  a->StopAll();
  EXPECT_EQ(a->Effect(0)->Instance(), nullptr);
  ReadinessReporter gone(true);
  EXPECT_TRUE(a->IsReadyToDestroy(gone));
}

}  // namespace
}  // namespace particle_activity_test
