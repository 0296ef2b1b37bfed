#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/player_manager.h"
#include "game/ship_modules/shield_bubble.h"
#include "game/ship_modules/shield_emitter_module.h"
#include "game/ship_modules/shield_generator_module.h"
#include "game/ship_modules/shield_zone.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/text/symbol.h"
#include "tests/game/items/item_fixture.h"
#include "tests/game/ship_modules/live_objects.h"

namespace shield_test {

ShieldGeneratorData CurveData(float minMass, float optimalMass, float maxMass, float atMax, float atOptimal,
                              float atMin) {
  ShieldGeneratorData data;
  data.minMass = minMass;
  data.optimalMass = optimalMass;
  data.maxMass = maxMass;
  data.multiplierAtMaxMass = atMax;
  data.multiplierAtOptimalMass = atOptimal;
  data.multiplierAtMinMass = atMin;
  return data;
}

TEST(ShieldMassCurveTest, TheCurveRunsThroughItsThreePointsFlatBeyondTheEnds) {
  // (100, 1.5), (300, 1.0), (700, 0.5).
  const ShieldGeneratorData curve = CurveData(100.0f, 300.0f, 700.0f, 0.5f, 1.0f, 1.5f);
  const struct {
    float mass;
    float multiplier;
  } cases[] = {{50.0f, 1.5f}, {100.0f, 1.5f}, {300.0f, 1.0f}, {700.0f, 0.5f}, {900.0f, 0.5f}};
  for (const auto& c : cases) EXPECT_NEAR(ShieldMassCurve(curve, c.mass), c.multiplier, 1e-5f) << c.mass;
  // Between the points the curve falls monotonically.
  EXPECT_LT(ShieldMassCurve(curve, 500.0f), 1.0f);
  EXPECT_GT(ShieldMassCurve(curve, 500.0f), 0.5f);
}

TEST(ShieldMassCurveTest, DegenerateCurvesTakeTheLineTheStepOrOne) {
  const struct {
    const char* what;
    ShieldGeneratorData data;
    float mass;
    float multiplier;
  } cases[] = {
      {"no optimal mass", CurveData(100.0f, 0.0f, 700.0f, 0.5f, 1.0f, 1.5f), 650.0f, 1.0f},
      {"optimal at the maximum: the line", CurveData(100.0f, 700.0f, 700.0f, 0.5f, 1.0f, 1.5f), 400.0f, 1.0f},
      {"optimal beyond the maximum: the line", CurveData(100.0f, 900.0f, 700.0f, 0.5f, 1.0f, 1.5f), 250.0f, 1.25f},
      {"middle above both: the line", CurveData(100.0f, 300.0f, 700.0f, 0.5f, 2.0f, 1.5f), 400.0f, 1.0f},
      {"middle below both: the line", CurveData(100.0f, 300.0f, 700.0f, 0.5f, 0.2f, 1.5f), 400.0f, 1.0f},
      {"middle on the low end: the line", CurveData(100.0f, 300.0f, 700.0f, 0.5f, 0.5f, 1.5f), 400.0f, 1.0f},
      {"equal multipliers", CurveData(100.0f, 300.0f, 700.0f, 1.0f, 1.0f, 1.0f), 400.0f, 1.0f},
      {"no span: at the minimum", CurveData(100.0f, 300.0f, 100.0f, 0.5f, 1.0f, 1.5f), 100.0f, 1.5f},
      {"no span: above it", CurveData(100.0f, 300.0f, 100.0f, 0.5f, 1.0f, 1.5f), 100.5f, 0.5f},
  };
  for (const auto& c : cases) {
    const float value = ShieldMassCurve(c.data, c.mass);
    EXPECT_TRUE(std::isfinite(value)) << c.what;
    EXPECT_NEAR(value, c.multiplier, 1e-5f) << c.what;
  }
}

TEST(ShieldPipFactorTest, TheFactorRisesWithThePipFractionToItsExponent) {
  ShieldGeneratorData data;
  data.pipFactorNoPips = 0.5f;
  data.pipFactorFullPips = 1.5f;
  data.pipFactorExponent = 2.0f;
  const struct {
    float t;
    float factor;
  } cases[] = {{0.0f, 0.5f}, {0.5f, 0.75f}, {1.0f, 1.5f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(ShieldPipFactor(data, c.t), c.factor) << c.t;
  // Without a plant the system channel counts as half full.
  EXPECT_FLOAT_EQ(ShieldSystemPipFraction(nullptr), 0.5f);
}

// --- The bubble's visuals ---------------------------------------------------

class ShieldBubbleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ShieldEffectSettings settings;
    settings.breakTime = 1.0f;
    settings.reformTime = 2.0f;
    settings.fullColour[0] = 1.0f;
    bubble_.SetSettings(settings, false);
    // A bubble 10 units deep.
    bubble_.SetModel(true, oVector4(-5.0f, -5.0f, -5.0f, 0.0f), oVector4(5.0f, 5.0f, 5.0f, 0.0f));
  }
  void Impact(float x, float strength = 1.0f) {
    ShieldImpactEffect effect;
    bubble_.AddImpact(oVector4(x, 0.0f, 0.0f, 0.0f), oVector4(0.0f, 1.0f, 0.0f, 0.0f), strength, "", 0.0f, &effect);
  }
  void Frame(float dt = 0.1f) { bubble_.Advance(dt, oMatrix44::Identity(), 1.0f); }
  float Param(const char* name) const { return bubble_.FindParameter(name)->Float(); }

  ShieldBubble bubble_;
};

TEST_F(ShieldBubbleTest, ASixthImpactDropsTheOldestAndImpactsLiveFiveSeconds) {
  for (int i = 1; i <= 5; ++i) {
    Impact(static_cast<float>(i));
    Frame();
  }
  EXPECT_EQ(Param("pNumberOfImpacts"), 5.0f);
  EXPECT_EQ(Param("pImpactPosObjSpace0"), 1.0f);
  Impact(6.0f);
  Frame();
  ASSERT_EQ(bubble_.ActiveImpacts().size(), 5u);
  // Impact 0 now describes the former second impact.
  EXPECT_EQ(Param("pImpactPosObjSpace0"), 2.0f);
  EXPECT_EQ(Param("pImpactPosObjSpace4"), 6.0f);
  EXPECT_NEAR(Param("pImpactPoint4Time"), 0.1f, 1e-6f);
  // The second impact (now 0) is 0.5 s old: it goes once it reaches 5 s.
  for (int i = 0; i < 44; ++i) Frame();
  EXPECT_EQ(bubble_.ActiveImpacts().size(), 5u);
  Frame(0.11f);
  EXPECT_EQ(bubble_.ActiveImpacts().size(), 4u);
  EXPECT_EQ(Param("pImpactPosObjSpace0"), 3.0f);
  EXPECT_EQ(Param("pImpactPosObjSpace4"), 0.0f);
}

TEST_F(ShieldBubbleTest, ImpactLightsFadeAndGoDarkWhileTheShieldBreaks) {
  Impact(1.0f);
  Frame(0.0f);
  ASSERT_EQ(bubble_.ActiveImpacts().size(), 1u);
  EXPECT_FLOAT_EQ(bubble_.ActiveImpacts()[0].lightIntensity, 80.0f);
  EXPECT_FLOAT_EQ(bubble_.ActiveImpacts()[0].lightRadius, 14.5f);
  // At 1 s: u = 0.55, intensity 80 - 44.
  Frame(1.0f);
  EXPECT_NEAR(bubble_.ActiveImpacts()[0].lightIntensity, 36.0f, 1e-4f);
  bubble_.StartBreak();
  Frame(0.1f);  // the break sets "pBreaking"
  Frame(0.1f);
  EXPECT_EQ(Param("pBreaking"), 1.0f);
  EXPECT_EQ(bubble_.ActiveImpacts()[0].lightIntensity, 0.0f);
  EXPECT_EQ(bubble_.ActiveImpacts()[0].lightRadius, 0.0f);
  // The break animation lasts its time, then the lights come back.
  for (int i = 0; i < 9; ++i) Frame(0.1f);
  EXPECT_FALSE(bubble_.IsBreaking());
}

TEST_F(ShieldBubbleTest, ASetterGivenTheStoredValueLeavesTheCounterAlone) {
  Frame();
  const uint32_t health = bubble_.Parameter(ShieldBubble::kHealth).counter;
  const uint32_t time = bubble_.Parameter(ShieldBubble::kTime).counter;
  Frame();
  EXPECT_EQ(bubble_.Parameter(ShieldBubble::kHealth).counter, health);
  EXPECT_EQ(bubble_.Parameter(ShieldBubble::kTime).counter, time + 1);
  bubble_.Advance(0.1f, oMatrix44::Identity(), 0.5f);
  EXPECT_EQ(bubble_.Parameter(ShieldBubble::kHealth).counter, health + 1);
  // The colour runs from the empty colour to the full one.
  EXPECT_FLOAT_EQ(bubble_.Colour()[0], 0.5f);
  // The defaults the shader starts with.
  EXPECT_EQ(Param("pBankChargingWibbleXScale"), 0.2f);
  EXPECT_EQ(ShieldBubble().FindParameter("pBreakReformPoint")->value[0], 1.0f);
}

TEST_F(ShieldBubbleTest, AnImpactEffectStartsAtMostOncePerCooldown) {
  ShieldImpactEffect effect;
  const oVector4 at(1.0f, 2.0f, 3.0f, 0.0f), up(0.0f, 0.0f, 1.0f, 0.0f);
  // The cooldown starts at 0: the first effect waits for the first frame.
  EXPECT_FALSE(bubble_.AddImpact(at, up, 1.0f, "Sparks", 1.0f, &effect));
  Frame(0.1f);
  EXPECT_TRUE(bubble_.AddImpact(at, up, 1.0f, "Sparks", 1.0f, &effect));
  EXPECT_EQ(effect.name, "Sparks");
  EXPECT_EQ(effect.local.translation.z(), 3.0f);
  EXPECT_EQ(effect.local.rows[1].z(), 1.0f);
  Frame(0.5f);
  EXPECT_FALSE(bubble_.AddImpact(at, up, 1.0f, "Sparks", 1.0f, &effect));
  EXPECT_FALSE(bubble_.AddImpact(at, up, 1.0f, "", 1.0f, &effect));
  Frame(0.6f);
  EXPECT_TRUE(bubble_.AddImpact(at, up, 1.0f, "Sparks", 1.0f, &effect));
  // Every impact lights the bubble.
  Frame(0.0f);
  EXPECT_EQ(bubble_.ActiveImpacts().size(), 5u);
}

TEST_F(ShieldBubbleTest, TheChargePlaneWrapsUntilNinetyPercentAndTheFadeTurnsOffAfterFivePasses) {
  bubble_.BeginChargeVisual(10.0f);
  // It starts half a size above the top and sweeps down by size × speed.
  EXPECT_FLOAT_EQ(bubble_.PlaneLocation(), 10.0f);
  int lastPasses = 0;
  bool fadeOff = false;
  for (int i = 0; i < 100; ++i) {
    Frame(0.1f);
    EXPECT_GE(bubble_.Passes(), lastPasses);
    lastPasses = bubble_.Passes();
    if (bubble_.Passes() >= bubble_.maxPasses) {
      EXPECT_EQ(bubble_.ForwardFade(), -1.0f);
      fadeOff = true;
    }
  }
  EXPECT_TRUE(fadeOff);
  // Past 90 % of the time the plane is not wrapped back any more.
  const int passes = bubble_.Passes();
  for (int i = 0; i < 20; ++i) Frame(0.1f);
  EXPECT_EQ(bubble_.Passes(), passes);
  EXPECT_LT(bubble_.PlaneLocation(), -10.0f);
}

TEST_F(ShieldBubbleTest, AChargeCutShortStopsAtOnceAndAFinishedOneFadesForHoldAndFade) {
  bubble_.BeginChargeVisual(3.0f);
  Frame();
  bubble_.EndChargeVisual(false);
  EXPECT_FALSE(bubble_.IsCharging());
  EXPECT_FALSE(bubble_.IsEnding());
  Frame();
  EXPECT_EQ(bubble_.OverallAlpha(), 0.0f);

  bubble_.BeginChargeVisual(3.0f);
  Frame();
  bubble_.EndChargeVisual(true);
  bubble_.FinishChargeVisual();
  EXPECT_TRUE(bubble_.IsEnding());
  // endHold 0.5 s + endFade 1.0 s.
  float elapsed = 0.0f;
  while (bubble_.IsEnding() && elapsed < 5.0f) {
    Frame(0.1f);
    elapsed += 0.1f;
  }
  EXPECT_NEAR(elapsed, 1.5f, 0.11f);
  EXPECT_FALSE(bubble_.IsCharging());
}

// --- The zone ---------------------------------------------------------------

class RecordingReceiver final : public IDamageable {
 public:
  void ToLocal(oVector4* position, oVector4*) const override { *position = *position + oVector4(1, 0, 0, 0); }
  IDamageable* GetSubReceiver(const oVector4&) override { return nullptr; }
  void ApplyDoseAt(const oVector4&, const oVector4&, const oVector4&, const DamageInfo& dose, uint16_t partName,
                   HitRecord& hit) override {
    applied.push_back(dose.Total());
    parts.push_back(partName);
    items.push_back(hit.item.GetNameHash());
  }
  void AddDose(const DamageInfo& dose, uint16_t partName) override {
    added.push_back(dose.Total());
    parts.push_back(partName);
  }
  bool IsLocalPlayers() const override { return true; }
  std::vector<float> applied, added;
  std::vector<uint16_t> parts;
  std::vector<uint32_t> items;
};

class ShieldZoneTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(oSymbolTable::Acquire(), nullptr); }
  void TearDown() override { oSymbolTable::ReleaseGlobal(); }
};

TEST_F(ShieldZoneTest, HitsReachTheShieldWithoutThePartNameAndNoneWithoutATarget) {
  ShieldZone zone(nullptr, nullptr);
  DamageInfo dose;
  dose.amounts[0] = 5.0f;
  HitRecord hit;
  // Before the target is set nothing is forwarded (and nothing breaks).
  zone.ApplyDoseAt(oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), dose, oSymbolTable::kInvalidSymbol, hit);
  zone.AddDose(dose, oSymbolTable::kInvalidSymbol);
  EXPECT_FALSE(zone.IsLocalPlayers());
  RecordingReceiver shield;
  zone.SetTarget(&shield);
  oSymbolTable* table = oSymbolTable::Global();
  const uint16_t part = table->Intern("Canopy", table->Hash("Canopy"), false);
  table->AddRef(part, false);
  ASSERT_EQ(table->RefCount(part), 2);
  zone.ApplyDoseAt(oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), dose, part, hit);
  // The zone drops the caller's reference of the part name.
  EXPECT_EQ(table->RefCount(part), 1);
  table->Release(part);
  zone.AddDose(dose, oSymbolTable::kInvalidSymbol);
  ASSERT_EQ(shield.applied.size(), 1u);
  EXPECT_EQ(shield.applied[0], 5.0f);
  EXPECT_EQ(shield.added.size(), 1u);
  for (const uint16_t name : shield.parts) EXPECT_EQ(name, oSymbolTable::kInvalidSymbol);
  oVector4 position = oVector4::Zero(), direction = oVector4::Zero();
  zone.ToLocal(&position, &direction);
  EXPECT_EQ(position.x(), 1.0f);
  EXPECT_TRUE(zone.IsLocalPlayers());
}

}  // namespace shield_test
