/*
 * Tests distance rules from the curve up to live particle handles. A rule set is built as raw
 * records in one arena block, ReadParticleEffectRuleSet checks it and turns it into rule data, and
 * ParticleEffectRuleMap loads that data and is looked up by effect name. RunRules then measures
 * the distance from a given point to each handle a rule follows and writes the curve's factors
 * into it. A faulty rule is logged and skipped while the rest of the set is read, whereas a faulty
 * header or rule array fails the whole read.
 */
#include "game/particles/particle_distance_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/replication/object_log.h"
#include "game/particles/location_particle.h"
#include "game/particles/location_particle_service.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"

namespace {

// A rule set laid out in the arena.
class ParticleDistanceRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    block_ = static_cast<uint8_t*>(ResourceArena::Get()->Allocate(kBlockBytes, 16));
    std::memset(block_, 0, kBlockBytes);
    arena_.push_back(block_);
    // The header is the first thing taken from the block, so it sits at the block's start. The
    // reader gets its address together with kBlockBytes as the extent of the set, which therefore
    // covers everything Make hands out.
    header_ = Make<ParticleRuleSetRecord>();
    SetObjectLogObserver(
        [](uint32_t, const oStringA& line, void* user) {
          static_cast<ParticleDistanceRulesTest*>(user)->logged_.push_back(line.Text());
        },
        this);
  }
  void TearDown() override {
    SetObjectLogObserver(nullptr, nullptr);
    while (!arena_.empty()) {
      ResourceArena::Get()->Free(arena_.back());
      arena_.pop_back();
    }
    oSymbolTable::ReleaseGlobal();
    ResourceArena::Stop();
  }
  // Everything of the test's set lies in one block after its header.
  template <class T>
  T* Make(size_t count = 1) {
    // Rounds up to the next multiple of 16, so 20 becomes 32 and each array starts aligned.
    used_ = (used_ + 15) & ~size_t{15};
    T* p = reinterpret_cast<T*>(block_ + used_);
    // An empty array still takes the room of one element, so its pointer lies inside the set and a
    // rule without points is refused for its count, not for its address.
    used_ += sizeof(T) * std::max<size_t>(count, 1);
    EXPECT_LE(used_, kBlockBytes);
    return p;
  }
  static constexpr size_t kBlockBytes = 4096;
  uint8_t* block_ = nullptr;
  size_t used_ = 0;
  const char* Text(const char* text) {
    char* p = Make<char>(std::strlen(text) + 1);
    std::strcpy(p, text);
    return p;
  }
  ParticleRuleRecord Rule(std::vector<const char*> names, std::vector<ParticleRulePoint> points) {
    ParticleRuleRecord r{};
    auto* slots = Make<Ptr32<const char>>(names.size());
    for (size_t i = 0; i < names.size(); ++i) slots[i] = Ptr32<const char>(Text(names[i]));
    r.names = Ptr32<const Ptr32<const char>>(slots);
    r.nameCount = static_cast<uint32_t>(names.size());
    auto* p = Make<ParticleRulePoint>(points.size());
    std::copy(points.begin(), points.end(), p);
    r.points = Ptr32<const ParticleRulePoint>(p);
    r.pointCount = static_cast<uint32_t>(points.size());
    return r;
  }
  const ParticleRuleSetRecord* Set(std::vector<ParticleRuleRecord> rules) {
    // There is one header per test, so a second call redirects the same set. The records are
    // copied into the block, so changes to a rule have to be made before it is passed in.
    auto* set = header_;
    auto* records = Make<ParticleRuleRecord>(rules.size());
    std::copy(rules.begin(), rules.end(), records);
    set->rules = Ptr32<const ParticleRuleRecord>(records);
    set->ruleCount = static_cast<uint32_t>(rules.size());
    return set;
  }

  std::vector<void*> arena_;
  ParticleRuleSetRecord* header_ = nullptr;
  std::vector<std::string> logged_;
};

TEST_F(ParticleDistanceRulesTest, TheCurveIsOneBeforeItsFirstPointAndHoldsItsLast) {
  // Between two points each value is blended linearly. Distance 15 is halfway from 10 to 20, so
  // the first value is (0.8 + 0.4) / 2 = 0.6. There is no blend before the first point: the curve
  // steps from 1 straight to 0.8 at distance 10.
  const ParticleRulePoint three[] = {{10, {0.8f, 0.6f, 0.4f}}, {20, {0.4f, 0.2f, 0.0f}}, {40, {0.0f, 0.0f, 0.0f}}};
  const ParticleRulePoint one[] = {{10, {0.5f, 0.25f, 0.125f}}};
  struct Case {
    const ParticleRulePoint* points;
    uint32_t count;
    float d;
    float expected[3];
  };
  const Case cases[] = {
      {three, 3, 5, {1, 1, 1}},            // nearer than the first point
      {three, 3, 10, {0.8f, 0.6f, 0.4f}},  // at a point
      {three, 3, 15, {0.6f, 0.4f, 0.2f}},
      {three, 3, 30, {0.2f, 0.1f, 0.0f}},
      {three, 3, 500, {0, 0, 0}},  // beyond the last
      {one, 1, 9.9f, {1, 1, 1}},
      {one, 1, 10, {0.5f, 0.25f, 0.125f}},
      {one, 1, 1e6f, {0.5f, 0.25f, 0.125f}},
      {nullptr, 0, 3, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    const ParticleDistanceFactors f = ParticleDistanceCurve(c.points, c.count, c.d);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(f.values[k], c.expected[k], 1e-6f) << k;
  }
}

TEST_F(ParticleDistanceRulesTest, ARuleWithoutPointsIsRefusedAndItsEffectsKeepOne) {
  const ParticleRuleSetRecord* set = Set({Rule({"Smoke"}, {}), Rule({"Sparks"}, {{0, {0.5f, 0.5f, 0.5f}}})});
  std::vector<ParticleRuleData> rules;
  oStringA reason;
  // The read succeeds although one rule is dropped; the loss shows in the log and in the size of
  // the result.
  ASSERT_TRUE(ReadParticleEffectRuleSet(set, kBlockBytes, "StandInParticleRules", &rules, &reason));
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].names, std::vector<oStringA>{oStringA("Sparks")});
  ASSERT_EQ(logged_.size(), 1u);
  EXPECT_EQ(logged_[0], "ParticleEffectRuleSet 'StandInParticleRules': a rule has no points");

  ParticleEffectRuleMap map;
  map.Load(rules);
  EXPECT_EQ(map.Find(oSymbol(oStringA("Smoke"))), nullptr);
  ASSERT_NE(map.Find(oSymbol(oStringA("Sparks"))), nullptr);
}

TEST_F(ParticleDistanceRulesTest, SlotsOutsideTheSetAreRefused) {
  // Points elsewhere in the arena, but not in the set's bytes.
  void* elsewhere = ResourceArena::Get()->Allocate(64, 16);
  // Handing the block to arena_ lets TearDown free it before the arena stops.
  arena_.push_back(elsewhere);
  ParticleRuleRecord foreign = Rule({"Foreign"}, {{0, {1, 1, 1}}});
  foreign.points = Ptr32<const ParticleRulePoint>(static_cast<const ParticleRulePoint*>(elsewhere));
  ParticleRuleRecord longer = Rule({"Longer"}, {{0, {1, 1, 1}}});
  // At 16 bytes for a distance and three factors, 2^28 points take 2^32 bytes, which wraps to 0 in
  // 32-bit arithmetic. The count therefore also tests that the size is worked out without
  // wrapping.
  longer.pointCount = 1u << 28;  // the points would run past the set
  ParticleRuleRecord unnamed = Rule({"Unnamed"}, {{0, {1, 1, 1}}});
  // The name slots are 4 bytes each, so 100000 of them need 400000 bytes against the set's 4096.
  unnamed.nameCount = 100000;
  std::vector<ParticleRuleData> rules;
  oStringA reason;
  ASSERT_TRUE(ReadParticleEffectRuleSet(Set({foreign, longer, unnamed}), kBlockBytes, "Rules", &rules, &reason));
  EXPECT_TRUE(rules.empty());
  EXPECT_EQ(logged_,
            (std::vector<std::string>{"ParticleEffectRuleSet 'Rules': a rule's points do not lie inside the set",
                                      "ParticleEffectRuleSet 'Rules': a rule's points do not lie inside the set",
                                      "ParticleEffectRuleSet 'Rules': a rule's names do not lie inside the set"}));

  header_->rules = Ptr32<const ParticleRuleRecord>::FromOffset(0xFFFFFFF0u);
  header_->ruleCount = 2;
  EXPECT_FALSE(ReadParticleEffectRuleSet(header_, kBlockBytes, "Rules", &rules, &reason));
  EXPECT_STREQ(reason.Text(), "ParticleEffectRuleSet 'Rules': the rule array does not lie inside the set");
  // The rule array is still bad from the step above, but the reason names the header, so the
  // header's size is checked before its fields are used.
  EXPECT_FALSE(ReadParticleEffectRuleSet(header_, 4, "Rules", &rules, &reason));
  EXPECT_STREQ(reason.Text(), "ParticleEffectRuleSet 'Rules': the header does not fit the set");
  EXPECT_FALSE(ReadParticleEffectRuleSet(nullptr, kBlockBytes, "Rules", &rules, &reason));
}

TEST_F(ParticleDistanceRulesTest, TheLaterRecordNamingAnEffectWins) {
  std::vector<ParticleRuleData> rules;
  oStringA reason;
  ASSERT_TRUE(ReadParticleEffectRuleSet(
      Set({Rule({"Smoke", "Sparks"}, {{0, {0.1f, 0.1f, 0.1f}}}), Rule({"Smoke"}, {{0, {0.9f, 0.9f, 0.9f}}})}),
      kBlockBytes, "R", &rules, &reason));
  ParticleEffectRuleMap map;
  map.Load(rules);
  EXPECT_EQ(map.Size(), 2u);
  // The later record takes over Smoke alone; Sparks keeps the curve of the first record, although
  // both names came from it.
  EXPECT_FLOAT_EQ(map.Find(oSymbol(oStringA("Smoke")))->Points()[0].values[0], 0.9f);
  EXPECT_FLOAT_EQ(map.Find(oSymbol(oStringA("Sparks")))->Points()[0].values[0], 0.1f);
}

TEST_F(ParticleDistanceRulesTest, RulesWriteFactorsIntoLiveHandlesAndRaiseOnlyChanges) {
  std::vector<ParticleRuleData> rules(1);
  rules[0].names = {oStringA("Smoke")};
  rules[0].points = {{100, {0.0f, 0.5f, 0.25f}}, {0, {1.0f, 1.0f, 1.0f}}};  // sorted on load
  ParticleEffectRuleMap map;
  map.Load(rules);
  LocationParticleService service([] { return 0; });
  service.SetRules(&map);
  LocationParticle* smoke = service.CreateHandle("Smoke", "");
  LocationParticle* other = service.CreateHandle("Sparks", "");
  service.ReleasePass();  // live: the rule follows the smoke
  ASSERT_EQ(map.Find(smoke->effectName)->Handles().size(), 1u);
  oMatrix44 at = oMatrix44::Identity();
  at.translation = oVector4(50, 0, 0, 1);
  smoke->SetTransform(at);
  other->SetTransform(at);
  // Placing the handles raised dirty bits of its own. They are cleared so that the checks below
  // see just what the rules raise.
  smoke->dirty.store(0);
  other->dirty.store(0);

  // The handles are 50 away, halfway between the points at 0 and 100.
  ParticleEffectRuleMap::RunRules(oVector4(0, 0, 0, 1));
  // Halfway: (0.5, 0.75, 0.625) -> factors reversed.
  EXPECT_FLOAT_EQ(smoke->distanceFactors[0], 0.625f);
  EXPECT_FLOAT_EQ(smoke->distanceFactors[1], 0.75f);
  EXPECT_FLOAT_EQ(smoke->distanceFactors[2], 0.5f);
  // The exchange also clears the bits, so the second run from the same point starts at zero and
  // shows that unchanged factors raise nothing.
  EXPECT_EQ(smoke->dirty.exchange(0), uint32_t{LocationParticle::kFirstFactor | LocationParticle::kSecondFactor |
                                               LocationParticle::kThirdFactor});
  EXPECT_EQ(other->dirty.load(), 0u);
  EXPECT_FLOAT_EQ(other->distanceFactors[0], 1.0f);
  ParticleEffectRuleMap::RunRules(oVector4(0, 0, 0, 1));
  EXPECT_EQ(smoke->dirty.load(), 0u);  // unchanged: no bits
  // At the last point's distance.
  ParticleEffectRuleMap::RunRules(oVector4(50, 0, 100, 1));
  // From (50, 0, 100) the distance is 100, where the point's values 0, 0.5 and 0.25 are again
  // stored in reverse.
  EXPECT_FLOAT_EQ(smoke->distanceFactors[0], 0.25f);
  EXPECT_FLOAT_EQ(smoke->distanceFactors[1], 0.5f);
  EXPECT_FLOAT_EQ(smoke->distanceFactors[2], 0.0f);

  // A handle that leaves is let go by its rule.
  EXPECT_TRUE(service.GetHandleLists()->Remove(smoke));
  EXPECT_TRUE(map.Find(smoke->effectName)->Handles().empty());
  // Once removed from the service's lists the handle is the test's to destroy. This comes after
  // the lookup above, which still reads its effect name.
  smoke->Destroy();
  other->ReleaseHolder();
}

}  // namespace
