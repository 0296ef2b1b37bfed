/*
 * Tests three particle activities, a one-shot effect trigger, a continuous effect and a glitch
 * trigger, against records built by hand in memory. A test writes a record word by word, has Make
 * build an activity from it and starts it, then drives it through the parameter table and Update
 * or calls Fire directly. Results are read back from the pending effects or slots, the particle
 * handles and the log of posted sound events. The record must be complete before Make, and a
 * parameter that the start resets has to be set after StartAll to take effect.
 */
#include "game/particles/activities/effect_trigger_activities.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "src/core/serialisation/random.h"
#include "tests/game/particles/particle_activity_fixture.h"

namespace {

using particle_activity_test::At;
using particle_activity_test::ParticleActivityTest;

// One row of the entry table. A null sound is stored as offset 0; a sound called "zap" shows up in
// the log as zap_begin and zap_end.
struct TriggerEntrySpec {
  const char* effect;
  float weight;
  const char* sound;
};

class EffectTriggerTest : public ParticleActivityTest {
 protected:
  void SetUp() override {
    ParticleActivityTest::SetUp();
    // A fixed seed makes the random draws repeat between runs, so a check that needs a whole set
    // of outcomes to turn up cannot fail now and then.
    SeedGlobalRandom(1234);
    for (int i = 0; i < 5; ++i) {
      const std::string name = "node" + std::to_string(i);
      // Node i stands at x = i + 1 in the rig, so a position tells which node an effect sits on:
      // node2 gives x = 3.
      rig_.AddNode(name.c_str(), oVector4(static_cast<float>(i + 1), 0.0f, 0.0f, 1.0f), &rig_.world);
    }
  }

  // The shared head of both effect records (nodes, entries, cooldown,
  // scale, threshold, the parameter names).
  void Head(const std::vector<const char*>& nodes, const std::vector<TriggerEntrySpec>& entries, float cooldown,
            float threshold, const char* chance) {
    // Names and rows go into the data first, because the words below store their offsets. Offset 0
    // marks an absent table or name, which is what empty lists and a null chance name become.
    std::vector<uint32_t> names;
    for (const char* n : nodes) names.push_back(Text(n));
    std::vector<EffectTriggerEntry> rows;
    for (const TriggerEntrySpec& e : entries) {
      EffectTriggerEntry row{};
      row.effectName = Ptr32<const char>::FromOffset(Text(e.effect));
      row.weight = e.weight;
      row.soundName = Ptr32<const char>::FromOffset(e.sound != nullptr ? Text(e.sound) : 0);
      rows.push_back(row);
    }
    Word(4, names.empty() ? 0 : Table(names));
    Word(8, static_cast<uint32_t>(names.size()));
    Word(12, rows.empty() ? 0 : Table(rows));
    Word(16, static_cast<uint32_t>(rows.size()));
    Float(20, cooldown);
    // The effects' scale; the delay test reads this 2 back as firstScale.
    Float(24, 2.0f);
    Float(28, threshold);
    Word(32, Text("spark"));
    Word(36, Text("spark_level"));
    Word(40, chance != nullptr ? Text(chance) : 0);
  }
  void TriggerRecord(const std::vector<const char*>& nodes, const std::vector<TriggerEntrySpec>& entries,
                     float cooldown = 0.0f, float threshold = 0.0f, const char* chance = nullptr,
                     float defaultChance = 0.0f, bool randomDelay = false, float maxDelay = 0.0f) {
    Head(nodes, entries, cooldown, threshold, chance);
    // The two records part from byte 44 on: here it holds the chance used when no chance parameter
    // is named, in the continuous record the lifetime.
    Float(44, defaultChance);
    Word(48, randomDelay ? 1u : 0u);
    Float(52, maxDelay);
  }
  void ContinuousRecord(const std::vector<const char*>& nodes, const std::vector<TriggerEntrySpec>& entries,
                        float lifetime, bool endless, float threshold = 0.0f) {
    Head(nodes, entries, 0.0f, threshold, "spark_chance");
    Float(44, lifetime);
    Word(48, endless ? 1u : 0u);
  }
  void TearDown() override {
    // Destroys the kept tables while the base fixture still stands; as plain members they would
    // outlive its TearDown.
    earlier_.clear();
    ParticleActivityTest::TearDown();
  }
  // A new parameter table for the next case (the old one kept until the
  // end, since the registry still lists it).
  void FreshParams() {
    // Flag, Level and Chance look the table up on each call, so they follow the swap, but a
    // reference taken from them earlier still points into the old table.
    earlier_.push_back(std::move(params_));
    params_ = std::make_unique<GenericParamTable>();
    Offer<GenericParamTable>(params_.get());
  }
  bool& Flag() { return *params_->GetOrInsertBool("spark"); }
  float& Level() { return *params_->GetOrInsertFloat("spark_level"); }
  float& Chance() { return *params_->GetOrInsertFloat("spark_chance"); }

  std::vector<std::unique_ptr<GenericParamTable>> earlier_;
  const std::vector<const char*> kFiveNodes{"node0", "node1", "node2", "node3", "node4"};
};

TEST(EffectTriggerSpan, IntensityAboveTheThresholdScalesTheRoom) {
  struct Case {
    float x, threshold, room;
    int32_t span;
  };
  // The share of the way from the threshold to 1, times the room, and at least 1 once the
  // threshold is reached: (0.6 - 0.2) / (1 - 0.2) * 4 = 2, while 0.1 * 4 = 0.4 is raised to 1. A
  // threshold of 1 would make that divisor 0, hence its own rows, and 1e30 stops at INT_MAX
  // instead of overflowing.
  const Case cases[] = {
      {0.5f, 0.5f, 4.0f, 1},  // at the threshold: 0 becomes 1
      {1.0f, 0.0f, 4.0f, 4}, {1.0f, 0.2f, 4.0f, 4},  {0.6f, 0.2f, 4.0f, 2},
      {0.1f, 0.0f, 4.0f, 1}, {0.49f, 0.5f, 4.0f, 0},  // below: nothing
      {NAN, 0.0f, 4.0f, 0},  {1.0f, 1.0f, 4.0f, 1},   // a threshold of 1: one effect at or above it
      {7.0f, 1.0f, 4.0f, 1}, {0.99f, 1.0f, 4.0f, 0}, {1e30f, 0.0f, 4.0f, INT_MAX},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EffectTriggerActivity::FiringSpan(c.x, c.threshold, c.room), c.span) << c.x << " " << c.threshold;
  }
}

TEST_F(EffectTriggerTest, FullIntensityOnFiveNodesFiresOneToFourEffects) {
  TriggerRecord(kFiveNodes, {{"Sparks", 1.0f, nullptr}});
  auto a = Make<LogicTriggerEffect>();
  ASSERT_TRUE(a->IsRecordValid()) << a->RefusedReason();
  a->StartAll();
  std::set<size_t> seen;
  size_t before = 0;
  // Nothing cleans up between firings, so the growth of the pending list is the count of one
  // firing. Five nodes leave room for 4, and 300 firings are plenty for each count from 1 to 4 to
  // appear.
  for (int i = 0; i < 300; ++i) {
    a->Fire(1.0f);
    const size_t made = a->PendingEffects().size() - before;
    before = a->PendingEffects().size();
    EXPECT_GE(made, 1u);
    EXPECT_LE(made, 4u);
    seen.insert(made);
  }
  EXPECT_EQ(seen, (std::set<size_t>{1, 2, 3, 4}));
  a->Fire(0.0f);  // threshold 0: one effect
  EXPECT_EQ(a->PendingEffects().size(), before + 1);
  a->StopAll();
}

TEST_F(EffectTriggerTest, TheChanceHoldsTheFlagAndTheCooldownSpacesFirings) {
  struct Case {
    const char* chanceName;
    float chance;  // the parameter's value, or the record's default
    bool fires;
  };
  const Case cases[] = {
      {"spark_chance", 1.0f, false}, {"spark_chance", 0.0f, true}, {nullptr, 1.0f, false}, {nullptr, 0.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chanceName != nullptr ? "parameter" : "default");
    // With a named parameter the record's default is 0, which would fire, so only the parameter's
    // value of 1 can hold the flag in the first case.
    TriggerRecord({"node0"}, {{"Sparks", 1.0f, nullptr}}, 0.5f, 0.0f, c.chanceName, c.chanceName ? 0.0f : c.chance);
    auto a = Make<LogicTriggerEffect>();
    a->StartAll();
    if (c.chanceName != nullptr) Chance() = c.chance;
    Flag() = true;
    // Ends early when a firing clears the flag; a chance of 1 uses up all 20 updates with the flag
    // still raised.
    for (int i = 0; i < 20 && Flag(); ++i) a->Update(0.125f);
    EXPECT_EQ(Flag(), !c.fires);
    EXPECT_EQ(a->PendingEffects().size(), c.fires ? 1u : 0u);
    if (c.fires) {
      // The firing update also takes its own time off the new cooldown: 0.5 - 0.125 = 0.375.
      // Eighths are exact in binary, so no tolerance is needed. Three more updates bring the timer
      // to 0 and the raised flag waits for the fourth.
      EXPECT_EQ(a->CooldownTimer(), 0.375f);
      Flag() = true;
      for (int i = 0; i < 3; ++i) a->Update(0.125f);  // the cooldown runs out
      EXPECT_TRUE(Flag());
      EXPECT_EQ(a->PendingEffects().size(), 1u);
      a->Update(0.125f);
      EXPECT_FALSE(Flag());
    }
    a->StopAll();
    FreshParams();
  }
}

TEST_F(EffectTriggerTest, ADelayedEffectStartsAndSoundsOnlyOnceItsDelayHasPassed) {
  TriggerRecord({"node2"}, {{"Sparks", 1.0f, "zap"}}, 0.0f, 0.0f, nullptr, 0.0f, true, 1.0f);
  auto a = Make<LogicTriggerEffect>();
  a->StartAll();
  Flag() = true;
  // An update of no length fires the trigger and queues the effect without using up any of its
  // delay.
  a->Update(0.0f);
  ASSERT_EQ(a->PendingEffects().size(), 1u);
  const float delay = a->PendingEffects()[0].delay;
  ASSERT_GT(delay, 0.0f);
  EXPECT_EQ(Posted("zap_begin"), 0u);
  float waited = 0.0f;
  while (!a->PendingEffects()[0].started) {
    a->CleanUp(0.05f);  // a waiting record is not finished
    ASSERT_EQ(a->PendingEffects().size(), 1u);
    EXPECT_EQ(Posted("zap_begin"), 0u);
    a->Update(0.05f);
    waited += 0.05f;
    ASSERT_LT(waited, 2.0f);
  }
  // The effect starts in the first step whose total reaches the delay: a delay of 0.12 starts at
  // 0.15, not at 0.10. The tolerance absorbs the rounding of the repeated 0.05 sums.
  EXPECT_GE(waited + 1e-4f, delay);
  EXPECT_LT(waited - 0.05f, delay);
  EXPECT_EQ(Posted("zap_begin"), 1u);
  const auto& p = a->PendingEffects()[0];
  ASSERT_TRUE(p.effect);
  EXPECT_TRUE(p.effect->emitting);
  EXPECT_FLOAT_EQ(p.effect->firstScale, 2.0f);
  rig_.world = At(0, 7, 0);
  a->Update(0.05f);  // started: it follows the node
  EXPECT_FLOAT_EQ(p.effect->transform.translation.Lane(0), 3.0f);
  EXPECT_FLOAT_EQ(p.effect->transform.translation.Lane(1), 7.0f);

  p.effect->wantsInstance = false;  // the effect has run out
  a->CleanUp(0.05f);
  EXPECT_TRUE(a->PendingEffects().empty());
  EXPECT_EQ(Posted("zap_end"), 1u);
  a->StopAll();
}

TEST_F(EffectTriggerTest, WeightsPickEntriesAndAnUnknownNodeSitsAtTheRigsOrigin) {
  TriggerRecord({"missing"}, {{"Never", 0.0f, nullptr}, {"Always", 2.0f, nullptr}});
  auto a = Make<LogicTriggerEffect>();
  a->StartAll();
  // Running sums of the weights over their total, with a leading 0: 0/2, 0/2, 2/2. Entry i owns
  // the stretch between values i and i + 1, so the first entry's stretch is empty and the draws
  // land in the second.
  EXPECT_EQ(a->Weights(), (std::vector<float>{0.0f, 0.0f, 1.0f}));
  rig_.world = At(4, 0, 0);
  for (int i = 0; i < 20; ++i) a->Fire(1.0f);
  a->Update(0.0f);
  ASSERT_EQ(a->PendingEffects().size(), 20u);
  for (const auto& p : a->PendingEffects()) {
    EXPECT_EQ(p.entry, 1u);
    EXPECT_EQ(p.node, nullptr);
    EXPECT_FLOAT_EQ(p.effect->transform.translation.Lane(0), 4.0f);
  }

  // Weights of 0 everywhere leave no interval: the first entry.
  TriggerRecord({"node0"}, {{"A", 0.0f, nullptr}, {"B", 0.0f, nullptr}});
  auto zero = Make<LogicTriggerEffect>();
  zero->StartAll();
  zero->Fire(1.0f);
  ASSERT_EQ(zero->PendingEffects().size(), 1u);
  EXPECT_EQ(zero->PendingEffects()[0].entry, 0u);
  zero->StopAll();
  a->StopAll();
}

TEST_F(EffectTriggerTest, StopEndsEveryEffectAndItsSound) {
  TriggerRecord({"node0", "node1"}, {{"Sparks", 1.0f, "zap"}});
  auto a = Make<LogicTriggerEffect>();
  a->StartAll();
  a->Fire(1.0f);
  a->Update(0.0f);
  std::vector<LocationParticle*> handles = particles_.Handles();
  // Two nodes leave room for one effect, so even full intensity makes a single one.
  ASSERT_EQ(handles.size(), 1u);
  a->StopAll();
  EXPECT_TRUE(a->PendingEffects().empty());
  EXPECT_FALSE(handles[0]->emitting);
  // Ending the emission is not enough: the activity must also give up its hold on the handle.
  EXPECT_EQ(handles[0]->Holders(), 0);
  EXPECT_EQ(Posted("zap_begin"), 1u);
  EXPECT_EQ(Posted("zap_end"), 1u);
}

TEST_F(EffectTriggerTest, RecordsThatLeaveTheDataAreRefused) {
  struct Case {
    const char* what;
    uint32_t offset;
    bool outside;  // the slot points past the data, else the count is too large
  };
  const Case cases[] = {
      {"node table", 4, true}, {"entry table", 12, true}, {"trigger name", 32, true}, {"entry count", 16, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Written anew for each case, so the slot spoiled by the previous one is whole again and a
    // refusal has one cause.
    TriggerRecord({"node0"}, {{"Sparks", 1.0f, nullptr}});
    if (c.outside) {
      Word(c.offset, OutsideSlot());
    } else {
      Word(c.offset, 100000);
    }
    auto a = Make<LogicTriggerEffect>();
    EXPECT_FALSE(a->IsRecordValid());
  }
}

TEST_F(EffectTriggerTest, ContinuousStartResetsItsParametersAndPairsDistinctNodes) {
  ContinuousRecord({"node0", "node1", "node2"},
                   {{"A", 1.0f, nullptr}, {"B", 1.0f, nullptr}, {"C", 1.0f, nullptr}, {"D", 1.0f, nullptr}}, 1.0f,
                   false);
  // These values differ from what the start writes, so the checks below show that StartAll itself
  // sets false, 0 and 1.
  Flag() = true;
  Level() = 0.7f;
  Chance() = 0.2f;
  auto a = Make<LogicContinuousEffect>();
  a->StartAll();
  EXPECT_FALSE(Flag());
  EXPECT_EQ(Level(), 0.0f);
  EXPECT_EQ(Chance(), 1.0f);
  // A slot pairs one entry with one node, so the shorter list decides: 3 nodes and 4 entries give
  // 3 slots, and entry D gets none.
  ASSERT_EQ(a->Slots().size(), 3u);
  std::set<const KinematicOutput*> nodes;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(a->Slots()[i].entry, i);
    ASSERT_NE(a->Slots()[i].node, nullptr);
    nodes.insert(a->Slots()[i].node);
  }
  EXPECT_EQ(nodes.size(), 3u);
  a->StopAll();
}

TEST_F(EffectTriggerTest, ContinuousChanceOfOneNeverFiresAndZeroFiresAtOnce) {
  ContinuousRecord(kFiveNodes, {{"A", 1.0f, "hum"}, {"B", 1.0f, "hum"}}, 10.0f, false);
  auto a = Make<LogicContinuousEffect>();
  a->StartAll();
  Level() = 1.0f;
  Flag() = true;
  for (int i = 0; i < 50; ++i) a->Update(0.1f);
  EXPECT_TRUE(Flag());
  EXPECT_EQ(a->ActiveCount(), 0);

  Chance() = 0.0f;
  a->Update(0.1f);
  EXPECT_FALSE(Flag());
  EXPECT_GE(a->ActiveCount(), 1);
  EXPECT_EQ(Posted("hum_begin"), static_cast<size_t>(a->ActiveCount()));

  // Fill every slot, then a firing does nothing and still clears the flag.
  while (a->ActiveCount() < 2) a->Fire(1.0f);
  const size_t handles = particles_.Handles().size();
  Flag() = true;
  a->Update(0.1f);
  EXPECT_FALSE(Flag());
  EXPECT_EQ(a->ActiveCount(), 2);
  EXPECT_EQ(particles_.Handles().size(), handles);
  a->StopAll();
  EXPECT_EQ(Posted("hum_end"), 2u);
}

TEST_F(EffectTriggerTest, ContinuousSlotsRespawnWithinTheirLifetimeAndEndAfterIt) {
  struct Case {
    bool endless;
    bool activeAfter;
  };
  for (const Case& c : {Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(c.endless);
    ContinuousRecord({"node3"}, {{"A", 1.0f, "hum"}}, 0.5f, c.endless);
    auto a = Make<LogicContinuousEffect>();
    a->StartAll();
    a->Fire(1.0f);
    ASSERT_EQ(a->ActiveCount(), 1);
    LocationParticle* first = a->Slots()[0].effect.Get();
    a->Update(0.2f);
    EXPECT_FLOAT_EQ(first->transform.translation.Lane(0), 4.0f);
    first->wantsInstance = false;  // ran out within the lifetime: a new one
    a->Update(0.2f);
    ASSERT_TRUE(a->Slots()[0].effect);
    EXPECT_NE(a->Slots()[0].effect.Get(), first);
    EXPECT_TRUE(a->Slots()[0].effect->emitting);
    LocationParticle* second = a->Slots()[0].effect.Get();
    // This step passes the 0.5 s lifetime, which runs from the firing and is not restarted by the
    // respawn. A limited slot then ends and posts hum_end, while the endless one shows that a
    // respawn alone posts no end event.
    a->Update(0.2f);  // 0.6 s
    EXPECT_EQ(a->ActiveCount(), c.activeAfter ? 1 : 0);
    EXPECT_EQ(a->Slots()[0].active, c.activeAfter);
    EXPECT_EQ(second->emitting, c.activeAfter);
    EXPECT_EQ(Posted("hum_end"), c.activeAfter ? 0u : 1u);
    a->StopAll();
    EXPECT_FALSE(second->emitting);
    // Drops the first case's hum_end, which would otherwise spoil the count of 0 expected from the
    // endless case.
    ssnd::log::Clear();
    FreshParams();
  }
}

TEST_F(EffectTriggerTest, ContinuousZeroWeightsStillActivateEachSlotOnce) {
  ContinuousRecord(kFiveNodes, {{"A", 0.0f, nullptr}, {"B", 0.0f, nullptr}, {"C", 0.0f, nullptr}}, 10.0f, true);
  auto a = Make<LogicContinuousEffect>();
  a->StartAll();
  // Ten firings compete for three slots. The activity's own count must agree with the active flags
  // after each one, and three handles at the end show that no slot was given a second effect.
  for (int i = 0; i < 10; ++i) {
    a->Fire(1.0f);
    int32_t active = 0;
    for (const auto& s : a->Slots()) {
      if (s.active) {
        ++active;
        EXPECT_TRUE(s.effect);
      }
    }
    EXPECT_EQ(active, a->ActiveCount());
  }
  EXPECT_EQ(a->ActiveCount(), 3);
  EXPECT_EQ(particles_.Handles().size(), 3u);
  a->StopAll();
}

TEST(EffectTriggerGlitchRolls, CountOverDivisorRoundsUp) {
  struct Case {
    float count, divisor;
    int32_t rolls;
  };
  // The quotient is rounded up: 3 / 2 = 1.5 gives 2, while 2 / 1 stays 2. A divisor of 0, NaN and
  // a negative count give no rolls.
  const Case cases[] = {{2.5f, 1.0f, 3}, {2.0f, 1.0f, 2}, {3.0f, 2.0f, 2}, {0.0f, 1.0f, 0},
                        {1.0f, 0.0f, 0}, {NAN, 1.0f, 0},  {-1.0f, 1.0f, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(LogicTriggerGlitch::RollCount(c.count, c.divisor), c.rolls) << c.count << " / " << c.divisor;
  }
}

TEST_F(EffectTriggerTest, GlitchWaitsForItsTimerBelowZeroThenClearsTheFlag) {
  Word(4, 7);
  Float(8, 0.3f);
  Float(12, 0.0f);
  Float(16, 1.0f);
  Float(20, 1.0f);
  Word(24, Text("glitch"));
  Word(28, Text("glitch_count"));
  Word(32, Text("glitch_level"));
  Word(36, 1);
  auto a = Make<LogicTriggerGlitch>();
  ASSERT_TRUE(a->IsRecordValid()) << a->RefusedReason();
  a->StartAll();
  bool& flag = *params_->GetOrInsertBool("glitch");
  flag = true;
  a->Update(0.1f);  // the timer starts at 0, not below it
  EXPECT_TRUE(flag);
  // The first update took the timer from 0 to -0.1. This one finds it below 0, fires, sets the 0.3
  // from byte 8 and takes off its own step, which leaves 0.2.
  a->Update(0.1f);
  EXPECT_FALSE(flag);
  EXPECT_FLOAT_EQ(a->CooldownTimer(), 0.2f);
  a->StopAll();

  Word(28, 0);  // the count name is required
  EXPECT_FALSE(Make<LogicTriggerGlitch>()->IsRecordValid());
}

}  // namespace
