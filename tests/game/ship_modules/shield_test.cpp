/*
 * Tests ship shields, from the pure curve functions up to rays that strike a bubble's body in a
 * physics world. Fakes stand in for the ship, the module's parts and the item records; they answer
 * through static pointers and handles that the fixtures aim at their own members, so a test
 * changes an answer and the next Update of the real module sees it. The emitter fixtures make the
 * ship, then the module, run passes until the bubble is attached, and then call Update by hand in
 * fixed steps, which is why pass counts can be exact. The two-machine tests pump two loopback
 * transports in turn until a condition holds or a deadline passes. Teardown stops the objects
 * before it frees the records they read.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <strings.h>

#include "engine/model/model_physics_description.h"
#include "engine/model/physics_layer_builder.h"
#include "engine/models/model2_records.h"
#include "engine/net/machine.h"
#include "engine/net/transport.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/physics/body.h"
#include "engine/physics/broad_phase.h"
#include "engine/physics/scene_query.h"
#include "engine/physics/world.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/session.h"
#include "game/interfaces/effect_service.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/player_manager.h"
#include "game/physics/physics_body_owner.h"
#include "game/ship_modules/damage_regions_component.h"
#include "game/ship_modules/module_health_component.h"
#include "game/ship_modules/module_power_state.h"
#include "game/ship_modules/power_distributor_module.h"
#include "game/ship_modules/shield_bank_module.h"
#include "game/ship_modules/shield_bubble.h"
#include "game/ship_modules/shield_emitter_module.h"
#include "game/ship_modules/shield_generator_module.h"
#include "game/ship_modules/shield_zone.h"
#include "game/weapons/impacts/impact_contact.h"
#include "src/core/app/factory_registry.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "tests/game/items/item_fixture.h"
#include "tests/game/quiet_physics_system.h"
#include "tests/game/ship_modules/live_objects.h"
#include "tests/support/wait_until.h"
#include "tools/modelblocks/model_blocks.h"

namespace shield_test {

// The factory keys are the hashes of the class names other machines and
// the prototypes name them by.
static_assert(ClassKeyOf(ShieldEmitterModule::kClassName) == ShieldEmitterModule::kClassKey);
static_assert(ClassKeyOf(ShieldGeneratorModule::kClassName) == ShieldGeneratorModule::kClassKey);
static_assert(ClassKeyOf(ShieldZone::kClassName) == ShieldZone::kClassKey);
static_assert(ClassKeyOf(ShieldBankModule::kClassName) == ShieldBankModule::kClassKey);

// The masses come in ascending order but the multipliers run the other way, from the maximum mass
// to the minimum: CurveData(100, 300, 700, 0.5, 1.0, 1.5) is the curve through (100, 1.5), (300,
// 1.0) and (700, 0.5).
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
  // 50 and 900 lie outside the span and must give the end values 1.5 and 0.5, so a curve that
  // extrapolates fails here.
  const struct {
    float mass;
    float multiplier;
  } cases[] = {{50.0f, 1.5f}, {100.0f, 1.5f}, {300.0f, 1.0f}, {700.0f, 0.5f}, {900.0f, 0.5f}};
  for (const auto& c : cases) EXPECT_NEAR(ShieldMassCurve(curve, c.mass), c.multiplier, 1e-5f) << c.mass;
  // Between the points the curve falls monotonically.
  EXPECT_LT(ShieldMassCurve(curve, 500.0f), 1.0f);
  // Between 300 and 700 only the bounds are checked, so the shape of the curve there may change as
  // long as it stays between 1.0 and 0.5.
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
    // Empty spans and equal multipliers are where a division by zero would turn up as infinity or
    // NaN, so finiteness is reported on its own before the value.
    EXPECT_TRUE(std::isfinite(value)) << c.what;
    EXPECT_NEAR(value, c.multiplier, 1e-5f) << c.what;
  }
}

// The factor is noPips + (fullPips - noPips) × t^exponent: at t = 0.5 with an exponent of 2 it is
// 0.5 + 1.0 × 0.25 = 0.75, where a linear rise would give 1.0.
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
    // Only the first channel of the full colour is set, so that channel of the shown colour reads
    // as the health fraction: a health of 0.5 gives 0.5.
    settings.fullColour[0] = 1.0f;
    bubble_.SetSettings(settings, false);
    // A bubble 10 units deep.
    bubble_.SetModel(true, oVector4(-5.0f, -5.0f, -5.0f, 0.0f), oVector4(5.0f, 5.0f, 5.0f, 0.0f));
  }
  // The x coordinate doubles as the impact's label: a test that reads 3.0 from a position slot
  // knows the third impact sits there. The empty effect name keeps effects from starting.
  void Impact(float x, float strength = 1.0f) {
    ShieldImpactEffect effect;
    bubble_.AddImpact(oVector4(x, 0.0f, 0.0f, 0.0f), oVector4(0.0f, 1.0f, 0.0f, 0.0f), strength, "", 0.0f, &effect);
  }
  // Advances at full health; a test that needs another health calls Advance itself.
  void Frame(float dt = 0.1f) { bubble_.Advance(dt, oMatrix44::Identity(), 1.0f); }
  // The name must be one the bubble has, since the pointer found is used directly.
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
  // Five impacts are the most the bubble keeps. The sixth pushes out the first, and the rest move
  // down one slot, so slot numbers follow age and not the order of insertion since the start.
  Impact(6.0f);
  Frame();
  ASSERT_EQ(bubble_.ActiveImpacts().size(), 5u);
  // Impact 0 now describes the former second impact.
  EXPECT_EQ(Param("pImpactPosObjSpace0"), 2.0f);
  EXPECT_EQ(Param("pImpactPosObjSpace4"), 6.0f);
  EXPECT_NEAR(Param("pImpactPoint4Time"), 0.1f, 1e-6f);
  // The second impact (now 0) is 0.5 s old: it goes once it reaches 5 s.
  for (int i = 0; i < 44; ++i) Frame();
  // The oldest impact is now 0.5 + 4.4 = 4.9 s old. The next frame takes it to 5.01 s while the
  // one after it stands at 4.91 s and stays. That frame is 0.11 and not 0.1 so that rounding in a
  // sum of some fifty tenths does not decide the result.
  EXPECT_EQ(bubble_.ActiveImpacts().size(), 5u);
  Frame(0.11f);
  EXPECT_EQ(bubble_.ActiveImpacts().size(), 4u);
  EXPECT_EQ(Param("pImpactPosObjSpace0"), 3.0f);
  // The slot left free reads 0 again instead of keeping the 6.0 it held, as the four survivors
  // have moved down.
  EXPECT_EQ(Param("pImpactPosObjSpace4"), 0.0f);
}

TEST_F(ShieldBubbleTest, ImpactLightsFadeAndGoDarkWhileTheShieldBreaks) {
  Impact(1.0f);
  // A frame of no time works out the light at age 0, which gives its starting intensity and
  // radius.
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
  // Two frames ran before the loop, so its nine make 1.1 s since the break began, against a break
  // time of 1.0 s.
  EXPECT_FALSE(bubble_.IsBreaking());
}

TEST_F(ShieldBubbleTest, ASetterGivenTheStoredValueLeavesTheCounterAlone) {
  Frame();
  // A counter moves only when the stored value changes, which is how ShieldShaderParams::Take can
  // tell what to copy. Over the second frame the health stays at 1.0 while the time goes from 0.1
  // to 0.2. The frame before this line settles the first values, so that they are not counted
  // here.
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

// The materials' parameter block takes only the parameters whose counters
// moved, by their kinds: nothing right after it is made, then the health,
// the time and the impact count once they change.
TEST(ShieldShaderParamsTest, TakesTheParametersThatMovedByKind) {
  ASSERT_NE(oSymbolTable::Acquire(), nullptr);
  {
    // The inner block destroys the parameter block and the bubble before ReleaseGlobal, so neither
    // outlives the symbol table acquired above.
    ShieldShaderParams params;
    ShieldBubble bubble;
    bubble.SetModel(true, oVector4(-1, -1, -1, 1), oVector4(1, 1, 1, 1));
    EXPECT_EQ(params.Take(bubble), 0u);
    EXPECT_FLOAT_EQ(params.Value(ShieldBubble::kHealth), 1.0f);
    EXPECT_FLOAT_EQ(params.Value(ShieldBubble::kBreakReformPoint, 0), 1.0f);
    EXPECT_FLOAT_EQ(params.Value(ShieldBubble::kBankChargingWibbleYScale), 0.5f);
    ShieldImpactEffect started;
    bubble.AddImpact(oVector4(0, 0, 2, 1), oVector4(0, 0, -1, 0), 3.0f, "", 0.0f, &started);
    bubble.Advance(0.5f, oMatrix44::Identity(), 0.25f);
    // Health, time and the impact count make three; the impact's own parameters move as well, so
    // the exact total is left open.
    EXPECT_GE(params.Take(bubble), 3u);
    EXPECT_FLOAT_EQ(params.Value(ShieldBubble::kHealth), 0.25f);
    EXPECT_FLOAT_EQ(params.Value(ShieldBubble::kTime), 0.5f);
    EXPECT_FLOAT_EQ(params.Value(ShieldBubble::kNumberOfImpacts), 1.0f);
    // An impact takes several consecutive parameters from kFirstImpact on: the first is its
    // position, whose component 2 is the z of 2, and the one two further holds its strength of 3.
    EXPECT_FLOAT_EQ(params.Value(ShieldBubble::kFirstImpact, 2), 2.0f);
    EXPECT_FLOAT_EQ(params.Value(ShieldBubble::kFirstImpact + 2), 3.0f);
    // Nothing moved since: nothing taken.
    EXPECT_EQ(params.Take(bubble), 0u);
  }
  oSymbolTable::ReleaseGlobal();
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
  // The effect's frame is built from the impact: the second row is the normal, here (0, 0, 1), and
  // the translation is the point struck.
  EXPECT_EQ(effect.local.rows[1].z(), 1.0f);
  Frame(0.5f);
  // Half a second into a cooldown of 1.0 s. The empty name after it starts nothing either, and the
  // frame of 0.6 then brings the time to 1.1 s, past the cooldown.
  EXPECT_FALSE(bubble_.AddImpact(at, up, 1.0f, "Sparks", 1.0f, &effect));
  EXPECT_FALSE(bubble_.AddImpact(at, up, 1.0f, "", 1.0f, &effect));
  Frame(0.6f);
  EXPECT_TRUE(bubble_.AddImpact(at, up, 1.0f, "Sparks", 1.0f, &effect));
  // Every impact lights the bubble.
  Frame(0.0f);
  // AddImpact was called five times and started an effect twice; the refused calls and the one
  // without a name are listed all the same.
  EXPECT_EQ(bubble_.ActiveImpacts().size(), 5u);
}

TEST_F(ShieldBubbleTest, TheChargePlaneWrapsUntilNinetyPercentAndTheFadeTurnsOffAfterFivePasses) {
  // The bubble is 10 deep and centred on 0, so its top is at 5 and the plane starts at 5 + 5 = 10.
  // The argument is the charge time, which the 100 frames of 0.1 s below fill exactly.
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
  // Makes sure the loop really reached maxPasses; otherwise the check of the fade inside it would
  // never have run and the test would prove nothing.
  EXPECT_TRUE(fadeOff);
  // Past 90 % of the time the plane is not wrapped back any more.
  const int passes = bubble_.Passes();
  for (int i = 0; i < 20; ++i) Frame(0.1f);
  EXPECT_EQ(bubble_.Passes(), passes);
  // Without the wrap the plane runs on below -10, which is as far under the bubble as its start
  // was above it.
  EXPECT_LT(bubble_.PlaneLocation(), -10.0f);
}

// The flag given to EndChargeVisual decides the ending: false drops the visual at once, and true
// lets it be finished, after which it holds and fades before IsCharging turns false.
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
  // The limit of 5 s ends the loop if the fade never does. The hold of 0.5 s and the fade of 1.0 s
  // make 1.5 s, and the tolerance below allows one frame more or less plus rounding.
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
  // The shift of 1 along x shows that a call came through: a zone that forwarded nothing would
  // leave the position at 0.
  void ToLocal(oVector4* position, oVector4*) const override { *position = *position + oVector4(1, 0, 0, 0); }
  IDamageable* GetSubReceiver(const oVector4&) override { return nullptr; }
  void ApplyDoseAt(const oVector4&, const oVector4&, const oVector4&, const DamageInfo& dose, uint16_t partName,
                   HitRecord& hit) override {
    applied.push_back(dose.Total());
    parts.push_back(partName);
    items.push_back(hit.item.GetNameHash());
    // The test puts its effect amount in element 1, so keeping that one is enough to see that the
    // weapon path carries the effects over in the hit record.
    effects.push_back(hit.effects.values[1]);
  }
  void AddDose(const DamageInfo& dose, uint16_t partName) override {
    added.push_back(dose.Total());
    parts.push_back(partName);
  }
  bool IsLocalPlayers() const override { return true; }
  std::vector<float> applied, added;
  // Doses applied at once and doses added for later share this list, so one loop can check the
  // part name of both kinds.
  std::vector<uint16_t> parts;
  std::vector<uint32_t> items;
  std::vector<float> effects;
};

class ShieldZoneTest : public ::testing::Test {
 protected:
  // Part names are reference-counted symbols, so the global table is held for the whole test and
  // released after it.
  void SetUp() override { ASSERT_NE(oSymbolTable::Acquire(), nullptr); }
  void TearDown() override { oSymbolTable::ReleaseGlobal(); }
};

TEST_F(ShieldZoneTest, HitsReachTheShieldWithoutThePartNameAndNoneWithoutATarget) {
  // A zone can be built without an owner or data, which lets its forwarding be tested with no
  // object system running.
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
  // One reference is the test's own and one stands for the caller's, which ApplyDoseAt takes over.
  // With a single reference there would be none left to read the count by afterwards.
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
  // Weapon impacts reach the same receiver under their own names: a dose
  // at once, continuous damage merged, the frame of the shield.
  IImpactReceiver& impacts = zone;
  DamageAmounts effects;
  effects.values[1] = 2.0f;
  impacts.ApplyDamage(oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), dose, effects, oStringA(), 7);
  impacts.ApplyContinuousDamage(oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), dose, effects);
  ASSERT_EQ(shield.applied.size(), 2u);
  // Index 1 is the weapon's dose; index 0 came in through ApplyDoseAt above, with a hit record
  // that carried no effects.
  EXPECT_EQ(shield.effects[1], 2.0f);
  EXPECT_EQ(shield.added.size(), 2u);
  for (const uint16_t name : shield.parts) EXPECT_EQ(name, oSymbolTable::kInvalidSymbol);
  impacts.ToLocal(oVector4::Zero(), oVector4::Zero(), &position, &direction);
  EXPECT_EQ(position.x(), 1.0f);
  EXPECT_TRUE(impacts.IsLocalPlayers());
}

// --- The shield on a ship --------------------------------------------------

// Items whose records live in the arena: the shield module's fitting data
// (record, generator record, impact effects with one name "Sparks") and the
// ship's data record.
class ArenaItem {
 public:
  // A word count of 0 leaves that record out: the ship's item is made with 182 and 0, the shield
  // module's with 0 and 83.
  ArenaItem(const char* name, uint32_t shipWords, uint32_t dataWords)
      : definitionScope_(new Scope()), fittingScope_(new Scope()) {
    root_ = Words(23);
    if (shipWords > 0) {
      ship_ = Words(shipWords);
      // Records refer to each other by arena offset and not by pointer, so word 11 of the root
      // holds the ship record's offset and recordWords[11] its length in words.
      root_[11] = ResourceArena::Get()->OffsetOf(ship_);
      entry_.recordWords[11] = shipWords;
    }
    // The scope answers a lookup with its entry, and the entry's data word is the address of the
    // record itself.
    definitionScope_->entry.dataWord = reinterpret_cast<uintptr_t>(root_);
    entry_.definition = ResourceRef(oStringA(name) + ":item", definitionScope_);
    if (dataWords > 0) {
      data_ = Words(dataWords);
      fittingScope_->entry.dataWord = reinterpret_cast<uintptr_t>(data_);
      entry_.fitting = ResourceRef(oStringA(name) + ":fittable", fittingScope_);
      entry_.fittingWords = dataWords;
    }
    entry_.name = name;
  }
  // The order matters: the item's references into the scopes go first, then the scopes, and the
  // blocks last, because the scopes' entries hold their addresses.
  ~ArenaItem() {
    entry_.definition = ResourceRef();
    entry_.fitting = ResourceRef();
    definitionScope_->Release();
    fittingScope_->Release();
    for (void* block : blocks_) ResourceArena::Get()->Free(block);
  }
  // A copy would release the scopes and free the blocks a second time.
  ArenaItem(const ArenaItem&) = delete;
  ArenaItem& operator=(const ArenaItem&) = delete;

  // The handle names the entry inside this object, so every handle has to be dropped before the
  // ArenaItem goes.
  ItemHandle Handle() const { return ItemHandle::FromEntry(const_cast<ItemEntry*>(&entry_)); }
  void SetDataUnit(ItemDataUnit* unit) { entry_.dataUnit = unit; }
  uint32_t* Ship() { return ship_; }
  uint32_t* Data() { return data_; }
  uint32_t Offset(const void* p) const { return ResourceArena::Get()->OffsetOf(p); }
  // The block is zeroed because the tests fill in only some of the words, and the rest must read
  // as 0. It stays owned by the item and is freed with it.
  uint32_t* Words(uint32_t n) {
    auto* words = static_cast<uint32_t*>(ResourceArena::Get()->Allocate(4 * n));
    std::memset(words, 0, 4 * n);
    blocks_.push_back(words);
    return words;
  }

 private:
  struct Scope : ResourceObject {
    // Answers with the one entry whatever name or tag is asked for, so these items cannot show
    // whether a lookup used the right name.
    ResourceEntry* Find(const char*, uint32_t, uint32_t) override { return &entry; }
    ResourceEntry entry;
  };
  Scope* definitionScope_;
  Scope* fittingScope_;
  uint32_t* root_ = nullptr;
  uint32_t* ship_ = nullptr;
  uint32_t* data_ = nullptr;
  std::vector<void*> blocks_;
  ItemEntry entry_;
};

// The offset is in bytes and must be a multiple of 4: 68 writes word 17. Copying the bytes avoids
// writing a float through a pointer to uint32_t.
void PutFloat(uint32_t* words, uint32_t byte, float value) { std::memcpy(words + byte / 4, &value, 4); }

// The generator record of the tests: recharge 2/s (4/s broken) after 1 s,
// reform at half after 2 s (no pips) to 6 s (full pips), 0.25 energy and
// 0.5 heat per unit.
ShieldGeneratorData TestGenerator() {
  ShieldGeneratorData data;
  // Factors of 1 leave the doses as they are. The masses keep their defaults, which name no
  // optimal mass, so the mass curve gives 1 and the generator's strength is the ship's base value.
  for (float& m : data.damageMultipliers.amounts) m = 1.0f;
  data.limitReference = 100.0f;
  data.regenRate = 2.0f;
  data.brokenRegenRate = 4.0f;
  data.heatPerStrength = 0.5f;
  data.energyPerStrength = 0.25f;
  data.regenDelay = 1.0f;
  data.reformDelayNoPips = 2.0f;
  data.reformDelayFullPips = 6.0f;
  data.reformFraction = 0.5f;
  return data;
}

struct Recorded {
  // Each entry is the channel, a space and the message, such as "1 $ShieldBreak;", so a test
  // compares both at once.
  std::vector<std::string> posted;
  std::vector<std::string> effects;
  std::vector<DamageInfo> hull;
  std::vector<oVector4> hullOpposite;
  int impacts = 0;
  // -1 means the defence system was never told a value, since a fraction or a strength it is told
  // is 0 or more.
  float absorbed = -1.0f;
  float level = -1.0f, points = -1.0f;
  int shieldsAdded = 0, shieldsRemoved = 0;
};

// What the fake ship's defence system answers.
struct DefenceAnswers {
  // The fake ship reads these at the moment it is asked, so a change between two Updates takes
  // effect in the second one.
  float maxStrength = 10.0f;
  DamageParams multipliers;
  float limitReference = 100.0f;
  ShieldRegionBlock region;
  float rechargeMultiplier = 1.0f;
  GameObjectHandle generator;  // empty: the shield's own module
  bool cruising = false;
  float pipFraction = -1.0f;  // below 0: no plant
  float hullMass = 0.0f;
};

// The ship as the shield modules see it, with the interfaces they ask for gathered in one
// component. The object system builds components by name, which leaves no way to hand a pointer to
// the constructor, so the answers and the recorder are static and must be set before a ship is
// made.
class ShieldShip final : public ComponentBase,
                         public ISpaceShip,
                         public IDefenceSystem,
                         public IDamageable,
                         public IShipMessages,
                         public ILocation,
                         public ISupercruise,
                         public IPowerPlant,
                         public IPowerDistributor,
                         public IShieldZones,
                         public IShipMass {
 public:
  ShieldShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<IShipMass>(registry, this, clearing);
    RegisterInterface<IDefenceSystem>(registry, this, clearing);
    RegisterInterface<IDamageable>(registry, this, clearing);
    RegisterInterface<IShipMessages>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<ISupercruise>(registry, this, clearing);
    RegisterInterface<IShieldZones>(registry, this, clearing);
    // The plant is registered only when the pip fraction is 0 or more, so a test has to set the
    // fraction before it makes the ship. Raising it later does not give a plant to a ship that was
    // made without one.
    if (answers->pipFraction >= 0.0f) RegisterInterface<IPowerPlant>(registry, this, clearing);
  }
  // ISpaceShip.
  ItemHandle GetShipItem() const override { return item.IsEmpty() ? defaultItem : item; }
  // IShipMass: the hull's mass as told.
  float GetMass(int32_t) const override { return answers->hullMass; }
  MassTicketRef AddMassEntry(float, int32_t) override { return MassTicketRef(); }
  bool RemoveMassEntry(int32_t) override { return false; }
  int32_t GetViewMode() const override { return viewMode; }
  // IDefenceSystem.
  GameObjectHandle GetShieldObject() const override { return GameObjectHandle(); }
  void AddShield(const GameObjectHandle&) override { ++recorded->shieldsAdded; }
  void RemoveShield(const GameObjectHandle&) override { ++recorded->shieldsRemoved; }
  GameObjectHandle GetShieldGenerator(const GameObjectHandle& shield) const override {
    return answers->generator.IsSet() ? answers->generator : shield;
  }
  // The emitter takes this as its maximum strength in Update; 0 stands for a ship with no shield
  // to speak of.
  float GetGeneratorShare(const GameObjectHandle&) const override { return answers->maxStrength; }
  DamageParams GetGeneratorParams(const GameObjectHandle&) const override { return answers->multipliers; }
  float GetShieldLimitReference(const GameObjectHandle&) const override { return answers->limitReference; }
  ShieldRegionBlock GetShieldRegionBlock(const GameObjectHandle&) const override { return answers->region; }
  float GetShieldFocusFactor(const GameObjectHandle&) const override { return answers->rechargeMultiplier; }
  void SetShieldValues(const GameObjectHandle&, float level, float points) override {
    recorded->level = level;
    recorded->points = points;
  }
  void MarkShieldImpact() override { ++recorded->impacts; }
  void NotifyShieldAbsorbed(const oVector4&, const oVector4&, float fraction) override {
    recorded->absorbed = fraction;
  }
  void SpawnDefenceEffect(const char* name, const oMatrix44&) override { recorded->effects.push_back(name); }
  // IDamageable: the hull.
  void ToLocal(oVector4*, oVector4*) const override {}
  IDamageable* GetSubReceiver(const oVector4&) override { return nullptr; }
  void ApplyDoseAt(const oVector4&, const oVector4&, const oVector4& opposite, const DamageInfo& dose, uint16_t,
                   HitRecord&) override {
    recorded->hull.push_back(dose);
    recorded->hullOpposite.push_back(opposite);
  }
  void AddDose(const DamageInfo&, uint16_t) override {}
  bool IsLocalPlayers() const override { return false; }
  // IShipMessages.
  void Broadcast(int32_t channel, const oStringA& message) override {
    recorded->posted.push_back(std::to_string(channel) + " " + message.Text());
  }
  // ILocation.
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    // The tests give positions with a w of 0, while the translation of a transform needs a w of 1
    // for points to move with it.
    out->translation = SetW(position, 1.0f);
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  // ISupercruise.
  bool IsSupercruising() const override { return answers->cruising; }
  // IPowerPlant and its distributor.
  IPowerDistributor* GetDistributor() override { return this; }
  int32_t GetChannelId(const char*) const override { return 0; }
  bool CanPay(int32_t, float) const override { return true; }
  float GetShare(int32_t) const override { return 0.0f; }
  // Channel 2 is the one the shield's pip fraction comes from; any other channel answers 0, so
  // asking for the wrong one shows up as a different delay or multiplier.
  float PipFraction(int32_t channel) const override { return channel == 2 ? answers->pipFraction : 0.0f; }
  // IShieldZones: which generator the zones were handed.
  ImpactZone GetZoneForImpact(uint16_t, uint16_t) override { return ImpactZone(); }
  ShieldZoneRecord* GetZone(uint8_t) override { return nullptr; }
  void SetShieldGenerator(const GameObjectHandle& generator) override { zoneGenerator = generator; }
  GameObjectHandle GetShieldGenerator() const override { return zoneGenerator; }
  // Only the generator that is set now gets cleared, so a module that goes late does not remove
  // its successor. The counter counts every call, matching or not.
  void ClearShieldGenerator(const GameObjectHandle& generator) override {
    if (zoneGenerator == generator) zoneGenerator = GameObjectHandle();
    ++zoneClears;
  }
  float Regenerate(float, bool) override { return 0.0f; }
  void GetZoneIds(std::vector<uint8_t>* ids) const override { ids->clear(); }
  const ShieldZoneStats* GetZoneStats(uint8_t) override { return nullptr; }
  void HitZone(uint8_t, const oVector4&, const oVector4&, const oVector4&, const DamageInfo&) override {}
  GameObjectHandle zoneGenerator;
  int zoneClears = 0;

  static DefenceAnswers* answers;
  static Recorded* recorded;
  // The item of ships made without one (copies of another machine's).
  static ItemHandle defaultItem;
  ItemHandle item;
  int32_t viewMode = 0;
  oVector4 position = oVector4::Zero();
};
DefenceAnswers* ShieldShip::answers = nullptr;
Recorded* ShieldShip::recorded = nullptr;
ItemHandle ShieldShip::defaultItem;

// The module's other parts: its item, power state, consumer and heat.
class ShieldParts final : public ComponentBase,
                          public IModule,
                          public IModulePowerState,
                          public IPowerConsumer,
                          public IModuleHeat {
 public:
  // Starts powered, in line with the state of kOn below, so the shield works until a test takes
  // one of them away.
  ShieldParts(GameObject* owner, const void* data) : ComponentBase(owner, data) { link_.powered = true; }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
    RegisterInterface<IModulePowerState>(registry, this, clearing);
    RegisterInterface<IPowerConsumer>(registry, this, clearing);
    RegisterInterface<IModuleHeat>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return item; }
  const uint32_t* GetItemData() const override { return item.IsEmpty() ? nullptr : item.GetData(); }
  oStringA GetMountName() const override { return mountName; }
  int32_t State() const override { return state; }
  void SetSwitch(bool) override {}
  void Hold() override {}
  float Draw() const override { return 0.0f; }
  float BaseDraw() const override { return 0.0f; }
  PowerConsumerLink& Link() override { return link_; }
  // A refusal adds nothing, so the sum holds only energy that was really handed over.
  bool ConsumeEnergy(float amount) override {
    if (!energyAvailable) return false;
    energy += amount;
    return true;
  }
  void AddHeat(float amount) override { heat += amount; }

  // Shared by every ShieldParts, so assigning another handle changes the item of a module that is
  // already live.
  static ItemHandle item;
  // The body tests set this to the model's name, under which the ship's data unit then finds the
  // bubble's model.
  static oStringA mountName;
  int32_t state = IModulePowerState::kOn;
  bool energyAvailable = true;
  float energy = 0.0f;
  float heat = 0.0f;

 private:
  PowerConsumerLink link_;
};
ItemHandle ShieldParts::item;
oStringA ShieldParts::mountName;

class ShieldPrototypes final : public IPrototypeSource {
 public:
  // Serves the bubble's prototype alone, with just the zone on it; any other name finds nothing.
  ShieldPrototypes() : bubble_(ShieldEmitterModule::kBubblePrototype) {
    // EXPECT and not ASSERT, because the ASSERT macros return from their function and cannot be
    // used in a constructor.
    EXPECT_TRUE(bubble_.AddComponent(ShieldZone::kClassName, "", 1));
  }
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    return name == oStringA(ShieldEmitterModule::kBubblePrototype) ? &bubble_ : nullptr;
  }

 private:
  ObjectPrototype bubble_;
};

// The default limit of FLT_MAX is above any reference, so such a dose is not scaled. Kinetic(8,
// 50) against a reference of 100 counts as 8 × 50 / 100 = 4.
DamageInfo Kinetic(float amount, float limit = FLT_MAX) {
  DamageInfo dose;
  dose.amounts[0] = amount;
  dose.limit = limit;
  return dose;
}

// Runs the real emitter and generator modules on a fake ship. The tests use two clocks: RunPass
// drives the object system, which spawns and removes objects, while calls to Update move the
// shield's own timers by exact steps.
class ShieldEmitterTest : public items_test::ItemWorld, protected module_test::LiveObjects {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    // With every factor at 1 a dose reaches the strength as given, so a test changes only the
    // factor it is about.
    for (float& m : answers_.multipliers.amounts) m = 1.0f;
    for (float& m : answers_.multipliers.modifiers) m = 1.0f;
    answers_.multipliers.limit = 1.0f;
    // Set before any object is made, because a ship already reads its answers while it registers
    // its interfaces.
    ShieldShip::answers = &answers_;
    ShieldShip::recorded = &recorded_;
    StartObjects();
    // Its component's data lives in the arena.
    prototypes_source_ = std::make_unique<ShieldPrototypes>();
    factory_->SetSource(prototypes_source_.get());
    // The shield has its bubble object made through this service, so without it the wait for the
    // bubble in LiveShield would run out.
    global_.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(factory_.get()));
  }
  // Taken down in the order of need: the objects stop while the items they read still exist, then
  // the static handle is emptied, then the items go, and the symbol table is released after all of
  // them.
  void TearDown() override {
    StopObjects();
    prototypes_source_.reset();
    ShieldParts::item = ItemHandle();
    ShieldParts::mountName = oStringA();
    shipItem_.reset();
    moduleItem_.reset();
    oSymbolTable::ReleaseGlobal();
    ItemWorld::TearDown();
  }
  // The items: the ship data with a base shield strength, and the module
  // with the generator record (and its impact effects unless told).
  void MakeItems(const ShieldGeneratorData& generator, bool impactEffects = true) {
    // The handle goes before the item it names.
    ShieldParts::item = ItemHandle();
    shipItem_ = std::make_unique<ArenaItem>("TestShip", 182, 0);
    // The same 10 as DefenceAnswers::maxStrength, but read by another part: the generator starts
    // from this record, while the emitter asks the defence system. A test that changes one does
    // not change the other.
    PutFloat(shipItem_->Ship(), ShieldGeneratorModule::kBaseShieldStrengthByte, 10.0f);
    const char* reform = "ReformFlash";
    // Four words are 16 bytes, enough for the 11 letters and the terminator. The record keeps an
    // offset to the text, not the text itself.
    uint32_t* text = shipItem_->Words(4);
    std::memcpy(text, reform, std::strlen(reform) + 1);
    shipItem_->Ship()[60 / 4] = shipItem_->Offset(text);
    PutFloat(shipItem_->Ship(), 68, 2.0f);  // the reform animation's time
    moduleItem_ = std::make_unique<ArenaItem>("TestShield", 0, 83);
    // The 83 words are laid out by hand: the generator's record from word 38, the impact block at
    // 77, its list of names at 80 and the text in 81 and 82, whose 8 bytes take the 7 of "Sparks"
    // with its terminator. The generator's record therefore has to fit the 39 words before 77, or
    // the impact block would overwrite it.
    uint32_t* data = moduleItem_->Data();
    std::memcpy(data + 38, &generator, sizeof(generator));
    data[ModuleItemLayout::kShieldGeneratorBlock / 4] = moduleItem_->Offset(data + 38);
    if (impactEffects) {
      uint32_t* impacts = data + 77;
      data[52 / 4] = moduleItem_->Offset(impacts);
      // The impact block holds the offset of its list, the number of names and, at byte 8, the
      // effects' cooldown of 0.5 s. Each word of the list is again an offset, to the text of one
      // name.
      impacts[0] = moduleItem_->Offset(data + 80);
      impacts[1] = 1;
      PutFloat(impacts, 8, 0.5f);
      data[80] = moduleItem_->Offset(data + 81);
      std::memcpy(data + 81, "Sparks", 7);
    }
    ShieldParts::item = moduleItem_->Handle();
  }
  // A ship with a live shield module; its first main pass has run.
  void LiveShield(const ShieldGeneratorData& generator = TestGenerator(), bool impactEffects = true) {
    MakeItems(generator, impactEffects);
    shipObject_ = Live("Ship", {{"ShieldShip", ""}});
    // The cast holds because ShieldShip is the only component on this object, so whatever answers
    // for ISpaceShip is one.
    ship_ = static_cast<ShieldShip*>(shipObject_.GetInterfacePlain<ISpaceShip>());
    // The ship has its item before the module is made, so the module never meets a ship without a
    // record.
    ship_->item = shipItem_->Handle();
    module_ = Live(
        "Module", {{"ShieldParts", ""}, {ShieldGeneratorModule::kClassName, ""}, {ShieldEmitterModule::kClassName, ""}},
        shipObject_);
    // A failed ASSERT leaves only this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    ASSERT_TRUE(module_.IsLive());
    shield_ = static_cast<ShieldEmitterModule*>(module_.GetInterfacePlain<IShieldEmitter>());
    parts_ = static_cast<ShieldParts*>(module_.GetInterfacePlain<IModule>());
    ASSERT_NE(shield_, nullptr);
    // The bubble is attached in the passes after the spawn.
    for (int i = 0; i < 20 && !shield_->BubbleObject().IsLive(); ++i) system_->RunPass(0.016f);
  }
  // A shield at its maximum of 10 (on a new ship: the last one goes).
  void FullShield() {
    DropShip();
    ASSERT_NO_FATAL_FAILURE(LiveShield());
    // The pass has to come first: a new shield has a maximum of 1 until its first Update adopts
    // the 10 of the defence system, and AddStrength is capped at the maximum. After it, 1 + 20 is
    // cut to 10.
    shield_->Update(0.25f);
    shield_->AddStrength(20.0f);
    ASSERT_EQ(shield_->Strength(), 10.0f);
  }
  void DropShip() {
    if (!shipObject_.IsSet()) return;
    // The module goes before its ship, so that the ship is still there to hear of the shield and
    // the generator leaving.
    for (const GameObjectHandle& object : {module_, shipObject_}) {
      if (GameObject* o = GameObject::FromHandle(object)) o->Kill(0);
    }
    objects_.clear();
    module_ = shipObject_ = GameObjectHandle();
    shield_ = nullptr;
    // Killed objects go in the passes that follow, so these run before another ship is made and
    // before a test reads what was recorded.
    for (int i = 0; i < 4; ++i) system_->RunPass(0.016f);
  }
  // The third vector is given a z of 1 so that a test can see what the hull receives: without a
  // shield it arrives as 0.
  void Hit(const DamageInfo& dose) {
    HitRecord hit;
    shield_->ApplyDoseAt(oVector4::Zero(), oVector4::Zero(), oVector4(0, 0, 1, 0), dose, oSymbolTable::kInvalidSymbol,
                         hit);
  }
  // Main passes of 0.25 s; the number of the pass that posted the text
  // (0: none did).
  int PassesUntilPosted(int passes, const std::string& text) {
    for (int i = 1; i <= passes; ++i) {
      // Only messages added by this pass are compared, so an equal text from an earlier pass is
      // not taken for a new one.
      const size_t before = recorded_.posted.size();
      shield_->Update(0.25f);
      for (size_t k = before; k < recorded_.posted.size(); ++k) {
        if (recorded_.posted[k] == text) return i;
      }
    }
    return 0;
  }

  DefenceAnswers answers_;
  Recorded recorded_;
  std::unique_ptr<ArenaItem> shipItem_, moduleItem_;
  GameObjectHandle shipObject_, module_;
  ShieldShip* ship_ = nullptr;
  ShieldParts* parts_ = nullptr;
  ShieldEmitterModule* shield_ = nullptr;
  // Live and the prototypes name components by these strings, so a component class has to be
  // listed here before a test can put it on an object.
  ComponentType<ShieldShip> shipType_{"ShieldShip", 32};
  ComponentType<ShieldParts> partsType_{"ShieldParts", 32};
  ComponentType<ShieldGeneratorModule> generatorType_{ShieldGeneratorModule::kClassName, 32};
  ComponentType<ShieldEmitterModule> emitterType_{ShieldEmitterModule::kClassName, 32};
  ComponentType<ShieldZone> zoneType_{ShieldZone::kClassName, 32};
  ComponentType<ModuleHealthComponent> healthType_{ModuleHealthComponent::kClassName, 32};
  ComponentType<ShieldBankModule> bankType_{ShieldBankModule::kClassName, 32};
  ComponentType<DamageRegionsComponent> regionsType_{DamageRegionsComponent::kClassName, 32};
  std::unique_ptr<ShieldPrototypes> prototypes_source_;
};

TEST_F(ShieldEmitterTest, AShieldGoesLiveAtOneGetsItsMaximumThenRechargesAfterTheDelay) {
  ASSERT_NO_FATAL_FAILURE(LiveShield());
  EXPECT_EQ(recorded_.shieldsAdded, 1);
  EXPECT_EQ(shield_->Strength(), 1.0f);
  EXPECT_EQ(shield_->MaxStrength(), 1.0f);
  // Passes of 0.25 s: the delay of 1 s runs out in the fourth.
  const struct {
    float strength;
    bool recharging;
  } passes[] = {{1.0f, false}, {1.0f, false}, {1.0f, false}, {1.5f, true}, {2.0f, true}};
  // At 2 per second a pass of 0.25 s adds 0.5. The timer reads 1.0 s in the fourth pass, which
  // already recharges, so the strength goes 1.5 there and 2.0 in the fifth.
  for (const auto& p : passes) {
    shield_->Update(0.25f);
    EXPECT_EQ(shield_->MaxStrength(), 10.0f);
    EXPECT_FLOAT_EQ(shield_->Strength(), p.strength);
    EXPECT_EQ(shield_->IsRecharging(), p.recharging);
  }
  // Each unit of strength took 0.25 energy and gave 0.5 heat; the defence
  // system hears the fraction and the strength.
  EXPECT_FLOAT_EQ(parts_->energy, 0.25f);
  EXPECT_FLOAT_EQ(parts_->heat, 0.5f);
  EXPECT_FLOAT_EQ(recorded_.level, 0.2f);
  EXPECT_FLOAT_EQ(recorded_.points, 2.0f);
  // The preferred shield recharges half again as fast.
  answers_.rechargeMultiplier = 1.5f;
  // 0.25 s × 2 per second × 1.5 = 0.75, on top of the 2.0 reached above.
  shield_->Update(0.25f);
  EXPECT_FLOAT_EQ(shield_->Strength(), 2.75f);
  // Its bubble was spawned with its zone aimed at the shield.
  ASSERT_TRUE(shield_->BubbleObject().IsSet());
  auto* zone = shield_->BubbleObject().GetInterfacePlain<IShieldZoneLink>();
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(static_cast<ShieldZone*>(zone)->Target(), static_cast<IDamageable*>(shield_));
}

TEST_F(ShieldEmitterTest, DosesAreMultipliedLimitedAndSoakedAndABreakingDoseReachesTheHullWhole) {
  ShieldRegionBlock soak;
  // The soak weakens as its block fills: a dose of 19 against a capacity of 1000 takes it from 1
  // to 0.981, and the dose is reduced by the factor times the mean of the two.
  for (float& f : soak.factors) f = 0.5f;
  soak.window = 10.0f;
  soak.capacity = 1000.0f;
  const struct {
    const char* what;
    float kineticMultiplier;
    float limitReference;
    DamageInfo dose;
    bool soaked;
    float strength;  // after the hit
    // The hull gets the dose after the multipliers but before the soak, and nothing is taken off
    // for the strength the shield still had: 6 × 2 arrives as 12, and the 20 that soaked to 10.1
    // arrives as 20.
    float hull;      // the total passed to the hull (-1: none)
  } cases[] = {
      {"plain", 1.0f, 100.0f, Kinetic(4.0f), false, 6.0f, -1.0f},
      {"multiplied", 2.0f, 100.0f, Kinetic(3.0f), false, 4.0f, -1.0f},
      {"limit below the reference", 1.0f, 100.0f, Kinetic(8.0f, 50.0f), false, 6.0f, -1.0f},
      {"no reference: no limit scaling", 1.0f, 0.0f, Kinetic(8.0f, 50.0f), false, 2.0f, -1.0f},
      {"negative reference: no limit scaling", 1.0f, -5.0f, Kinetic(8.0f, 50.0f), false, 2.0f, -1.0f},
      {"equal to the strength: breaks", 1.0f, 100.0f, Kinetic(10.0f), false, 0.0f, 10.0f},
      {"multiplied past the strength", 2.0f, 100.0f, Kinetic(6.0f), false, 0.0f, 12.0f},
      // 19 × (1 - 0.5 × (1 + 0.981) / 2) = 9.59025 soaked through.
      {"soaked", 1.0f, 100.0f, Kinetic(19.0f), true, 10.0f - 9.59025f, -1.0f},
      // 20 soaks to 10.1, which breaks it: all 20 reach the hull.
      {"soaked past the strength", 1.0f, 100.0f, Kinetic(20.0f), true, 0.0f, 20.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    answers_.multipliers.amounts[0] = c.kineticMultiplier;
    answers_.limitReference = c.limitReference;
    answers_.region = c.soaked ? soak : ShieldRegionBlock();
    // Assigned in place, so ShieldShip::recorded goes on pointing at this member. The old ship is
    // dropped only in FullShield, after this, but what it reports on leaving is not checked here.
    recorded_ = Recorded();
    ASSERT_NO_FATAL_FAILURE(FullShield());
    Hit(c.dose);
    EXPECT_NEAR(shield_->Strength(), c.strength, 1e-4f);
    EXPECT_EQ(recorded_.impacts, 1);
    EXPECT_EQ(shield_->TimeSinceHit(), 0.0f);
    if (c.hull < 0.0f) {
      EXPECT_TRUE(recorded_.hull.empty());
      // The share is of the maximum, counted after multipliers, limit and soak: the plain dose of
      // 4 reports 4 / 10 = 0.4.
      EXPECT_NEAR(recorded_.absorbed, (10.0f - c.strength) / 10.0f, 1e-5f);
    } else {
      ASSERT_EQ(recorded_.hull.size(), 1u);
      EXPECT_FLOAT_EQ(recorded_.hull[0].Total(), c.hull);
      EXPECT_TRUE(recorded_.hull[0].isDirect);
      // The defence system hears of the empty shield within the hit itself, as no Update has run
      // since.
      EXPECT_EQ(recorded_.points, 0.0f);
    }
  }
}

TEST_F(ShieldEmitterTest, WithoutAShieldEveryDoseGoesToTheHullWithoutModuleShares) {
  answers_.maxStrength = 0.0f;
  ASSERT_NO_FATAL_FAILURE(LiveShield());
  // The shield went live with a strength and a maximum of 1; this pass adopts the answer of 0,
  // without which the dose would still meet a shield.
  shield_->Update(0.25f);
  DamageInfo dose = Kinetic(7.0f);
  for (float& m : dose.modifiers) m = 0.5f;
  Hit(dose);
  ASSERT_EQ(recorded_.hull.size(), 1u);
  const DamageInfo& passed = recorded_.hull[0];
  EXPECT_EQ(passed.Total(), 7.0f);
  EXPECT_TRUE(passed.isDirect);
  EXPECT_EQ(passed.modifiers[0], 0.5f);
  // Element 0 is passed on while elements 1 to 3 and the scale are cleared, so the hull takes the
  // whole dose and no share of it is dealt out to modules.
  for (int k = 1; k < 4; ++k) EXPECT_EQ(passed.modifiers[k], 0.0f);
  EXPECT_EQ(passed.scale, 0.0f);
  EXPECT_EQ(recorded_.hullOpposite[0].z(), 0.0f);
  // A dose that passes through an absent shield is not marked as an impact, unlike one that breaks
  // the shield.
  EXPECT_EQ(recorded_.impacts, 0);
  EXPECT_EQ(shield_->GetStrengthFraction(), 0.0f);
}

TEST_F(ShieldEmitterTest, ABrokenShieldReformsOnlyAboveHalfAfterThePipDependentDelay) {
  ASSERT_NO_FATAL_FAILURE(FullShield());
  Hit(Kinetic(10.0f));
  // The next pass breaks it.
  EXPECT_EQ(PassesUntilPosted(1, "1 $ShieldBreak;"), 1);
  // The count further down starts after this pass, so its 21 is the 22nd pass since the hit, the
  // one after the strength went above 5.
  EXPECT_TRUE(shield_->IsBroken());
  EXPECT_FLOAT_EQ(shield_->GetReformProgress(), 0.0f);
  // Broken: 10 × 0.5 / 4 = 1.25 s of recharge, after 2 + 0.5 × 4 = 4 s.
  EXPECT_FLOAT_EQ(shield_->GetTimeToReform(), 1.25f);
  // The delay ends in pass 16; 4 per second then gives 5.0 in pass 20,
  // which is not above half, and 6.0 in pass 21: the pass after reforms.
  EXPECT_EQ(PassesUntilPosted(30, "0 $ShieldReform;"), 21);
  EXPECT_FALSE(shield_->IsBroken());
  // The name comes from the ship's record, where MakeItems put it, and it is started once.
  EXPECT_EQ(recorded_.effects, std::vector<std::string>{"ReformFlash"});
  EXPECT_FLOAT_EQ(shield_->GetReformProgress(), 1.0f);
  EXPECT_EQ(shield_->GetTimeToReform(), 0.0f);
  // Cells add strength to an intact shield, never past the maximum.
  shield_->AddStrength(100.0f);
  EXPECT_EQ(shield_->Strength(), 10.0f);
}

TEST_F(ShieldEmitterTest, TheReformDelayFollowsTheSystemPips) {
  const struct {
    float pipFraction;  // below 0: no plant
    float delay;
  } cases[] = {{-1.0f, 4.0f}, {0.0f, 2.0f}, {0.5f, 4.0f}, {1.0f, 6.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pipFraction);
    // Set before FullShield, which makes a new ship: a ship registers its plant, or none, as it is
    // made.
    answers_.pipFraction = c.pipFraction;
    recorded_ = Recorded();
    ASSERT_NO_FATAL_FAILURE(FullShield());
    Hit(Kinetic(10.0f));
    // Four passes make 1 s since the hit, so the progress is 1 / delay: 0.5 for the delay of 2 s,
    // 0.25 for 4 s and about 0.167 for 6 s.
    for (int i = 0; i < 4; ++i) shield_->Update(0.25f);
    ASSERT_TRUE(shield_->IsBroken());
    EXPECT_FLOAT_EQ(shield_->GetDelayProgress(), 1.0f / c.delay);
  }
}

TEST_F(ShieldEmitterTest, AShieldWhoseNoPipDelayIsTheLongestStillReformsWithoutPips) {
  // More pips reform sooner: 8 s without pips, 4 s with all of them.
  ShieldGeneratorData data = TestGenerator();
  // The usual order of the two delays is turned round. If the timer stopped at the full-pip delay
  // of 4 s, the 8 s would never be reached and the shield would stay broken.
  data.reformDelayNoPips = 8.0f;
  data.reformDelayFullPips = 4.0f;
  answers_.pipFraction = 0.0f;
  ASSERT_NO_FATAL_FAILURE(LiveShield(data));
  shield_->Update(0.25f);
  shield_->AddStrength(20.0f);
  // No pass runs between this hit and the count below, so its number is that of passes since the
  // hit: 8 s are 32 passes, each adds 1 from there on, and the strength reads 1 in pass 32 and 6
  // in pass 37.
  Hit(Kinetic(10.0f));
  // The delay ends in pass 32; 4 per second passes half (6.0) in pass 37,
  // and the pass after reforms it.
  EXPECT_EQ(PassesUntilPosted(80, "0 $ShieldReform;"), 38);
}

TEST_F(ShieldEmitterTest, ABrokenShieldTakesNoCellsAndAnOffModuleBreaksIt) {
  ASSERT_NO_FATAL_FAILURE(FullShield());
  Hit(Kinetic(10.0f));
  shield_->Update(0.25f);
  ASSERT_TRUE(shield_->IsBroken());
  // Refused outright and not stored: the strength is still 0 afterwards, so cells cannot shorten
  // the way to the reform.
  shield_->AddStrength(5.0f);
  EXPECT_EQ(shield_->Strength(), 0.0f);

  // A fresh shield whose module goes off, or whose module the plant sheds
  // (its generator giving no maximum then): the strength drops to 0, the
  // shield breaks without the notice, and nothing recharges.
  const struct {
    const char* what;
    int32_t state;
    bool powered;
  } cases[] = {{"switched off", IModulePowerState::kOff, true}, {"shed", IModulePowerState::kUnpowered, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    recorded_ = Recorded();
    answers_.maxStrength = 10.0f;
    ASSERT_NO_FATAL_FAILURE(FullShield());
    parts_->state = c.state;
    // The link and the state are set together because a shed module shows both: it is unpowered,
    // and its generator no longer gives a maximum.
    parts_->Link().powered = c.powered;
    if (!c.powered) answers_.maxStrength = 0.0f;
    for (int i = 0; i < 8; ++i) shield_->Update(0.25f);
    EXPECT_TRUE(shield_->IsBroken());
    EXPECT_EQ(shield_->Strength(), 0.0f);
    EXPECT_EQ(shield_->GetStrengthFraction(), 0.0f);
    EXPECT_TRUE(recorded_.posted.empty());
    // Back on, it recharges and reforms.
    parts_->state = IModulePowerState::kOn;
    parts_->Link().powered = true;
    answers_.maxStrength = 10.0f;
    // Only that it reforms is checked, not when. Forty passes are 10 s, well past the delay of 4 s
    // and the recharge above 5 at 4 per second.
    EXPECT_GT(PassesUntilPosted(40, "0 $ShieldReform;"), 0);
  }
}

TEST_F(ShieldEmitterTest, RechargeStopsInSupercruiseAndWhenTheGeneratorIsOffOrTheEnergyIsRefused) {
  ASSERT_NO_FATAL_FAILURE(LiveShield());
  for (int i = 0; i < 4; ++i) shield_->Update(0.25f);
  ASSERT_FLOAT_EQ(shield_->Strength(), 1.5f);
  // Supercruise: nothing recharges and the timer stands.
  answers_.cruising = true;
  const float since = shield_->TimeSinceHit();
  for (int i = 0; i < 4; ++i) shield_->Update(0.25f);
  EXPECT_FLOAT_EQ(shield_->Strength(), 1.5f);
  EXPECT_EQ(shield_->TimeSinceHit(), since);
  answers_.cruising = false;
  // The capacitor refuses: the strength stays but the shield counts as
  // recharging.
  parts_->energyAvailable = false;
  // The timer is already past the delay, so this pass tries to recharge and is refused.
  // IsRecharging tells that the shield is trying, not that the strength grew.
  shield_->Update(0.25f);
  EXPECT_FLOAT_EQ(shield_->Strength(), 1.5f);
  EXPECT_TRUE(shield_->IsRecharging());
  parts_->energyAvailable = true;
  // A generator module that is off empties the shield and its timer.
  GameObjectHandle generator = Live("Generator", {{"ShieldParts", ""}}, shipObject_);
  static_cast<ShieldParts*>(generator.GetInterfacePlain<IModule>())->state = IModulePowerState::kOff;
  // The shield's own module stays on; only the module the defence system names as its generator is
  // off, and that is enough to empty the shield.
  answers_.generator = generator;
  shield_->Update(0.25f);
  EXPECT_EQ(shield_->Strength(), 0.0f);
  EXPECT_FALSE(shield_->IsRecharging());
}

// The generator's power state is read through the module the defence
// names at each pass: another module, or one that has gone, is never read
// through the one named before.
TEST_F(ShieldEmitterTest, TheShieldFollowsTheGeneratorTheDefenceNamesAcrossSwapsAndItsDestruction) {
  ASSERT_NO_FATAL_FAILURE(LiveShield());
  // The shield's own module, which is on, and another that is off.
  const GameObjectHandle on = module_;
  GameObjectHandle off = Live("GeneratorOff", {{"ShieldParts", ""}}, shipObject_);
  static_cast<ShieldParts*>(off.GetInterfacePlain<IModule>())->state = IModulePowerState::kOff;
  answers_.generator = on;
  // Six passes are 1.5 s, and the recharge starts in the fourth, so the strength is clearly above
  // the starting 1 before the swap.
  for (int i = 0; i < 6; ++i) shield_->Update(0.25f);
  ASSERT_GT(shield_->Strength(), 1.0f);
  // Swapped to a module that is off: the shield empties and its timer
  // starts again at every pass.
  answers_.generator = off;
  shield_->Update(0.25f);
  // After the second pass the timer reads 0.25 and not 0.5, since a pass with an off generator
  // starts it over and keeps no more than its own step.
  EXPECT_EQ(shield_->Strength(), 0.0f);
  shield_->Update(0.25f);
  EXPECT_FLOAT_EQ(shield_->TimeSinceHit(), 0.25f);
  // Back to the one that is on: the timer runs on.
  answers_.generator = on;
  // These two passes add to the 0.25 left by the last pass with the off module: 0.25 + 0.25 + 0.25
  // = 0.75.
  shield_->Update(0.25f);
  shield_->Update(0.25f);
  EXPECT_FLOAT_EQ(shield_->TimeSinceHit(), 0.75f);
  // The off module named again, then gone: nothing reads it, and the
  // shield is no longer held empty (without a generator it has no record
  // to recharge by, so only its timer runs).
  answers_.generator = off;
  shield_->Update(0.25f);
  ASSERT_FLOAT_EQ(shield_->TimeSinceHit(), 0.25f);
  GameObject::FromHandle(off)->Kill(0);
  for (int i = 0; i < 4; ++i) system_->RunPass(0.016f);
  // The handle in answers_ still names the object, so it must be known to be gone before the next
  // Update asks for it.
  ASSERT_EQ(off.GetObject(), nullptr);
  shield_->Update(0.25f);
  shield_->Update(0.25f);
  EXPECT_FLOAT_EQ(shield_->TimeSinceHit(), 0.75f);
}

TEST_F(ShieldEmitterTest, AddedDosesApplyInBatchesOnceAnAmountReachesTheThreshold) {
  ASSERT_NO_FATAL_FAILURE(FullShield());
  // 0.0005 is below the threshold and waits. The 2.0 added later joins it, and the next pass
  // applies 2.0005 as one dose, so small amounts are delayed but not lost.
  shield_->AddDose(Kinetic(0.0005f), oSymbolTable::kInvalidSymbol);
  shield_->Update(0.25f);
  EXPECT_EQ(shield_->Strength(), 10.0f);
  EXPECT_FLOAT_EQ(shield_->PendingDose().Total(), 0.0005f);
  shield_->AddDose(Kinetic(2.0f), oSymbolTable::kInvalidSymbol);
  shield_->Update(0.25f);
  EXPECT_FLOAT_EQ(shield_->Strength(), 10.0f - 2.0005f);
  EXPECT_EQ(shield_->PendingDose().Total(), 0.0f);
}

TEST_F(ShieldEmitterTest, AHitOnTheBubbleReachesTheShieldAndAShownShipTakesNone) {
  ASSERT_NO_FATAL_FAILURE(FullShield());
  auto* zone = shield_->BubbleObject().GetInterfacePlain<IDamageable>();
  ASSERT_NE(zone, nullptr);
  HitRecord hit;
  zone->ApplyDoseAt(oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), Kinetic(3.0f), oSymbolTable::kInvalidSymbol,
                    hit);
  EXPECT_FLOAT_EQ(shield_->Strength(), 7.0f);
  // A view mode other than 0 marks a ship that is only on show: the same hit as before is taken by
  // nobody, and the strength stays at 7.
  ship_->viewMode = 1;
  zone->ApplyDoseAt(oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), Kinetic(3.0f), oSymbolTable::kInvalidSymbol,
                    hit);
  EXPECT_FLOAT_EQ(shield_->Strength(), 7.0f);
}

// The effects service's starts, by name.
class StartedEffects final : public IEffectService {
 public:
  bool CreateActiveEffect(const char* name, const oMatrix44&, const oVector4&) override {
    names.emplace_back(name != nullptr ? name : "");
    return true;
  }
  std::vector<std::string> names;
};

// The effect of a shown impact is one of the module's names: with a single
// name every start is that name (a pick up to the count itself would read
// past the list).
TEST_F(ShieldEmitterTest, AShownImpactStartsOneOfTheModulesEffects) {
  StartedEffects started;
  global_.Register(InterfaceIdFor<IEffectService>(), static_cast<IEffectService*>(&started));
  ASSERT_NO_FATAL_FAILURE(FullShield());
  // The effect is picked anew for each impact, so one start would prove little; forty give a wrong
  // index many chances to show.
  for (int i = 0; i < 40; ++i) {
    shield_->ShowImpactAt(oVector4(0, 0, 10, 1), oVector4(0, 0, -1, 0), oVector4(0, 0, 1, 0), 1.0f);
    // Past the 0.5 s cooldown.
    shield_->Update(0.6f);
  }
  EXPECT_EQ(started.names, std::vector<std::string>(40, "Sparks"));
  // The recorder lives on this function's stack while the registry belongs to the fixture, so the
  // entry is taken back before the test returns.
  global_.Register(InterfaceIdFor<IEffectService>(), nullptr);
}

TEST_F(ShieldEmitterTest, WithoutImpactEffectsADoseIsCountedButChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(LiveShield(TestGenerator(), false));
  // Two passes put 0.5 s on the timer, so the 0 checked below can only come from the hit. They
  // also stay under the recharge delay of 1 s, which keeps the strength at 1.
  shield_->Update(0.25f);
  shield_->Update(0.25f);
  Hit(Kinetic(0.5f));
  EXPECT_EQ(shield_->Strength(), 1.0f);
  EXPECT_EQ(shield_->TimeSinceHit(), 0.0f);
  EXPECT_EQ(recorded_.impacts, 1);
}

TEST_F(ShieldEmitterTest, ZeroRatesAndReceivedValuesThatAreNotFiniteAreHandled) {
  ShieldGeneratorData data = TestGenerator();
  // With a rate of 0 the time to reform would be a division by zero; the shield answers FLT_MAX
  // for it instead.
  data.brokenRegenRate = 0.0f;
  ASSERT_NO_FATAL_FAILURE(LiveShield(data));
  shield_->Update(0.25f);
  shield_->AddStrength(20.0f);
  Hit(Kinetic(10.0f));
  shield_->Update(0.25f);
  ASSERT_TRUE(shield_->IsBroken());
  // A shield that recharges nothing while broken never reforms.
  EXPECT_EQ(shield_->GetTimeToReform(), FLT_MAX);
  // Received values that are not finite are ignored.
  *shield_->SentStrength() = std::numeric_limits<float>::quiet_NaN();
  // The test writes into the sent variables as an update from another machine would and then gives
  // the notice itself.
  shield_->OnVariablesReceived();
  EXPECT_EQ(shield_->Strength(), 0.0f);
  *shield_->SentStrength() = 3.0f;
  *shield_->SentTimeSinceHit() = std::numeric_limits<float>::infinity();
  // The strength of 3 is finite but comes with an infinite time, and it is not taken either: one
  // value that is not finite keeps the other out.
  shield_->OnVariablesReceived();
  EXPECT_EQ(shield_->Strength(), 0.0f);
}

TEST_F(ShieldEmitterTest, TheGeneratorGivesItsStrengthRechargeAndPipScaledMultipliersWhileOn) {
  ShieldGeneratorData data = TestGenerator();
  // Each amount is 2 times the pip factor: without a plant the pips count as half, so 0.5 + 1.0 ×
  // 0.5² = 0.75 gives 1.5; no pips give 2 × 0.5 = 1.0 and full pips 2 × 1.5 = 3.0.
  for (float& m : data.damageMultipliers.amounts) m = 2.0f;
  data.damageMultipliers.limit = 3.0f;
  data.damageMultipliers.scale = 4.0f;
  data.pipFactorNoPips = 0.5f;
  data.pipFactorFullPips = 1.5f;
  data.pipFactorExponent = 2.0f;
  const struct {
    float pipFraction;  // below 0: no plant (counts as half)
    float amountMultiplier;
  } cases[] = {{-1.0f, 1.5f}, {0.0f, 1.0f}, {1.0f, 3.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pipFraction);
    answers_.pipFraction = c.pipFraction;
    // A new ship for each case, since whether it has a plant is settled when it registers its
    // interfaces.
    DropShip();
    ASSERT_NO_FATAL_FAILURE(LiveShield(data));
    auto* generator = module_.GetInterfacePlain<IShieldGenerator>();
    ASSERT_NE(generator, nullptr);
    ASSERT_NE(generator->GetData(), nullptr);
    const DamageParams m = generator->GetDamageParams();
    for (const float amount : m.amounts) EXPECT_FLOAT_EQ(amount, c.amountMultiplier);
    // Only the six amounts follow the pips.
    EXPECT_EQ(m.limit, 3.0f);
    EXPECT_EQ(m.scale, 4.0f);
  }
  auto* generator = module_.GetInterfacePlain<IShieldGenerator>();
  // The live generator was handed to the ship's shield zones.
  EXPECT_EQ(ship_->zoneGenerator, module_);
  // No optimal mass: the hull's base strength of 10 as it is.
  EXPECT_FLOAT_EQ(generator->GetStrength(), 10.0f);
  // 2 per second over 2 s make 4. The heat below is for 2 units of strength at 0.5 each, so 1.
  EXPECT_FLOAT_EQ(generator->GetRegenAmount(2.0f), 4.0f);
  EXPECT_EQ(generator->GetLimitReference(), 100.0f);
  generator->AddHeatFor(2.0f);
  EXPECT_FLOAT_EQ(parts_->heat, 1.0f);
  parts_->state = IModulePowerState::kOff;
  EXPECT_EQ(generator->GetStrength(), 0.0f);
  EXPECT_EQ(generator->GetRegenAmount(2.0f), 0.0f);
  // Going, it takes itself back from the zones.
  ShieldShip* ship = ship_;
  // Only the module is killed. The ship stays, so the fake zones can still be read after the
  // generator has left them.
  GameObject::FromHandle(module_)->Kill(0);
  for (int i = 0; i < 4; ++i) system_->RunPass(0.016f);
  EXPECT_GE(ship->zoneClears, 1);
  EXPECT_FALSE(ship->zoneGenerator.IsSet());
}

TEST_F(ShieldEmitterTest, TheGeneratorFollowsTheHullMassAndReadsTheRecordOfANewItem) {
  // The curve: 1 at 100 t and below, 2 at the optimal 200 t, 3 at 300 t.
  ShieldGeneratorData data = TestGenerator();
  data.minMass = 100.0f;
  data.optimalMass = 200.0f;
  data.maxMass = 300.0f;
  data.multiplierAtMinMass = 1.0f;
  data.multiplierAtOptimalMass = 2.0f;
  data.multiplierAtMaxMass = 3.0f;
  ASSERT_NO_FATAL_FAILURE(LiveShield(data));
  auto* generator = module_.GetInterfacePlain<IShieldGenerator>();
  ASSERT_NE(generator, nullptr);
  // The base strength of 10 times the curve at each mass, the same mass
  // asked twice and an earlier one again.
  const struct {
    float mass;
    float strength;
  } cases[] = {{200.0f, 20.0f}, {200.0f, 20.0f}, {300.0f, 30.0f}, {50.0f, 10.0f}, {200.0f, 20.0f}};
  // The repeated masses guard against a remembered result: the second 200 may reuse it, but 300,
  // 50 and the last 200 must each follow the mass of the moment. 50 lies below the minimum and
  // takes the end value 1, so 10.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mass);
    answers_.hullMass = c.mass;
    EXPECT_FLOAT_EQ(generator->GetStrength(), c.strength);
  }
  // Another item on the module: its record and its curve (flat 4).
  ShieldGeneratorData other = data;
  other.regenRate = 7.0f;
  other.multiplierAtMinMass = other.multiplierAtOptimalMass = other.multiplierAtMaxMass = 4.0f;
  // The same hand-made layout as in MakeItems, with the record at word 38, but without impact
  // effects, as only the generator is asked here.
  auto otherItem = std::make_unique<ArenaItem>("OtherShield", 0, 83);
  uint32_t* words = otherItem->Data();
  std::memcpy(words + 38, &other, sizeof(other));
  words[ModuleItemLayout::kShieldGeneratorBlock / 4] = otherItem->Offset(words + 38);
  ShieldParts::item = otherItem->Handle();
  ASSERT_NE(generator->GetData(), nullptr);
  EXPECT_EQ(generator->GetData()->regenRate, 7.0f);
  // The hull mass is still 200 from the last case, where the first item's curve gives 20; the flat
  // 4 of the new one gives 10 × 4 = 40.
  EXPECT_FLOAT_EQ(generator->GetStrength(), 40.0f);
  // The handle goes before the item it names.
  ShieldParts::item = moduleItem_->Handle();
  EXPECT_EQ(generator->GetData()->regenRate, 2.0f);
}

// --- The shield cell bank ----------------------------------------------------

struct BankWorld {
  // The shield.
  bool broken = false;
  bool live = true;
  float added = 0.0f;
  std::vector<std::string> charges;
  // The bank's audio.
  std::vector<std::string> heard;
  // The ship.
  bool cruising = false;
  uint32_t controlMode = 7;
  uint32_t stored = 0;
};

class BankShield final : public ComponentBase, public IShieldEmitter {
 public:
  BankShield(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShieldEmitter>(registry, this, clearing);
  }
  void SetGenerator(const GameObjectHandle&) override {}
  bool IsBroken() const override { return world->broken; }
  void AddStrength(float amount) override { world->added += amount; }
  void BeginCharge(float first, float second) override {
    // The two times are summed into one entry: a spin-up of 1 s and a firing time of 2 s read
    // "begin " followed by 3 in the form std::to_string gives, which is why the test builds its
    // expected text the same way.
    world->charges.push_back("begin " + std::to_string(first + second));
  }
  void EndCharge(bool success) override { world->charges.push_back(success ? "end true" : "end false"); }
  static BankWorld* world;
};
BankWorld* BankShield::world = nullptr;

class BankShip final : public ComponentBase,
                       public IDefenceSystem,
                       public IShipControl,
                       public ISupercruise,
                       public IAmmoStore {
 public:
  BankShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IDefenceSystem>(registry, this, clearing);
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<ISupercruise>(registry, this, clearing);
    RegisterInterface<IAmmoStore>(registry, this, clearing);
  }
  GameObjectHandle GetShieldObject() const override { return shield; }
  GameObjectHandle GetShield(int32_t side) const override {
    return side == 1 && world->live ? shield : GameObjectHandle();
  }
  bool IsFlownByLocalPlayer() const override { return false; }
  bool IsSupercruising() const override { return world->cruising; }
  uint32_t SlotCount() const override { return 1; }
  uint32_t TakeRounds(uint32_t, uint32_t n) override {
    // No more than the store holds is handed out, which also keeps the unsigned count from
    // wrapping below 0.
    const uint32_t taken = std::min(n, world->stored);
    world->stored -= taken;
    return taken;
  }
  void AddRounds(uint32_t, uint32_t) override {}
  ItemHandle GetAmmoItem(uint32_t) const override { return ItemHandle(); }
  void SetAmmoItem(uint32_t, const ItemHandle&) override {}
  uint32_t GetRounds(uint32_t) const override { return world->stored; }
  uint32_t GetCapacity(uint32_t) const override { return 4; }
  void SetFillOnSet(bool) override {}
  void EmptySlot(uint32_t) override {}
  void FillSlot(uint32_t) override {}
  uint32_t TotalRounds() const override { return world->stored; }
  static BankWorld* world;
  GameObjectHandle shield;
};
BankWorld* BankShip::world = nullptr;

class BankParts final : public ComponentBase, public IModule, public IModulePowerState, public IShieldBankListener {
 public:
  BankParts(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
    RegisterInterface<IModulePowerState>(registry, this, clearing);
    RegisterInterface<IShieldBankListener>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return item; }
  int32_t State() const override { return state; }
  void SetSwitch(bool) override {}
  void Hold() override {}
  void ChargeStarted(int32_t) override { world->heard.push_back("charge"); }
  void ChargeProgress(float, float) override {}
  void FiringStarted(int32_t) override { world->heard.push_back("firing"); }
  void FiringProgress(float, float) override {}
  void Ended(bool success) override { world->heard.push_back(success ? "ended true" : "ended false"); }
  static ItemHandle item;
  static BankWorld* world;
  int32_t state = IModulePowerState::kOn;
};
ItemHandle BankParts::item;
BankWorld* BankParts::world = nullptr;

class ShieldBankTest : public items_test::ItemWorld, protected module_test::LiveObjects {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    BankShield::world = BankShip::world = BankParts::world = &world_;
    StartObjects();
    // The bank record: spin-up 1 s, firing 2 s, 3 strength per second.
    item_ = std::make_unique<ArenaItem>("TestBank", 0, 44);
    uint32_t* data = item_->Data();
    // Word 38 is where the bank's record begins, and the module's data finds it by offset. The
    // floats at its bytes 4, 8 and 12 land in words 39 to 41, inside the 44 asked for.
    data[ShieldBankModule::kBankRecordSlot / 4] = item_->Offset(data + 38);
    PutFloat(data + 38, 4, 1.0f);
    PutFloat(data + 38, 8, 2.0f);
    PutFloat(data + 38, 12, 3.0f);
    BankParts::item = item_->Handle();
    ship_ = Live("Ship", {{"BankShip", ""}});
    shipPart_ = static_cast<BankShip*>(ship_.GetInterfacePlain<IDefenceSystem>());
    shipPart_->shield = Live("Shield", {{"BankShield", ""}}, ship_);
    // In mode 7 the bank waits for its trigger; a test that wants it to start by itself sets this
    // to 0.
    shipPart_->sevens[0] = 7;
    module_ = Live("Bank", {{"BankParts", ""}, {ShieldBankModule::kClassName, ""}}, ship_);
    bank_ = static_cast<ShieldBankModule*>(module_.GetInterfacePlain<IModuleActivation>());
    parts_ = static_cast<BankParts*>(module_.GetInterfacePlain<IModule>());
    ASSERT_NE(bank_, nullptr);
  }
  void TearDown() override {
    // The bank reads its record through the static handle, so the objects stop first, then the
    // handle is emptied, and the item goes last.
    StopObjects();
    BankParts::item = ItemHandle();
    item_.reset();
    ItemWorld::TearDown();
  }
  // Steps of dt until the bank is in the state (a hang guard of 100).
  int StepsUntil(uint32_t state, float dt) {
    // Answers the number of steps, counted from 1, or 0 if the state never came, so the tests
    // check for more than 0. The state is looked at after a step, so one step is taken even if the
    // bank is in that state already.
    for (int i = 1; i <= 100; ++i) {
      bank_->Update(dt);
      if (bank_->GetState() == state) return i;
    }
    return 0;
  }

  BankWorld world_;
  std::unique_ptr<ArenaItem> item_;
  GameObjectHandle ship_, module_;
  BankShip* shipPart_ = nullptr;
  BankParts* parts_ = nullptr;
  ShieldBankModule* bank_ = nullptr;
  ComponentType<BankShip> shipType_{"BankShip", 4};
  ComponentType<BankShield> shieldType_{"BankShield", 4};
  ComponentType<BankParts> partsType_{"BankParts", 4};
  ComponentType<ShieldBankModule> bankType_{ShieldBankModule::kClassName, 4};
};

TEST(ShieldBankStateTest, EveryStateHasItsNameAndOthersAreInactive) {
  // 6 is just past the last named state, and 0xFFFFFFFF would pass a signed check against the
  // upper end as -1, so both ends of the range are covered.
  const struct {
    uint32_t state;
    const char* name;
  } cases[] = {{0, "Inactive"}, {1, "Active"}, {2, "Failed"},   {3, "Success"},
               {4, "Charging"}, {5, "Firing"}, {6, "Inactive"}, {0xFFFFFFFFu, "Inactive"}};
  for (const auto& c : cases) EXPECT_STREQ(ShieldBankModule::StateName(c.state), c.name) << c.state;
}

TEST_F(ShieldBankTest, InModeSevenTheBankFiresOnItsTriggerAndAddsFiringTimeTimesItsRate) {
  // The first step of a module that is on only takes the bank from Inactive to Active; the charge
  // cannot begin before a later step.
  bank_->Update(0.1f);
  ASSERT_EQ(bank_->GetState(), ShieldBankModule::kActive);
  // No trigger in mode 7: it waits.
  for (int i = 0; i < 5; ++i) bank_->Update(0.1f);
  EXPECT_EQ(bank_->GetState(), ShieldBankModule::kActive);
  bank_->SetTrigger(true);
  bank_->Update(0.1f);
  EXPECT_EQ(bank_->GetState(), ShieldBankModule::kCharging);
  EXPECT_TRUE(bank_->GetFiring());
  // The loaded round is spent as the charge begins and not when it succeeds.
  EXPECT_EQ(bank_->RoundsLoaded(), 0);
  EXPECT_EQ(world_.charges, std::vector<std::string>{"begin " + std::to_string(3.0f)});
  // Letting go of the trigger does not stop the charge: it runs on through spin-up and firing to
  // its end.
  bank_->SetTrigger(false);
  // Spin-up of 1 s, then 2 s of firing at 3 per second; the last step adds
  // only the time that was left.
  EXPECT_GT(StepsUntil(ShieldBankModule::kFiring, 0.3f), 0);
  EXPECT_TRUE(bank_->IsFiring());
  EXPECT_GT(StepsUntil(ShieldBankModule::kSuccess, 0.3f), 0);
  // 2 s at 3 per second are 6.0. Steps of 0.3 s do not divide 2 s, so an uncut last step would
  // overshoot: seven whole ones add 6.3.
  EXPECT_NEAR(world_.added, 6.0f, 1e-4f);
  EXPECT_EQ(world_.heard, (std::vector<std::string>{"charge", "firing", "ended true"}));
  EXPECT_EQ(world_.charges.back(), "end true");
  EXPECT_STREQ(bank_->ShownStateName(), "Success");
}

TEST_F(ShieldBankTest, ABrokenShieldTakesNoCellsAndOneBreakingMidwayFailsTheBank) {
  world_.broken = true;
  bank_->SetTrigger(true);
  for (int i = 0; i < 5; ++i) bank_->Update(0.1f);
  EXPECT_EQ(bank_->GetState(), ShieldBankModule::kActive);
  EXPECT_EQ(bank_->RoundsLoaded(), 1);
  EXPECT_TRUE(world_.charges.empty());
  // Up again: it fires; the shield breaks while it fires.
  world_.broken = false;
  // The trigger was never let go and the round is still loaded, so the bank starts by itself once
  // the shield is up.
  EXPECT_GT(StepsUntil(ShieldBankModule::kFiring, 0.3f), 0);
  world_.broken = true;
  bank_->Update(0.3f);
  EXPECT_EQ(bank_->GetState(), ShieldBankModule::kFailed);
  EXPECT_EQ(world_.heard.back(), "ended false");
  EXPECT_EQ(world_.charges.back(), "end false");
}

TEST_F(ShieldBankTest, AnEmptyBankReloadsFromTheStoreAndSupercruiseOrAnOffModuleHoldIt) {
  bank_->SetRounds(0);
  bank_->SetTrigger(true);
  // The first step makes the bank Active, the second finds no round loaded and an empty store.
  bank_->Update(0.1f);
  bank_->Update(0.1f);
  // Nothing in the store: it stays waiting.
  EXPECT_EQ(bank_->GetState(), ShieldBankModule::kActive);
  world_.stored = 2;
  world_.cruising = true;
  bank_->Update(0.1f);
  // Supercruise holds back only the charge: the reload still took one round from the store,
  // leaving 1 of 2.
  EXPECT_EQ(bank_->RoundsLoaded(), 1);
  EXPECT_EQ(world_.stored, 1u);
  EXPECT_EQ(bank_->GetState(), ShieldBankModule::kActive);
  world_.cruising = false;
  // Any mode but 7 fires without the trigger.
  bank_->SetTrigger(false);
  shipPart_->sevens[0] = 0;
  bank_->Update(0.1f);
  EXPECT_EQ(bank_->GetState(), ShieldBankModule::kCharging);
  // Switched off while charging: inactive, the audio hears of the failure.
  parts_->state = IModulePowerState::kOff;
  bank_->Update(0.1f);
  EXPECT_EQ(bank_->GetState(), ShieldBankModule::kInactive);
  EXPECT_EQ(world_.heard.back(), "ended false");
}

// --- Two machines -------------------------------------------------------------

NetworkConfig ShieldLoopback() {
  // STUN and TURN need servers outside, and two transports on one host reach each other without
  // them.
  NetworkConfig config;
  config.stunEnabled = 0;
  config.turnEnabled = 0;
  return config;
}

// One machine over loopback: its transport, objects and services.
struct ShieldSide {
  // Each side gets its own base for object ids, so ids made on one machine cannot meet those made
  // on the other.
  ShieldSide(uint64_t idBase, IPrototypeSource* source) : transport(ShieldLoopback()), blocks(idBase) {
    transport.SetBindAddress(0x7F000001u);
    // A constructor cannot use ASSERT, so the outcome is kept and the fixture's SetUp checks it
    // for both sides.
    started = transport.Start();
    context.AttachTransport(transport);
    context.GetIdProvider().SetBlockSource(&blocks);
    // Built from the bottom up: the system stands on the context, the factory on the system, and
    // the context is then told to use that factory, so it must all be in place before the session
    // is joined.
    system = std::make_unique<GameObjectSystem>(context);
    system->SetGlobalFinder(&global);
    factory = std::make_unique<ObjectFactory>(*system, source);
    global.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(factory.get()));
    context.SetFactoryResolver(factory.get());
    // Both sides name the same session id, which makes the two machines members of one session.
    session = context.FindOrCreateSession(0x5100000000000003ull, oStringA("Island"));
    session.JoinLocalMachine();
  }
  ~ShieldSide() {
    // The objects are killed and given passes to go while the session, the factory and the system
    // still stand; those are then released in the reverse order of the constructor.
    for (GameObjectHandle& object : objects) {
      if (object.IsSet()) object.KillObject(0);
    }
    for (int i = 0; i < 8; ++i) system->RunPass(0.001f);
    objects.clear();
    session.Release();
    factory.reset();
    system.reset();
    context.DetachTransport();
  }
  // The transport goes first, then the context, then the objects, so that what has arrived can be
  // handled and seen within one pump.
  void Pump() {
    transport.Update(0.001f);
    context.Update(0.001f);
    system->RunPass(0.001f);
  }
  GameObjectHandle Make(const ObjectPrototype& prototype, const GameObjectHandle& parent) {
    const GameObjectHandle object = factory->CreateFromPrototype(prototype, false, parent);
    // The object joins the session before it goes live, so it is never live outside one.
    session.AddObject(object);
    objects.push_back(object);
    GameObject::FromHandle(object)->GoLive();
    return object;
  }
  // Null until this side has a live object with that id, so the tests wait for both sides before
  // they use the result.
  ShieldEmitterModule* Shield(ObjectId id) {
    const GameObjectHandle copy = context.FindRecord(id);
    return copy.IsLive() ? static_cast<ShieldEmitterModule*>(copy.GetInterfacePlain<IShieldEmitter>()) : nullptr;
  }

  bool started = false;
  oNet2::Transport transport;
  LocalIdBlockSource blocks;
  oNetObjectContext context;
  ServiceRegistry global;
  std::unique_ptr<GameObjectSystem> system;
  std::unique_ptr<ObjectFactory> factory;
  SessionHandle session;
  std::vector<GameObjectHandle> objects;
};

// The powered module's item, for its power state's boot time.
class TwinModule final : public ComponentBase, public IModule {
 public:
  TwinModule(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return item; }
  static ItemHandle item;
};
ItemHandle TwinModule::item;

// The fixture is the prototype source of both sides, so B builds its copy of an object from the
// same prototype as A. Both machines run in this one process and share the static answers, items
// and recorder: a count in recorded_ does not tell which of them caused it.
class ShieldTwoMachines : public ShieldEmitterTest, public IPrototypeSource {
 protected:
  void SetUp() override {
    ShieldEmitterTest::SetUp();
    // The refusal counts belong to the whole process, so they would otherwise carry over from an
    // earlier test.
    PeerDoseRefusals::Reset();
    MakeItems(TestGenerator());
    ShieldShip::defaultItem = shipItem_->Handle();
    for (ObjectPrototype* prototype : {&twinShip_, &twinShield_, &twinAttacker_, &twinPower_}) {
      // The machine that makes an object owns it and the other holds a read-only copy, so A is the
      // authority over the ship and the shield.
      prototype->SetRoleValues(kRoleOwner, kRoleReadOnly);
    }
    ASSERT_TRUE(twinPower_.AddComponent(PowerDistributorModule::kClassName, "", 1));
    ASSERT_TRUE(twinPower_.AddComponent(ModulePowerStateComponent::kClassName, "", 1));
    ASSERT_TRUE(twinShip_.AddComponent("ShieldShip", "", 1));
    ASSERT_TRUE(twinShield_.AddComponent("ShieldParts", "", 1));
    ASSERT_TRUE(twinShield_.AddComponent(ShieldGeneratorModule::kClassName, "", 1));
    ASSERT_TRUE(twinShield_.AddComponent(ShieldEmitterModule::kClassName, "", 1));
    ASSERT_TRUE(twinShield_.AddComponent(ModuleHealthComponent::kClassName, "", 1));
    ASSERT_TRUE(twinShield_.AddComponent(ShieldBankModule::kClassName, "", 1));
    ASSERT_TRUE(twinShield_.AddComponent(DamageRegionsComponent::kClassName, "", 1));
    a_ = std::make_unique<ShieldSide>(0x0000000200000000ull, this);
    b_ = std::make_unique<ShieldSide>(0x0000000300000000ull, this);
    ASSERT_TRUE(a_->started && b_->started);
    // Each side is told of the other by its local address. Nothing here discovers machines, so
    // both directions have to be added by hand.
    a_->session.AddMachine(a_->transport.FindOrCreateMachine(b_->transport.GetLocalMachine()->m_address));
    b_->session.AddMachine(b_->transport.FindOrCreateMachine(a_->transport.GetLocalMachine()->m_address));
    ship_ = a_->Make(twinShip_, GameObjectHandle());
    shieldId_ = a_->Make(twinShield_, ship_).GetId();
  }
  void TearDown() override {
    // Both machines go before the items and the source that their components and factories use.
    b_.reset();
    a_.reset();
    TwinModule::item = ItemHandle();
    ShieldShip::defaultItem = ItemHandle();
    ShieldEmitterTest::TearDown();
  }
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    for (const ObjectPrototype* prototype : {&twinShip_, &twinShield_, &twinAttacker_, &twinPower_}) {
      if (name == prototype->Name()) return prototype;
    }
    return nullptr;
  }
  template <class Done>
  bool PumpUntil(Done done) {
    // The wait is bounded by real time and not by a number of pumps, because delivery through
    // sockets takes as long as it takes. The condition is tested before the first pump, so one
    // that already holds costs nothing, and the short sleep leaves the packets time to arrive.
    const auto deadline = std::chrono::steady_clock::now() + test_support::kHangGuard;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      a_->Pump();
      b_->Pump();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  // The hit lands on B's copy, which is not the authority, so it has to travel to A to have any
  // effect. B must already hold a live copy.
  void HitFromB(const DamageInfo& dose) {
    HitRecord hit;
    b_->Shield(shieldId_)->ApplyDoseAt(oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), dose,
                                       oSymbolTable::kInvalidSymbol, hit);
  }

  ObjectPrototype twinShip_{"TwinShieldShip"};
  ObjectPrototype twinShield_{"TwinShield"};
  ObjectPrototype twinAttacker_{"TwinAttacker"};
  ObjectPrototype twinPower_{"TwinPower"};
  ComponentType<PowerDistributorModule> distributorType_{PowerDistributorModule::kClassName, 4};
  ComponentType<ModulePowerStateComponent> powerStateType_{ModulePowerStateComponent::kClassName, 4};
  ComponentType<TwinModule> twinModuleType_{"TwinModule", 4};
  std::unique_ptr<ShieldSide> a_, b_;
  // Hides the member of the same name in ShieldEmitterTest, which is a pointer to the fake ship's
  // component; here it is the handle of A's ship object.
  GameObjectHandle ship_;
  ObjectId shieldId_ = 0;
};

TEST_F(ShieldTwoMachines, TheStrengthReachesThePeerAndOnlyADoseFromOneOfThePeersOwnObjectsIsTaken) {
  ASSERT_TRUE(PumpUntil([&] { return a_->Shield(shieldId_) != nullptr && b_->Shield(shieldId_) != nullptr; }));
  ShieldEmitterModule* onA = a_->Shield(shieldId_);
  ASSERT_TRUE(onA->IsAuthority());
  EXPECT_FALSE(b_->Shield(shieldId_)->IsAuthority());
  // As in FullShield, one Update adopts the maximum of 10 before strength is added.
  onA->Update(0.25f);
  onA->AddStrength(20.0f);
  ASSERT_EQ(onA->Strength(), 10.0f);
  ASSERT_TRUE(PumpUntil([&] { return b_->Shield(shieldId_)->Strength() == 10.0f; }));

  // A dose that names nothing B holds is refused on A.
  HitFromB(Kinetic(3.0f));
  // A's unchanged strength alone would also fit a dose that is still on its way, so the test first
  // waits for the refusal to be counted.
  ASSERT_TRUE(PumpUntil([&] { return PeerDoseRefusals::Count(PeerDoseRefusal::kUnrelatedSender) == 1; }));
  EXPECT_EQ(onA->Strength(), 10.0f);
  // One whose source is B's own ship is taken, and the new strength comes
  // back to B.
  ASSERT_TRUE(twinAttacker_.AddComponent("ShieldParts", "", 1));
  const GameObjectHandle attacker = b_->Make(twinAttacker_, GameObjectHandle());
  // A can only tie the source to B once it knows the attacker itself. A dose sent sooner would
  // race against that object's arrival.
  ASSERT_TRUE(PumpUntil([&] { return a_->context.FindRecord(attacker.GetId()).IsLive(); }));
  DamageInfo dose = Kinetic(3.0f);
  dose.AddSource(attacker);
  HitFromB(dose);
  ASSERT_TRUE(PumpUntil([&] { return onA->Strength() == 7.0f; }));
  ASSERT_TRUE(PumpUntil([&] { return b_->Shield(shieldId_)->Strength() == 7.0f; }));
  // Still the one refusal from the first dose: the second was taken without being counted here.
  EXPECT_EQ(PeerDoseRefusals::Count(PeerDoseRefusal::kUnrelatedSender), 1u);
}

TEST_F(ShieldTwoMachines, ThePipsChargesAndPowerStateOfAModuleReachThePeer) {
  const ObjectId id = a_->Make(twinPower_, ship_).GetId();
  // Both lambdas look the record up anew at each call and answer null until the copy is live, so
  // the wait below can poll them from the first pump.
  auto distributor = [&](ShieldSide& side) {
    const GameObjectHandle copy = side.context.FindRecord(id);
    return copy.IsLive() ? copy.GetInterfacePlain<IPowerDistributor>() : nullptr;
  };
  auto power = [&](ShieldSide& side) {
    const GameObjectHandle copy = side.context.FindRecord(id);
    return copy.IsLive() ? copy.GetInterfacePlain<IModulePowerState>() : nullptr;
  };
  ASSERT_TRUE(PumpUntil([&] { return distributor(*a_) != nullptr && distributor(*b_) != nullptr; }));
  ASSERT_NE(power(*b_), nullptr);
  ASSERT_EQ(power(*a_)->State(), IModulePowerState::kOn);
  ASSERT_TRUE(PumpUntil([&] { return power(*b_)->State() == IModulePowerState::kOn; }))
      << "the copy's state stays " << power(*b_)->State();

  // No recharge, so the copy's own frames cannot move the charges.
  const PowerDistributorModule::ChannelEntry entries[3] = {
      {0, 20.0f, 0.0f, 1.0f}, {1, 16.0f, 0.0f, 1.0f}, {2, 12.0f, 0.0f, 1.0f}};
  IPowerDistributor* onA = distributor(*a_);
  static_cast<PowerDistributorModule*>(onA)->ApplyItemData(entries, 3, 0.0f);
  // Channel 1 has a capacity of 16 and is full after ApplyItemData, so spending 6 leaves the 10
  // that is checked on B.
  ASSERT_TRUE(onA->Consume(1, 6.0f));
  onA->PipUp(2);
  ASSERT_EQ(onA->HalfPips(2), 6u);
  auto same = [&] {
    IPowerDistributor* onB = distributor(*b_);
    for (int32_t ch = 0; ch < 3; ++ch) {
      // The floats are compared exactly: the copy has to show the very values A holds, and a
      // rounded one would keep the wait going until its deadline.
      if (onB->HalfPips(ch) != onA->HalfPips(ch) || onB->Capacity(ch) != onA->Capacity(ch) ||
          onB->Charge(ch) != onA->Charge(ch)) {
        return false;
      }
    }
    return true;
  };
  ASSERT_TRUE(PumpUntil(same)) << "the copy shows " << distributor(*b_)->HalfPips(0) << "/"
                               << distributor(*b_)->HalfPips(1) << "/" << distributor(*b_)->HalfPips(2)
                               << " half-pips and a charge of " << distributor(*b_)->Charge(1);
  EXPECT_EQ(distributor(*b_)->Charge(1), 10.0f);

  // Later changes go out too, not only the first values.
  onA->MaxPips(0);
  ASSERT_TRUE(onA->Consume(0, 5.0f));
  ASSERT_TRUE(PumpUntil(same)) << "the copy's weapons channel stays at " << distributor(*b_)->HalfPips(0);
  power(*a_)->Hold();
  ASSERT_TRUE(PumpUntil([&] { return power(*b_)->State() == IModulePowerState::kHeld; }));
  EXPECT_FALSE(power(*b_)->IsSwitchedOn());
  // Switched on again it leaves Held (the authority's own frames may boot
  // it on from there).
  power(*a_)->SetSwitch(true);
  ASSERT_NE(power(*a_)->State(), IModulePowerState::kHeld);
  ASSERT_TRUE(PumpUntil([&] { return power(*b_)->IsSwitchedOn() && power(*b_)->State() == power(*a_)->State(); }));
}

TEST_F(ShieldTwoMachines, AModulesBootProgressReachesThePeer) {
  // A module item whose power block boots in 1 s.
  ArenaItem item("TwinPowered", 0, 40);
  uint32_t* block = item.Data() + 30;
  PutFloat(block, ModuleItemLayout::kPowerBootTime, 1.0f);
  item.Data()[ModuleItemLayout::kPowerBlock / 4] = item.Offset(block);
  TwinModule::item = item.Handle();
  // The component is added before the object is made, so A's object and B's copy both get it.
  ASSERT_TRUE(twinPower_.AddComponent("TwinModule", "", 1));
  const ObjectId id = a_->Make(twinPower_, ship_).GetId();
  auto power = [&](ShieldSide& side) {
    const GameObjectHandle copy = side.context.FindRecord(id);
    return copy.IsLive() ? static_cast<ModulePowerStateComponent*>(copy.GetInterfacePlain<IModulePowerState>())
                         : nullptr;
  };
  ASSERT_TRUE(PumpUntil([&] { return power(*a_) != nullptr && power(*b_) != nullptr; }));
  ModulePowerStateComponent* onA = power(*a_);
  onA->SetSwitch(false);
  onA->Update(0.25f);
  ASSERT_EQ(onA->State(), IModulePowerState::kOff);
  ASSERT_TRUE(PumpUntil([&] { return power(*b_)->State() == IModulePowerState::kOff; }));

  // Switched on it boots; the copy follows each step of the progress.
  onA->SetSwitch(true);
  // The progress is the sum of the steps: 0.25, then 0.75, then 1.25. The last one passes the boot
  // time of 1 s and turns the module on, and the progress is not cut back to 1. A step is taken
  // only after B has shown the one before, so none of the changes can be skipped.
  const struct {
    float dt;
    int32_t state;
    float progress;
  } steps[] = {{0.25f, IModulePowerState::kBooting, 0.25f},
               {0.5f, IModulePowerState::kBooting, 0.75f},
               {0.5f, IModulePowerState::kOn, 1.25f}};
  for (const auto& step : steps) {
    onA->Update(step.dt);
    ASSERT_EQ(onA->State(), step.state) << step.progress;
    ASSERT_FLOAT_EQ(onA->BootProgress(), step.progress);
    ASSERT_TRUE(PumpUntil([&] {
      return power(*b_)->State() == step.state && power(*b_)->BootProgress() == onA->BootProgress();
    })) << "at "
        << step.progress << " the copy shows state " << power(*b_)->State() << " and progress "
        << power(*b_)->BootProgress();
  }
}

TEST_F(ShieldTwoMachines, TheModulesDamageTheBanksStateAndTheRegionHealthsReachThePeer) {
  ASSERT_TRUE(PumpUntil([&] { return a_->Shield(shieldId_) != nullptr && b_->Shield(shieldId_) != nullptr; }));
  // Unlike the lambdas of the tests above, this one does not check for a live copy; the wait
  // before it has settled that for both sides.
  auto health = [&](ShieldSide& side) { return side.context.FindRecord(shieldId_).GetInterfacePlain<IModuleHealth>(); };
  ASSERT_NE(health(*a_), nullptr);
  health(*a_)->SetHealth(0.25f);
  ASSERT_FLOAT_EQ(health(*a_)->GetHealth(), 0.25f);
  ASSERT_TRUE(PumpUntil([&] { return health(*b_)->GetHealth() == health(*a_)->GetHealth(); }))
      << "the copy's health stays " << health(*b_)->GetHealth();
  // A bank of a module that is on moves on to Active on the authority.
  auto bank = [&](ShieldSide& side) {
    return static_cast<ShieldBankModule*>(side.context.FindRecord(shieldId_).GetInterfacePlain<IModuleActivation>());
  };
  bank(*a_)->Update(0.1f);
  ASSERT_EQ(bank(*a_)->GetState(), ShieldBankModule::kActive);
  ASSERT_TRUE(PumpUntil([&] { return bank(*b_)->GetState() == ShieldBankModule::kActive; }));
  // A region's health too, once both machines know the regions.
  auto regions = [&](ShieldSide& side) {
    return static_cast<DamageRegionsComponent*>(side.context.FindRecord(shieldId_).GetInterfacePlain<IDamageRegions>());
  };
  DamageRegionsDefinition definition;
  definition.regions.resize(1);
  definition.regions[0].name = "A";
  regions(*a_)->SetDefinition(&definition);
  regions(*b_)->SetDefinition(&definition);
  regions(*a_)->SetRegionHealth("A", 0.4f);
  ASSERT_TRUE(PumpUntil([&] { return regions(*b_)->Regions()[0].health == 0.4f; }))
      << "the copy's region stays " << regions(*b_)->Regions()[0].health;
}

// --- The bubble's collision body ---------------------------------------------

// A physics service over a real world that takes and gives back bodies at
// once (nothing steps here: the tests rebuild the query tree themselves).
class ImmediatePhysics final : public QuietPhysicsSystem {
 public:
  using QuietPhysicsSystem::QueueAddBodies;
  using QuietPhysicsSystem::QueueRemoveBodies;
  // The using lines above keep the base's other overloads of these two names visible, which the
  // overrides would otherwise hide.
  void QueueAddBodies(oPhysics::Body* const* bodies, uint32_t count) override { world->AddBodies(bodies, count); }
  void QueueRemoveBodies(oPhysics::Body* const* bodies, uint32_t count) override { world->RemoveBodies(bodies, count); }
  oPhysics::World* GetWorld() const override { return world; }
  oPhysics::World* world = nullptr;
};

// The ship's data unit: loaded, its scope holding one model, found by the
// name the shield asks for.
class BubbleModelData final : public ItemDataUnit {
 public:
  BubbleModelData(const char* name, const omModel2Model* model) : scope_(new Scope()) {
    scope_->name = name;
    scope_->entry.dataWord = reinterpret_cast<uintptr_t>(model);
  }
  ~BubbleModelData() { scope_->Release(); }
  // Counting does nothing because the fixture owns this object through a unique_ptr and takes it
  // off the ship's item before destroying it.
  void AddRef() override {}
  void Release() override {}
  bool IsLoadedDeep() const override { return true; }
  const oStringA& DataPath() const override { return path_; }
  ResourceObject* DataScope() const override { return scope_; }

 private:
  struct Scope : ResourceObject {
    ResourceEntry* Find(const char* asked, uint32_t tag, uint32_t) override {
      // Stricter than the scope of ArenaItem: only the model's own name, in upper or lower case,
      // together with the model tag finds the entry, so a shield that asks for anything else gets
      // no body.
      return strcasecmp(asked, name.c_str()) == 0 && tag == ResourceSystem::HashTag("mdl2") ? &entry : nullptr;
    }
    std::string name;
    ResourceEntry entry;
  };
  Scope* scope_;
  oStringA path_;
};

// A ray's impact as the weapons' impact code makes it: the nearest contact
// that passes the filter, its owner, the receiver of its surface, one dose
// in the receiver's frame. Answers whether a receiver took it.
bool StrikeAlongRay(oPhysics::World& world, const oVector4& from, const oVector4& to, const DamageInfo& dose) {
  // Bodies may have been added, moved or removed since the last shot, and nothing steps the world
  // here, so the tree is brought up to date before the ray is cast.
  world.GetBroadPhase()->UpdateQueryTree();
  oPhysics::RayHit hits[8];
  const int32_t count = world.RayCast(from, to, hits, 8, 0xFFFFFFFFu, 1);
  const float length = Length3f(to - from);
  // A hit that the filter or the receiver search turns down does not end the shot; the next one
  // along the ray gets its chance.
  for (int32_t i = 0; i < count; ++i) {
    const ImpactContact contact = ContactFromRayHit(hits[i], length);
    if (!PassesContactFilter(contact)) continue;
    const ContactReceiver found = FindContactReceiver(ContactOwner(contact), ContactSurface(contact));
    if (found.skip || found.receiver == nullptr) continue;
    oVector4 position, normal;
    found.receiver->ToLocal(contact.position, contact.normal, &position, &normal);
    const oVector4 travel = to - from;
    found.receiver->ApplyDamage(position, normal, travel, dose, DamageAmounts(), oStringA(), 0);
    // The first receiver ends the shot, so a ray through two bubbles gives its dose to one of them
    // only.
    return true;
  }
  return false;
}

class ShieldBubbleBodyTest : public ShieldEmitterTest {
 protected:
  static constexpr const char* kModel = "TestBubble";
  // The bubble's box: 20 wide, 10 high, 40 long, centred on the ship.
  static constexpr float kHalf[3] = {10.0f, 5.0f, 20.0f};

  static void SetUpTestSuite() {
    // The job system comes up before the physics world and goes down after it, once for all the
    // tests of the suite.
    ASSERT_TRUE(JobSystem::Acquire(2));
    ASSERT_TRUE(oPhysics::World::Initialise());
  }
  static void TearDownTestSuite() {
    oPhysics::World::Shutdown();
    JobSystem::Release();
  }
  void SetUp() override {
    ShieldEmitterTest::SetUp();
    // The builder is in place before MakeModel prepares the physics description, and TearDown
    // removes it only after the hulls are released.
    ModelPhysicsBuilder::Install(&builder_);
    oPhysics::World::Params params;
    params.serial = true;
    world_ = std::make_unique<oPhysics::World>(params);
    physics_.world = world_.get();
    global_.Register(InterfaceIdFor<IPhysicsSystem>(), static_cast<IPhysicsSystem*>(&physics_));
    MakeModel();
    ShieldParts::mountName = kModel;
  }
  void TearDown() override {
    // The shields' bodies leave the world with their ships.
    for (Ship& ship : ships_) {
      for (const GameObjectHandle& object : {ship.module, ship.object}) {
        if (GameObject* o = GameObject::FromHandle(object)) o->Kill(0);
      }
    }
    // The killed objects leave in these passes, and their bodies with them, which the count below
    // then confirms.
    for (int i = 0; i < 6; ++i) system_->RunPass(0.016f);
    ships_.clear();
    EXPECT_EQ(BodiesInWorld(), 0u) << "a shield's body stayed in the world";
    // The instances go with the objects, before their description.
    StopObjects();
    if (shipItem_ != nullptr) shipItem_->SetDataUnit(nullptr);
    data_.reset();
    // The description lies in one of the blocks, so its hulls are released before the blocks are
    // freed. The world goes only after its last body has left it.
    if (description_ != nullptr) description_->ReleaseHulls();
    for (void* block : blocks_) ResourceArena::Get()->Free(block);
    ModelPhysicsBuilder::Install(nullptr);
    world_.reset();
    ShieldEmitterTest::TearDown();
  }
  void MakeModel() {
    modelblocks::PhysicsParams physics;
    physics.bodies.resize(1);
    modelblocks::ShapeParams box;
    box.type = 1;
    // 44 bytes hold the shape: the filter in the first 4 and the three half extents from byte 32,
    // which end at 32 + 12 = 44. The bytes between stay 0.
    box.fields.assign(44, 0);
    const uint32_t filter = 1;
    std::memcpy(box.fields.data(), &filter, 4);
    std::memcpy(box.fields.data() + 32, kHalf, sizeof kHalf);
    physics.bodies[0].shapes = {box};
    const std::vector<uint8_t> bytes = modelblocks::BuildPhysicsDescription(physics);
    description_ = static_cast<omModelPhysicsDescription*>(modelblocks::CopyToArena(bytes));
    blocks_.push_back(description_);
    oStringA note;
    ASSERT_NE(description_->FixUp(static_cast<uint32_t>(bytes.size()), &note), 0u) << note.Text();
    // A model of zero bytes with nothing but its physics description set is enough here, because
    // the tests look only at the body.
    auto* model = static_cast<omModel2Model*>(modelblocks::CopyToArena(std::vector<uint8_t>(sizeof(omModel2Model))));
    blocks_.push_back(model);
    model->physics = description_;
    data_ = std::make_unique<BubbleModelData>(kModel, model);
  }

  struct Ship {
    GameObjectHandle object, module;
    ShieldShip* ship = nullptr;
    ShieldEmitterModule* shield = nullptr;
  };
  // A ship at the position with a full shield of 10 whose body has been
  // made.
  Ship& ShieldedShip(const oVector4& position) {
    // The items and the data unit are made for the first ship and shared by those after it.
    if (shipItem_ == nullptr) {
      MakeItems(TestGenerator());
      shipItem_->SetDataUnit(data_.get());
    }
    Ship& made = ships_.emplace_back();
    made.object = Live("Ship", {{"ShieldShip", ""}});
    made.ship = static_cast<ShieldShip*>(made.object.GetInterfacePlain<ISpaceShip>());
    made.ship->item = shipItem_->Handle();
    // The position is set before the module is made, and so before the bubble has a body to place.
    made.ship->position = position;
    made.module = Live(
        "Module", {{"ShieldParts", ""}, {ShieldGeneratorModule::kClassName, ""}, {ShieldEmitterModule::kClassName, ""}},
        made.object);
    made.shield = static_cast<ShieldEmitterModule*>(made.module.GetInterfacePlain<IShieldEmitter>());
    // ASSERT returns without a value and this function returns a reference, so the null case is
    // checked and left by hand.
    EXPECT_NE(made.shield, nullptr);
    if (made.shield == nullptr) return made;
    for (int i = 0; i < 20 && made.shield->CollisionBody() == nullptr; ++i) system_->RunPass(0.016f);
    made.shield->Update(0.25f);
    made.shield->AddStrength(20.0f);
    EXPECT_EQ(made.shield->Strength(), 10.0f);
    return made;
  }
  uint32_t BodiesInWorld() const { return world_->BodyCount(0) + world_->BodyCount(1) + world_->BodyCount(2); }
  // A shot along -z at (x, y) from well in front of every ship.
  bool Shoot(float x, float y, float amount) {
    // The ray runs 1000 along z, from far in front of the ships to far behind, so x and y alone
    // decide whether it meets a bubble.
    return StrikeAlongRay(*world_, oVector4(x, y, 500.0f, 1.0f), oVector4(x, y, -500.0f, 1.0f), Kinetic(amount));
  }

  PhysicsLayerModelBuilder builder_;
  std::unique_ptr<oPhysics::World> world_;
  ImmediatePhysics physics_;
  omModelPhysicsDescription* description_ = nullptr;
  std::unique_ptr<BubbleModelData> data_;
  std::vector<void*> blocks_;
  // Ships stay where they were made: the tests hold them by reference.
  std::deque<Ship> ships_;
};

TEST_F(ShieldBubbleBodyTest, AShotOnABubbleLandsInThatShipsShieldAndAMissLandsNowhere) {
  Ship& a = ShieldedShip(oVector4(0.0f, 0.0f, 0.0f, 0.0f));
  Ship& b = ShieldedShip(oVector4(100.0f, 0.0f, 0.0f, 0.0f));
  ASSERT_NE(a.shield->CollisionBody(), nullptr);
  ASSERT_NE(b.shield->CollisionBody(), nullptr);
  // The body stands for its bubble object.
  EXPECT_EQ(PhysicsBodies::ObjectOf(a.shield->CollisionBody()), a.shield->BubbleObject());
  EXPECT_NE(a.shield->BubbleObject(), b.shield->BubbleObject());
  // Half extents of 10 by 5 put B's box at x from 90 to 110 and y from -5 to 5: (109, 4) is inside
  // and (100, 5.5) is above it, while x = 10.5 is just past A's edge at 10. The strengths run on
  // from shot to shot, so the misses must leave both at 7.
  const struct {
    const char* what;
    float x, y;
    bool struck;
    float a, b;  // the strengths after the shot
  } shots[] = {
      {"A's bubble, at its middle", 0.0f, 0.0f, true, 7.0f, 10.0f},
      {"B's bubble, near its edge", 109.0f, 4.0f, true, 7.0f, 7.0f},
      {"between the bubbles", 50.0f, 0.0f, false, 7.0f, 7.0f},
      {"just beside A's bubble", 10.5f, 0.0f, false, 7.0f, 7.0f},
      {"above B's bubble", 100.0f, 5.5f, false, 7.0f, 7.0f},
  };
  for (const auto& shot : shots) {
    EXPECT_EQ(Shoot(shot.x, shot.y, 3.0f), shot.struck) << shot.what;
    EXPECT_FLOAT_EQ(a.shield->Strength(), shot.a) << shot.what;
    EXPECT_FLOAT_EQ(b.shield->Strength(), shot.b) << shot.what;
  }
  // Nothing got through to a hull.
  EXPECT_TRUE(recorded_.hull.empty());
}

TEST_F(ShieldBubbleBodyTest, TheBodyFollowsTheShipAndLeavesTheWorldWhileTheShieldIsDown) {
  Ship& a = ShieldedShip(oVector4(0.0f, 0.0f, 0.0f, 0.0f));
  ASSERT_NE(a.shield->CollisionBody(), nullptr);
  EXPECT_TRUE(a.shield->IsBodyInWorld());
  EXPECT_EQ(BodiesInWorld(), 1u);
  // The ship moves 300 m to the side: its bubble goes with it.
  a.ship->position = oVector4(300.0f, 0.0f, 0.0f, 0.0f);
  // The shield takes up the ship's new place in this pass, and the next shot's tree update then
  // finds the body there.
  a.shield->Update(0.25f);
  EXPECT_FALSE(Shoot(0.0f, 0.0f, 1.0f)) << "the bubble stayed where the ship was";
  EXPECT_TRUE(Shoot(300.0f, 0.0f, 1.0f));
  EXPECT_FLOAT_EQ(a.shield->Strength(), 9.0f);
  // A shot that breaks the shield goes to the hull; the next pass takes the
  // body out, so the shots after it miss the bubble.
  EXPECT_TRUE(Shoot(300.0f, 0.0f, 50.0f));
  ASSERT_EQ(recorded_.hull.size(), 1u);
  a.shield->Update(0.25f);
  ASSERT_TRUE(a.shield->IsBroken());
  EXPECT_FALSE(a.shield->IsBodyInWorld());
  // The body still exists and only belongs to no world, so the same one can be put back once the
  // shield reforms.
  EXPECT_EQ(a.shield->CollisionBody()->GetWorld(), nullptr);
  // This world holds bubble bodies but none for a hull, so a ray past a missing bubble meets
  // nothing and the hull count stays at 1.
  EXPECT_FALSE(Shoot(300.0f, 0.0f, 1.0f));
  EXPECT_EQ(recorded_.hull.size(), 1u);
  // Once it reforms (half of 10 at 4/s after 2-6 s) the bubble is struck
  // again.
  for (int i = 0; i < 40 && a.shield->IsBroken(); ++i) a.shield->Update(0.25f);
  // The forty passes allowed are 10 s, enough for the longest delay of 6 s and the recharge above
  // half of 10 at 4 per second.
  ASSERT_FALSE(a.shield->IsBroken());
  EXPECT_TRUE(a.shield->IsBodyInWorld());
  const float before = a.shield->Strength();
  EXPECT_TRUE(Shoot(300.0f, 0.0f, 1.0f));
  EXPECT_FLOAT_EQ(a.shield->Strength(), before - 1.0f);
}

}  // namespace shield_test
